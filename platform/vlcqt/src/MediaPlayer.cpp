#include "vlcqt/MediaPlayer.h"

#include "vlcqt/Audio.h"
#include "vlcqt/Instance.h"
#include "vlcqt/Media.h"
#include "vlcqt/Video.h"
#include "vlcqt/VideoFrames.h"
#include "vlcqt/WidgetVideo.h"

#include <vlc/vlc.h>

namespace {

constexpr libvlc_event_type_t kEvents[] = {
    libvlc_MediaPlayerOpening,     libvlc_MediaPlayerBuffering,   libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,      libvlc_MediaPlayerStopped,     libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerTimeChanged,
    libvlc_MediaPlayerLengthChanged, libvlc_MediaPlayerVout, libvlc_MediaPlayerESSelected};

}  // namespace

VlcMediaPlayer::VlcMediaPlayer(VlcInstance* instance) {
  if (!instance || !instance->core()) return;
  m_pCore = libvlc_media_player_new(instance->core());
  if (!m_pCore) return;
  m_pAudio = std::make_unique<VlcAudio>(m_pCore);
  m_pVideo = std::make_unique<VlcVideo>(m_pCore);
  libvlc_event_manager_t* events = libvlc_media_player_event_manager(m_pCore);
  for (libvlc_event_type_t type : kEvents) libvlc_event_attach(events, type, OnEvent, this);
}

// Stopping is synchronous: once it returns, no picture reaches the frames object any more.
VlcMediaPlayer::~VlcMediaPlayer() {
  if (!m_pCore) return;
  libvlc_event_manager_t* events = libvlc_media_player_event_manager(m_pCore);
  for (libvlc_event_type_t type : kEvents) libvlc_event_detach(events, type, OnEvent, this);
  libvlc_media_player_stop(m_pCore);
  libvlc_media_player_release(m_pCore);
}

void VlcMediaPlayer::setVideoWidget(VlcVideoDelegate* delegate) {
  if (!m_pCore || !delegate) return;
  if (!m_pFrames) m_pFrames = std::make_unique<VlcVideoFrames>(m_pCore);
  delegate->request(m_pFrames.get());
}

// Setting a media stops the previous one first; its last picture must not stay on screen
// when the new media has none (audio after a video).
void VlcMediaPlayer::open(VlcMedia* media) {
  if (!m_pCore) return;
  libvlc_media_player_set_media(m_pCore, media ? media->core() : nullptr);
  if (m_pFrames) m_pFrames->clear();
  if (media && media->core()) libvlc_media_player_play(m_pCore);
}

void VlcMediaPlayer::play() {
  if (m_pCore) libvlc_media_player_play(m_pCore);
}

void VlcMediaPlayer::pause() {
  if (m_pCore) libvlc_media_player_set_pause(m_pCore, 1);
}

void VlcMediaPlayer::stop() {
  if (!m_pCore) return;
  libvlc_media_player_stop(m_pCore);
  if (m_pFrames) m_pFrames->clear();
}

void VlcMediaPlayer::setTime(int time) {
  if (m_pCore) libvlc_media_player_set_time(m_pCore, time);
}

int VlcMediaPlayer::time() const {
  return m_pCore ? int(libvlc_media_player_get_time(m_pCore)) : -1;
}

int VlcMediaPlayer::length() const {
  return m_pCore ? int(libvlc_media_player_get_length(m_pCore)) : -1;
}

Vlc::State VlcMediaPlayer::state() const {
  return m_pCore ? Vlc::State(libvlc_media_player_get_state(m_pCore)) : Vlc::Idle;
}

// libVLC's thread calls this through C frames, which nothing may unwind through: an event
// whose signal cannot be queued (memory ran out) is dropped.
void VlcMediaPlayer::OnEvent(const libvlc_event_t* event, void* self) {
  try {
    Raise(event, static_cast<VlcMediaPlayer*>(self));
  } catch (...) {
  }
}

void VlcMediaPlayer::Raise(const libvlc_event_t* event, VlcMediaPlayer* player) {
  switch (event->type) {
    case libvlc_MediaPlayerTimeChanged:
      emit player->timeChanged(int(event->u.media_player_time_changed.new_time));
      return;
    case libvlc_MediaPlayerLengthChanged:
      emit player->lengthChanged(int(event->u.media_player_length_changed.new_length));
      return;
    case libvlc_MediaPlayerVout:
      if (event->u.media_player_vout.new_count > 0) emit player->outputOpened();
      return;
    case libvlc_MediaPlayerESSelected:
      // A picture track is only known to play once its pictures reach an output (above).
      if (event->u.media_player_es_changed.i_type == libvlc_track_audio &&
          event->u.media_player_es_changed.i_id >= 0)
        emit player->outputOpened();
      return;
    case libvlc_MediaPlayerPlaying: emit player->playing(); break;
    case libvlc_MediaPlayerPaused: emit player->paused(); break;
    case libvlc_MediaPlayerStopped: emit player->stopped(); break;
    case libvlc_MediaPlayerEndReached: emit player->end(); break;
    case libvlc_MediaPlayerEncounteredError: emit player->error(); break;
    default: break;
  }
  emit player->stateChanged();
}
