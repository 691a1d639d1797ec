// The video of a media player. Owned by the player. GUI thread.
#pragma once

struct libvlc_media_player_t;

class VlcVideo {
 public:
  explicit VlcVideo(libvlc_media_player_t* player) : m_pPlayer(player) {}

  // Video tracks of the media that plays; 0 when there is none or nothing plays.
  int trackCount() const;

 private:
  libvlc_media_player_t* m_pPlayer;
};
