// The volume the user hears: libVLC's read-back through ALSA's null device (an output that
// reads back what is set, unlike the dummy one, which reads 0), for a slider moved in each
// state of playback.
#include "ClipSuite.h"
#include "KelVideoWidget.h"
#include "VideoPlaylist.h"
#include "VideoSlider.h"

#include <clipdeck/QKelVideoView.h>

#include <vlcqt/Audio.h>
#include <vlcqt/MediaPlayer.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kel_test::WaitFor;

constexpr int kHeardWithinMs = 5000;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// When the slider moves, relative to two entries (a video with sound, then a tone) playing
// one after the other.
enum class Moment { BeforePlay, WhileOpening, WhilePlaying, WhilePaused, AfterStop };

struct VolumeCase {
  const char* name;
  Moment moment;
  int slider;      // 0 to 100; libVLC hears twice as much
  bool nextEntry;  // also judged once the second entry plays
};

class VolumeTest : public testing::TestWithParam<VolumeCase> {
 protected:
  static void SetUpTestSuite() {
    ClipSuite::Open(kHeardVlcArgs, "clipdeck-volume");
  }
  static void TearDownTestSuite() { ClipSuite::Close(); }
  void SetUp() override {
    PlayerWindow made;
    window_ = std::move(made.window);
    view_ = made.view;
  }
  void TearDown() override { window_.reset(); }

  void Slide(int value) {
    for (QVideoSlider* slider : view_->findChildren<QVideoSlider*>())
      if (slider->orientation() == Qt::Vertical) slider->setValue(value);
  }
  int Row() { return view_->findChild<QVideoPlaylist*>()->CurrentRow(); }
  VlcMediaPlayer* player() { return view_->findChild<QKelVideoWidget*>()->player(); }
  int Heard() { return player()->audio()->volume(); }
  bool Playing() { return player()->state() == Vlc::Playing && player()->time() > 0; }
  bool Current() { return !view_->findChild<QKelVideoWidget*>()->currentFile().isEmpty(); }

  const kel_test::MediaClips& clips_ = ClipSuite::clips();
  std::unique_ptr<QWidget> window_;
  QKelVideoView* view_ = nullptr;
};

TEST_P(VolumeTest, TheChosenVolumeIsWhatLibVlcPlaysAt) {
  ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
  const VolumeCase& c = GetParam();
  QStringList files = {Q(clips_.video), Q(clips_.audio)};
  const bool playNow = c.moment != Moment::BeforePlay;
  if (!playNow) Slide(c.slider);
  view_->AddFilesToPlaylist(files, playNow);
  if (c.moment == Moment::WhileOpening) Slide(c.slider);
  if (c.moment == Moment::BeforePlay) view_->PlayPause();
  ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  if (c.moment == Moment::WhilePlaying) Slide(c.slider);
  if (c.moment == Moment::WhilePaused || c.moment == Moment::AfterStop) {
    if (c.moment == Moment::WhilePaused) view_->PlayPause();
    if (c.moment == Moment::AfterStop) view_->Stop();
    ASSERT_TRUE(WaitFor([&] { return player()->state() != Vlc::Playing; }));
    Slide(c.slider);
    view_->PlayPause();
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
  }
  EXPECT_TRUE(WaitFor([&] { return Heard() == 2 * c.slider; }, kHeardWithinMs))
      << "libVLC plays at " << Heard() << " after the slider went to " << c.slider;
  if (!c.nextEntry) return;
  // The tone runs out in a fraction of its length on the null device, and libVLC reports a
  // time past 0 only in its last tenth of a second: a poll under load misses it. Every report
  // libVLC sends while the second entry plays is judged instead, as it arrives.
  const std::shared_ptr<QList<int>> heard =
      ListenToTheLevel(player(), view_, [this] { return Row() == 1; });
  player()->setTime(player()->length() - 300);  // on to the second entry
  ASSERT_TRUE(WaitFor([&] { return !heard->isEmpty() && !Current(); }, 30000))
      << "no report of the second entry playing with an audio output";
  EXPECT_EQ(heard->last(), 2 * c.slider)
      << "the next entry plays at " << heard->last() << " after the slider went to " << c.slider;
}

const VolumeCase kVolumeCases[] = {
    {"BeforePlay", Moment::BeforePlay, 20, true},
    {"WhileOpening", Moment::WhileOpening, 35, true},
    {"WhilePlaying", Moment::WhilePlaying, 45, true},
    {"WhilePaused", Moment::WhilePaused, 10, false},
    {"AfterStop", Moment::AfterStop, 80, true},
};

INSTANTIATE_TEST_SUITE_P(Moments, VolumeTest, testing::ValuesIn(kVolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
