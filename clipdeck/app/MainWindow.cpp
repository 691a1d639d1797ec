/*
 * Sorts command-line arguments into existing and missing files, and hosts the video player in a
 * native window. The window restores the playlist when built and saves it when destroyed; in
 * between it passes size changes and translated key presses to the player.
 */
#include "MainWindow.h"

#include "QKelVideoViewWrapper.h"

#include <NativeKeys.h>
#include <QKelMainPanel.h>
#include <win/toplevel.h>

#include <QFile>
#include <QKeyEvent>

namespace NSClipdeck {

QString ProgramTitle() { return QString::fromUtf8("К4 Медиаплеер"); }

CMainWindowParams ProgramParams() {
  return KelProgramParams(ProgramTitle(), QStringLiteral("MediaPlayer"));
}

QStringList FilesFromArguments(const QStringList& arguments) {
  QStringList files;
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (QFile::exists(arguments[i])) files << arguments[i];
  return files;
}

QStringList MissingFromArguments(const QStringList& arguments) {
  QStringList missing;
  // An absent name starting with a dash counts as an option: from "prog -x gone.avi" only gone.avi
  // is reported.
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (!arguments[i].startsWith('-') && !QFile::exists(arguments[i])) missing << arguments[i];
  return missing;
}

int QtKeyOfNativeKey(int key) {
  // Return arrives as Key_Enter, not Key_Return, so the player must test for Key_Enter.
  return NSKelNativeKeys::QtKey(key, {{VK_RETURN, Qt::Key_Enter},
                                      {VK_ESCAPE, Qt::Key_Escape},
                                      {VK_LEFT, Qt::Key_Left},
                                      {VK_RIGHT, Qt::Key_Right}});
}

}  // namespace NSClipdeck

MainWindow::MainWindow(const CMainWindowParams* params) : CKelMainWindow(params) {
  const CMainWindowColour& c = GetParams().m_oBackground;
  m_pPlayer = new QKelVideoViewWrapper(GetContentArea(), c.red, c.green, c.blue);
  m_pPlayer->SetMainWindow(this);
  // "Org" and "App" give "/Org/App".
  m_pPlayer->SavePlayListAddons("/" + GetParams().m_sSettingsOrganisation + "/" +
                                GetParams().m_sSettingsApplication);
  m_pPlayer->LoadPlaylist();
  OnLayout();
  m_pPlayer->show();
  // These names are matched at run time, so renaming either one still compiles but breaks the
  // connection.
  QObject::connect(m_pPlayer, SIGNAL(OnTitleChanged(QString)), m_pPlayer,
                   SLOT(OnTitleChanged(QString)));
}

// Runs before the base destructor, while the window still stands.
MainWindow::~MainWindow() { m_pPlayer->SavePlaylist(); }

void MainWindow::OnLayout() {
  if (!m_pPlayer) return;
  m_pPlayer->setGeometry(0, 0, GetContentArea()->width(), GetContentArea()->height());
}

// The no-key value reaches the player too.
void MainWindow::OnNativeKeyDown(int key, bool alt, bool ctrl, bool shift) {
  QKeyEvent event =
      NSKelNativeKeys::KeyPress(NSClipdeck::QtKeyOfNativeKey(key), alt, ctrl, shift);
  // The event lives on the stack and is handled before this returns.
  m_pPlayer->HandleKey(&event);
}

bool MainWindow::OnClose() { return CloseAndQuit(); }
