#include "core/filter-ascii85.h"

#include <cstdint>

ASCII85Stream::ASCII85Stream(Stream* wrappedA) : FilterStream(wrappedA) {}

Stream* ASCII85Stream::copy() {
  return new ASCII85Stream(wrapped->copy());
}

bool ASCII85Stream::isBinary(bool /*last*/) {
  return wrapped->isBinary(false);
}

void ASCII85Stream::reset() {
  wrapped->reset();
  groupPos = groupLen = 0;
  atEnd = false;
}

// The white space of PDF syntax; a vertical tab is not one of them here.
int ASCII85Stream::nextNonSpace() {
  int c;
  do {
    c = wrapped->getChar();
  } while (c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ');
  return c;
}

void ASCII85Stream::readGroup() {
  groupPos = 0;
  groupLen = 0;
  const int first = nextNonSpace();
  if (first == '~' || first == EOF) {
    atEnd = true;
    return;
  }
  if (first == 'z') {
    group[0] = group[1] = group[2] = group[3] = 0;
    groupLen = 4;
    return;
  }
  digits[0] = first;
  int count = 1;
  for (; count < 5; ++count) {
    const int c = nextNonSpace();
    if (c == '~' || c == EOF) break;
    digits[count] = c;
  }
  if (count < 5) {
    atEnd = true;
    for (int i = count; i < 5; ++i) digits[i] = 'u';
  }
  groupLen = count - 1;
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) value = value * 85 + static_cast<uint32_t>(digits[i] - 33);
  for (int i = 3; i >= 0; --i) {
    group[i] = static_cast<int>(value & 0xff);
    value >>= 8;
  }
}

int ASCII85Stream::lookChar() {
  if (groupPos >= groupLen) {
    if (atEnd) return EOF;
    readGroup();
    if (groupPos >= groupLen) return EOF;
  }
  return group[groupPos];
}

int ASCII85Stream::getChar() {
  const int c = lookChar();
  if (c != EOF) ++groupPos;
  return c;
}
