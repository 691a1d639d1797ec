#include "vlcqt/VideoFrames.h"

#include <vlc/vlc.h>

#include <cstdint>
#include <cstring>
#include <new>

VlcVideoFrames::VlcVideoFrames(libvlc_media_player_t* player) : m_pPlayer(player) {
  libvlc_video_set_format_callbacks(player, Setup, Cleanup);
  libvlc_video_set_callbacks(player, Lock, Unlock, Display, this);
}

QImage VlcVideoFrames::latest() const {
  std::lock_guard<std::mutex> lock(m_oMutex);
  return m_oLatest;
}

void VlcVideoFrames::clear() {
  {
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_oLatest = QImage();
  }
  emit frameReady();
}

// libVLC offers the decoder's buffer size, which pads the picture to whole blocks (640 x 384
// for 640 x 360), and would scale the picture into it; asking for the visible size keeps
// the picture's own shape. The size is the media's video track's, as the demuxer read it:
// not libvlc_video_get_size, which takes the player's input lock, held by a stop on the GUI
// thread while it waits for the thread that runs this callback.
void VlcVideoFrames::AskForVisibleSize(unsigned* width, unsigned* height) const {
  libvlc_media_t* media = libvlc_media_player_get_media(m_pPlayer);
  if (!media) return;
  libvlc_media_track_t** tracks = nullptr;
  const unsigned count = libvlc_media_tracks_get(media, &tracks);
  unsigned visibleWidth = 0, visibleHeight = 0;
  for (unsigned i = 0; i < count; ++i) {
    const libvlc_video_track_t* video = tracks[i]->video;
    if (tracks[i]->i_type != libvlc_track_video || !video) continue;
    const unsigned w = video->i_width, h = video->i_height;
    // Only a padding of this buffer: not a turned picture, nor another track's.
    if (w == 0 || h == 0 || w > *width || h > *height || *width - w >= kMaxPadding ||
        *height - h >= kMaxPadding)
      continue;
    visibleWidth = SquarePixelWidth(w, video->i_sar_num, video->i_sar_den);
    visibleHeight = h;
    break;
  }
  if (count) libvlc_media_tracks_release(tracks, count);
  libvlc_media_release(media);
  if (visibleWidth == 0) return;
  *width = visibleWidth;
  *height = visibleHeight;
}

// Pixels that are not square (anamorphic video) are widened or narrowed to square ones, so the
// picture shows at its display aspect ratio; libVLC scales into the size asked for.
unsigned VlcVideoFrames::SquarePixelWidth(unsigned width, unsigned sarNum, unsigned sarDen) {
  if (sarNum == 0 || sarDen == 0 || sarNum == sarDen) return width;
  const uint64_t square = (uint64_t(width) * sarNum + sarDen / 2) / sarDen;
  return square == 0 || square > kMaxSide ? width : unsigned(square);
}

// libVLC asks for its pictures as 32-bit RGB, which in memory is QImage's RGB32.
unsigned VlcVideoFrames::Setup(void** opaque, char* chroma, unsigned* width, unsigned* height,
                               unsigned* pitches, unsigned* lines) {
  auto* self = static_cast<VlcVideoFrames*>(*opaque);
  if (*width == 0 || *height == 0 || *width > kMaxSide || *height > kMaxSide) return 0;
  self->AskForVisibleSize(width, height);
  std::memcpy(chroma, "RV32", 4);
  pitches[0] = *width * 4;
  lines[0] = *height;
  std::lock_guard<std::mutex> lock(self->m_oMutex);
  // Called through libVLC's C frames: no room for the picture shows no video.
  try {
    self->m_arBuffer.assign(size_t(pitches[0]) * lines[0], 0);
  } catch (const std::bad_alloc&) {
    self->m_arBuffer.clear();
    return 0;
  }
  self->m_nWidth = *width;
  self->m_nHeight = *height;
  return 1;
}

void VlcVideoFrames::Cleanup(void* opaque) {
  auto* self = static_cast<VlcVideoFrames*>(opaque);
  std::lock_guard<std::mutex> lock(self->m_oMutex);
  self->m_arBuffer.clear();
  self->m_arBuffer.shrink_to_fit();
}

// The mutex is held from Lock to Unlock, while libVLC writes the picture.
void* VlcVideoFrames::Lock(void* opaque, void** planes) {
  auto* self = static_cast<VlcVideoFrames*>(opaque);
  self->m_oMutex.lock();
  planes[0] = self->m_arBuffer.data();
  return nullptr;
}

void VlcVideoFrames::Unlock(void* opaque, void*, void* const*) {
  static_cast<VlcVideoFrames*>(opaque)->m_oMutex.unlock();
}

void VlcVideoFrames::Display(void* opaque, void*) {
  // Called through libVLC's C frames, which nothing may unwind through: a picture that
  // cannot be kept or announced (memory ran out) is skipped.
  try {
    static_cast<VlcVideoFrames*>(opaque)->KeepLatest();
  } catch (...) {
  }
}

void VlcVideoFrames::KeepLatest() {
  {
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (m_arBuffer.empty()) return;
    m_oLatest = QImage(m_arBuffer.data(), int(m_nWidth), int(m_nHeight), int(m_nWidth * 4),
                       QImage::Format_RGB32)
                    .copy();
  }
  emit frameReady();
}
