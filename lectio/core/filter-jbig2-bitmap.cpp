// JBIG2 bitmaps: making, cutting, growing and drawing one onto another a byte at a time;
// and the byte source of a segment.
#include <algorithm>
#include <cstring>

#include "core/filter-jbig2_p.h"

bool JBIG2Bitmap::fits(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapBytes * 8) return false;
  return height <= kMaxBitmapBytes / ((width + 7) / 8);
}

std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::make(uint32_t segNum, int64_t width, int64_t height) {
  if (!fits(width, height)) return nullptr;
  const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>((width + 7) / 8) + kGuardBytes;
  Bytes data = MakeZeroedArray<uint8_t>(bytes);
  if (!data) return nullptr;
  return std::unique_ptr<JBIG2Bitmap>(
      new JBIG2Bitmap(segNum, static_cast<int>(width), static_cast<int>(height), std::move(data)));
}

JBIG2Bitmap::JBIG2Bitmap(uint32_t segNum, int width, int height, Bytes data)
    : JBIG2Segment(segNum), width_(width), height_(height), line_((width + 7) / 8), data_(std::move(data)) {}

std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::clone(uint32_t segNum) const {
  std::unique_ptr<JBIG2Bitmap> copy = make(segNum, width_, height_);
  if (copy) std::memcpy(copy->data_.get(), data_.get(), byteCount());
  return copy;
}

void JBIG2Bitmap::clearPadding() {
  if (width_ % 8 == 0) return;
  const uint8_t mask = static_cast<uint8_t>(0xff00 >> (width_ % 8));
  for (int y = 0; y < height_; ++y) row(y)[line_ - 1] &= mask;
}

void JBIG2Bitmap::fill(int pixel) {
  std::memset(data_.get(), pixel ? 0xff : 0, byteCount());
  if (pixel) clearPadding();
}

std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::cutOut(int64_t x, int64_t y, int64_t width,
                                                 int64_t height) const {
  std::unique_ptr<JBIG2Bitmap> out = make(0, width, height);
  if (out) out->blend(*this, -x, -y, 4);
  return out;
}

void JBIG2Bitmap::growHeight(int64_t newHeight, int fillPixel) {
  if (newHeight <= height_ || newHeight > kMaxBitmapBytes / line_) return;
  const size_t oldBytes = byteCount(), newBytes = static_cast<size_t>(newHeight) * line_;
  Bytes grown(static_cast<uint8_t*>(std::realloc(data_.get(), newBytes + kGuardBytes)));
  if (!grown) return;  // the old bytes are still data_'s
  data_.release();
  data_ = std::move(grown);
  std::memset(data_.get() + oldBytes, fillPixel ? 0xff : 0, newBytes - oldBytes);
  std::memset(data_.get() + newBytes, 0, kGuardBytes);
  height_ = static_cast<int>(newHeight);
  if (fillPixel) clearPadding();
}

namespace {

// Eight pixels of row starting at pixel position start (may be negative); pixels outside
// [0, width) are whatever the neighbouring bytes hold and must be masked by the caller.
inline uint8_t eightPixels(const uint8_t* row, int line, int64_t start) {
  if (start >= 0) {
    const int64_t byte = start >> 3;
    const int shift = static_cast<int>(start & 7);
    const unsigned hi = byte < line ? row[byte] : 0;
    const unsigned lo = byte + 1 < line ? row[byte + 1] : 0;
    return static_cast<uint8_t>((hi << shift | lo >> (8 - shift)) & 0xff);
  }
  if (start <= -8) return 0;
  return static_cast<uint8_t>(row[0] >> (-start));
}

// The destination's pixels under mask m combined with the source's; the rest kept.
template <int Op, typename Bits>
inline Bits combine(Bits d, Bits s, Bits m) {
  switch (Op) {
    case 0: return static_cast<Bits>(d | (s & m));
    case 1: return static_cast<Bits>(d & (s | ~m));
    case 2: return static_cast<Bits>(d ^ (s & m));
    case 3: return static_cast<Bits>(d ^ (~s & m));
    default: return static_cast<Bits>((d & ~m) | (s & m));
  }
}

template <int Op>
inline uint8_t combine(uint8_t d, uint8_t s, uint8_t m) {
  return combine<Op, uint8_t>(d, s, m);
}

// A source at most this wide, whose rows lie whole across the destination, is drawn a
// row at a time as one 64-bit word (the symbols of text, mostly).
constexpr int kNarrowWidth = 57;

// Eight bytes as a big-endian word and back: pixels from bit 63 down.
inline uint64_t swapToBigEndian(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word;
#else
  return __builtin_bswap64(word);
#endif
}

inline uint64_t wordAt(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return swapToBigEndian(word);
}

inline void putWord(uint8_t* bytes, uint64_t word) {
  word = swapToBigEndian(word);
  std::memcpy(bytes, &word, 8);
}

// Eight bytes are read from each row (the guard bytes cover the last) and the destination's
// written back, changed only under the mask.
template <int Op>
void blendNarrowRows(JBIG2Bitmap& to, const JBIG2Bitmap& from, int64_t x, int64_t y, int64_t y0,
                     int64_t y1) {
  const int shift = static_cast<int>(x & 7);
  const uint64_t mask = (~uint64_t{0} << (64 - from.width())) >> shift;
  for (int64_t dy = y0; dy < y1; ++dy) {
    uint8_t* d = to.row(static_cast<int>(dy)) + (x >> 3);
    putWord(d, combine<Op, uint64_t>(wordAt(d), wordAt(from.row(static_cast<int>(dy - y))) >> shift, mask));
  }
}

// The destination bytes first..last of one row with the source row placed at pixel x.
// The edge bytes take masks; between them, where both source bytes of a shifted byte lie
// inside the source row, the bytes are read without checks.
template <int Op>
void blendRow(uint8_t* dst, const uint8_t* src, int srcLine, int64_t x, int64_t first,
              int64_t last, uint8_t firstMask, uint8_t lastMask) {
  if (first == last) {
    dst[first] = combine<Op>(dst[first], eightPixels(src, srcLine, first * 8 - x),
                             static_cast<uint8_t>(firstMask & lastMask));
    return;
  }
  dst[first] = combine<Op>(dst[first], eightPixels(src, srcLine, first * 8 - x), firstMask);
  // Byte b starts at source pixel 8 * b - x, inside source byte b + offset (first + 1
  // on, that is never before the row), shifted left by shift.
  const int shift = static_cast<int>((first * 8 - x) & 7);
  const int64_t offset = (-x) >> 3;
  const int64_t checkedFrom = std::min<int64_t>(last, srcLine - 1 - offset);
  int64_t b = first + 1;
  for (; b < checkedFrom; ++b) {
    const unsigned pair = static_cast<unsigned>(src[b + offset]) << 8 | src[b + offset + 1];
    dst[b] = combine<Op>(dst[b], static_cast<uint8_t>(pair >> (8 - shift)), 0xff);
  }
  for (; b < last; ++b) dst[b] = combine<Op>(dst[b], eightPixels(src, srcLine, b * 8 - x), 0xff);
  dst[last] = combine<Op>(dst[last], eightPixels(src, srcLine, last * 8 - x), lastMask);
}

template <int Op>
void blendRows(JBIG2Bitmap& to, const JBIG2Bitmap& from, int64_t x, int64_t y, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1) {
  if (from.width() <= kNarrowWidth && x0 == x && x1 == x + from.width()) {
    blendNarrowRows<Op>(to, from, x, y, y0, y1);
    return;
  }
  const int64_t firstByte = x0 >> 3;
  const int64_t lastByte = (x1 - 1) >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xff >> (x0 & 7));
  const uint8_t lastMask = static_cast<uint8_t>(0xff00 >> (((x1 - 1) & 7) + 1));
  for (int64_t dy = y0; dy < y1; ++dy) {
    blendRow<Op>(to.row(static_cast<int>(dy)), from.row(static_cast<int>(dy - y)),
                 from.lineBytes(), x, firstByte, lastByte, firstMask, lastMask);
  }
}

}  // namespace

uint64_t JBIG2Bitmap::blend(const JBIG2Bitmap& other, int64_t x, int64_t y, int op) {
  if (op < 0 || op > 4) return 0;
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t x1 = std::min<int64_t>(x + other.width_, width_);
  const int64_t y0 = std::max<int64_t>(y, 0);
  const int64_t y1 = std::min<int64_t>(y + other.height_, height_);
  if (x0 >= x1 || y0 >= y1) return 0;
  switch (op) {
    case 0: blendRows<0>(*this, other, x, y, x0, x1, y0, y1); break;
    case 1: blendRows<1>(*this, other, x, y, x0, x1, y0, y1); break;
    case 2: blendRows<2>(*this, other, x, y, x0, x1, y0, y1); break;
    case 3: blendRows<3>(*this, other, x, y, x0, x1, y0, y1); break;
    default: blendRows<4>(*this, other, x, y, x0, x1, y0, y1); break;
  }
  return static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(((x1 - 1) >> 3) - (x0 >> 3) + 1);
}

bool JBIG2Bytes::readU8(uint32_t* v) {
  if (pos >= size) return false;
  *v = data[pos++];
  return true;
}

bool JBIG2Bytes::readU16(uint32_t* v) {
  if (size - std::min(pos, size) < 2) return false;
  *v = static_cast<uint32_t>(data[pos]) << 8 | data[pos + 1];
  pos += 2;
  return true;
}

bool JBIG2Bytes::readU32(uint32_t* v) {
  if (size - std::min(pos, size) < 4) return false;
  *v = static_cast<uint32_t>(data[pos]) << 24 | static_cast<uint32_t>(data[pos + 1]) << 16 |
       static_cast<uint32_t>(data[pos + 2]) << 8 | data[pos + 3];
  pos += 4;
  return true;
}

bool JBIG2Bytes::readPixelPairs(int n, int8_t* xs, int8_t* ys) {
  for (int i = 0; i < n; ++i) {
    uint32_t x, y;
    if (!readU8(&x) || !readU8(&y)) return false;
    xs[i] = static_cast<int8_t>(x);
    ys[i] = static_cast<int8_t>(y);
  }
  return true;
}

JBIG2Bytes JBIG2Bytes::take(uint64_t n) {
  const size_t start = std::min(pos, size);
  const size_t count = static_cast<size_t>(std::min<uint64_t>(n, size - start));
  JBIG2Bytes part{data + start, count, 0};
  // A read that went past the end stays visible, and so does a part cut short.
  pos = std::max(pos, count < n ? size + 1 : start + count);
  return part;
}
