/*
 * Expands LZW codes one sequence at a time: processNextCode() reads a code, writes its bytes to
 * seq and adds a table entry, and the reads hand out seq from seqPos until it is used up. With a
 * predictor, getChar(), lookChar() and readBlock() go to it instead; it is built over this same
 * object, and getRawChar() gives the bytes before prediction. atEnd starts true, so reset() has to
 * come before the first read.
 */
#include "core/filter-lzw.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/filter-limits_p.h"

LZWStream::LZWStream(Stream* wrappedA, int predictorA, int columns, int colors,
                     int bitsPerComponent, int earlyChangeA)
    : FilterStream(wrappedA),
      predictorParams{predictorA, columns, colors, bitsPerComponent},
      earlyChange(earlyChangeA) {
  std::memset(codeTable, 0, sizeof codeTable);
  std::memset(seq, 0, sizeof seq);
  if (predictorA != 1) {
    predictor =
        std::make_unique<StreamPredictor>(this, predictorA, columns, colors, bitsPerComponent);
    // A refused predictor is dropped, and the plain LZW bytes are delivered.
    if (!predictor->isOk()) predictor.reset();
  }
}

LZWStream::~LZWStream() = default;

Stream* LZWStream::copy() {
  const int pred = predictor ? predictorParams[0] : 1;
  return new LZWStream(wrapped->copy(), pred, predictorParams[1], predictorParams[2],
                       predictorParams[3], earlyChange);
}

bool LZWStream::isBinary(bool /*last*/) {
  return wrapped->isBinary(true);
}

void LZWStream::reset() {
  wrapped->reset();
  if (predictor) predictor->reset();
  atEnd = false;
  bitBuf = 0;
  bitCount = 0;
  clearTable();
  // clearTable() leaves both counts alone, so clear codes in the data cannot restart the output
  // limit.
  inputBytes = 0;
  totalOut = 0;
}

// Old entries stay in codeTable but are out of reach, since codes are checked against freeCode.
// The bit buffer is kept because the next code follows directly.
void LZWStream::clearTable() {
  freeCode = 258;
  codeBits = 9;
  seqLen = seqPos = 0;
  afterClear = true;
}

// Codes are packed from the high bit down: bytes 0x80 0x0B give 256 from the top nine bits, and
// seven bits wait in bitBuf for the next code.
int LZWStream::readCode() {
  while (bitCount < codeBits) {
    const int c = wrapped->getChar();
    if (c == EOF) return EOF;
    bitBuf = (bitBuf << 8) | static_cast<uint32_t>(c);
    bitCount += 8;
    ++inputBytes;
  }
  bitCount -= codeBits;
  return static_cast<int>((bitBuf >> bitCount) & ((1u << codeBits) - 1));
}

bool LZWStream::processNextCode() {
  if (atEnd) return false;
  int code;
  for (;;) {
    code = readCode();
    if (code == EOF || code == 257) {
      atEnd = true;
      return false;
    }
    if (code != 256) break;
    clearTable();
  }
  if (freeCode >= kTableSize) {
    reportError(errSyntaxError, getPos(), "Bad LZW stream - expected clear-table code");
    clearTable();
  }
  const int previousLen = seqLen;
  if (code < 256) {
    seq[0] = static_cast<uint8_t>(code);
    seqLen = 1;
  } else if (code < freeCode) {
    const int len = codeTable[code].length;
    int j = code;
    for (int i = len - 1; i > 0; --i) {
      seq[i] = codeTable[j].tail;
      j = codeTable[j].head;
    }
    // A chain always ends at a literal byte except in damaged data, which only garble it.
    seq[0] = static_cast<uint8_t>(j);
    seqLen = std::max(len, 1);
  } else if (code == freeCode && previousLen < kTableSize) {
    // The code names the entry about to be added, which is the previous sequence plus its own
    // first byte: after "ab", still in seq, it gives "aba".
    seq[previousLen] = static_cast<uint8_t>(firstByte);
    seqLen = previousLen + 1;
  } else {
    reportError(errSyntaxError, getPos(), "Bad LZW stream - unexpected code");
    atEnd = true;
    seqLen = seqPos = 0;
    return false;
  }
  firstByte = seq[0];
  if (afterClear) {
    afterClear = false;
  } else if (previousLen + 1 < kTableSize) {
    codeTable[freeCode] = {previousLen + 1, previousCode, static_cast<uint8_t>(firstByte)};
    ++freeCode;
    // EarlyChange comes straight from the dictionary; any integer must be safe here.
    const int64_t widen = int64_t{freeCode} + earlyChange;
    // With earlyChange 1, adding entry 510 makes freeCode 511, and the next code has 10 bits.
    // freeCode rises by one, so equality cannot skip a width.
    if (widen == 512) {
      codeBits = 10;
    } else if (widen == 1024) {
      codeBits = 11;
    } else if (widen == 2048) {
      codeBits = 12;
    }
  }
  totalOut += static_cast<uint64_t>(seqLen);
  previousCode = code;
  seqPos = 0;
  if (exceedsOutputLimit(totalOut, inputBytes)) {
    reportError(errSyntaxError, getPos(), "Decompression bomb in flate stream");
    atEnd = true;
    seqLen = 0;
    return false;
  }
  return true;
}

int LZWStream::getRawChar() {
  if (seqPos >= seqLen && !processNextCode()) return EOF;
  return seq[seqPos++];
}

int LZWStream::getChar() {
  if (predictor) return predictor->getChar();
  return getRawChar();
}

int LZWStream::lookChar() {
  if (predictor) return predictor->lookChar();
  if (seqPos >= seqLen && !processNextCode()) return EOF;
  return seq[seqPos];
}

int LZWStream::readBlock(char* buffer, int size) {
  if (predictor) return predictor->readBlock(buffer, size);
  int n = 0;
  while (n < size) {
    if (seqPos >= seqLen && !processNextCode()) break;
    const int k = std::min(seqLen - seqPos, size - n);
    std::memcpy(buffer + n, seq + seqPos, static_cast<size_t>(k));
    seqPos += k;
    n += k;
  }
  return n;
}
