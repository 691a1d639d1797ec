// The player's controls used while playback is changing: each action at each moment of a
// video followed by a tone, judged by what the user hears and sees (libVLC's read-back through
// ALSA's null device, the play/pause icon against libVLC's state, the entries shown).
#include "ClipSuite.h"
#include "FooterPanel.h"
#include "KelVideoWidget.h"
#include "VideoPlaylist.h"
#include "VideoSlider.h"

#include <clipdeck/QKelVideoView.h>

#include <QIconPushButton.h>
#include <vlcqt/Audio.h>
#include <vlcqt/MediaPlayer.h>

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>
#include <string>

namespace {

using kel_test::WaitFor;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// When the action comes.
enum class Moment {
  NoMedia,       // the two entries listed, nothing opened yet
  Opening,       // right after the video was opened, before any report
  FirstReport,   // at libVLC's first report (opening, buffering) before playing
  Playing,       // the video plays
  Paused,        // the video is paused
  Ending,        // in the video's last 300 ms
  NextStarting,  // the tone has just been opened after the video ended
  Failing,       // a damaged file has just been opened
};

enum class Action { Volume, SeekClick, SeekKey, PlayPause, AddEntry, RemoveEntry, Close };

const char* const kMomentNames[] = {"NoMedia", "Opening", "FirstReport", "Playing",
                                    "Paused",  "Ending",  "NextStarting", "Failing"};
const char* const kActionNames[] = {"Volume",   "SeekClick",   "SeekKey", "PlayPause",
                                    "AddEntry", "RemoveEntry", "Close"};

constexpr int kVolume = 30;  // libVLC hears 60

class TransitionTest : public testing::TestWithParam<Moment> {
 protected:
  static void SetUpTestSuite() {
    ClipSuite::Open(kHeardVlcArgs, "clipdeck-transition");
  }
  static void TearDownTestSuite() { ClipSuite::Close(); }
  void SetUp() override { Fresh(); }
  void TearDown() override { window_.reset(); }
  void Fresh() {
    window_.reset();
    acted_ = false;
    heard_.reset();
    PlayerWindow made;
    window_ = std::move(made.window);
    view_ = made.view;
    surface_ = view_->findChild<QKelVideoWidget*>();
    playlist_ = view_->findChild<QVideoPlaylist*>();
    footer_ = view_->findChild<QFooterPanel*>();
    vlc_ = surface_->player();
  }

  bool Playing() { return vlc_->state() == Vlc::Playing && vlc_->time() > 0; }
  // The icon the user sees says what libVLC does: "pause" exactly while it plays.
  bool IconAgrees() {
    return (footer_->m_pPlayPause->GetName() == "pause") == (vlc_->state() == Vlc::Playing);
  }
  // Runs `act` once, at the first of libVLC's reports that `when` accepts.
  void AtReport(std::function<bool()> when, std::function<void()> act) {
    auto done = std::make_shared<bool>(false);
    QObject::connect(
        vlc_, &VlcMediaPlayer::stateChanged, view_,
        [done, when, act] {
          if (*done || !when()) return;
          *done = true;
          act();
        },
        Qt::QueuedConnection);
  }
  void OpenVideoAndTone() {
    QStringList files = {Q(clips_.video), Q(clips_.audio)};
    view_->AddFilesToPlaylist(files, true);
  }
  void Reach(Moment moment, const std::function<void()>& act);
  void Do(Action action);
  void Judge(Action action, Moment moment);

  const kel_test::MediaClips& clips_ = ClipSuite::clips();
  std::unique_ptr<QWidget> window_;
  QKelVideoView* view_ = nullptr;
  QKelVideoWidget* surface_ = nullptr;
  QVideoPlaylist* playlist_ = nullptr;
  QFooterPanel* footer_ = nullptr;
  VlcMediaPlayer* vlc_ = nullptr;
  std::shared_ptr<QList<int>> heard_;
  int rowsBefore_ = 0;
  bool acted_ = false;
};

void TransitionTest::Reach(Moment moment, const std::function<void()>& act) {
  switch (moment) {
    case Moment::NoMedia: {
      QStringList files = {Q(clips_.video), Q(clips_.audio)};
      view_->AddFilesToPlaylist(files, false);
      act();
      return;
    }
    case Moment::Opening: OpenVideoAndTone(); act(); return;
    case Moment::FirstReport:
      AtReport([this] { return vlc_->state() != Vlc::Playing; }, act);
      OpenVideoAndTone();
      return;
    case Moment::Failing: {
      QStringList files = {Q(clips_.damaged), Q(clips_.audio)};
      view_->AddFilesToPlaylist(files, true);
      act();
      return;
    }
    default: break;
  }
  OpenVideoAndTone();
  ASSERT_TRUE(WaitFor([&] { return Playing(); }, 30000));
  if (moment == Moment::Playing) return act();
  if (moment == Moment::Paused) {
    view_->PlayPause();
    ASSERT_TRUE(WaitFor([&] { return vlc_->state() == Vlc::Paused; }, 30000));
    return act();
  }
  if (moment == Moment::NextStarting) {
    auto done = std::make_shared<bool>(false);
    // Made after the view's own connection: the tone is opened when this runs.
    QObject::connect(playlist_, &QVideoPlaylist::fileChanged, view_,
                     [done, act](const QString& file) {
                       if (*done || !file.endsWith("tone.wav")) return;
                       *done = true;
                       act();
                     });
  }
  vlc_->setTime(vlc_->length() - 300);
  if (moment == Moment::Ending) act();
}

void TransitionTest::Do(Action action) {
  acted_ = true;
  rowsBefore_ = playlist_->Model()->rowCount();
  QVideoSlider* seek = footer_->m_pSeek;
  switch (action) {
    case Action::Volume:
      heard_ = ListenToTheLevel(vlc_, view_, [] { return true; });
      for (QVideoSlider* slider : view_->findChildren<QVideoSlider*>())
        if (slider->orientation() == Qt::Vertical) slider->setValue(kVolume);
      return;
    case Action::SeekClick: {
      // Far from the handle, three quarters along: the slider jumps there and seeks.
      const QPoint at(seek->width() * 3 / 4, seek->height() / 2);
      QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(seek, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(seek, &release);
      return;
    }
    case Action::SeekKey: {
      QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
      QCoreApplication::sendEvent(seek, &right);  // through the view's filter
      return;
    }
    case Action::PlayPause: view_->PlayPause(); return;
    case Action::AddEntry: {
      QStringList more = {Q(clips_.audio)};
      view_->AddFilesToPlaylist(more, false);
      return;
    }
    case Action::RemoveEntry:
      playlist_->Table()->setCurrentIndex(playlist_->Model()->index(0, 0));
      playlist_->slotDeletedShortcut();
      return;
    case Action::Close: window_.reset(); return;
  }
}

void TransitionTest::Judge(Action action, Moment moment) {
  ASSERT_TRUE(WaitFor([&] { return acted_; }, 30000)) << "the moment never came";
  if (action == Action::Close) {
    // Whatever libVLC still reports reaches nothing that is gone (the sanitizers watch).
    WaitFor([] { return false; }, 300);
    return;
  }
  const bool media = moment != Moment::NoMedia;
  switch (action) {
    case Action::Volume:
      if (!media) view_->setMedia(Q(clips_.video));  // nothing played yet: play something
      if (moment == Moment::Paused) view_->PlayPause();  // heard once it plays again
      ASSERT_TRUE(WaitFor([&] {
        return !heard_->isEmpty() &&
               (heard_->last() == 2 * kVolume || surface_->currentFile().isEmpty());
      }, 30000)) << "nothing played with an audio output";
      EXPECT_EQ(heard_->last(), 2 * kVolume) << "libVLC plays at " << heard_->last();
      break;
    case Action::SeekClick:
      EXPECT_GT(footer_->m_pSeek->value(), 60000) << "the slider jumps to the click";
      if (moment == Moment::Playing || moment == Moment::Paused) {
        EXPECT_TRUE(WaitFor([&] { return vlc_->time() >= 5000; }, 10000)) << vlc_->time();
      }
      break;
    case Action::SeekKey:
      if (moment == Moment::Playing || moment == Moment::Paused) {
        EXPECT_GE(footer_->m_pSeek->value(), 1000);
      }
      break;
    case Action::AddEntry:
      EXPECT_EQ(playlist_->Model()->rowCount(), rowsBefore_ + 1);
      break;
    case Action::RemoveEntry:
      EXPECT_EQ(playlist_->Model()->rowCount(), std::max(rowsBefore_ - 1, 0));
      break;
    default: break;
  }
  // Once libVLC settles, the icon says what it does; the bold entry is the one that plays.
  EXPECT_TRUE(WaitFor([&] { return IconAgrees(); }, 10000))
      << "icon " << footer_->m_pPlayPause->GetName().toStdString() << ", libVLC state "
      << int(vlc_->state());
  const int row = playlist_->CurrentRow();
  if (row >= 0 && !surface_->currentFile().isEmpty()) {
    EXPECT_EQ(playlist_->Model()->item(row, 0)->data(Qt::AccessibleTextRole).toString(), surface_->currentFile());
  }
}

// One moment a test, every action in it from a fresh player: a process per row would make
// the clips and start libVLC 56 times.
TEST_P(TransitionTest, EveryActionThenWhatTheUserHearsAndSees) {
  ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
  const Moment moment = GetParam();
  for (int a = 0; a <= int(Action::Close); ++a) {
    const Action action = Action(a);
    SCOPED_TRACE(kActionNames[a]);
    Fresh();
    Reach(moment, [this, action] { Do(action); });
    if (HasFatalFailure()) return;
    Judge(action, moment);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TransitionTest,
                         testing::Values(Moment::NoMedia, Moment::Opening,
                                         Moment::FirstReport, Moment::Playing, Moment::Paused,
                                         Moment::Ending, Moment::NextStarting, Moment::Failing),
                         [](const testing::TestParamInfo<Moment>& info) {
                           return std::string(kMomentNames[int(info.param)]);
                         });

}  // namespace
