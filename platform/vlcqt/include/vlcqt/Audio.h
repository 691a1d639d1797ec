// The audio of a media player. Owned by the player. GUI thread.
#pragma once

struct libvlc_media_player_t;

class VlcAudio {
 public:
  explicit VlcAudio(libvlc_media_player_t* player) : m_pPlayer(player) {}

  // 0 to 200, 100 being the media's own level; kept for the next audio output when none runs.
  void setVolume(int volume);
  // -1 while no audio output runs.
  int volume() const;

 private:
  libvlc_media_player_t* m_pPlayer;
};
