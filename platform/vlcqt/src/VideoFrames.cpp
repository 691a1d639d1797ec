#include "vlcqt/VideoFrames.h"

#include <vlc/vlc.h>

#include <cstring>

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
// the picture's own shape.
void VlcVideoFrames::AskForVisibleSize(unsigned* width, unsigned* height) const {
  unsigned visibleWidth = 0, visibleHeight = 0;
  if (libvlc_video_get_size(m_pPlayer, 0, &visibleWidth, &visibleHeight) != 0) return;
  if (visibleWidth == 0 || visibleHeight == 0 || visibleWidth > *width || visibleHeight > *height)
    return;  // not a padding of this buffer (a turned picture, or none known yet)
  *width = visibleWidth;
  *height = visibleHeight;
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
  self->m_nWidth = *width;
  self->m_nHeight = *height;
  self->m_arBuffer.assign(size_t(pitches[0]) * lines[0], 0);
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
  auto* self = static_cast<VlcVideoFrames*>(opaque);
  {
    std::lock_guard<std::mutex> lock(self->m_oMutex);
    if (self->m_arBuffer.empty()) return;
    self->m_oLatest = QImage(self->m_arBuffer.data(), int(self->m_nWidth),
                             int(self->m_nHeight), int(self->m_nWidth * 4), QImage::Format_RGB32)
                          .copy();
  }
  emit self->frameReady();
}
