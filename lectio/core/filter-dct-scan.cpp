// Entropy-coded data of the DCT decoder: Huffman decoding, sequential and progressive
// data units, restart markers, the integer inverse DCT and the two decoding paths.
#include "core/filter-dct.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/filter-dct_p.h"

const int kDctZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// Arithmetic that damaged data may push past 32 bits wraps instead of overflowing.
int wrapAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int wrapShift(int v, int shift) {
  return static_cast<int>(static_cast<uint32_t>(v) << (shift & 31));
}

}  // namespace

// Takes whole bytes up to the next marker: 0xFF 0x00 stands for 0xFF, fill bytes are
// skipped, and a marker (or the end) stops the filling with the marker left unread.
// Ahead of a full word without a 0xFF in it, as many bytes as fit go in at once; the
// rest, markers included, byte by byte.
inline void DCTStream::fillBits() {
  if (bitCount <= 56 && !bitsStopped && inputEnd - inputPos >= 8) {
    uint64_t word;
    std::memcpy(&word, input.data() + inputPos, sizeof word);
    word = __builtin_bswap64(word);  // first byte on top
    const uint64_t inverted = ~word;
    if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
      const int bytes = (64 - bitCount) >> 3;
      bitBuf = bytes == 8 ? word : bitBuf << (8 * bytes) | word >> (64 - 8 * bytes);
      bitCount += 8 * bytes;
      inputPos += bytes;
      return;
    }
  }
  fillBitsBytewise();
}

void DCTStream::fillBitsBytewise() {
  while (bitCount <= 56 && !bitsStopped) {
    const int c = nextByte();
    if (c == EOF) {
      bitsStopped = true;
      stopCode = EOF;
      return;
    }
    if (c == 0xff) {
      int c2 = peekByte();
      while (c2 == 0xff) {
        nextByte();
        c2 = peekByte();
      }
      if (c2 != 0) {
        bitsStopped = true;
        stopCode = c2;
        markerPending = c2 != EOF;
        return;
      }
      nextByte();
    }
    bitBuf = bitBuf << 8 | static_cast<uint32_t>(c);
    bitCount += 8;
  }
}

void DCTStream::emptyBits() {
  bitCount = 0;
  bitsStopped = false;
}

// Data that need bits past a marker are damaged; the plain end of the data is not reported.
void DCTStream::reportMissingZero() {
  if (stopCode != EOF) reportError(errSyntaxError, getPos(), "Bad DCT data: missing 00 after ff");
}

// The bit readers below are inline: they run once or more per coefficient. A refill
// tops the reservoir up to 57 bits or more, so most calls find their bits there.
inline int DCTStream::readBit() {
  if (bitCount == 0) {
    fillBits();
    if (bitCount == 0) {
      reportMissingZero();
      return EOF;
    }
  }
  --bitCount;
  return static_cast<int>((bitBuf >> bitCount) & 1);
}

inline int DCTStream::readBits(int n) {
  if (n == 0) return 0;
  if (bitCount < n) {
    fillBits();
    if (bitCount < n) {
      reportMissingZero();
      return EOF;
    }
  }
  bitCount -= n;
  return static_cast<int>((bitBuf >> bitCount) & ((1u << n) - 1));
}

inline int DCTStream::decodeHuffman(const HuffTable& table) {
  if (bitCount < 16) fillBits();
  if (bitCount >= kLookupBits) {
    const uint16_t entry =
        table.lookup[(bitBuf >> (bitCount - kLookupBits)) & ((1u << kLookupBits) - 1)];
    if (entry != 0) {
      bitCount -= entry >> 8;
      return entry & 0xff;
    }
  }
  return searchHuffman(table);
}

// Codes longer than the lookup, and codes near the end of the data, bit by bit.
int DCTStream::searchHuffman(const HuffTable& table) {
  int code = 0;
  for (int len = 1; len <= 16; ++len) {
    const int bit = readBit();
    if (bit == EOF) return EOF;
    code = code << 1 | bit;
    if (table.numCodes[len] == 0) continue;
    const int offset = code - table.firstCode[len];
    if (offset < 0) break;
    if (offset < table.numCodes[len]) return table.sym[(table.firstSym[len] + offset) & 0xff];
  }
  reportError(errSyntaxError, getPos(), "Bad Huffman code in DCT stream");
  return EOF;
}

// Reads size bits and extends them to a signed value; false when the data fail. Sizes
// above 16 only come from damaged tables and fail too.
inline bool DCTStream::readAmplitude(int size, int* value) {
  *value = 0;
  if (size == 0) return true;
  if (size > 16) return false;
  const int bits = readBits(size);
  if (bits == EOF) return false;
  *value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
  return true;
}

void DCTStream::startScan() {
  restartCtr = restartInterval;
  restartMarker = 0xd0;
  emptyBits();
  for (Component& comp : comps) comp.prevDC = 0;
  eobRun = 0;
}

bool DCTStream::handleRestart() {
  if (restartInterval > 0 && restartCtr == 0) {
    if (readMarker() != restartMarker) {
      reportError(errSyntaxError, getPos(), "Bad DCT data: incorrect restart marker");
      return false;
    }
    emptyBits();
    restartMarker = restartMarker == 0xd7 ? 0xd0 : restartMarker + 1;
    restartCtr = restartInterval;
    for (Component& comp : comps) comp.prevDC = 0;
    eobRun = 0;
  }
  return true;
}

bool DCTStream::tablesValid() {
  for (int i = 0; i < numComps; ++i) {
    if (!inScan[i]) continue;
    if (dcTable[i] >= numDCHuffTables ||
        ((!progressive || lastCoeff > 0) && acTable[i] >= numACHuffTables)) {
      reportError(errSyntaxError, getPos(), "Bad DCT data: invalid Huffman table index");
      return false;
    }
  }
  return true;
}

bool DCTStream::readSequentialUnit(int comp, int* data) {
  const int size = decodeHuffman(dcHuffTables[dcTable[comp]]);
  if (size == EOF) return false;
  int amp;
  if (!readAmplitude(size, &amp)) return false;
  comps[comp].prevDC = wrapAdd(comps[comp].prevDC, amp);
  data[0] = comps[comp].prevDC;
  std::fill(data + 1, data + 64, 0);
  return readSequentialAc(acHuffTables[acTable[comp]], data);
}

// The AC coefficients of a sequential block. The reservoir is held in locals (stores into
// data could otherwise alias it); a code and its amplitude take 32 bits at most, so with
// that many at hand both come straight out of it. Everything else goes through the
// members and the careful readers.
bool DCTStream::readSequentialAc(const HuffTable& ac, int* data) {
  uint64_t buf = bitBuf;
  int count = bitCount;
  for (int i = 1; i <= 63;) {
    if (count < 32) {
      bitCount = count;
      fillBits();
      buf = bitBuf;
      count = bitCount;
    }
    // Near the end of the data the careful readers below take over.
    const unsigned next =
        count >= 32 ? static_cast<unsigned>(buf >> (count - kLookupBits)) & ((1u << kLookupBits) - 1)
                    : 0;
    // Code and amplitude in one lookup, the run inside the block: the common case.
    const int32_t withValue = count >= 32 ? ac.withValue[next] : 0;
    if (withValue != 0 && i + ((withValue >> 8) & 0x0f) <= 63) {
      count -= withValue & 0xff;
      i += (withValue >> 8) & 0x0f;
      data[kDctZigZag[i]] = withValue >> 16;
      ++i;
      continue;
    }
    const uint16_t entry = count >= 32 ? ac.lookup[next] : 0;
    int c;
    int value = 0;
    if (entry != 0) {
      count -= entry >> 8;
      c = entry & 0xff;
      const int size = c & 0x0f;
      // A run past the block's end ends it with the amplitude left unread.
      if (size != 0 && i + (c >> 4) <= 63) {
        count -= size;
        const int bits = static_cast<int>((buf >> count) & ((1u << size) - 1));
        value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
      }
    } else {
      bitCount = count;
      c = decodeHuffman(ac);
      if (c == EOF) return false;
      if (c != 0 && i + (c >> 4) <= 63 && !readAmplitude(c & 0x0f, &value)) return false;
      buf = bitBuf;
      count = bitCount;
    }
    if (c == 0) break;
    i += c >> 4;
    if (i > 63) break;
    data[kDctZigZag[i]] = value;
    ++i;
  }
  bitBuf = buf;
  bitCount = count;
  return true;
}

bool DCTStream::readProgressiveUnit(int comp, int* data) {
  if (firstCoeff == 0) return readProgressiveDc(comp, data);
  const HuffTable& table = acHuffTables[acTable[comp]];
  return ah == 0 ? readProgressiveAcFirst(table, data) : readProgressiveAcRefinement(table, data);
}

bool DCTStream::readProgressiveDc(int comp, int* data) {
  if (ah == 0) {
    const int size = decodeHuffman(dcHuffTables[dcTable[comp]]);
    if (size == EOF) return false;
    int amp;
    if (!readAmplitude(size, &amp)) return false;
    comps[comp].prevDC = wrapAdd(comps[comp].prevDC, amp);
    data[0] = wrapAdd(data[0], wrapShift(comps[comp].prevDC, al));
  } else {
    const int bit = readBit();
    if (bit == EOF) return false;
    if (bit) data[0] = wrapAdd(data[0], wrapShift(1, al));
  }
  return true;
}

// An end-of-band run of 2^run blocks and more carries run extra bits of its length.
bool DCTStream::addEndOfBandExtraBits(int run) {
  if (run == 0) return true;
  const int extra = readBits(run);
  if (extra == EOF) return false;
  eobRun += extra;
  return true;
}

bool DCTStream::readProgressiveAcFirst(const HuffTable& table, int* data) {
  if (eobRun > 0) {
    --eobRun;
    return true;
  }
  for (int k = firstCoeff; k <= lastCoeff;) {
    const int c = decodeHuffman(table);
    if (c == EOF) return false;
    const int run = c >> 4, size = c & 0x0f;
    if (size == 0) {
      if (run < 15) {
        eobRun = (1 << run) - 1;  // this block is the run's first
        return addEndOfBandExtraBits(run);
      }
      k += 16;
      continue;
    }
    k += run;
    if (k > 63) break;
    int value;
    if (!readAmplitude(size, &value)) return false;
    data[kDctZigZag[k]] = wrapShift(value, al);
    ++k;
  }
  return true;
}

// A correction bit for a coefficient already nonzero moves it one step away from zero.
bool DCTStream::refineCoefficient(int* data, int z) {
  const int bit = readBit();
  if (bit == EOF) return false;
  const int p1 = wrapShift(1, al);
  if (bit && (data[z] & p1) == 0) data[z] = wrapAdd(data[z], data[z] >= 0 ? p1 : -p1);
  return true;
}

// Refinement: correction bits for coefficients already nonzero, new ones of size 1.
bool DCTStream::readProgressiveAcRefinement(const HuffTable& table, int* data) {
  int k = firstCoeff;
  if (eobRun == 0 && !refineBand(table, data, &k)) return false;
  if (eobRun > 0) {
    for (; k <= lastCoeff; ++k) {
      const int z = kDctZigZag[k];
      if (data[z] != 0 && !refineCoefficient(data, z)) return false;
    }
    --eobRun;
  }
  return true;
}

// The coded part of a refined block, up to its end or the start of an end-of-band run.
bool DCTStream::refineBand(const HuffTable& table, int* data, int* next) {
  const int p1 = wrapShift(1, al);
  int& k = *next;
  for (; k <= lastCoeff; ++k) {
    const int c = decodeHuffman(table);
    if (c == EOF) return false;
    int run = c >> 4;
    const int size = c & 0x0f;
    int value = 0;
    if (size != 0) {
      const int bit = readBit();
      if (bit == EOF) return false;
      value = bit ? p1 : -p1;
    } else if (run != 15) {
      eobRun = 1 << run;
      return addEndOfBandExtraBits(run);
    }
    if (!skipRefinedCoefficients(data, &k, run)) return false;
    if (value != 0 && k <= lastCoeff) data[kDctZigZag[k]] = value;
  }
  return true;
}

// Refines the nonzero coefficients passed over while skipping run zero ones; stops on
// the zero coefficient after them, where a new one goes.
bool DCTStream::skipRefinedCoefficients(int* data, int* next, int run) {
  int& k = *next;
  do {
    const int z = kDctZigZag[k];
    if (data[z] != 0) {
      if (!refineCoefficient(data, z)) return false;
    } else if (--run < 0) {
      break;
    }
    ++k;
  } while (k <= lastCoeff);
  return true;
}

bool DCTStream::readMCURow() {
  y += mcuHeight;
  if (y >= height) return false;
  if (!tablesValid()) {
    y = height;
    return false;
  }
  int data[64];
  for (int mx = 0; mx * mcuWidth < width; ++mx) {
    if (!handleRestart()) {
      y = height;
      return false;
    }
    for (int comp = 0; comp < numComps; ++comp) {
      const uint16_t* quant = quantTables[comps[comp].quantTable];
      for (int by = 0; by < comps[comp].vSample; ++by) {
        for (int bx = 0; bx < comps[comp].hSample; ++bx) {
          if (!readSequentialUnit(comp, data)) {
            y = height;
            return false;
          }
          const int planeX = mx * comps[comp].hSample + bx;
          transformBlock(comp, data, quant, planeBlock(comp, planeX, by));
        }
      }
    }
    --restartCtr;
  }
  const int rows = std::min(mcuHeight / scale, outHeight - y / scale);
  convertMcuRow(rowBuf.data(), rows);
  rowNext = 0;
  rowEnd = rows * outWidth * numComps;
  return true;
}

int32_t* DCTStream::blockCoefficients(int comp, int bx, int by) {
  return frameBuf[comp].data() + (static_cast<size_t>(by) * blocksWide[comp] + bx) * 64;
}

bool DCTStream::decodeScanIntoFrame() {
  if (!tablesValid()) return true;
  bool spent = false;
  auto decodeBlock = [&](int comp, int bx, int by) {
    if (--scanVisitsLeft < 0) {
      spent = true;
      return false;
    }
    int32_t* data = blockCoefficients(comp, bx, by);
    return progressive ? readProgressiveUnit(comp, data) : readSequentialUnit(comp, data);
  };
  if (numScanComps == 1) {
    const int comp = static_cast<int>(std::find(inScan, inScan + 4, true) - inScan);
    if (comp >= numComps) return true;
    const int blockW = mcuWidth / comps[comp].hSample;
    const int blockH = mcuHeight / comps[comp].vSample;
    for (int y0 = 0; y0 < height; y0 += blockH) {
      for (int x0 = 0; x0 < width; x0 += blockW) {
        if (!handleRestart() || !decodeBlock(comp, x0 / blockW, y0 / blockH)) return !spent;
        --restartCtr;
      }
    }
    return true;
  }
  for (int my = 0; my * mcuHeight < height; ++my) {
    for (int mx = 0; mx * mcuWidth < width; ++mx) {
      if (!handleRestart()) return true;
      for (int comp = 0; comp < numComps; ++comp) {
        if (!inScan[comp]) continue;
        for (int v = 0; v < comps[comp].vSample; ++v) {
          for (int h = 0; h < comps[comp].hSample; ++h) {
            if (!decodeBlock(comp, mx * comps[comp].hSample + h, my * comps[comp].vSample + v)) {
              return !spent;
            }
          }
        }
      }
      --restartCtr;
    }
  }
  return true;
}

void DCTStream::finishFrame() {
  const size_t stride = static_cast<size_t>(outWidth) * numComps;
  const int outMcuHeight = mcuHeight / scale;
  rowBuf.assign(stride * outHeight, 0);
  for (int my = 0; my * mcuHeight < height; ++my) {
    for (int comp = 0; comp < numComps; ++comp) {
      const uint16_t* quant = quantTables[comps[comp].quantTable];
      const int blockRows = bufHeight / (mcuHeight / comps[comp].vSample);
      for (int by = 0; by < comps[comp].vSample; ++by) {
        const int frameY = my * comps[comp].vSample + by;
        if (frameY >= blockRows) break;
        for (int bx = 0; bx < blocksWide[comp]; ++bx) {
          transformBlock(comp, blockCoefficients(comp, bx, frameY), quant,
                         planeBlock(comp, bx, by));
        }
      }
    }
    convertMcuRow(rowBuf.data() + my * outMcuHeight * stride,
                  std::min(outMcuHeight, outHeight - my * outMcuHeight));
  }
  rowNext = 0;
  rowEnd = static_cast<int>(stride * outHeight);
}
