/*
 * Expands one run at a time into a buffer, from which the reads copy until runNext reaches runEnd
 * and fillRun() loads the next run. Once atEnd is set, they give EOF until reset() is called.
 */
#include "core/filter-runlength.h"

#include <algorithm>
#include <cstring>

RunLengthStream::RunLengthStream(Stream* wrappedA) : FilterStream(wrappedA) {}

Stream* RunLengthStream::copy() {
  return new RunLengthStream(wrapped->copy());
}

bool RunLengthStream::isBinary(bool /*last*/) {
  return wrapped->isBinary(true);
}

void RunLengthStream::reset() {
  wrapped->reset();
  runNext = runEnd = 0;
  atEnd = false;
}

bool RunLengthStream::fillRun() {
  if (atEnd) return false;
  const int length = wrapped->getChar();
  if (length == EOF || length == 128) {
    atEnd = true;
    return false;
  }
  if (length < 128) {
    // A length byte of 0 copies one byte, and 127 fills the buffer.
    for (int i = 0; i <= length; ++i) {
      const int c = wrapped->getChar();
      run[i] = static_cast<char>(c == EOF ? 0xff : c);
    }
    runEnd = length + 1;
  } else {
    const int c = wrapped->getChar();
    // Length 129 gives 128 copies and 255 gives two, so the run fits the buffer.
    runEnd = 257 - length;
    std::memset(run, c == EOF ? 0xff : c, static_cast<size_t>(runEnd));
  }
  runNext = 0;
  return true;
}

int RunLengthStream::lookChar() {
  if (runNext >= runEnd && !fillRun()) return EOF;
  // The cast keeps a 0xff byte from looking like EOF where char is signed.
  return static_cast<unsigned char>(run[runNext]);
}

int RunLengthStream::getChar() {
  if (runNext >= runEnd && !fillRun()) return EOF;
  return static_cast<unsigned char>(run[runNext++]);
}

int RunLengthStream::readBlock(char* buffer, int size) {
  int n = 0;
  while (n < size) {
    if (runNext >= runEnd && !fillRun()) break;
    const int k = std::min(runEnd - runNext, size - n);
    std::memcpy(buffer + n, run + runNext, static_cast<size_t>(k));
    runNext += k;
    n += k;
  }
  return n;
}
