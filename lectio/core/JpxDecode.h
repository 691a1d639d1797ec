// JPEG 2000 decoding over OpenJPEG (libopenjp2): a JP2 file or a raw codestream
// held in memory becomes 8-bit samples, pixel-interleaved, top row first.
//
// Samples of other precisions are scaled to 8 bits (a 16-bit sample gives its high
// byte, a 4-bit one is stretched to 0..255; signed samples are shifted to unsigned
// first). Sub-sampled components are widened to the image's grid, each pixel taking the
// sample whose area on the reference grid holds it (the edge's sample beyond the
// component's first or last); a JP2 file's sYCC colour is turned into RGB. Channels the
// file marks as opacity are kept apart from the colour channels, for images that carry
// their soft mask in the data (SMaskInData).
//
// Thread: any thread; calls share nothing. Failure: false, with OpenJPEG's own
// message or ours in *error; nothing is reported here.
#ifndef LECTIO_CORE_JPXDECODE_H
#define LECTIO_CORE_JPXDECODE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// 2: a JP2 file (signature box and "jp2 " file-type box, at least 32 bytes);
// 0: a raw codestream (FF 4F FF 51, more than 3 bytes); -1: anything else.
int DetectJpxFormat(const unsigned char* data, size_t length);

struct JpxHeader {
  int width = 0;           // of the full-resolution image
  int height = 0;
  int64_t x0 = 0;  // the image's origin on the reference grid
  int64_t y0 = 0;
  int colourChannels = 0;  // channels not marked as opacity
  bool hasAlpha = false;
  int resolutions = 1;     // resolution levels available for a reduced decode
};

// Frees samples made by new[], or by the decoder's own function.
struct JpxSamplesRelease {
  void (*release)(void*) = nullptr;
  void operator()(uint8_t* bytes) const {
    if (release)
      release(bytes);
    else
      delete[] bytes;
  }
};

// Bytes had without being set (images of hundreds of megabytes are written whole once
// decoded): whoever allocates writes every byte before any is read.
class JpxSamples {
 public:
  void Allocate(size_t size) {
    bytes_ = Bytes(size ? new uint8_t[size] : nullptr, Release{});
    size_ = size;
  }
  // Takes `size` bytes at `bytes` that `release` frees (a decoder's own buffer, its samples
  // made bytes where they lie, so no second buffer is needed).
  void Adopt(uint8_t* bytes, size_t size, void (*release)(void*)) {
    bytes_ = Bytes(bytes, Release{release});
    size_ = size;
  }
  void Fill(uint8_t value) { std::fill(bytes_.get(), bytes_.get() + size_, value); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  const uint8_t* begin() const { return bytes_.get(); }
  const uint8_t* end() const { return bytes_.get() + size_; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }

 private:
  using Release = JpxSamplesRelease;
  using Bytes = std::unique_ptr<uint8_t[], Release>;
  Bytes bytes_;
  size_t size_ = 0;
};

struct JpxImage {
  int width = 0;
  int height = 0;
  int colourChannels = 0;
  JpxSamples colour;  // width x height x colourChannels
  JpxSamples alpha;   // width x height, empty without an opacity channel
};

// Images whose samples would take more bytes than this are refused before decoding.
constexpr uint64_t kMaxJpxSampleBytes = uint64_t(1) << 28;

// Codestreams of more tiles are refused: OpenJPEG sets up every tile while it reads
// the header, which costs seconds for tens of thousands of tiny tiles.
constexpr uint64_t kMaxJpxTiles = 16384;

// Above this many pixels an image is decoded in horizontal strips, to bound the
// decoder's working memory.
constexpr uint64_t kJpxStripPixels = 5000000;

bool ReadJpxHeader(const unsigned char* data, size_t length, JpxHeader* header,
                   std::string* error);

// The size of the image decoded at `levels` halvings: each edge on the reference grid is
// halved and rounded up, so an image whose origin is odd may lose a column or row more
// than its size alone would say.
void JpxReducedSize(const JpxHeader& header, int levels, int* width, int* height);

// reduce: how many times the resolution is halved (0 for the full image; limited to
// the levels the codestream has).
bool DecodeJpx(const unsigned char* data, size_t length, int reduce, JpxImage* image,
               std::string* error);

#endif  // LECTIO_CORE_JPXDECODE_H
