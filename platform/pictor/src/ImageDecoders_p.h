// Decoders of the picture formats CImage reads besides PNG and JPEG: BMP (our own reader),
// GIF (giflib) and TIFF (libtiff). Each fills a Raster of straight blue-green-red-alpha rows,
// top row first, from bytes in memory.
//
// Owner: the caller's Raster. Thread: any; the decoders keep no state between calls.
// Failure: false with the reason in Raster::status; a damaged, cut or oversized picture never
// reads past the bytes given and never allocates more than CImage::kMaxPixels pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pictor/Image.h"

namespace NSPictorDecode {

struct Raster {
  std::unique_ptr<uint8_t[]> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  Aggplus::Status status = Aggplus::GenericError;

  // Zeroed (transparent black) pixels; false with OutOfMemory beyond the picture limit.
  bool Allocate(uint64_t width, uint64_t height);
  uint8_t* Pixel(uint32_t x, uint32_t y) { return pixels.get() + (uint64_t(y) * width + x) * 4; }
};

bool DecodeBmp(const uint8_t* data, size_t size, Raster& out);
// A packed device-independent bitmap (a BMP without its file header: the info header,
// palette and pixels in a row), as metafiles carry them.
bool DecodeDib(const uint8_t* data, size_t size, Raster& out);
bool DecodeGif(const uint8_t* data, size_t size, Raster& out);
bool DecodeTiff(const uint8_t* data, size_t size, Raster& out);

}  // namespace NSPictorDecode
