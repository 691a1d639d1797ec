#include "core/filter-asciihex.h"

#include <cctype>

#include "core/ErrorReport.h"
#include <tessel/LocaleFreeText.h>

ASCIIHexStream::ASCIIHexStream(Stream* wrappedA) : FilterStream(wrappedA) {}

Stream* ASCIIHexStream::copy() {
  return new ASCIIHexStream(wrapped->copy());
}

bool ASCIIHexStream::isBinary(bool /*last*/) {
  return wrapped->isBinary(false);
}

void ASCIIHexStream::reset() {
  wrapped->reset();
  pending = -1;
  atEnd = false;
}

int ASCIIHexStream::nextNonSpace() {
  int c;
  do {
    c = wrapped->getChar();
  } while (c != EOF && NSLocaleFree::AsciiSpace(c));
  return c;
}

// The nibble of a digit; anything else is 0 and reported.
int ASCIIHexStream::digitValue(int c, bool* valid) {
  *valid = true;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  *valid = false;
  reportError(errSyntaxError, getPos(), "Illegal character <{0:02x}> in ASCIIHex stream", c);
  return 0;
}

int ASCIIHexStream::lookChar() {
  if (pending >= 0) return pending;
  if (atEnd) return EOF;
  const int c1 = nextNonSpace();
  // The data end at '>' or, without one, where the wrapped stream ends.
  if (c1 == '>' || c1 == EOF) {
    atEnd = true;
    return EOF;
  }
  int c2 = nextNonSpace();
  if (c2 == '>' || c2 == EOF) {
    // An odd last digit is completed by a 0.
    atEnd = true;
    c2 = '0';
  }
  bool valid;
  int value = digitValue(c1, &valid) << 4;
  value |= digitValue(c2, &valid);
  pending = value;
  return pending;
}

int ASCIIHexStream::getChar() {
  const int c = lookChar();
  pending = -1;
  return c;
}
