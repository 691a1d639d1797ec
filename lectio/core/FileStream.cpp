/*
 * Reads a byte range of an open C file through a small buffer that the character calls and the
 * block reads share. bufFilePos_ is the file offset of buffer_[0], and bufNext_ to bufEnd_ hold
 * the bytes fetched but not yet handed out. refill and readDirect first move bufFilePos_ past the
 * consumed bytes, then fetch from there. Copies and sub-streams have their own positions and share
 * just the counted SharedFile.
 */
#include "core/FileStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/FileHelpers.h"

// The count starts at 0 because the constructor delegated to adds this stream's own reference.
FileStream::FileStream(FILE* file, int start, bool limited, int length, PdfObject* dict)
    : FileStream(new SharedFile{file, 0}, start, limited, length, dict) {}

FileStream::FileStream(SharedFile* shared, int start, bool limited, int length, PdfObject* dict)
    : BaseStream(dict),
      shared_(shared),
      start_(start < 0 ? 0 : start),
      limited_(limited),
      length_(length < 0 ? 0 : length),
      bufNext_(buffer_),
      bufEnd_(buffer_),
      bufFilePos_(start_) {
  ++shared_->refCount;
}

FileStream::~FileStream() {
  if (--shared_->refCount == 0) delete shared_;
}

// The copy begins at start_ with an empty buffer, wherever this stream currently stands.
Stream* FileStream::copy() {
  PdfObject dictCopy;
  dict_.copy(&dictCopy);
  return new FileStream(shared_, start_, limited_, length_, &dictCopy);
}

void FileStream::reset() {
  bufNext_ = bufEnd_ = buffer_;
  bufFilePos_ = start_;
}

bool FileStream::refill() {
  // Must come before the pointers are reset, since their distance is the count of bytes consumed.
  // A repeated call at the end of the data adds 0.
  bufFilePos_ += static_cast<int>(bufNext_ - buffer_);
  bufNext_ = bufEnd_ = buffer_;
  // Positions are ints: past INT_MAX the file reads as ended.
  long long want =
      std::min<long long>(sizeof(buffer_), INT_MAX - static_cast<long long>(bufFilePos_));
  if (want <= 0) return false;
  if (limited_) {
    const long long end = static_cast<long long>(start_) + length_;
    if (bufFilePos_ >= end) return false;
    // With start_ 100 and length_ 300 the first refill takes 256 bytes; the second stands at 356
    // and is cut to the 44 left before 400.
    if (end - bufFilePos_ < want) want = end - bufFilePos_;
  }
  const size_t got = fileReadAt(shared_->file, bufFilePos_, buffer_, static_cast<size_t>(want));
  bufEnd_ = buffer_ + got;
  return got > 0;
}

int FileStream::getChar() {
  if (bufNext_ >= bufEnd_ && !refill()) return EOF;
  return static_cast<unsigned char>(*bufNext_++);
}

int FileStream::lookChar() {
  if (bufNext_ >= bufEnd_ && !refill()) return EOF;
  return static_cast<unsigned char>(*bufNext_);
}

// Reads at most want bytes straight into out from the current position (the buffer is
// empty); gives the count read.
int FileStream::readDirect(char* out, int want) {
  bufFilePos_ += static_cast<int>(bufNext_ - buffer_);
  bufNext_ = bufEnd_ = buffer_;
  long long room = std::min<long long>(want, INT_MAX - static_cast<long long>(bufFilePos_));
  if (room <= 0) return 0;
  if (limited_) {
    const long long end = static_cast<long long>(start_) + length_;
    if (bufFilePos_ >= end) return 0;
    if (end - bufFilePos_ < room) room = end - bufFilePos_;
  }
  const size_t got = fileReadAt(shared_->file, bufFilePos_, out, static_cast<size_t>(room));
  // These bytes never pass through buffer_, so the position has to advance here for getPos and the
  // next read.
  bufFilePos_ += static_cast<int>(got);
  return static_cast<int>(got);
}

// Asked for 600 bytes with 10 buffered, this copies the 10 and requests the other 590 directly.
// Once fewer than 256 are still needed, it goes through refill. A result below size means that a
// fetch gave nothing.
int FileStream::readBlock(char* buffer, int size) {
  int n = 0;
  while (n < size) {
    // Large reads (decoders take their input in blocks) skip the small buffer.
    if (bufNext_ >= bufEnd_ && size - n >= static_cast<int>(sizeof(buffer_))) {
      const int got = readDirect(buffer + n, size - n);
      if (got <= 0) break;
      n += got;
      continue;
    }
    if (bufNext_ >= bufEnd_ && !refill()) break;
    const int span = static_cast<int>(bufEnd_ - bufNext_) < size - n
                         ? static_cast<int>(bufEnd_ - bufNext_)
                         : size - n;
    std::memcpy(buffer + n, bufNext_, static_cast<size_t>(span));
    bufNext_ += span;
    n += span;
  }
  return n;
}

int FileStream::getPos() {
  return bufFilePos_ + static_cast<int>(bufNext_ - buffer_);
}

void FileStream::setPos(unsigned pos, int dir) {
  if (dir >= 0) {
    bufFilePos_ = pos > INT_MAX ? INT_MAX : static_cast<int>(pos);
  } else {
    // A negative dir counts back from the end of the whole file, not of the limited range: pos 20
    // in a 1000-byte file gives 980. An unknown size, or a pos beyond it, gives 0.
    fileSeek(shared_->file, 0, SEEK_END);
    const int size = fileTell(shared_->file);
    bufFilePos_ = size < 0 || pos > static_cast<unsigned>(size) ? 0 : size - static_cast<int>(pos);
  }
  bufNext_ = bufEnd_ = buffer_;
}

BaseStream* FileStream::makeSubStream(unsigned start, bool limited, unsigned length,
                                      PdfObject* dict) {
  const int clampedStart = start > INT_MAX ? INT_MAX : static_cast<int>(start);
  const int clampedLength = length > INT_MAX ? INT_MAX : static_cast<int>(length);
  return new FileStream(shared_, clampedStart, limited, clampedLength, dict);
}

void FileStream::moveStart(int delta) {
  const long long moved = static_cast<long long>(start_) + delta;
  start_ = moved < 0 ? 0 : moved > INT_MAX ? INT_MAX : static_cast<int>(moved);
  // length_ stays as it is, so the end of a limited stream shifts together with start_.
  bufNext_ = bufEnd_ = buffer_;
  bufFilePos_ = start_;
}
