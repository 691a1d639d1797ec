// The libVLC layer on clips made by ffmpeg, with dummy audio and the frames callback as
// video output; ffprobe judges durations and picture sizes.
#include <vlcqt/Audio.h>
#include <vlcqt/Common.h>
#include <vlcqt/Instance.h>
#include <vlcqt/Media.h>
#include <vlcqt/MediaPlayer.h>
#include <vlcqt/Video.h>
#include <vlcqt/VideoFrames.h>
#include <vlcqt/WidgetVideo.h>

#include <kel_test/MediaClips.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>
#include <QSignalSpy>

#include <filesystem>
#include <memory>

namespace {

using kel_test::WaitFor;

class VlcQtTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("KEL_VLC_ARGS", kel_test::kVlcPictureTestArgs);
    folder_ = std::make_unique<kel_test::TempFolder>("vlcqt");
    clips_ = kel_test::MakeMediaClips(folder_->Path());
    instance_ = std::make_unique<VlcInstance>(VlcCommon::args());
  }
  static void TearDownTestSuite() {
    instance_.reset();
    folder_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
    ASSERT_TRUE(instance_->status());
  }

  static QString Path(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
  }

  static std::unique_ptr<kel_test::TempFolder> folder_;
  static kel_test::MediaClips clips_;
  static std::unique_ptr<VlcInstance> instance_;
};

std::unique_ptr<kel_test::TempFolder> VlcQtTest::folder_;
kel_test::MediaClips VlcQtTest::clips_;
std::unique_ptr<VlcInstance> VlcQtTest::instance_;

TEST_F(VlcQtTest, ParseReportsOnceForEveryFileAndReadsDurationsAsFfprobeDoes) {
  const struct {
    std::filesystem::path file;
    bool judged;  // ffprobe reads a duration
  } cases[] = {{clips_.video, true}, {clips_.audio, true}, {clips_.damaged, false},
               {clips_.empty, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    VlcMedia media(Path(c.file), true, instance_.get());
    QSignalSpy parsed(&media, &VlcMedia::parsedChanged);
    media.parse();
    ASSERT_TRUE(WaitFor([&] { return parsed.count() > 0; }, VlcMedia::kParseTimeoutMs + 3000));
    if (c.judged)
      EXPECT_NEAR(double(media.duration()), double(kel_test::ProbeDurationMs(c.file)), 100);
    else
      EXPECT_LE(media.duration(), 0);
  }
}

TEST_F(VlcQtTest, MediaOfUnusablePathsOrOfAnInstanceWithoutLibvlcStillReportItsParse) {
  VlcInstance broken({QStringLiteral("--no-such-option-anywhere")});
  EXPECT_FALSE(broken.status());
  VlcMedia withoutLibrary(Path(clips_.video), true, &broken);
  VlcMedia withoutPath(QString(), true, instance_.get());
  for (VlcMedia* media : {&withoutLibrary, &withoutPath}) {
    EXPECT_EQ(media->core(), nullptr);
    EXPECT_EQ(media->duration(), -1);
    QSignalSpy parsed(media, &VlcMedia::parsedChanged);
    media->parse();
    EXPECT_TRUE(WaitFor([&] { return parsed.count() == 1; }, 2000));
  }
  VlcMediaPlayer player(&broken);
  player.open(&withoutLibrary);
  player.play();
  EXPECT_EQ(player.state(), Vlc::Idle);
  EXPECT_EQ(player.audio(), nullptr);
}

TEST_F(VlcQtTest, PlaysAClipIntoTheWidgetAtItsOwnSizeAndReachesItsEnd) {
  VlcWidgetVideo widget;
  widget.resize(320, 240);
  VlcMediaPlayer player(instance_.get());
  player.setVideoWidget(&widget);
  QSignalSpy ended(&player, &VlcMediaPlayer::end);
  QSignalSpy times(&player, &VlcMediaPlayer::timeChanged);
  auto media = std::make_unique<VlcMedia>(Path(clips_.video), true, instance_.get());
  player.open(media.get());
  media.reset();  // the player keeps its own reference

  ASSERT_TRUE(WaitFor([&] { return player.state() == Vlc::Playing; }));
  ASSERT_TRUE(WaitFor([&] { return player.video()->trackCount() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return times.count() > 0; }));
  ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }));
  EXPECT_EQ(player.state(), Vlc::Ended);
  EXPECT_NEAR(double(player.length()), double(kel_test::ProbeDurationMs(clips_.video)), 100);

  // The test picture has many colours; the widget alone paints black.
  const QImage shown = widget.grab().toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < shown.height(); y += 4)
    for (int x = 0; x < shown.width(); x += 4) colours.insert(shown.pixel(x, y));
  EXPECT_GT(colours.size(), 8) << "no picture reached the widget";
}

bool IsRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; }

// The bounding box of the clearly red pixels of a grabbed widget.
QRect RedArea(const QImage& shown) {
  QRect area;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (IsRed(shown.pixel(x, y))) area |= QRect(x, y, 1, 1);
  return area;
}

TEST_F(VlcQtTest, PicturesShowAtTheClipsDisplayShapeWhateverTheDecodersPadding) {
  // ffmpeg makes red clips; libVLC decodes 640x360 and 1280x720 into padded buffers, and
  // the 480x360 clip of pixels 4:3 wide shows at 16:9.
  const struct {
    QSize size;
    const char* pixelAspect;
    double shownAspect;
  } clips[] = {{{640, 360}, "1", 640.0 / 360},
               {{1280, 720}, "1", 1280.0 / 720},
               {{640, 480}, "1", 640.0 / 480},
               {{480, 360}, "4/3", 16.0 / 9}};
  for (const auto& c : clips) {
    const QSize& size = c.size;
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    const std::filesystem::path clip =
        folder_->Path() / ("red" + std::to_string(size.width()) + ".mp4");
    ASSERT_EQ(kel_test::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                   "color=c=red:duration=2:rate=25:size=" +
                                   std::to_string(size.width()) + "x" +
                                   std::to_string(size.height()) + ",setsar=" + c.pixelAspect +
                                   " -c:v mpeg4 '" + clip.string() + "' 2>&1")
                  .exitCode,
              0);
    VlcWidgetVideo widget;
    widget.resize(800, 800);
    VlcMediaPlayer player(instance_.get());
    player.setVideoWidget(&widget);
    VlcMedia media(Path(clip), true, instance_.get());
    player.open(&media);
    // The picture is centred; looking at one pixel leaves the processor to the decoder.
    QImage shown;
    ASSERT_TRUE(WaitFor([&] {
      shown = widget.grab().toImage();
      return IsRed(shown.pixel(shown.rect().center()));
    }));
    const QRect drawn = RedArea(shown);
    EXPECT_EQ(drawn.width(), 800);
    EXPECT_NEAR(double(drawn.width()) / drawn.height(), c.shownAspect, 0.01);
    player.stop();
  }
}

TEST_F(VlcQtTest, AudioAfterAVideoLeavesNoPictureBehind) {
  VlcWidgetVideo widget;
  widget.resize(320, 240);
  VlcMediaPlayer player(instance_.get());
  player.setVideoWidget(&widget);
  VlcMedia video(Path(clips_.video), true, instance_.get());
  player.open(&video);
  ASSERT_TRUE(WaitFor([&] {
    const QImage shown = widget.grab().toImage();
    return shown.pixel(160, 120) != qRgb(0, 0, 0) || shown.pixel(100, 60) != qRgb(0, 0, 0);
  }));
  VlcMedia audio(Path(clips_.audio), true, instance_.get());
  player.open(&audio);
  ASSERT_TRUE(WaitFor([&] { return player.state() == Vlc::Playing; }));
  QApplication::processEvents();
  const QImage shown = widget.grab().toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < shown.height(); y += 4)
    for (int x = 0; x < shown.width(); x += 4) colours.insert(shown.pixel(x, y));
  EXPECT_EQ(colours, QSet<QRgb>({qRgb(0, 0, 0)}));
}

// libVLC asks for the picture format while a new video starts; a stop or a new media from the
// GUI thread at that moment must not wait forever for that question's answer.
TEST_F(VlcQtTest, StoppingOrSwitchingWhileAVideoStartsNeverHangs) {
  VlcWidgetVideo widget;
  VlcMediaPlayer player(instance_.get());
  player.setVideoWidget(&widget);
  VlcMedia video(Path(clips_.video), true, instance_.get());
  for (int i = 0; i < 30; ++i) {
    player.open(&video);
    QThread::usleep(unsigned(i % 20) * 2500);
    if (i % 2)
      player.stop();
    else
      player.open(&video);
  }
  player.stop();
  SUCCEED();  // a hang is caught by the test's time limit
}

TEST_F(VlcQtTest, PauseSeekAndStopReachTheirStates) {
  VlcMediaPlayer player(instance_.get());
  VlcMedia media(Path(clips_.video), true, instance_.get());
  player.open(&media);
  ASSERT_TRUE(WaitFor([&] { return player.state() == Vlc::Playing; }));
  player.pause();
  ASSERT_TRUE(WaitFor([&] { return player.state() == Vlc::Paused; }));
  player.setTime(1500);
  EXPECT_TRUE(WaitFor([&] { return player.time() >= 1400; }));
  player.stop();
  EXPECT_EQ(player.state(), Vlc::Stopped);
}

TEST(VlcCommonTest, PluginPathIsTakenOnlyForAnExistingFolder) {
  kel_test::TempFolder folder("vlcqt-plugins");
  const QByteArray before = qgetenv("VLC_PLUGIN_PATH");
  EXPECT_FALSE(VlcCommon::setPluginPath(QString::fromStdString((folder / "none").string())));
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"), before);
  EXPECT_TRUE(VlcCommon::setPluginPath(QString::fromStdString(folder.Path().string())));
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"), QByteArray(folder.Path().c_str()));
  qunsetenv("VLC_PLUGIN_PATH");
}

// The extra arguments are split at white space by Qt's regular expressions, whose engine
// keeps its backtracking off the stack: 100,000 characters of them split whole.
TEST(VlcCommonTest, ExtraArgumentsOfAnyLengthSplitAtWhiteSpace) {
  const QByteArray before = qgetenv("KEL_VLC_ARGS");
  const struct {
    QByteArray text;
    int extra;
  } rows[] = {{QByteArray(100000, ' '), 0},
              {QByteArray("-v ").repeated(33333) + "x", 33334},
              {QByteArray(99999, 'x') + "\t", 1}};
  qunsetenv("KEL_VLC_ARGS");
  const int base = VlcCommon::args().size();
  for (const auto& row : rows) {
    qputenv("KEL_VLC_ARGS", row.text);
    EXPECT_EQ(VlcCommon::args().size(), base + row.extra) << row.text.left(8).constData();
  }
  if (before.isNull())
    qunsetenv("KEL_VLC_ARGS");
  else
    qputenv("KEL_VLC_ARGS", before);
}

// libVLC splits the variable at ':': "/x/a:b/plugins" would send it to "/x/a" and to
// "b/plugins" under the working folder. Such a folder is refused and the variable left alone.
TEST(VlcCommonTest, APluginFolderHoldingTheListSeparatorIsRefused) {
  kel_test::TempFolder folder("vlcqt-plugins");
  const std::filesystem::path split = folder / "a:b" / "plugins";
  std::filesystem::create_directories(split);
  qputenv("VLC_PLUGIN_PATH", "/before");
  EXPECT_FALSE(VlcCommon::setPluginPath(QString::fromStdString(split.string())));
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"), QByteArray("/before"));
  // A relative folder goes over as the absolute one it names now.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::create_directories(folder / "rel" / "plugins");
  std::filesystem::current_path(folder / "rel");
  EXPECT_TRUE(VlcCommon::setPluginPath(QStringLiteral("plugins")));
  std::filesystem::current_path(here);
  EXPECT_EQ(qgetenv("VLC_PLUGIN_PATH"),
            QByteArray(std::filesystem::canonical(folder / "rel" / "plugins").c_str()));
  qunsetenv("VLC_PLUGIN_PATH");
}

}  // namespace
