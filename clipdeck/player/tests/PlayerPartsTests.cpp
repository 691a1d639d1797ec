// The player's parts that need no media: footer layout, slider jumps and styles, colours,
// duration texts, suffixes, the plug-in folder search and the library's one instance.
#include "BackgroundColour.h"
#include "FooterPanel.h"
#include "MediaSuffixes.h"
#include "PluginFolder.h"
#include "VideoPlaylist.h"
#include "VideoSlider.h"

#include <clipdeck/BaseVideoLibrary.h>

#include <QIconPushButton.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <filesystem>

namespace {

// Rectangles are x, y, width, height in the footer's own coordinates. The one for playlistButton
// is compared just when playlist is true, so a row without that button leaves it empty.
struct FooterCase {
  const char* name;
  int width;
  double scale;
  bool playlist, fullScreen;
  QRect play, playlistButton, fullScreenButton, volume, seek;
};

// At scale 1 the buttons are 30 wide and step left by 40 from the right edge: 400 gives 360, 320,
// 280. The slider runs from 50 to 270, 10 short of the volume button. Without the playlist button
// the others move 40 right and the slider grows from 220 to 260. At scale 1.5 the step is 60 and
// the top of 5 becomes 7, the fraction of 7.5 dropped.
TEST(FooterPanelTest, LaysOutButtonsFromTheRightAndTheSeekSliderBetween) {
  const FooterCase cases[] = {
      {"all buttons", 400, 1.0, true, true, {10, 5, 30, 30}, {360, 5, 30, 30},
       {320, 5, 30, 30}, {280, 5, 30, 30}, {50, 5, 220, 30}},
      {"no playlist", 400, 1.0, false, true, {10, 5, 30, 30}, {}, {360, 5, 30, 30},
       {320, 5, 30, 30}, {50, 5, 260, 30}},
      {"scale 1.5", 600, 1.5, true, true, {15, 7, 45, 45}, {540, 7, 45, 45}, {480, 7, 45, 45},
       {420, 7, 45, 45}, {75, 7, 330, 45}},
  };
  for (const FooterCase& c : cases) {
    SCOPED_TRACE(c.name);
    QFooterPanel footer(nullptr);
    // Scale and flags are set before the resize, since the layout under test depends on them.
    footer.setProperty("native_dpi", c.scale);
    footer.m_bIsPlaylistUsed = c.playlist;
    footer.m_bIsFullScreenUsed = c.fullScreen;
    footer.resize(c.width, 40);
    footer.show();
    QResizeEvent resize(footer.size(), footer.size());
    // sendEvent runs the handler before it returns, so the geometry read below is already laid
    // out; no event loop turns in this test.
    QCoreApplication::sendEvent(&footer, &resize);
    EXPECT_EQ(footer.m_pPlayPause->geometry(), c.play);
    if (c.playlist) {
      EXPECT_EQ(footer.m_pPlaylistButton->geometry(), c.playlistButton);
    }
    EXPECT_EQ(footer.m_pFullScreen->geometry(), c.fullScreenButton);
    EXPECT_EQ(footer.m_pVolume->geometry(), c.volume);
    EXPECT_EQ(footer.m_pSeek->geometry(), c.seek);
  }
}

// The flag says which action the button offers: false shows "pause", and a new footer offers
// "play". Hover and pressed share one picture name.
TEST(FooterPanelTest, PlayPauseIconFollowsTheFlag) {
  QFooterPanel footer(nullptr);
  EXPECT_EQ(footer.m_pPlayPause->GetName(), "play");
  footer.setPlayPauseIcon(false);
  EXPECT_EQ(footer.m_pPlayPause->GetName(), "pause");
  EXPECT_EQ(footer.m_pPlayPause->GetHoverName(), "pause-active");
  EXPECT_EQ(footer.m_pPlayPause->GetPressedName(), "pause-active");
}

// A click with no move in between, so a slider cannot take it for a drag. The release reports no
// buttons held, as Qt does for the last button let go; without it the slider would stay pressed
// for the next click.
void Press(QWidget* widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}

// initStyleOption is protected in QSlider, hence the subclass. The rectangle is worked out from
// the current value, so ask again after each change of value.
struct ExposedSlider : QVideoSlider {
  ExposedSlider() : QVideoSlider(nullptr) {}
  QRect Handle() {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  }
};

TEST(VideoSliderTest, ClickBesideTheHandleJumpsThereAndOnTheHandleOnlyGrabsIt) {
  ExposedSlider seek;
  seek.setOrientation(Qt::Horizontal);
  seek.setRange(0, 100000);
  seek.setJumpToClick(true);
  seek.resize(400, 30);
  seek.show();
  Press(&seek, QPoint(300, 15));
  // The handle's centre can travel only between half a handle from either end. With a handle 16
  // wide, half is 8.5 and a click at 300 gives 291.5 / 383 of the range, about 76110. The
  // tolerance of 1 covers rounding to a whole value.
  const double half = seek.Handle().width() * 0.5 + 0.5;
  EXPECT_NEAR(seek.value(), (300 - half) / (400 - 2 * half) * 100000, 1);
  const int before = seek.value();
  // The handle now sits where the first click put it, so its place is read afresh.
  Press(&seek, seek.Handle().center());
  EXPECT_EQ(seek.value(), before);

  QVideoSlider volume(nullptr);
  volume.setOrientation(Qt::Vertical);
  volume.setRange(0, 100);
  volume.setValue(50);
  volume.setJumpToClick(true);
  volume.resize(30, 120);
  volume.show();
  // Qt's vertical slider has its minimum at the bottom: y 117 of 120 must bring the value from 50
  // down to nearly 0.
  Press(&volume, QPoint(15, 117));
  EXPECT_LE(volume.value(), 3);

  QVideoSlider plain(nullptr);
  plain.setOrientation(Qt::Horizontal);
  plain.setRange(0, 100);
  plain.resize(400, 30);
  plain.show();
  // A jump to x 390 of 400 would land near 100; one page step from 0 stays well below 50.
  Press(&plain, QPoint(390, 15));
  EXPECT_LT(plain.value(), 50) << "without jump-to-click a click only pages";
}

TEST(VideoSliderTest, RestylesOnlyForANewScale) {
  QVideoSlider slider(nullptr);
  const QString initial = slider.styleSheet();
  EXPECT_TRUE(initial.contains("QSlider::handle:disabled {background: #545454; border: 1px solid "
                               "#545454; border-radius: 8px;}"));
  // A scale within 0.005 of the current one counts as the same, and the style sheet stays as it
  // was.
  slider.setProperty("native_dpi", 1.005);
  // The new scale is picked up in resizeEvent, which is called here with a null event, so the
  // handler must not read it.
  slider.resizeEvent(nullptr);
  EXPECT_EQ(slider.styleSheet(), initial);
  slider.setProperty("native_dpi", 2.0);
  slider.resizeEvent(nullptr);
  // The radius is half the handle's width, 14 of 28, which keeps it round.
  EXPECT_TRUE(slider.styleSheet().contains("border-radius: 14px; width: 28px; height: 28px;"));
  EXPECT_TRUE(slider.styleSheet().contains("margin-top: -10px"));
}

TEST(PlayerColoursTest, WritesTwoLowerCaseHexDigitsPerComponent) {
  // 5 must give "05": without the leading zero the colour would have five digits.
  EXPECT_EQ(NSPlayerColours::BackgroundStyle(5, 52, 255), "background-color:#0534ff;");
  EXPECT_EQ(NSPlayerColours::BackgroundStyle(49, 52, 55), "background-color:#313437;");
  QWidget widget;
  NSPlayerColours::SetBackgroundColor(&widget, 5, 52, 255);
  EXPECT_EQ(widget.palette().color(QPalette::Inactive, QPalette::Window), QColor(5, 52, 255));
  // Qt paints a child widget's palette background only with this flag on.
  EXPECT_TRUE(widget.autoFillBackground());
}

// Part seconds are dropped, so 59999 ms is 00:59, and negative lengths read as zero. 3723000 ms is
// 3600 + 2 * 60 + 3 seconds, 1:02:03, with the hour not padded.
TEST(DurationTextTest, HoursOnlyWhenPresentMinutesAndSecondsTwoDigits) {
  const struct {
    qint64 ms;
    const char* text;
  } cases[] = {{45000, "00:45"},    {3723000, "1:02:03"}, {36000000, "10:00:00"},
               {-1, "00:00"},       {0, "00:00"},         {59999, "00:59"},
               {600000, "10:00"}};
  for (const auto& c : cases) EXPECT_EQ(NSVideoPlaylist::DurationText(c.ms), c.text) << c.ms;
}

TEST(MediaSuffixesTest, ListsAndFilter) {
  // The counts and the filter's order below are fixed here, so a suffix added to either list needs
  // this test changed too.
  EXPECT_EQ(CMediaSuffixes::Video().size(), 19);
  EXPECT_EQ(CMediaSuffixes::Audio().size(), 7);
  EXPECT_TRUE(CMediaSuffixes::IsMedia("MP4"));
  EXPECT_FALSE(CMediaSuffixes::IsMedia("txt"));
  EXPECT_TRUE(CMediaSuffixes::DialogFilter().startsWith("All Video Files (*.webm *.mkv *.flv"));
  EXPECT_TRUE(CMediaSuffixes::DialogFilter().endsWith(
      "*.mts);;All Audio Files (*.flac *.mp3 *.ogg *.wav *.wma *.ape *.mp2);;All files (*.*)"));
}

TEST(PluginFolderTest, BesideTheProgramFirstThenTheFirstSiblingThatHasOne) {
  kel_test::TempFolder root("clipdeck-plugins");
  namespace fs = std::filesystem;
  for (const char* folder : {"a/plugins", "b/plugins", "c/plugins", "d"})
    fs::create_directories(root / folder);
  auto find = [&](const char* program) {
    return fs::path(NSBaseVideoLibrary::FindPluginFolder((root / program).wstring()));
  };
  // The folder's own plug-ins win although a sorts before c.
  EXPECT_EQ(find("c"), root / "c/plugins");
  // Compared in canonical form, so a path that reaches the sibling by way of ".." is accepted too.
  EXPECT_EQ(fs::canonical(find("d")), fs::canonical(root / "a/plugins"));
  kel_test::TempFolder lonely("clipdeck-noplugins");
  fs::create_directories(lonely / "x/y");
  // With none found, the answer is still the program's own folder, which does not exist. It is
  // compared as text because canonical throws on a missing path.
  EXPECT_EQ(fs::path(NSBaseVideoLibrary::FindPluginFolder((lonely / "x/y").wstring())),
            lonely / "x/y/plugins");
}

// A program installed under a folder holding ':': libVLC would split the folder into others,
// one of them relative to the working folder. Its own plug-in folder serves instead, and the
// user is told why.
TEST(PluginFolderTest, AFolderHoldingTheListSeparatorIsNotHandedAndTheUserIsTold) {
  kel_test::TempFolder root("clipdeck-plugins");
  namespace fs = std::filesystem;
  fs::create_directories(root / "opt:kel" / "plugins");
  // A known value beforehand shows that a refused folder leaves the variable untouched.
  qputenv("VLC_PLUGIN_PATH", "/before");
  const std::string said = NSBaseVideoLibrary::HandPluginFolder((root / "opt:kel/plugins").wstring());
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"), QByteArray("/before"));
  EXPECT_NE(said.find((root / "opt:kel/plugins").string() + "\" holds a ':'"), std::string::npos)
      << said;
  EXPECT_NE(said.find("its own plug-in folder is used instead"), std::string::npos) << said;
  fs::create_directories(root / "kel" / "plugins");
  // An empty text means the folder was handed over; otherwise the text is the message for the
  // user.
  EXPECT_EQ(NSBaseVideoLibrary::HandPluginFolder((root / "kel/plugins").wstring()), "");
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"), QByteArray((root / "kel/plugins").c_str()));
  qunsetenv("VLC_PLUGIN_PATH");
}

// A program whose folder is named by bytes that are not UTF-8: the folder spelt with U+FFFD
// for them is another one, whose plug-ins must not load. The user is told instead.
TEST(PluginFolderTest, AProgramFolderNotNamedInUtf8IsNotSwappedForAnother) {
  kel_test::TempFolder root("clipdeck-plugins");
  namespace fs = std::filesystem;
  // The byte ff occurs in no UTF-8 text, and the folder below is spelt with U+FFFD in its place.
  // Both exist with plug-ins, so a lossy conversion would find a real but wrong folder.
  const fs::path own = root / "kel\xff";
  const fs::path other = root / "kel\xEF\xBF\xBD";
  fs::create_directories(own / "plugins");
  fs::create_directories(other / "plugins");
  qputenv("VLC_PLUGIN_PATH", "/before");
  // Takes the program's path, not its folder. No such program file is made here.
  std::string said = NSBaseVideoLibrary::HandProgramPluginFolder((own / "clipdeck").string());
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"), QByteArray("/before"));
  EXPECT_NE(said.find(own.string() + "\" is not named in UTF-8"), std::string::npos) << said;
  EXPECT_NE(said.find("its own plug-in folder is used instead"), std::string::npos) << said;
  // A folder named in UTF-8 is handed as it stands.
  const fs::path text = root / "kel \xC3\xA9";
  fs::create_directories(text / "plugins");
  said = NSBaseVideoLibrary::HandProgramPluginFolder((text / "clipdeck").string());
  EXPECT_EQ(said, "");
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"), QByteArray((text / "plugins").c_str()));
  // The environment belongs to the whole process, so the variable must not reach later tests.
  qunsetenv("VLC_PLUGIN_PATH");
}

// Needs a process with no library yet: one left by an earlier test would fail the first check.
TEST(BaseVideoLibraryTest, OneInstanceMadeOnlyWithAParentAndDestroyedTwiceHarmlessly) {
  NSBaseVideoLibrary::Init(nullptr);
  EXPECT_EQ(NSBaseVideoLibrary::GetLibrary(), nullptr);
  QObject parent;
  NSBaseVideoLibrary::Init(&parent);
  void* first = NSBaseVideoLibrary::GetLibrary();
  ASSERT_NE(first, nullptr);
  NSBaseVideoLibrary::Init(&parent);
  EXPECT_EQ(NSBaseVideoLibrary::GetLibrary(), first);
  // The parent does not own the library as a QObject child, so Destroy has to release it.
  EXPECT_TRUE(parent.children().isEmpty());
  NSBaseVideoLibrary::Destroy();
  NSBaseVideoLibrary::Destroy();
  EXPECT_EQ(NSBaseVideoLibrary::GetLibrary(), nullptr);
}

}  // namespace
