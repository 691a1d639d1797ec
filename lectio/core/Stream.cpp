/*
 * Supplies the fallbacks a byte source inherits: block and line reads are built on getChar and
 * lookChar, and skipping goes through the virtual readBlock, so a subclass with a faster readBlock
 * also skips faster. Decoders pass close, position and dictionary queries down the chain until a
 * BaseStream answers from its own state.
 */
#include "core/Stream.h"

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfDict.h"

Stream::~Stream() = default;

int Stream::getRawChar() {
  reportError(errInternal, -1, "Called getRawChar() on non-predictor stream");
  return EOF;
}

int Stream::readBlock(char* buffer, int size) {
  int n = 0;
  while (n < size) {
    const int c = getChar();
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
  }
  return n;
}

char* Stream::getLine(char* buffer, int size) {
  if (size < 0 || lookChar() == EOF) return nullptr;
  // A zero-sized buffer has no room even for the terminator.
  if (size == 0) return nullptr;
  int n = 0;
  // One byte is kept back for the terminator; a longer line is cut there and the next call
  // continues with its rest.
  while (n < size - 1) {
    const int c = lookChar();
    if (c == EOF) break;
    if (c == '\n') {
      getChar();
      break;
    }
    if (c == '\r') {
      getChar();
      // The byte after a CR is taken only when it is LF, so a lone CR does not swallow the next
      // line's first byte.
      if (lookChar() == '\n') getChar();
      break;
    }
    buffer[n++] = static_cast<char>(getChar());
  }
  buffer[n] = '\0';
  return buffer;
}

unsigned Stream::discardChars(unsigned n) {
  char scratch[4096];
  unsigned skipped = 0;
  while (skipped < n) {
    const unsigned want = n - skipped < sizeof(scratch) ? n - skipped : sizeof(scratch);
    const int got = readBlock(scratch, static_cast<int>(want));
    if (got > 0) skipped += static_cast<unsigned>(got);
    // A short block means the data ended, so trying again would gain nothing.
    if (got < static_cast<int>(want)) break;
  }
  return skipped;
}

GString* Stream::getPSFilter(int, const char*, bool) {
  return new GString();
}

void Stream::getImageParams(int*, int*) {}

BaseStream::BaseStream(PdfObject* dict) : dict_(*dict) {
  *dict = PdfObject();
}

BaseStream::~BaseStream() {
  dict_.free();
}

PdfDict* BaseStream::getDict() {
  return dict_.isDict() ? dict_.getDict() : nullptr;
}

FilterStream::FilterStream(Stream* wrappedStream) : wrapped(wrappedStream) {}

FilterStream::~FilterStream() {
  delete wrapped;
}

void FilterStream::close() {
  wrapped->close();
}

int FilterStream::getPos() {
  return wrapped->getPos();
}

void FilterStream::setPos(unsigned, int) {
  reportError(errInternal, -1, "Called setPos() on FilterStream");
}

BaseStream* FilterStream::getBaseStream() {
  return wrapped->getBaseStream();
}

Stream* FilterStream::getUndecodedStream() {
  return wrapped->getUndecodedStream();
}

PdfDict* FilterStream::getDict() {
  return wrapped->getDict();
}

Stream* EOFStream::copy() {
  // The wrapped stream is copied too, because each FilterStream deletes its own.
  return new EOFStream(wrapped->copy());
}
