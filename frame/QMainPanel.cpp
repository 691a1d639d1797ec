#include "QMainPanel.h"

#include "QKelMainPanel.h"

#include <win/toplevel.h>

#include <QKeyEvent>
#include <QMouseEvent>

QMainPanel::QMainPanel(HWND window, const CMainWindowParams& params)
    : QWinWidget(window), m_pCaptionPanel(new QKelMainPanel(this, params)) {
  m_pCaptionPanel->resize(size());
  Show();
}

void QMainPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  ReleaseCapture();
  SendMessageW(GetParentWindow(), WM_NCLBUTTONDOWN, WPARAM(HTCAPTION), 0);
}

void QMainPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (GetWindowPlacement(GetParentWindow(), &placement))
    ShowWindow(GetParentWindow(),
               placement.showCmd == SW_SHOWMAXIMIZED ? SW_RESTORE : SW_MAXIMIZE);
}

// Keys are never consumed here: every key the widgets leave goes on to the native window,
// F5 to F7 included, and reaches its window procedure as a key-down message.
void QMainPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::AltModifier)) {
    RECT rect{};
    GetWindowRect(GetParentWindow(), &rect);
    TrackPopupMenu(GetSystemMenu(GetParentWindow(), FALSE), TPM_LEFTALIGN, rect.left + 5,
                   rect.top + 5, 0, GetParentWindow(), nullptr);
  }
  event->ignore();
}

void QMainPanel::resizeEvent(QResizeEvent* event) {
  QWinWidget::resizeEvent(event);
  m_pCaptionPanel->resize(size());
}
