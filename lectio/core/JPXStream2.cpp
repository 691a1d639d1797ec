#include "core/JPXStream2.h"

#include <cstring>

JPXStream2::JPXStream2(Stream* wrapped) : FilterStream(wrapped) {}

Stream* JPXStream2::copy() {
  return new JPXStream2(wrapped->copy());
}

void JPXStream2::reset() {
  samples_.clear();
  pos_ = 0;
  wrapped->reset();
  // The coded data are consumed whole, as a decoder would; none of it can be
  // decoded yet, so the samples stay empty.
  char buffer[4096];
  while (wrapped->readBlock(buffer, sizeof(buffer)) > 0) {
  }
}

void JPXStream2::close() {
  samples_.clear();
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
  const size_t n = samples_.size() - pos_ < static_cast<size_t>(size) ? samples_.size() - pos_
                                                                      : static_cast<size_t>(size);
  std::memcpy(buffer, samples_.data() + pos_, n);
  pos_ += n;
  return static_cast<int>(n);
}

void JPXStream2::getImageParams(int* bitsPerComponent, int* colorSpaceMode) {
  *bitsPerComponent = 8;
  *colorSpaceMode = 2;
}
