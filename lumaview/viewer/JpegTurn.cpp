#include "JpegTurn.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace NSLumaview {

namespace {

struct HandleDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDestroy>;
struct BufferFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using Buffer = std::unique_ptr<unsigned char, BufferFree>;

// Decoded samples are bounded as the viewer bounds a picture it shows.
constexpr uint64_t kMaxSampleBytes = uint64_t(256) << 20;

const unsigned char* Bytes(const QByteArray& data) {
  return reinterpret_cast<const unsigned char*>(data.constData());
}

int TurnOperation(int degrees, bool mirrored) {
  // A mirror image turns the other way round: M * R = R^-1 * M.
  if (mirrored && degrees != 180) degrees = -degrees;
  switch (degrees) {
    case 90: return TJXOP_ROT90;
    case 180: return TJXOP_ROT180;
    case -90: return TJXOP_ROT270;
    default: return TJXOP_NONE;
  }
}

// The turn of the compressed blocks; empty when a partial block at an edge would have to
// move to the left or top, where no partial block can stand.
QByteArray TurnBlocks(const QByteArray& jpeg, int operation) {
  Handle handle(tjInitTransform());
  if (!handle) return QByteArray();
  tjtransform transform{};
  transform.op = operation;
  transform.options = TJXOPT_PERFECT;  // markers are copied unless TJXOPT_COPYNONE is given
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const int failed = tjTransform(handle.get(), Bytes(jpeg), static_cast<unsigned long>(jpeg.size()),
                                 1, &output, &outputSize, &transform, TJFLAG_STOPONWARNING);
  Buffer owned(output);
  if (failed || !output || outputSize == 0) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(output), int(outputSize));
}

// The segments between the start of image and the first scan, each with its marker.
struct Segment {
  unsigned char marker;
  int offset;  // of the 0xFF
  int length;  // marker and length bytes included
};

std::vector<Segment> HeaderSegments(const QByteArray& jpeg) {
  std::vector<Segment> segments;
  const unsigned char* b = Bytes(jpeg);
  int at = 2;
  while (at + 4 <= jpeg.size() && b[at] == 0xFF) {
    const unsigned char marker = b[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // the scan, or the end
    const int length = 2 + ((b[at + 2] << 8) | b[at + 3]);
    if (length < 4 || at + length > jpeg.size()) break;
    segments.push_back({marker, at, length});
    at += length;
  }
  return segments;
}

// The IJG quality whose luminance table is nearest to the file's first table (95 when the
// file has none): a new encoding keeps about the file's quality.
int EstimateQuality(const QByteArray& jpeg) {
  static const int kStandard[64] = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  const unsigned char* b = Bytes(jpeg);
  for (const Segment& s : HeaderSegments(jpeg)) {
    // The first table of the segment: 8-bit precision, 64 values after its one-byte id.
    if (s.marker != 0xDB || s.length < 4 + 1 + 64 || (b[s.offset + 4] >> 4) != 0) continue;
    const unsigned char* table = b + s.offset + 5;
    const double sum = std::accumulate(table, table + 64, 0.0);
    const double scale = 100.0 * sum / std::accumulate(kStandard, kStandard + 64, 0.0);
    const double quality = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
    return std::clamp(int(quality + 0.5), 1, 100);
  }
  return 95;
}

// `encoded` with the original's extra markers (EXIF and the other APPn but JFIF's and
// Adobe's, comments) after its own header start, as a lossless turn would have copied them.
QByteArray WithMarkersOf(const QByteArray& original, const QByteArray& encoded) {
  QByteArray extra;
  for (const Segment& s : HeaderSegments(original))
    if ((s.marker >= 0xE1 && s.marker <= 0xEF && s.marker != 0xEE) || s.marker == 0xFE)
      extra += original.mid(s.offset, s.length);
  int insertAt = 2;
  for (const Segment& s : HeaderSegments(encoded))
    if (s.marker == 0xE0 && s.offset == insertAt) insertAt += s.length;
  QByteArray result = encoded;
  result.insert(insertAt, extra);
  return result;
}

// Samples of `bytesPerPixel` turned by the operation; width and height follow the turn.
std::vector<unsigned char> TurnSamples(const std::vector<unsigned char>& samples, int& width,
                                       int& height, int bytesPerPixel, int operation) {
  std::vector<unsigned char> turned(samples.size());
  const int w = width, h = height;
  const bool quarter = operation != TJXOP_ROT180;
  const int newWidth = quarter ? h : w;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int nx = w - 1 - x, ny = h - 1 - y;  // half a turn
      if (operation == TJXOP_ROT90) nx = h - 1 - y, ny = x;
      if (operation == TJXOP_ROT270) nx = y, ny = w - 1 - x;
      std::copy_n(&samples[(size_t(y) * w + x) * bytesPerPixel], bytesPerPixel,
                  &turned[(size_t(ny) * newWidth + nx) * bytesPerPixel]);
    }
  if (quarter) std::swap(width, height);
  return turned;
}

// The stored samples decoded, turned and encoded again at about the file's quality and with
// its subsampling, when the blocks cannot turn whole. Empty for CMYK files.
QByteArray TurnByNewEncoding(const QByteArray& jpeg, int operation) {
  Handle decoder(tjInitDecompress());
  if (!decoder) return QByteArray();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(decoder.get(), Bytes(jpeg), static_cast<unsigned long>(jpeg.size()),
                          &width, &height, &subsampling, &colourspace) != 0 ||
      colourspace == TJCS_CMYK || colourspace == TJCS_YCCK || width <= 0 || height <= 0)
    return QByteArray();
  const int format = colourspace == TJCS_GRAY ? TJPF_GRAY : TJPF_RGB;
  const int bytesPerPixel = tjPixelSize[format];
  if (uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel) > kMaxSampleBytes)
    return QByteArray();
  std::vector<unsigned char> samples(size_t(width) * height * bytesPerPixel);
  if (tjDecompress2(decoder.get(), Bytes(jpeg), static_cast<unsigned long>(jpeg.size()),
                    samples.data(), width, 0, height, format, TJFLAG_STOPONWARNING) != 0)
    return QByteArray();
  const std::vector<unsigned char> turned =
      TurnSamples(samples, width, height, bytesPerPixel, operation);
  Handle encoder(tjInitCompress());
  if (!encoder) return QByteArray();
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const int failed = tjCompress2(encoder.get(), turned.data(), width, 0, height, format, &output,
                                 &outputSize, subsampling, EstimateQuality(jpeg), 0);
  Buffer owned(output);
  if (failed || !output || outputSize == 0) return QByteArray();
  return WithMarkersOf(jpeg, QByteArray(reinterpret_cast<const char*>(output), int(outputSize)));
}

bool IsRestart(unsigned char marker) { return marker >= 0xD0 && marker <= 0xD7; }

// From a scan's first data byte to the 0xFF of the marker that ends the data; `size` when
// the data runs to the end. Inside the data 0xFF is followed by a stuffed 0, a restart
// marker or another 0xFF (fill).
qsizetype SkipEntropyData(const unsigned char* b, qsizetype at, qsizetype size) {
  for (; at + 1 < size; ++at) {
    if (b[at] != 0xFF) continue;
    const unsigned char next = b[at + 1];
    if (next != 0x00 && next != 0xFF && !IsRestart(next)) return at;
  }
  return size;
}

}  // namespace

qsizetype JpegEnd(const QByteArray& jpeg) {
  const unsigned char* b = Bytes(jpeg);
  const qsizetype size = jpeg.size();
  if (size < 4 || b[0] != 0xFF || b[1] != 0xD8) return -1;
  qsizetype at = 2;
  while (at + 1 < size) {
    if (b[at] != 0xFF) return -1;
    const unsigned char marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0xD9) return at + 2;
    if (marker == 0x01 || IsRestart(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > size) return -1;
    const qsizetype length = (b[at + 2] << 8) | b[at + 3];
    if (length < 2) return -1;
    at += 2 + length;
    if (marker == 0xDA) at = SkipEntropyData(b, at, size);
  }
  return -1;
}

QByteArray TurnJpeg(const QByteArray& jpeg, int degrees, bool mirrored) {
  const int operation = TurnOperation(degrees, mirrored);
  // libjpeg writes the picture alone: what followed its end goes after it again, so the
  // end must be known.
  const qsizetype end = JpegEnd(jpeg);
  if (operation == TJXOP_NONE || end < 0) return QByteArray();
  const QByteArray blocks = TurnBlocks(jpeg, operation);
  QByteArray turned = blocks.isEmpty() ? TurnByNewEncoding(jpeg, operation) : blocks;
  if (!turned.isEmpty() && end < jpeg.size()) turned += jpeg.mid(end);
  return turned;
}

}  // namespace NSLumaview
