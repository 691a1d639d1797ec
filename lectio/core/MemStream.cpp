/*
 * Serves bytes from a window of a borrowed memory block. Offsets count from the beginning of the
 * block, and reads and seeks share one cursor that stays within the window's bounds. Copies and
 * sub-streams are new objects over the same block, each with its own cursor.
 */
#include "core/MemStream.h"

#include <cstring>

// An overflowing length is cut so that start_ <= end_ holds; the subtractions below rely on it.
MemStream::MemStream(const char* bytes, unsigned start, unsigned length, PdfObject* dict)
    : BaseStream(dict),
      bytes_(reinterpret_cast<const unsigned char*>(bytes)),
      start_(start),
      end_(length > ~0u - start ? ~0u : start + length),
      next_(start) {}

// The copy begins at start_, not at the current position.
Stream* MemStream::copy() {
  PdfObject dictCopy;
  dict_.copy(&dictCopy);
  return new MemStream(reinterpret_cast<const char*>(bytes_), start_, end_ - start_, &dictCopy);
}

int MemStream::getChar() {
  return next_ < end_ ? bytes_[next_++] : EOF;
}

int MemStream::lookChar() {
  return next_ < end_ ? bytes_[next_] : EOF;
}

int MemStream::readBlock(char* buffer, int size) {
  if (size <= 0 || next_ >= end_) return 0;
  const unsigned n =
      end_ - next_ < static_cast<unsigned>(size) ? end_ - next_ : static_cast<unsigned>(size);
  std::memcpy(buffer, bytes_ + next_, n);
  next_ += n;
  return static_cast<int>(n);
}

// Negative dir counts back from the end: in window 10 to 30, pos 5 gives 25 and pos 50 gives 10.
void MemStream::setPos(unsigned pos, int dir) {
  unsigned target = pos;
  if (dir < 0) target = pos > end_ - start_ ? start_ : end_ - pos;
  if (target < start_) target = start_;
  if (target > end_) target = end_;
  next_ = target;
}

BaseStream* MemStream::makeSubStream(unsigned start, bool limited, unsigned length,
                                     PdfObject* dict) {
  // Clamping start first keeps end_ - start from wrapping.
  if (start < start_) start = start_;
  if (start > end_) start = end_;
  if (!limited || length > end_ - start) length = end_ - start;
  return new MemStream(reinterpret_cast<const char*>(bytes_), start, length, dict);
}

void MemStream::moveStart(int delta) {
  // The end stays put; a move past either end of the data is held at that end.
  long long moved = static_cast<long long>(start_) + delta;
  if (moved < 0) moved = 0;
  if (moved > end_) moved = end_;
  start_ = static_cast<unsigned>(moved);
  next_ = start_;
}
