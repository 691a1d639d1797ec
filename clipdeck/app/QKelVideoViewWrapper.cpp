/*
 * Passes the player's full-screen queries and switches on to the frame, and puts the opened file's
 * name into the frame's caption.
 */
#include "QKelVideoViewWrapper.h"

#include "MainWindow.h"

QKelVideoViewWrapper::QKelVideoViewWrapper(QWidget* parent, int r, int g, int b)
    : QKelVideoView(parent, r, g, b) {}

bool QKelVideoViewWrapper::getMainWindowFullScreen() {
  return m_pMainWindow && m_pMainWindow->IsFullScreen();
}

void QKelVideoViewWrapper::setMainWindowFullScreen(bool on) {
  if (!m_pMainWindow) return;
  setFooterVisible(!on);
  m_pMainWindow->SetFullScreen(on);
}

// LoadPlaylist stores this null as the playlist's m_pMainWindow.
QWidget* QKelVideoViewWrapper::getMainWindow() { return nullptr; }

void QKelVideoViewWrapper::OnTitleChanged(QString name) {
  if (!m_pMainWindow) return;
  QString text = NSClipdeck::ProgramTitle();
  if (!name.isEmpty()) text += " - " + name;
  m_pMainWindow->SetTitle(text);
}
