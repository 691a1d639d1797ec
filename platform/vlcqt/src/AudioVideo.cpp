/*
 * Passes volume and track queries straight to libVLC for the player held.
 */
#include "vlcqt/Audio.h"
#include "vlcqt/Video.h"

#include <vlc/vlc.h>

void VlcAudio::setVolume(int volume) { libvlc_audio_set_volume(m_pPlayer, volume); }

int VlcAudio::volume() const { return libvlc_audio_get_volume(m_pPlayer); }

int VlcVideo::trackCount() const {
  const int count = libvlc_video_get_track_count(m_pPlayer);
  // A negative answer, such as -1, becomes 0.
  return count > 0 ? count : 0;
}
