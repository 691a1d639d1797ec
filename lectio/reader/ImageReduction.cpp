#include "reader/ImageReduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "pictor/Image.h"

namespace Lectio {
namespace {

// Samples are read whole below `least` times the device size; above it, at the device size.
int OutSize(int samples, double devicePixels, double least) {
  if (!(devicePixels >= 1)) devicePixels = 1;
  if (samples < least * devicePixels) return samples;
  return std::max(1, int(std::lround(devicePixels)));
}

uint8_t ToByte(float v) { return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Sample x of a row packed eight to a byte, the first in the high bit.
int Bit(const uint8_t* packed, int x) { return (packed[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

Reduction Reduction::For(int width, int height, double deviceWidth, double deviceHeight,
                         double least) {
  least = std::max(least, 1.0);
  Reduction r;
  r.outWidth = OutSize(width, deviceWidth, least);
  r.outHeight = OutSize(height, deviceHeight, least);
  return r;
}

Reduction Reduction::OnDevice(int width, int height, const double* ctm, double perPointX,
                              double perPointY, double least) {
  return For(width, height, std::hypot(ctm[0] * perPointX, ctm[1] * perPointY),
             std::hypot(ctm[2] * perPointX, ctm[3] * perPointY), least);
}

std::vector<ImageReducer::Span> ImageReducer::Spans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(from));
  const double scale = double(to) / from;
  for (int i = 0; i < from; ++i) {
    const double start = i * scale, end = (i + 1) * scale;
    const int first = std::min(to - 1, int(start));
    const double firstEnd = first + 1;
    Span& s = spans[size_t(i)];
    s.first = first;
    s.whole = end <= firstEnd;
    if (end <= firstEnd || first + 1 >= to) {
      s.inFirst = float(std::min(end, firstEnd) - start);
      s.inNext = 0;
    } else {
      s.inFirst = float(firstEnd - start);
      s.inNext = float(end - firstEnd);
    }
  }
  return spans;
}

void ImageReducer::ReducedSize(int width, int height, Reduction reduction, int* outWidth,
                               int* outHeight) {
  *outWidth = std::clamp(reduction.outWidth ? reduction.outWidth : width, 1, std::max(width, 1));
  *outHeight =
      std::clamp(reduction.outHeight ? reduction.outHeight : height, 1, std::max(height, 1));
}

ImageReducer::ImageReducer(int width, int height, int channels, Reduction reduction,
                           bool weighted, const Window* window)
    : width_(width), height_(height), channels_(channels), weighted_(weighted && channels == 4),
      whole_(reduction.None(width, height)) {
  if (width <= 0 || height <= 0 || (channels != 1 && channels != 4)) return;
  ReducedSize(width, height, reduction, &outWidth_, &outHeight_);
  if (uint64_t(outWidth_) * uint64_t(outHeight_) > Aggplus::CImage::kMaxPixels ||
      !KeepWindow(window)) {
    outWidth_ = outHeight_ = 0;
    window_ = {};
    return;
  }
  out_.reset(new (std::nothrow)
                 uint8_t[size_t(window_.width) * size_t(window_.height) * size_t(channels)]());
  if (!out_) {
    outWidth_ = outHeight_ = 0;
    window_ = {};
    return;
  }
  columnsRead_ = window_.left + window_.width;
  if (whole_) return;
  across_ = Spans(width, outWidth_);
  // Samples whose area lies wholly right of the part add to no kept column.
  columnsRead_ = width;
  while (columnsRead_ > 0 && across_[size_t(columnsRead_ - 1)].first >= window_.left + window_.width)
    --columnsRead_;
  down_ = Spans(height, outHeight_);
  accChannels_ = weighted_ ? 4 : channels;
  row_.assign(size_t(outWidth_) * size_t(accChannels_), 0);
  for (auto& sums : sums_) sums.assign(row_.size(), 0);
}

// False for a window that is empty or not inside the reduced picture.
bool ImageReducer::KeepWindow(const Window* window) {
  window_ = window ? *window : Window{0, 0, outWidth_, outHeight_};
  return window_.left >= 0 && window_.top >= 0 && window_.width > 0 && window_.height > 0 &&
         int64_t(window_.left) + window_.width <= outWidth_ &&
         int64_t(window_.top) + window_.height <= outHeight_;
}

bool ImageReducer::Done() const {
  const int bottom = window_.top + window_.height;
  if (!out_ || rowsIn_ >= height_) return true;
  // Whole: source rows are output rows; reduced: the next row adds to none above the bottom.
  return whole_ ? rowsIn_ >= bottom : down_[size_t(rowsIn_)].first >= bottom;
}

uint8_t* ImageReducer::Release() { return out_.release(); }

void ImageReducer::AddRow(const uint8_t* row) {
  if (!out_ || rowsIn_ >= height_) return;
  const int y = rowsIn_++;
  if (whole_) {
    if (y < window_.top || y >= window_.top + window_.height) return;
    const size_t bytes = size_t(window_.width) * size_t(channels_);
    std::memcpy(out_.get() + size_t(y - window_.top) * bytes,
                row + size_t(window_.left) * size_t(channels_), bytes);
    return;
  }
  AddAcross(row);
  AddDown();
}

void ImageReducer::AddBitRow(const uint8_t* packed) {
  if (!out_ || rowsIn_ >= height_ || channels_ != 1) return;
  if (whole_) {
    const int y = rowsIn_++;
    if (y < window_.top || y >= window_.top + window_.height) return;
    uint8_t* dst = out_.get() + size_t(y - window_.top) * size_t(window_.width);
    for (int x = 0; x < window_.width; ++x) dst[x] = Bit(packed, window_.left + x) ? 255 : 0;
    return;
  }
  ++rowsIn_;
  AddBitsAcross(packed);
  AddDown();
}

void ImageReducer::AddDown() {
  const int y = rowsIn_ - 1;
  const Span& down = down_[size_t(y)];
  const size_t n = row_.size();
  for (size_t i = 0; i < n; ++i) sums_[0][i] += row_[i] * down.inFirst;
  if (down.inNext > 0)
    for (size_t i = 0; i < n; ++i) sums_[1][i] += row_[i] * down.inNext;
  // The output row is complete once the next source row starts below it.
  const bool last = rowsIn_ == height_;
  if (last || down_[size_t(rowsIn_)].first != down.first) EmitRow();
  if (last && outRow_ < outHeight_ && down.inNext > 0) EmitRow();
}

// Samples wholly inside one output sample all weigh the scale: they are summed as integers
// and scaled once; only samples cut by an output edge are weighed one by one.
void ImageReducer::AddAcross(const uint8_t* row) {
  std::fill(row_.begin(), row_.end(), 0.0f);
  if (weighted_) {
    AddAcrossWeighted(row);
    return;
  }
  wholeSums_.assign(row_.size(), 0);
  uint32_t* whole = wholeSums_.data();
  float* acc = row_.data();
  const int ch = channels_;
  for (int x = 0; x < width_; ++x) {
    const Span& s = across_[size_t(x)];
    const uint8_t* p = row + size_t(x) * size_t(ch);
    if (s.whole) {
      uint32_t* w = whole + size_t(s.first) * size_t(ch);
      if (ch == 1)
        w[0] += p[0];
      else
        w[0] += p[0], w[1] += p[1], w[2] += p[2], w[3] += p[3];
      continue;
    }
    float* a = acc + size_t(s.first) * size_t(ch);
    for (int c = 0; c < ch; ++c) a[c] += p[c] * s.inFirst;
    if (s.inNext > 0)
      for (int c = 0; c < ch; ++c) a[ch + c] += p[c] * s.inNext;
  }
  const float scale = float(outWidth_) / float(width_);
  for (size_t i = 0; i < row_.size(); ++i) acc[i] += scale * float(whole[i]);
}

void ImageReducer::AddAcrossWeighted(const uint8_t* row) {
  float* acc = row_.data();
  for (int x = 0; x < width_; ++x) {
    const Span& s = across_[size_t(x)];
    const uint8_t* p = row + size_t(x) * 4;
    float* a = acc + size_t(s.first) * 4;
    // Colours weighted by their alpha, so transparent samples lend no colour.
    const float v[4] = {float(p[0]) * p[3], float(p[1]) * p[3], float(p[2]) * p[3], float(p[3])};
    for (int c = 0; c < 4; ++c) a[c] += v[c] * s.inFirst;
    if (s.inNext > 0)
      for (int c = 0; c < 4; ++c) a[4 + c] += v[c] * s.inNext;
  }
}

// Ones among the first `n` samples of a packed row.
static uint32_t OnesBefore(const uint8_t* packed, const std::vector<uint32_t>& bytesBefore, int n) {
  const int whole = n >> 3, bits = n & 7;
  uint32_t ones = bytesBefore[size_t(whole)];
  if (bits) ones += uint32_t(__builtin_popcount(unsigned(packed[whole] >> (8 - bits))));
  return ones;
}

void ImageReducer::AddBitsAcross(const uint8_t* packed) {
  const size_t bytes = (size_t(width_) + 7) / 8;
  if (covers_.empty()) {
    // Each output sample covers [ox, ox + 1) in output units, [ox / scale, (ox + 1) / scale)
    // in samples.
    const double scale = double(outWidth_) / width_;
    covers_.resize(size_t(outWidth_));
    for (int ox = 0; ox < outWidth_; ++ox) {
      const double a = ox / scale, b = std::min(double(width_), (ox + 1) / scale);
      Cover& c = covers_[size_t(ox)];
      c.from = std::min(width_, int(std::ceil(a)));
      c.to = std::max(c.from, int(std::floor(b)));
      c.before = c.from > a ? float((c.from - a) * scale) : 0;
      c.after = b > c.to && c.to < width_ ? float((b - c.to) * scale) : 0;
    }
    onesBefore_.resize(bytes + 1);
  }
  onesBefore_[0] = 0;
  for (size_t i = 0; i < bytes; ++i)
    onesBefore_[i + 1] = onesBefore_[i] + uint32_t(__builtin_popcount(packed[i]));
  const float scale = float(outWidth_) / float(width_);
  for (int ox = 0; ox < outWidth_; ++ox) {
    const Cover& c = covers_[size_t(ox)];
    const uint32_t ones = OnesBefore(packed, onesBefore_, c.to) - OnesBefore(packed, onesBefore_, c.from);
    float sum = float(ones) * scale;
    if (c.before > 0 && Bit(packed, c.from - 1)) sum += c.before;
    if (c.after > 0 && Bit(packed, c.to)) sum += c.after;
    row_[size_t(ox)] = sum * 255;
  }
}

void ImageReducer::EmitRow() {
  if (outRow_ >= outHeight_) return;
  const int y = outRow_++ - window_.top;
  if (y >= 0 && y < window_.height) WriteRow(y);
  sums_[0].swap(sums_[1]);
  std::fill(sums_[1].begin(), sums_[1].end(), 0.0f);
}

// Row y of the buffer from the sums of the output row being filled, the kept columns alone.
void ImageReducer::WriteRow(int y) {
  // Each output sample's area is one output unit: the sums are the means.
  uint8_t* dst = out_.get() + size_t(y) * size_t(window_.width) * size_t(channels_);
  const float* s = sums_[0].data() + size_t(window_.left) * size_t(accChannels_);
  for (int ox = 0; ox < window_.width; ++ox, s += accChannels_, dst += channels_) {
    if (!weighted_) {
      for (int c = 0; c < channels_; ++c) dst[c] = ToByte(s[c]);
      continue;
    }
    for (int c = 0; c < 3; ++c) dst[c] = s[3] > 0 ? ToByte(s[c] / s[3]) : 0;
    dst[3] = ToByte(s[3]);
  }
}

}  // namespace Lectio
