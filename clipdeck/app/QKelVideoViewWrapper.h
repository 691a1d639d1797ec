// The player of the clipdeck program: the library's player widget whose hooks switch the
// frame's full screen and whose opened files name the caption. GUI thread.
#pragma once

#include <clipdeck/QKelVideoView.h>

class MainWindow;
class QKeyEvent;

class QKelVideoViewWrapper : public QKelVideoView {
  Q_OBJECT

 public:
  QKelVideoViewWrapper(QWidget* parent, int r, int g, int b);

  // Null until the main window sets itself; without it the hooks do nothing.
  void SetMainWindow(MainWindow* window) { m_pMainWindow = window; }
  // A key of the native window, handled as if the player had it.
  void HandleKey(QKeyEvent* event) { keyPressEvent(event); }

  bool getMainWindowFullScreen() override;
  void setMainWindowFullScreen(bool on) override;
  QWidget* getMainWindow() override;

 public slots:
  // "К4 Медиаплеер", then " - " and the name when there is one.
  void OnTitleChanged(QString name);

 private:
  MainWindow* m_pMainWindow = nullptr;
};
