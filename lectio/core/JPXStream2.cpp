#include "core/JPXStream2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ErrorReport.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"

namespace {

int positiveEntry(PdfDict* dict, const char* key, const char* abbreviation) {
  if (!dict) return 0;
  PdfObject value;
  dict->lookup(key, &value);
  if (value.isNull()) {
    value.free();
    dict->lookup(abbreviation, &value);
  }
  const int result = value.isInt() && value.getInt() > 0 ? value.getInt() : 0;
  value.free();
  return result;
}

// The size divided by 2^r, rounded up: what a reduced picture is taken to hold.
int halvedUp(int size, int r) {
  return static_cast<int>((static_cast<int64_t>(size) + (int64_t(1) << r) - 1) >> r);
}

// The halvings that turn the coded size into the announced one (the size halved, or the
// decoder's grid at that level, which an odd origin may make a column or row smaller), 0
// when none does.
int reductionFor(const JpxHeader& header, int width, int height) {
  for (int r = 1; r < header.resolutions && r < 31; ++r) {
    int w = 0, h = 0;
    JpxReducedSize(header, r, &w, &h);
    if ((w == width && h == height) ||
        (halvedUp(header.width, r) == width && halvedUp(header.height, r) == height))
      return r;
  }
  return 0;
}

// Copies the last column and row of a reduced image out to width x height: a decoder's
// grid one short of the halved size (an odd image origin) lacks the edge's samples, which
// are nearest to those.
void widenByEdges(JpxImage* image, int width, int height) {
  if (width < image->width || height < image->height || width > image->width + 1 ||
      height > image->height + 1 || (width == image->width && height == image->height))
    return;
  auto widen = [&](JpxSamples* samples, int channels) {
    if (samples->empty()) return;
    JpxSamples out;
    out.Allocate(static_cast<size_t>(width) * height * channels);
    const size_t inRow = static_cast<size_t>(image->width) * channels;
    for (int y = 0; y < height; ++y) {
      const uint8_t* from = samples->data() + std::min(y, image->height - 1) * inRow;
      uint8_t* to = out.data() + static_cast<size_t>(y) * width * channels;
      std::memcpy(to, from, inRow);
      for (int x = image->width; x < width; ++x)
        std::memcpy(to + static_cast<size_t>(x) * channels, from + inRow - channels, channels);
    }
    *samples = std::move(out);
  };
  widen(&image->colour, image->colourChannels);
  widen(&image->alpha, 1);
  image->width = width;
  image->height = height;
}

// Moves each sample `t` = (factor - 1) / (2 factor) of the way to the next one along
// rows (step: the channels) or down columns (step: a row), the last one left alone.
void shiftTowardsNext(uint8_t* samples, size_t lines, size_t lineStep, size_t count,
                      size_t step, int factor) {
  const int near = factor + 1, far = factor - 1, total = 2 * factor;
  for (size_t line = 0; line < lines; ++line) {
    uint8_t* p = samples + line * lineStep;
    for (size_t i = 0; i + step < count; ++i)
      p[i] = static_cast<uint8_t>((near * p[i] + far * p[i + step] + factor) / total);
  }
}

// A lower resolution level's sample stands where the full-size sample at factor times its
// place stands, while the area reduction after it takes it for the mean of the factor x
// factor box there, whose centre lies (factor - 1) / 2 samples further on: without the
// shift the picture moves by that much (up to half a drawn pixel).
void centreOnBoxes(JpxSamples* samples, int width, int height, int channels, int factor) {
  if (samples->empty()) return;
  const size_t row = static_cast<size_t>(width) * channels;
  shiftTowardsNext(samples->data(), static_cast<size_t>(height), row, row,
                   static_cast<size_t>(channels), factor);
  shiftTowardsNext(samples->data(), 1, 0, row * height, row, factor);
}

}  // namespace

JPXStream2::JPXStream2(Stream* wrapped) : FilterStream(wrapped) {}

Stream* JPXStream2::copy() {
  return new JPXStream2(wrapped->copy());
}

std::vector<unsigned char> JPXStream2::readCoded() {
  std::vector<unsigned char> coded;
  char chunk[1 << 16];
  wrapped->reset();
  for (int n; (n = wrapped->readBlock(chunk, int(sizeof chunk))) > 0;)
    coded.insert(coded.end(), chunk, chunk + n);
  return coded;
}

bool JPXStream2::knowHeader() {
  if (headerState_ == 0) {
    const std::vector<unsigned char> coded = readCoded();
    std::string error;
    headerState_ = ReadJpxHeader(coded.data(), coded.size(), &header_, &error) ? 1 : -1;
  }
  return headerState_ > 0;
}

void JPXStream2::announcedSize(int* width, int* height) {
  *width = positiveEntry(getDict(), "Width", "W");
  *height = positiveEntry(getDict(), "Height", "H");
}

// From the data when its header reads, else from the dictionary's device colour space.
int JPXStream2::announcedChannels() {
  if (headerState_ > 0) return header_.colourChannels;
  PdfDict* dict = getDict();
  if (!dict) return 3;
  PdfObject space;
  dict->lookup("ColorSpace", &space);
  int channels = 3;
  if (space.isName("DeviceGray") || space.isName("G")) channels = 1;
  if (space.isName("DeviceCMYK") || space.isName("CMYK")) channels = 4;
  space.free();
  return channels;
}

void JPXStream2::serveEmpty(int width, int height) {
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(announcedChannels());
  if (bytes > kMaxJpxSampleBytes) return;
  samples_.Allocate(static_cast<size_t>(bytes));
  samples_.Fill(0);
  servedPixels_ = static_cast<size_t>(width) * height;
}

// The decoded image as it is when it has the announced size, else copied into a zero
// image of that size.
void JPXStream2::serveFitted(JpxImage&& image, int width, int height) {
  if (width == image.width && height == image.height) {
    samples_ = std::move(image.colour);
    alpha_ = std::move(image.alpha);
    servedPixels_ = static_cast<size_t>(width) * height;
    return;
  }
  const size_t channels = static_cast<size_t>(image.colourChannels);
  if (uint64_t(width) * uint64_t(height) * channels > kMaxJpxSampleBytes) return;
  servedPixels_ = static_cast<size_t>(width) * height;
  samples_.Allocate(static_cast<size_t>(width) * height * channels);
  samples_.Fill(0);
  if (!image.alpha.empty()) {
    alpha_.Allocate(static_cast<size_t>(width) * height);
    alpha_.Fill(0);
  }
  const int rows = std::min(height, image.height);
  const size_t columns = static_cast<size_t>(std::min(width, image.width));
  for (int y = 0; y < rows; ++y) {
    std::memcpy(samples_.data() + y * width * channels,
                image.colour.data() + y * image.width * channels, columns * channels);
    if (!image.alpha.empty())
      std::memcpy(alpha_.data() + static_cast<size_t>(y) * width,
                  image.alpha.data() + static_cast<size_t>(y) * image.width, columns);
  }
}

void JPXStream2::requestReduction(int factor) {
  requested_ = factor;
}

// Halvings to decode for an announced width x height: the requested ones when that is the
// coded size, else those that make the coded size the announced one.
int JPXStream2::levelsFor(int width, int height) {
  if (headerState_ <= 0) return 0;
  const int requested = requested_;
  requested_ = 1;
  if (requested > 1 && width == header_.width && height == header_.height) {
    int levels = 0;
    while ((2 << levels) <= requested && levels + 1 < header_.resolutions && levels < 30) ++levels;
    return levels;
  }
  return reductionFor(header_, width, height);
}

void JPXStream2::reset() {
  applied_ = 1;
  samples_ = JpxSamples();
  alpha_ = JpxSamples();
  servedPixels_ = 0;
  pos_ = 0;
  const std::vector<unsigned char> coded = readCoded();
  std::string error;
  // The coded data never changes: a header read before (getImageParams) stands.
  if (headerState_ == 0)
    headerState_ = ReadJpxHeader(coded.data(), coded.size(), &header_, &error) ? 1 : -1;
  if (headerState_ < 0 && error.empty()) ReadJpxHeader(coded.data(), coded.size(), &header_, &error);
  int width = 0, height = 0;
  announcedSize(&width, &height);
  JpxImage image;
  const int reduce = levelsFor(width, height);
  if (headerState_ > 0 && DecodeJpx(coded.data(), coded.size(), reduce, &image, &error)) {
    // A requested reduction serves the size halved.
    if (reduce > 0 && width == header_.width && height == header_.height) {
      applied_ = 1 << reduce;
      width = halvedUp(width, reduce);
      height = halvedUp(height, reduce);
      centreOnBoxes(&image.colour, image.width, image.height, image.colourChannels, applied_);
      centreOnBoxes(&image.alpha, image.width, image.height, 1, applied_);
    }
    if (reduce > 0) widenByEdges(&image, width, height);
    serveFitted(std::move(image), width > 0 ? width : image.width, height > 0 ? height : image.height);
    return;
  }
  reportError(errSyntaxError, getPos(), "JPX stream: {0:s}", error.c_str());
  serveEmpty(width, height);
}

void JPXStream2::close() {
  samples_ = JpxSamples();
  alpha_ = JpxSamples();
  pos_ = 0;
  FilterStream::close();
}

int JPXStream2::getChar() {
  return pos_ < samples_.size() ? samples_[pos_++] : EOF;
}

int JPXStream2::lookChar() {
  return pos_ < samples_.size() ? samples_[pos_] : EOF;
}

int JPXStream2::readBlock(char* buffer, int size) {
  if (size <= 0 || pos_ >= samples_.size()) return 0;
  const size_t n = std::min(samples_.size() - pos_, static_cast<size_t>(size));
  std::memcpy(buffer, samples_.data() + pos_, n);
  pos_ += n;
  return static_cast<int>(n);
}

void JPXStream2::getImageParams(int* bitsPerComponent, int* colorSpaceMode) {
  *bitsPerComponent = 8;
  *colorSpaceMode = 2;
  if (!knowHeader()) return;
  if (header_.colourChannels == 1) *colorSpaceMode = 1;
  if (header_.colourChannels == 4) *colorSpaceMode = 3;
}

Stream* JPXStream2::makeAlphaStream() {
  return new JPXAlphaStream(new JPXStream2(wrapped->copy()));
}

JPXAlphaStream::JPXAlphaStream(JPXStream2* image) : FilterStream(image), image_(image) {}

Stream* JPXAlphaStream::copy() {
  return new JPXAlphaStream(static_cast<JPXStream2*>(image_->copy()));
}

void JPXAlphaStream::reset() {
  image_->reset();
  alpha_ = image_->takeAlphaSamples();
  // No opacity in the data: every pixel shows.
  if (alpha_.empty()) {
    alpha_.Allocate(image_->servedPixels());
    alpha_.Fill(255);
  }
  pos_ = 0;
}

void JPXAlphaStream::close() {
  alpha_ = JpxSamples();
  pos_ = 0;
  FilterStream::close();
}

int JPXAlphaStream::getChar() {
  return pos_ < alpha_.size() ? alpha_[pos_++] : EOF;
}

int JPXAlphaStream::lookChar() {
  return pos_ < alpha_.size() ? alpha_[pos_] : EOF;
}
