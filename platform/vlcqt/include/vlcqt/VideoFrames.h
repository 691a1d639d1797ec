// The pictures a media player decodes for a widget: libVLC draws each one into a buffer of
// 32-bit RGB pixels here, at the video track's visible size (not the decoder's padded one) in
// square pixels, and the widget paints the latest.
//
// Made and owned by the player; lives on the GUI thread. libVLC's video thread calls the
// callbacks below; the buffer and the latest picture are guarded by one mutex, and
// frameReady, raised on that thread, reaches GUI receivers queued.
#pragma once

#include <QImage>
#include <QObject>

#include <mutex>
#include <vector>

struct libvlc_media_player_t;

class VlcVideoFrames : public QObject {
  Q_OBJECT

 public:
  // Installs the callbacks on the player; they stay until the player is released.
  explicit VlcVideoFrames(libvlc_media_player_t* player);

  // A copy of the latest picture; null before the first one and after clear().
  QImage latest() const;
  // Forgets the latest picture (a new media may have none) and says so through frameReady.
  void clear();
  // Pictures larger than this in either direction are refused (the video output fails).
  static constexpr unsigned kMaxSide = 8192;
  // Decoders pad a picture to whole blocks (16, 32 or 64 pixels); more is not padding.
  static constexpr unsigned kMaxPadding = 64;

 signals:
  void frameReady();

 private:
  static unsigned Setup(void** opaque, char* chroma, unsigned* width, unsigned* height,
                        unsigned* pitches, unsigned* lines);
  static void Cleanup(void* opaque);
  static void* Lock(void* opaque, void** planes);
  static void Unlock(void* opaque, void* picture, void* const* planes);
  static void Display(void* opaque, void* picture);
  void KeepLatest();
  void AskForVisibleSize(unsigned* width, unsigned* height) const;
  static unsigned SquarePixelWidth(unsigned width, unsigned sarNum, unsigned sarDen);

  libvlc_media_player_t* m_pPlayer;

  mutable std::mutex m_oMutex;
  std::vector<uchar> m_arBuffer;
  unsigned m_nWidth = 0;
  unsigned m_nHeight = 0;
  QImage m_oLatest;
};
