// lumaview's main window: the borderless frame with the picture view above the footer.
// GUI thread only.
#pragma once

#include "TitleChanger.h"

#include <KelMainWindow.h>

class QFooterPanel;
class QKeyEvent;
class QKelImageView;

namespace NSLumaview {

// The window title and the caption's start: "К4 Галерея".
QString ProgramTitle();
// The frame's defaults with lumaview's title and settings names.
CMainWindowParams ProgramParams();
// The last argument after the program's name that names an existing file; empty if none.
QString PictureFromArguments(const QStringList& arguments);
// When no argument names an existing file: the last argument that is not an option (a
// missing file or a folder), so that the window can say why it shows nothing; else empty.
QString UnopenedArgument(const QStringList& arguments);

}  // namespace NSLumaview

class MainWindow : public CKelMainWindow, public CTitleChanger {
 public:
  explicit MainWindow(const CMainWindowParams* params);
  // Writes a pending turn of the current picture first.
  ~MainWindow() override;

  void OnLayout() override;
  void OnNativeKeyDown(int key, bool alt, bool ctrl, bool shift) override;
  bool OnClose() override;
  virtual void ForwardKey(QKeyEvent* event);

  void OnTitleChanged(const QString& fileName) override;
  void OpenFile(const QString& path);
  // Says in the view (and on stderr) why the command line's `argument` is not shown.
  void ReportUnopened(const QString& argument);
  void ReportUnopened(const QString& argument, const QString& problem);

  QFooterPanel* GetFooter() const { return m_pFooter; }
  QKelImageView* GetView() const { return m_pView; }

 private:
  QFooterPanel* m_pFooter = nullptr;
  QKelImageView* m_pView = nullptr;
};
