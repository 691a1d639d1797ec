// The Qt panel that fills the borderless window: it holds the caption panel, moves the
// window when the caption bar's background is dragged, toggles maximise on a double click
// and opens the system menu on Alt+Space. GUI thread only.
#pragma once

#include "QWinWidget.h"

class CMainWindowParams;
class QKelMainPanel;

class QMainPanel : public QWinWidget {
  Q_OBJECT

 public:
  QMainPanel(HWND window, const CMainWindowParams& params);

  QKelMainPanel* GetCaptionPanel() const { return m_pCaptionPanel; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QKelMainPanel* m_pCaptionPanel;
};
