#include "core/filter-ccitt.h"

#include <algorithm>

#include "core/ErrorReport.h"
#include "core/filter-ccitt_p.h"

namespace {

constexpr int kEOL = 0x001;

}  // namespace

CCITTFaxStream::CCITTFaxStream(Stream* wrappedA, int kA, bool endOfLineA, bool byteAlignA,
                               int columnsA, int rowsA, bool endOfBlockA, bool blackIs1A)
    : FilterStream(wrappedA),
      k(kA),
      endOfLine(endOfLineA),
      byteAlign(byteAlignA),
      columns(std::clamp(columnsA, 1, 2147483644)),
      rows(rowsA),
      endOfBlock(endOfBlockA),
      blackIs1(blackIs1A),
      invertMask(blackIs1A ? 0xff : 0) {
  // The row arrays come from a dictionary value; a width no fax or scan reaches is
  // refused in reset() instead of being allocated.
  columnsTooLarge = columns > kMaxColumns;
  if (!columnsTooLarge) {
    codingLine.assign(static_cast<size_t>(columns) + 1, 0);
    refLine.assign(static_cast<size_t>(columns) + 3, 0);
  }
}

CCITTFaxStream::~CCITTFaxStream() = default;

Stream* CCITTFaxStream::copy() {
  return new CCITTFaxStream(wrapped->copy(), k, endOfLine, byteAlign, columns, rows, endOfBlock,
                            blackIs1);
}

bool CCITTFaxStream::isBinary(bool /*last*/) {
  return wrapped->isBinary(true);
}

// The next n bits (n <= 24); past the end the reservoir is completed with zero bits, and
// EOF once it is empty.
int CCITTFaxStream::lookBits(int n) {
  while (bitCount < n) {
    const int c = wrapped->getChar();
    if (c == EOF) {
      if (bitCount == 0) return EOF;
      return static_cast<int>((bitBuf << (n - bitCount)) & ((1u << n) - 1));
    }
    bitBuf = (bitBuf << 8) | static_cast<uint32_t>(c);
    bitCount += 8;
  }
  return static_cast<int>((bitBuf >> (bitCount - n)) & ((1u << n) - 1));
}

void CCITTFaxStream::eatBits(int n) {
  bitCount = std::max(0, bitCount - n);
}

void CCITTFaxStream::reset() {
  wrapped->reset();
  next2D = k < 0;
  atEnd = false;
  rowNo = 0;
  bitCount = 0;
  outPos = columns;
  runIndex = 0;
  if (columnsTooLarge) {
    reportError(errSyntaxError, getPos(), "CCITTFax row is wrong length ({0:d})", columns);
    atEnd = true;
    return;
  }
  codingLine[0] = columns;
  int code;
  while ((code = lookBits(12)) == 0) eatBits(1);
  if (code == kEOL) {
    eatBits(12);
    endOfLine = true;
  }
  if (k > 0) {
    next2D = lookBits(1) == 0;
    eatBits(1);
  }
}

int CCITTFaxStream::readRun(bool black) {
  int total = 0;
  for (;;) {
    const int n = black ? 13 : 12;
    const int bits = lookBits(n);
    if (bits == EOF) return 1;
    const CCITTCode code = (black ? ccittBlackTable() : ccittWhiteTable())[bits];
    if (code.bits == 0) {
      reportError(errSyntaxError, getPos(),
                  black ? "Bad black code ({0:04x}) in CCITTFax stream"
                        : "Bad white code ({0:04x}) in CCITTFax stream",
                  bits);
      ++errorCount;
      eatBits(1);
      return 1;
    }
    eatBits(code.bits);
    if (code.value == kCCITTEndOfLine) return kCCITTEndOfLine;
    total += code.value;
    if (code.value < 64) return total;
  }
}

int CCITTFaxStream::readMode() {
  const int bits = lookBits(7);
  if (bits != EOF) {
    const CCITTCode code = ccittModeTable()[bits];
    if (code.bits > 0) {
      eatBits(code.bits);
      return code.value;
    }
  }
  reportError(errSyntaxError, getPos(), "Bad two dim code ({0:04x}) in CCITTFax stream", bits);
  ++errorCount;
  return EOF;
}

void CCITTFaxStream::addPixels(int a1, int blackPixels) {
  if (a1 <= codingLine[a0i]) return;
  if (a1 > columns) {
    reportError(errSyntaxError, getPos(), "CCITTFax row is wrong length ({0:d})", a1);
    ++errorCount;
    rowError = true;
    a1 = columns;
  }
  if ((a0i & 1) ^ blackPixels) ++a0i;
  codingLine[a0i] = a1;
}

void CCITTFaxStream::addPixelsBackward(int a1, int blackPixels) {
  if (a1 > codingLine[a0i]) {
    addPixels(a1, blackPixels);
    return;
  }
  if (a1 == codingLine[a0i]) return;
  if (a1 < 0) {
    reportError(errSyntaxError, getPos(), "Invalid CCITTFax code");
    ++errorCount;
    rowError = true;
    a1 = 0;
  }
  while (a0i > 0 && a1 <= codingLine[a0i - 1]) --a0i;
  codingLine[a0i] = a1;
}

void CCITTFaxStream::decodeTwoDimRow() {
  int i = 0;
  while (codingLine[i] < columns) {
    refLine[i] = codingLine[i];
    ++i;
  }
  refLine[i] = refLine[i + 1] = refLine[i + 2] = columns;
  // b1 never needs to pass the last of the three closing entries.
  const int maxB1 = i + 1;
  codingLine[0] = 0;
  a0i = 0;
  int b1i = 0;
  int blackPixels = 0;
  auto advanceB1 = [&] {
    while (refLine[b1i] <= codingLine[a0i] && refLine[b1i] < columns) b1i += 2;
    b1i = std::min(b1i, maxB1);
  };
  while (codingLine[a0i] < columns) {
    const int mode = readMode();
    switch (mode) {
      case ccittPass:
        addPixels(refLine[b1i + 1], blackPixels);
        if (refLine[b1i + 1] < columns) b1i = std::min(b1i + 2, maxB1);
        break;
      case ccittHorizontal: {
        const int run1 = readRun(blackPixels != 0);
        const int run2 = readRun(blackPixels == 0);
        addPixels(codingLine[a0i] + run1, blackPixels);
        if (codingLine[a0i] < columns) addPixels(codingLine[a0i] + run2, blackPixels ^ 1);
        advanceB1();
        break;
      }
      case ccittVertical0:
      case ccittVerticalR1:
      case ccittVerticalR2:
      case ccittVerticalR3: {
        const int shift = mode == ccittVertical0    ? 0
                          : mode == ccittVerticalR1 ? 1
                          : mode == ccittVerticalR2 ? 2
                                                    : 3;
        addPixels(refLine[b1i] + shift, blackPixels);
        blackPixels ^= 1;
        if (codingLine[a0i] < columns) {
          b1i = std::min(b1i + 1, maxB1);
          advanceB1();
        }
        break;
      }
      case ccittVerticalL1:
      case ccittVerticalL2:
      case ccittVerticalL3: {
        const int shift = mode == ccittVerticalL1 ? 1 : mode == ccittVerticalL2 ? 2 : 3;
        addPixelsBackward(refLine[b1i] - shift, blackPixels);
        blackPixels ^= 1;
        if (codingLine[a0i] < columns) {
          b1i = b1i > 0 ? b1i - 1 : b1i + 1;
          advanceB1();
        }
        break;
      }
      default:
        addPixels(columns, 0);
        rowError = true;
        break;
    }
  }
}

void CCITTFaxStream::decodeOneDimRow() {
  codingLine[0] = 0;
  a0i = 0;
  int blackPixels = 0;
  while (codingLine[a0i] < columns) {
    const int run = readRun(blackPixels != 0);
    addPixels(codingLine[a0i] + run, blackPixels);
    blackPixels ^= 1;
  }
}

// What follows a row: EOL codes, alignment, the tag bit of mixed data, the end of the
// block, and resynchronisation after a damaged row.
bool CCITTFaxStream::finishRow() {
  if (!endOfBlock && rows > 0 && rowNo == rows - 1) {
    atEnd = true;
    return true;
  }
  const bool gotEOL = readEndOfLine();
  if (byteAlign && !gotEOL) bitCount &= ~7;
  if (lookBits(1) == EOF) atEnd = true;
  if (!atEnd && k > 0) {
    next2D = lookBits(1) == 0;
    eatBits(1);
  }
  if (endOfBlock && readEndOfBlock(gotEOL)) return true;
  return !(rowError && endOfLine) || resynchronise();
}

// The EOL code after a row, past the bits before it (any, or fill zeros only); true
// when one was read.
bool CCITTFaxStream::readEndOfLine() {
  if (!endOfLine && byteAlign) return false;
  int code = lookBits(12);
  if (endOfLine) {
    while (code != EOF && code != kEOL) {
      eatBits(1);
      code = lookBits(12);
    }
  } else {
    while (code == 0) {
      eatBits(1);
      code = lookBits(12);
    }
  }
  if (code != kEOL) return false;
  eatBits(12);
  return true;
}

// Data that end with a block end: an EOL here, and a second one starting the
// return-to-control codes that end the data. True when the row ended at an EOL.
bool CCITTFaxStream::readEndOfBlock(bool gotEOL) {
  if (byteAlign && !endOfLine && lookBits(24) == 0x001001) {
    eatBits(12);
    gotEOL = true;
  }
  if (gotEOL && lookBits(12) == kEOL) {
    eatBits(12);
    if (k > 0) readReturnToControl();
    atEnd = true;
  }
  return gotEOL;
}

// The rest of the return-to-control codes of mixed data: four more EOLs, each with its
// tag bit.
void CCITTFaxStream::readReturnToControl() {
  eatBits(1);
  for (int i = 0; i < 4; ++i) {
    if (lookBits(12) != kEOL) {
      reportError(errSyntaxError, getPos(), "Bad RTC code in CCITTFax stream");
      ++errorCount;
    }
    eatBits(12);
    eatBits(1);
  }
}

// Skips to the next EOL; false when the data end first.
bool CCITTFaxStream::resynchronise() {
  for (;;) {
    const int code = lookBits(13);
    if (code == EOF) {
      atEnd = true;
      return false;
    }
    if ((code >> 1) == kEOL) break;
    eatBits(1);
  }
  eatBits(12);
  if (k > 0) {
    next2D = lookBits(1) == 0;
    eatBits(1);
  }
  return true;
}

bool CCITTFaxStream::readRow() {
  if (atEnd) return false;
  rowError = false;
  if (next2D) {
    decodeTwoDimRow();
  } else {
    decodeOneDimRow();
  }
  if (!finishRow()) return false;
  if (errorCount > 1000) {
    reportError(errSyntaxError, getPos(), "Too many errors in CCITTFaxStream - aborting decode");
    atEnd = true;
    return false;
  }
  outPos = 0;
  runIndex = codingLine[0] == 0 ? 1 : 0;
  ++rowNo;
  return true;
}

// The byte holding the next 8 pixels: white is 1, the part past the row end is 0.
int CCITTFaxStream::nextByte(bool advance) {
  if (outPos >= columns && !readRow()) return EOF;
  const int end = std::min(outPos + 8, columns);
  int x = outPos;
  int i = runIndex;
  int byte = 0;
  while (x < end) {
    while (codingLine[i] <= x) ++i;
    const int runEnd = std::min(codingLine[i], end);
    if ((i & 1) == 0) {
      const int from = x - outPos;
      const int to = runEnd - outPos;
      byte |= (0xff >> from) & ~(0xff >> to) & 0xff;
    }
    x = runEnd;
  }
  if (advance) {
    outPos += 8;
    runIndex = i;
  }
  return byte ^ invertMask;
}

int CCITTFaxStream::lookChar() {
  return nextByte(false);
}

int CCITTFaxStream::getChar() {
  return nextByte(true);
}

int CCITTFaxStream::readBlock(char* buffer, int size) {
  int n = 0;
  while (n < size) {
    const int c = nextByte(true);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
  }
  return n;
}
