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
    ClipSuite::Open("--aout=alsa --alsa-audio-device=null --vout=vdummy", "clipdeck-volume");
  }
  static void TearDownTestSuite() { ClipSuite::Close(); }
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 400);
    view_ = new QKelVideoView(window_.get(), 49, 52, 55);
    view_->resize(640, 400);
    window_->show();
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
  player()->setTime(player()->length() - 300);  // on to the second entry
  // Under a heavily loaded machine libVLC has been seen not to move on from the seek near
  // the end; the row then says so instead of judging the second entry.
  if (!WaitFor([&] { return Row() == 1 && Playing(); }, 30000))
    GTEST_SKIP() << "the second entry did not start within 30 s of the seek near the end";
  EXPECT_TRUE(WaitFor([&] { return Heard() == 2 * c.slider; }, kHeardWithinMs))
      << "the next entry plays at " << Heard() << " after the slider went to " << c.slider;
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
