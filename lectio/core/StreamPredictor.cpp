/*
 * Pulls raw bytes from the owning decoder a row at a time, undoes the prediction in place and
 * hands out the result. A read at the row's end calls fetchRow, which picks the filter, has
 * readRowBytes decode the row and, for predictor 2, runs applyTiff over it. They share row_, whose
 * first bytesPerPixel_ bytes stay zero as left neighbours of the first pixel, and rowPos_, which
 * starts at the row's end so that the first read fetches.
 */
#include "core/StreamPredictor.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Stream.h"

namespace {

// Picks the neighbour closest to left + up - upperLeft. Ties go to left, then up, an order the PNG
// format fixes. With left 5, up 9 and upperLeft 8 the estimate is 6, the distances are 1, 3 and 2,
// and left wins.
int paeth(int left, int up, int upperLeft) {
  const int p = left + up - upperLeft;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upperLeft);
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upperLeft;
}

}  // namespace

StreamPredictor::StreamPredictor(Stream* owner, int predictor, int width, int components,
                                 int bitsPerComponent)
    : owner_(owner),
      predictor_(predictor),
      width_(width),
      components_(components),
      bitsPerComponent_(bitsPerComponent) {
  // The limits keep width * components within an int and match the fixed buffers below: 32 running
  // sums, and at most 32 * 16 / 8 = 64 bytes per pixel.
  if (width <= 0 || components < 1 || components > 32 || bitsPerComponent < 1 ||
      bitsPerComponent > 16 || width >= INT_MAX / components) {
    return;
  }
  const int valuesPerRow = width * components;
  if (valuesPerRow >= 2147483640 / bitsPerComponent) return;
  // Both sizes round up to whole bytes, and the row includes the zero pixel in front: 100 pixels
  // of 3 components at 8 bits give 3 and 303.
  bytesPerPixel_ = (components * bitsPerComponent + 7) / 8;
  bytesPerRow_ = bytesPerPixel_ + (valuesPerRow * bitsPerComponent + 7) / 8;
  ok_ = true;
  reset();
}

void StreamPredictor::reset() {
  row_.assign(static_cast<size_t>(bytesPerPixel_), 0);
  rowPos_ = bytesPerRow_;
}

unsigned char StreamPredictor::rowByte(int i) const {
  return static_cast<size_t>(i) < row_.size() ? row_[static_cast<size_t>(i)] : 0;
}

int StreamPredictor::lookChar() {
  if (rowPos_ >= bytesPerRow_ && !fetchRow()) return EOF;
  return rowByte(rowPos_);
}

int StreamPredictor::getChar() {
  if (rowPos_ >= bytesPerRow_ && !fetchRow()) return EOF;
  return rowByte(rowPos_++);
}

int StreamPredictor::readBlock(char* buffer, int size) {
  int n = 0;
  while (n < size) {
    if (rowPos_ >= bytesPerRow_ && !fetchRow()) break;
    int span = bytesPerRow_ - rowPos_ < size - n ? bytesPerRow_ - rowPos_ : size - n;
    const int stored = static_cast<int>(row_.size()) - rowPos_;
    // Bytes beyond row_.size() count as zero: with 50 stored bytes left and a span of 153, 50 are
    // copied and 103 zeroed.
    if (stored > 0) {
      const int copied = stored < span ? stored : span;
      std::memcpy(buffer + n, row_.data() + rowPos_, static_cast<size_t>(copied));
      std::memset(buffer + n + copied, 0, static_cast<size_t>(span - copied));
    } else {
      std::memset(buffer + n, 0, static_cast<size_t>(span));
    }
    rowPos_ += span;
    n += span;
  }
  return n;
}

bool StreamPredictor::fetchRow() {
  int filter = predictor_;
  if (predictor_ >= 10) {
    const int tag = owner_->getRawChar();
    if (tag == EOF) return false;
    // PNG rows start with their own filter byte, which overrides the predictor number; an unknown
    // one is read as no filter.
    filter = tag <= 4 ? 10 + tag : 10;
  }
  if (!readRowBytes(filter)) return false;
  if (predictor_ == 2) applyTiff();
  rowPos_ = bytesPerPixel_;
  return true;
}

// Undoes one PNG row filter in place; the bytes not yet overwritten are still the
// previous row's. False when the data end before the row's first byte.
bool StreamPredictor::readRowBytes(int filter) {
  const int bpp = bytesPerPixel_;
  // Previous-row bytes i .. i - bpp; bpp is at most 64.
  unsigned char scratch[65] = {0};
  for (int i = bpp; i < bytesPerRow_; ++i) {
    // Writing row_[i] destroys the previous row's byte, which Paeth needs again bpp bytes later as
    // upperLeft, so the old bytes are kept in scratch, newest first.
    std::memmove(scratch + 1, scratch, static_cast<size_t>(bpp));
    scratch[0] = rowByte(i);
    const int c = owner_->getRawChar();
    // A row cut short is still delivered if at least one of its bytes arrived.
    if (c == EOF) return i > bpp;
    if (static_cast<size_t>(i) >= row_.size()) {
      // Grow with the data actually decoded, never to a size the file merely claims.
      size_t grown = row_.size() * 2;
      if (grown < static_cast<size_t>(i) + 1) grown = static_cast<size_t>(i) + 1;
      if (grown > static_cast<size_t>(bytesPerRow_)) grown = static_cast<size_t>(bytesPerRow_);
      row_.resize(grown, 0);
    }
    const int left = row_[static_cast<size_t>(i - bpp)];
    const int up = scratch[0];
    int value;
    switch (filter) {
      case 11:
        value = left + c;
        break;
      case 12:
        value = up + c;
        break;
      case 13:
        // The average is taken on ints, without wrapping; only the final sum is cut to a byte.
        // Left 200, up 100 and c 120 give 150 + 120 = 270, stored as 14.
        value = (left + up) / 2 + c;
        break;
      case 14:
        value = paeth(left, up, scratch[bpp]) + c;
        break;
      default:
        value = c;
        break;
    }
    row_[static_cast<size_t>(i)] = static_cast<unsigned char>(value);
  }
  return true;
}

void StreamPredictor::applyTiff() {
  const size_t stored = row_.size();
  const size_t start = static_cast<size_t>(bytesPerPixel_);
  if (bitsPerComponent_ == 8) {
    const size_t step = static_cast<size_t>(components_);
    for (size_t i = start; i < stored; ++i)
      row_[i] = static_cast<unsigned char>(row_[i] + row_[i - step]);
    return;
  }
  if (bitsPerComponent_ == 16) {
    const size_t step = 2 * static_cast<size_t>(components_);
    // Samples are big-endian and the carry must cross from low to high byte, so whole 16-bit
    // values are added, modulo 65536.
    for (size_t i = start; i + 1 < stored; i += 2) {
      const unsigned sum =
          ((row_[i] << 8) | row_[i + 1]) + ((row_[i - step] << 8) | row_[i - step + 1]);
      row_[i] = static_cast<unsigned char>(sum >> 8);
      row_[i + 1] = static_cast<unsigned char>(sum);
    }
    return;
  }
  // Packed samples: a running value per component, repacked in place; bits past
  // the last sample keep their input value.
  const unsigned bits = static_cast<unsigned>(bitsPerComponent_);
  const unsigned mask = (1u << bits) - 1;
  unsigned running[32] = {0};
  const long long values = static_cast<long long>(width_) * components_;
  unsigned long long bitPos = start * 8;
  for (long long v = 0; v < values; ++v, bitPos += bits) {
    // Stops at the first sample whose last bit lies outside the stored bytes.
    if ((bitPos + bits + 7) / 8 > stored) break;
    unsigned sample = 0;
    for (unsigned b = 0; b < bits; ++b) {
      const unsigned long long p = bitPos + b;
      sample = (sample << 1) | ((row_[p / 8] >> (7 - p % 8)) & 1u);
    }
    unsigned& sum = running[v % components_];
    // Sums wrap at the sample width: with one 4-bit component, byte 0x5D holds 5 and 13, which
    // become 5 and 18 & 15 = 2, giving 0x52.
    sum = (sum + sample) & mask;
    for (unsigned b = 0; b < bits; ++b) {
      const unsigned long long p = bitPos + b;
      const unsigned char bit = static_cast<unsigned char>(1u << (7 - p % 8));
      if ((sum >> (bits - 1 - b)) & 1u) {
        row_[p / 8] |= bit;
      } else {
        row_[p / 8] &= static_cast<unsigned char>(~bit);
      }
    }
  }
}
