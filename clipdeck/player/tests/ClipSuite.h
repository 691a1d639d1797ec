// The clips a player test suite shares and the media library it plays them with: made once
// per suite with the libVLC outputs it names, released with the suite. GUI thread; a clip
// ffmpeg could not make leaves clips().made false.
#pragma once

#include <clipdeck/BaseVideoLibrary.h>
#include <clipdeck/QKelVideoView.h>

#include <vlcqt/Audio.h>
#include <vlcqt/MediaPlayer.h>

#include <kel_test/MediaClips.h>
#include <kel_test/TempFolder.h>

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

class ClipSuite {
 public:
  static void Open(const char* vlcArgs, const char* folderName) {
    NSBaseVideoLibrary::Destroy();  // the next player makes it afresh with these outputs
    qputenv("KEL_VLC_ARGS", vlcArgs);
    folder() = std::make_unique<kel_test::TempFolder>(folderName);
    clips() = kel_test::MakeMediaClips(folder()->Path());
  }
  static void Close() {
    NSBaseVideoLibrary::Destroy();
    folder().reset();
  }
  static kel_test::MediaClips& clips() {
    static kel_test::MediaClips made;
    return made;
  }
  // The suite's scratch folder, where the clips are.
  static std::unique_ptr<kel_test::TempFolder>& folder() {
    static std::unique_ptr<kel_test::TempFolder> held;
    return held;
  }
};

// libVLC's outputs for rows judged by what is heard: ALSA's null device reads back the level
// set (the dummy output reads 0).
inline constexpr char kHeardVlcArgs[] = "--aout=alsa --alsa-audio-device=null --vout=vdummy";

// A shown 640 x 400 window filled by one player widget, which the window owns.
struct PlayerWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QKelVideoView* view = nullptr;
  PlayerWindow() {
    window->resize(640, 400);
    view = new QKelVideoView(window.get(), 49, 52, 55);
    view->resize(640, 400);
    window->show();
  }
};

// libVLC's read-back at each of its reports, taken after the player has handled the same
// report (queued, connected after the player's own connections), while it plays with an audio
// output and `keep` agrees. A short tone plays for a moment only: a poll under load misses it.
inline std::shared_ptr<QList<int>> ListenToTheLevel(VlcMediaPlayer* vlc, QObject* context,
                                                   std::function<bool()> keep) {
  auto heard = std::make_shared<QList<int>>();
  auto sample = [vlc, heard, keep] {
    const int level = vlc->audio()->volume();
    if (vlc->state() == Vlc::Playing && level >= 0 && keep()) *heard << level;
  };
  QObject::connect(vlc, &VlcMediaPlayer::stateChanged, context, sample, Qt::QueuedConnection);
  QObject::connect(vlc, &VlcMediaPlayer::timeChanged, context, sample, Qt::QueuedConnection);
  QObject::connect(vlc, &VlcMediaPlayer::outputOpened, context, sample, Qt::QueuedConnection);
  return heard;
}
