// The clipdeck program's main window: the borderless frame with the player filling its
// content area. The playlist comes back from the previous run and is saved when the window
// goes. GUI thread only.
#pragma once

#include <KelMainWindow.h>

#include <QStringList>

class QKelVideoViewWrapper;

namespace NSClipdeck {

// "К4 Медиаплеер": the window title and the caption's start.
QString ProgramTitle();
// The frame's defaults with the player's title and settings names.
CMainWindowParams ProgramParams();
// The arguments after the program's name that name existing files, in order.
QStringList FilesFromArguments(const QStringList& arguments);
// The arguments after the program's name that are neither options nor existing files.
QStringList MissingFromArguments(const QStringList& arguments);
// The Qt key a native key-down stands for: Return, Escape, Left and Right; 0 for any other.
int QtKeyOfNativeKey(int key);

}  // namespace NSClipdeck

class MainWindow : public CKelMainWindow {
 public:
  explicit MainWindow(const CMainWindowParams* params);
  // Saves the playlist.
  ~MainWindow() override;

  void OnLayout() override;
  void OnNativeKeyDown(int key, bool alt, bool ctrl, bool shift) override;
  bool OnClose() override;

  QKelVideoViewWrapper* GetPlayer() const { return m_pPlayer; }

 private:
  QKelVideoViewWrapper* m_pPlayer = nullptr;
};
