#include "filter-asciihex.h"

#include <cctype>

#include "ErrorReport.h"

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
  } while (c != EOF && std::isspace(c));
  return c;
}

// The nibble of a digit; anything else is 0 and, unless it is EOF, reported.
int ASCIIHexStream::digitValue(int c, bool* valid) {
  *valid = true;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  *valid = false;
  if (c != EOF) {
    reportError(errSyntaxError, getPos(), "Illegal character <{0:02x}> in ASCIIHex stream", c);
  }
  return 0;
}

int ASCIIHexStream::lookChar() {
  if (pending >= 0) return pending;
  if (atEnd) return EOF;
  const int c1 = nextNonSpace();
  if (c1 == '>') {
    atEnd = true;
    return EOF;
  }
  int c2 = nextNonSpace();
  if (c2 == '>') {
    atEnd = true;
    c2 = '0';
  }
  bool valid;
  int value = 0;
  if (c1 == EOF) {
    atEnd = true;
  } else {
    value = digitValue(c1, &valid) << 4;
  }
  if (c2 == EOF) {
    // A byte whose second digit is missing counts as 0 as a whole.
    atEnd = true;
    value = 0;
  } else {
    value |= digitValue(c2, &valid);
  }
  pending = value;
  return pending;
}

int ASCIIHexStream::getChar() {
  const int c = lookChar();
  pending = -1;
  return c;
}
