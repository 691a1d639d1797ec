/*
 * Turns packed image rows into one byte per sample, handed out by the row or by the pixel. Each
 * row is first read whole into packedLine_; 8-bit rows are served straight from there, other
 * depths are unpacked into sampleLine_. nextPixel walks the current row and fetches the next
 * through nextLine when it runs out.
 */
#include "core/ImageSampleReader.h"

#include <climits>

#include "core/Stream.h"

ImageSampleReader::ImageSampleReader(Stream* str, int width, int components, int bitsPerComponent)
    : str_(str), components_(components), bitsPerComponent_(bitsPerComponent) {
  // The division keeps width * components within int. Refused parameters leave valuesPerLine_ at 0
  // and packedLineSize_ at -1, which make nextPixel and nextLine fail.
  if (width <= 0 || components <= 0 || bitsPerComponent <= 0 || bitsPerComponent > 16 ||
      width > INT_MAX / components) {
    return;
  }
  valuesPerLine_ = width * components;
  // The first nextPixel reads a row, also when no row can be read.
  samplePos_ = valuesPerLine_;
  // The limit is INT_MAX - 7, leaving room for the rounding below: 10 one-bit values take (10 + 7)
  // / 8 = 2 bytes.
  if (valuesPerLine_ > 2147483640 / bitsPerComponent) return;
  packedLineSize_ = (valuesPerLine_ * bitsPerComponent + 7) / 8;
}

void ImageSampleReader::reset() {
  str_->reset();
}

void ImageSampleReader::close() {
  str_->close();
}

// Reads one packed row, growing the buffer only as bytes arrive.
bool ImageSampleReader::readPacked() {
  if (packedLineSize_ <= 0) return false;
  int got = 0;
  while (got < packedLineSize_) {
    int chunk = packedLineSize_ - got;
    // Each step is at most 65536 bytes or as much as has already arrived, so a 200000-byte row is
    // read as 65536, 65536 and 68928.
    const int step = got > 65536 ? got : 65536;
    if (chunk > step) chunk = step;
    if (packedLine_.size() < static_cast<size_t>(got + chunk))
      packedLine_.resize(static_cast<size_t>(got + chunk));
    const int n = str_->readBlock(reinterpret_cast<char*>(packedLine_.data()) + got, chunk);
    if (n < chunk) return false;
    got += n;
  }
  return true;
}

unsigned char* ImageSampleReader::nextLine() {
  if (!readPacked()) return nullptr;
  const unsigned char* packed = packedLine_.data();
  if (bitsPerComponent_ == 8) return packedLine_.data();
  const size_t values = static_cast<size_t>(valuesPerLine_);
  if (bitsPerComponent_ == 1) {
    // Rounded up to whole packed bytes: 10 values fill 16 entries, the last 6 being padding bits.
    sampleLine_.resize((values + 7) / 8 * 8);
    for (size_t i = 0; i < sampleLine_.size(); ++i)
      sampleLine_[i] = static_cast<unsigned char>((packed[i / 8] >> (7 - i % 8)) & 1);
    return sampleLine_.data();
  }
  sampleLine_.resize(values);
  if (bitsPerComponent_ == 16) {
    for (size_t i = 0; i < values; ++i) sampleLine_[i] = packed[2 * i];
    return sampleLine_.data();
  }
  const unsigned bits = static_cast<unsigned>(bitsPerComponent_);
  unsigned long long bitPos = 0;
  // Bits are taken highest first and may cross bytes; at 4 bits, 0xA7 gives 10 and 7.
  for (size_t i = 0; i < values; ++i) {
    unsigned sample = 0;
    for (unsigned b = 0; b < bits; ++b, ++bitPos)
      sample = (sample << 1) | ((packed[bitPos / 8] >> (7 - bitPos % 8)) & 1u);
    sampleLine_[i] = static_cast<unsigned char>(sample);
  }
  return sampleLine_.data();
}

bool ImageSampleReader::nextPixel(unsigned char* out) {
  if (valuesPerLine_ <= 0) return false;
  if (samplePos_ >= valuesPerLine_) {
    const unsigned char* line = nextLine();
    if (!line) return false;
    samplePos_ = 0;
  }
  const unsigned char* line = bitsPerComponent_ == 8 ? packedLine_.data() : sampleLine_.data();
  for (int i = 0; i < components_; ++i) out[i] = line[samplePos_ + i];
  samplePos_ += components_;
  return true;
}
