#include "MainWindow.h"

#include "QKelVideoViewWrapper.h"

#include <QKelMainPanel.h>
#include <win/toplevel.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>

namespace NSClipdeck {

QString ProgramTitle() { return QString::fromUtf8("К4 Медиаплеер"); }

CMainWindowParams ProgramParams() {
  CMainWindowParams params;
  params.m_nCaptionCentring = 0;
  params.m_sTitle = ProgramTitle();
  params.m_sSettingsApplication = QStringLiteral("MediaPlayer");
  params.m_sSettingsOrganisation = QStringLiteral("k4-office");
  return params;
}

QStringList FilesFromArguments(const QStringList& arguments) {
  QStringList files;
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (QFile::exists(arguments[i])) files << arguments[i];
  return files;
}

QStringList MissingFromArguments(const QStringList& arguments) {
  QStringList missing;
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (!arguments[i].startsWith('-') && !QFile::exists(arguments[i])) missing << arguments[i];
  return missing;
}

int QtKeyOfNativeKey(int key) {
  switch (key) {
    case VK_RETURN: return Qt::Key_Enter;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    default: return 0;
  }
}

}  // namespace NSClipdeck

MainWindow::MainWindow(const CMainWindowParams* params) : CKelMainWindow(params) {
  const CMainWindowColour& c = GetParams().m_oBackground;
  m_pPlayer = new QKelVideoViewWrapper(GetContentArea(), c.red, c.green, c.blue);
  m_pPlayer->SetMainWindow(this);
  m_pPlayer->SavePlayListAddons("/" + GetParams().m_sSettingsOrganisation + "/" +
                                GetParams().m_sSettingsApplication);
  m_pPlayer->LoadPlaylist();
  OnLayout();
  m_pPlayer->show();
  QObject::connect(m_pPlayer, SIGNAL(OnTitleChanged(QString)), m_pPlayer,
                   SLOT(OnTitleChanged(QString)));
}

MainWindow::~MainWindow() { m_pPlayer->SavePlaylist(); }

void MainWindow::OnLayout() {
  if (!m_pPlayer) return;
  m_pPlayer->setGeometry(0, 0, GetContentArea()->width(), GetContentArea()->height());
}

void MainWindow::OnNativeKeyDown(int key, bool alt, bool ctrl, bool shift) {
  Qt::KeyboardModifiers modifiers;
  if (alt) modifiers |= Qt::AltModifier;
  if (ctrl) modifiers |= Qt::ControlModifier;
  if (shift) modifiers |= Qt::ShiftModifier;
  QKeyEvent event(QEvent::KeyPress, NSClipdeck::QtKeyOfNativeKey(key), modifiers, QString(),
                  false, 1);
  m_pPlayer->HandleKey(&event);
}

bool MainWindow::OnClose() {
  SaveSettings();
  DestroyNativeWindow();
  QCoreApplication::quit();
  return true;
}
