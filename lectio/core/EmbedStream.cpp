/*
 * Forwards reads to a source stream and, when limited, charges them to a remaining count that
 * gives EOF once it reaches zero. The read position belongs to the source, so reading here also
 * moves every other user of it.
 */
#include "core/EmbedStream.h"

#include "core/ErrorReport.h"

EmbedStream::EmbedStream(Stream* source, PdfObject* dict, bool limited, unsigned length)
    : BaseStream(dict), source_(source), limited_(limited), remaining_(length) {}

// Both streams go on sharing source_, but each counts down its own remaining_ from here.
Stream* EmbedStream::copy() {
  PdfObject dictCopy;
  dict_.copy(&dictCopy);
  return new EmbedStream(source_, &dictCopy, limited_, remaining_);
}

int EmbedStream::getChar() {
  if (limited_) {
    if (remaining_ == 0) return EOF;
    --remaining_;
  }
  return source_->getChar();
}

int EmbedStream::lookChar() {
  if (limited_ && remaining_ == 0) return EOF;
  return source_->lookChar();
}

int EmbedStream::readBlock(char* buffer, int size) {
  if (size <= 0) return 0;
  if (limited_) {
    // The count drops by the clamped request, not by what the source delivers: with 10 left, a
    // request for 16 asks for 10 and leaves 0.
    if (static_cast<unsigned>(size) > remaining_) size = static_cast<int>(remaining_);
    remaining_ -= static_cast<unsigned>(size);
  }
  return source_->readBlock(buffer, size);
}

void EmbedStream::setPos(unsigned, int) {
  reportError(errInternal, -1, "Called setPos() on EmbedStream");
}

BaseStream* EmbedStream::makeSubStream(unsigned, bool, unsigned, PdfObject* dict) {
  reportError(errInternal, -1, "Called makeSubStream() on EmbedStream");
  // The dictionary object was handed over; release it since no stream takes it.
  dict->free();
  return nullptr;
}

unsigned EmbedStream::getStart() {
  reportError(errInternal, -1, "Called getStart() on EmbedStream");
  return 0;
}

void EmbedStream::moveStart(int) {
  reportError(errInternal, -1, "Called moveStart() on EmbedStream");
}
