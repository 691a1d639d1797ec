/*
 * Decodes the page in reset, then hands out its bytes inverted through lookChar, getChar and
 * readBlock, which share one read position. That position points into the bitmap held by decoder_,
 * so reading needs a reset first and gives EOF or 0 after close.
 */
#include "core/filter-jbig2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/filter-jbig2_p.h"

JBIG2Stream::JBIG2Stream(Stream* wrappedA, PdfObject* globals) : FilterStream(wrappedA) {
  if (globals)
    globals->copy(&globals_);
  else
    globals_.initNull();
}

JBIG2Stream::~JBIG2Stream() {
  close();
  globals_.free();
}

Stream* JBIG2Stream::copy() {
  return new JBIG2Stream(wrapped->copy(), &globals_);
}

bool JBIG2Stream::isBinary(bool /*last*/) {
  return wrapped->isBinary(true);
}

void JBIG2Stream::reset() {
  // A new decoder lets a repeated reset start with no page and an unspent work budget.
  decoder_ = std::make_unique<JBIG2PageDecoder>();
  if (globals_.isStream()) {
    Stream* globals = globals_.getStream();
    globals->reset();
    decoder_->decodeSegments(globals, true);
    globals->close();
  }
  wrapped->reset();
  decoder_->decodeSegments(wrapped, false);
  next_ = end_ = nullptr;
  if (const JBIG2Bitmap* page = decoder_->page()) {
    next_ = page->bytes();
    end_ = next_ + page->byteCount();
  }
}

void JBIG2Stream::close() {
  decoder_.reset();
  next_ = end_ = nullptr;
  FilterStream::close();
}

int JBIG2Stream::lookChar() {
  return next_ < end_ ? *next_ ^ 0xff : EOF;
}

int JBIG2Stream::getChar() {
  return next_ < end_ ? *next_++ ^ 0xff : EOF;
}

int JBIG2Stream::readBlock(char* buffer, int size) {
  if (size <= 0 || next_ >= end_) return 0;
  const int n = static_cast<int>(std::min<std::ptrdiff_t>(size, end_ - next_));
  int i = 0;
  // With n = 19 this takes two steps and leaves three bytes to the loop below; complementing a
  // word works in either byte order.
  for (; i + 8 <= n; i += 8) {  // eight bytes a step
    uint64_t word;
    std::memcpy(&word, next_ + i, 8);
    word = ~word;
    std::memcpy(buffer + i, &word, 8);
  }
  for (; i < n; ++i) buffer[i] = static_cast<char>(next_[i] ^ 0xff);
  next_ += n;
  return n;
}
