// The clipdeck program's window on the offscreen platform: arguments, caption, native keys,
// full screen through the frame and the playlist saved at the end.
#include "MainWindow.h"
#include "QKelVideoViewWrapper.h"

#include <QKelMainPanel.h>
#include <kel_test/TempFolder.h>
#include <win/toplevel.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QStandardPaths>

#include <fstream>

namespace {

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The first entry stands where the program's own name would, so b.mp4 counts only through its
// second mention. The expected b.mp4 before a.mp3 shows that argument order is kept and not
// sorted.
TEST(ClipdeckProgramTest, TakesTheExistingFilesAfterTheProgramNameInOrder) {
  kel_test::TempFolder folder("clipdeck-args");
  std::ofstream(folder / "b.mp4") << "x";
  std::ofstream(folder / "a.mp3") << "x";
  const QStringList arguments = {Q(folder / "b.mp4"), Q(folder / "b.mp4"), Q(folder / "gone.mp4"),
                                 Q(folder / "a.mp3")};
  EXPECT_EQ(NSClipdeck::FilesFromArguments(arguments),
            QStringList({Q(folder / "b.mp4"), Q(folder / "a.mp3")}));
  // The program says which of them it cannot play; options are no files.
  EXPECT_EQ(NSClipdeck::MissingFromArguments(arguments + QStringList({"--option"})),
            QStringList({Q(folder / "gone.mp4")}));
}

TEST(ClipdeckProgramTest, NativeKeysBecomeQtKeys) {
  // Each pair is a native key and the Qt key expected for it; 0 means the key is not translated.
  // Return maps to Key_Enter, not to Key_Return.
  const int cases[][2] = {{VK_RETURN, Qt::Key_Enter}, {VK_ESCAPE, Qt::Key_Escape},
                          {VK_LEFT, Qt::Key_Left},    {VK_RIGHT, Qt::Key_Right},
                          {VK_SPACE, 0},              {VK_UP, 0}};
  for (const auto& c : cases) EXPECT_EQ(NSClipdeck::QtKeyOfNativeKey(c[0]), c[1]) << c[0];
}

class ClipdeckWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the window and its player are built; VLC's dummy outputs need neither a sound
    // device nor a screen.
    qputenv("KEL_VLC_ARGS", "--aout=adummy --vout=vdummy");
    params_ = NSClipdeck::ProgramParams();
    window_ = std::make_unique<MainWindow>(&params_);
    window_->Show();
  }
  QString Caption() const { return window_->GetCaptionPanel()->GetTitleLabel()->text(); }

  // Declared before window_ because the window is given its address: members die in reverse order,
  // so the parameters outlive the window.
  CMainWindowParams params_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ClipdeckWindowTest, CaptionNamesTheOpenedFile) {
  EXPECT_EQ(Caption(), QString::fromUtf8("К4 Медиаплеер"));
  // The signal is raised by hand, so the caption is checked without opening a file.
  emit window_->GetPlayer()->QKelVideoView::OnTitleChanged("clip.mp4");
  EXPECT_EQ(Caption(), QString::fromUtf8("К4 Медиаплеер - clip.mp4"));
}

TEST_F(ClipdeckWindowTest, AltReturnTogglesFullScreenAndEscapeLeavesIt) {
  HWND hwnd = window_->GetNativeWindow();
  // Kept to prove that leaving full screen brings back every style bit, not just the frame.
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  window_->OnNativeKeyDown(VK_ESCAPE, false, false, false);
  EXPECT_FALSE(window_->IsFullScreen()) << "Escape in a window changes nothing";
  // Round 0 leaves by Escape and round 1 by Alt+Return; the second round also shows that full
  // screen can be entered again after a leave.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    window_->OnNativeKeyDown(VK_RETURN, true, false, false);
    // Asserted, since the style and size checks below mean nothing in a plain window.
    ASSERT_TRUE(window_->IsFullScreen());
    const DWORD full = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    EXPECT_TRUE(full & WS_POPUP);
    EXPECT_FALSE(full & WS_THICKFRAME);
    EXPECT_EQ(full & WS_CAPTION, 0u);
    EXPECT_TRUE(DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_TOPMOST);
    const QWidget* player = window_->GetPlayer();
    EXPECT_EQ(player->size(), window_->GetContentArea()->size());
    EXPECT_EQ(window_->GetContentArea()->pos(), QPoint(0, 0));
    window_->OnNativeKeyDown(round == 0 ? VK_ESCAPE : VK_RETURN, round == 1, false, false);
    EXPECT_FALSE(window_->IsFullScreen());
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE), style);
  }
}

TEST_F(ClipdeckWindowTest, PlaylistIsSavedUnderTheProgramsFolderWhenTheWindowGoes) {
  QStringList files = {"/media/one.mp4"};
  window_->GetPlayer()->AddFilesToPlaylist(files, false);
  // Destroying the window is what writes the playlist, so this must come before the file is read.
  window_.reset();
  QFile saved(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              "/k4-office/MediaPlayer/settings.xml");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Only the start is compared, which leaves whatever follows the index free to change.
  EXPECT_TRUE(saved.readAll().startsWith("<settings><file>/media/one.mp4</file><index>-1</index>"));
}

}  // namespace
