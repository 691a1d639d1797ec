/*
 * Draws a named two-colour hatch as an 8 by 8 PNG and returns it as Base64 text without line
 * breaks. Colours and alpha are fetched separately, woven into RGBA pixels and encoded into a
 * MemoryStream. If the image or the stream fails, the result is an empty string.
 */
#include "pictor/Hatch.h"

#include <cximage/ximage.h>
#include <tessel/Base64.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace NSPictor {
namespace {

// A C stream writing into memory; the buffer is readable once the stream is closed.
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    Close();
    std::free(data_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  FILE* Stream() const { return stream_; }
  bool Close() {
    // The pointer is cleared first, so the destructor's call after an explicit Close does not
    // close the stream twice.
    FILE* stream = stream_;
    stream_ = nullptr;
    return stream && std::fclose(stream) == 0;
  }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(data_); }
  size_t Size() const { return size_; }

 private:
  // Declared before stream_, so that these initial values are set before open_memstream receives
  // the addresses.
  char* data_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};

}  // namespace

std::string GetHatchBase64(const std::wstring& name, uint8_t r1, uint8_t g1, uint8_t b1,
                           uint8_t alpha1, uint8_t r2, uint8_t g2, uint8_t b2, uint8_t alpha2) {
  const uint8_t first[3] = {r1, g1, b1};
  const uint8_t second[3] = {r2, g2, b2};
  uint8_t rgb[192];
  uint8_t alpha[64];
  GetHatchBitmapRGB(name, rgb, first, second);
  GetHatchBitmap(name, alpha, alpha1, alpha2);
  uint8_t rgba[256];
  for (int i = 0; i < 64; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = rgb[3 * i + c];
    rgba[4 * i + 3] = alpha[i];
  }
  CxImage image;
  // Eight by eight pixels of 32 bits, 32 bytes to a row.
  if (!image.CreateFromArray(rgba, 8, 8, 32, 32, true, false)) return std::string();
  MemoryStream png;
  // Closing comes last because it flushes the data and settles the pointer and size read below.
  if (!png.Stream() || !image.Encode(png.Stream(), CXIMAGE_FORMAT_PNG) || !png.Close())
    return std::string();
  return NSBase64::Encode(png.Data(), png.Size(), NSBase64::B64_BASE64_FLAG_NOCRLF);
}

}  // namespace NSPictor
