// Entropy-coded data of the DCT decoder: Huffman decoding, sequential and progressive
// data units, restart markers, the integer inverse DCT and the two decoding paths.
#include "core/filter-dct.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// A coefficient as the frame keeps it: valid 8-bit data always fit; damaged data saturate.
int16_t saturated(int v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Zeros for the 64 coefficients of a block. The stores are written out: compilers turn a
// loop of them into a memset call or a string instruction, either of which costs more
// than the clearing.
inline void clearBlock(int* data) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  __m128i* quads = reinterpret_cast<__m128i*>(data);
  _mm_storeu_si128(quads + 0, zero);
  _mm_storeu_si128(quads + 1, zero);
  _mm_storeu_si128(quads + 2, zero);
  _mm_storeu_si128(quads + 3, zero);
  _mm_storeu_si128(quads + 4, zero);
  _mm_storeu_si128(quads + 5, zero);
  _mm_storeu_si128(quads + 6, zero);
  _mm_storeu_si128(quads + 7, zero);
  _mm_storeu_si128(quads + 8, zero);
  _mm_storeu_si128(quads + 9, zero);
  _mm_storeu_si128(quads + 10, zero);
  _mm_storeu_si128(quads + 11, zero);
  _mm_storeu_si128(quads + 12, zero);
  _mm_storeu_si128(quads + 13, zero);
  _mm_storeu_si128(quads + 14, zero);
  _mm_storeu_si128(quads + 15, zero);
#else
  std::fill(data, data + 64, 0);
#endif
}

// Bit k set where coefficient k (zigzag order) of the block is nonzero, for k from first
// to last.
inline uint64_t nonzeroFrom(const int16_t* data, int first, int last) {
  if (first > last) return 0;
#ifdef __SSE2__
  uint64_t zero = 0;
  const __m128i nothing = _mm_setzero_si128();
  const __m128i* words = reinterpret_cast<const __m128i*>(data);
  for (int i = 0; i < 4; ++i) {
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(words + 2 * i), nothing);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(words + 2 * i + 1), nothing);
    zero |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & 0xffff) << (16 * i);
  }
  uint64_t nonzero = ~zero;
#else
  uint64_t nonzero = 0;
  for (int k = 0; k < 64; ++k) nonzero |= uint64_t(data[k] != 0) << k;
#endif
  const uint64_t upToLast = last >= 63 ? ~uint64_t(0) : (uint64_t(2) << last) - 1;
  return nonzero & upToLast & ~((uint64_t(1) << first) - 1);
}

// Whether any of the eight bytes of word is 0xFF.
inline bool hasByteFF(uint64_t word) {
  const uint64_t inverted = ~word;
  return ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
}

// Puts as many of the eight bytes at in + *pos into the reservoir (buf, count) as fit,
// with no branch on how many; false, with nothing taken, when one of them is 0xFF.
inline bool takeEightBytes(const uint8_t* in, int* pos, uint64_t* buf, int* count) {
  uint64_t word;
  std::memcpy(&word, in + *pos, sizeof word);
  word = __builtin_bswap64(word);  // first byte on top
  if (hasByteFF(word)) return false;
  *buf |= word >> *count;
  *pos += (63 - *count) >> 3;
  *count |= 56;
  return true;
}

}  // namespace

// The reservoir holds its bitCount bits at the top of bitBuf, next bit first. Below them
// it may hold bits of the bytes that follow, never anything else: a refill ORs those same
// bits again, so it needs no mask.
//
// Takes whole bytes up to the next marker: 0xFF 0x00 stands for 0xFF, fill bytes are
// skipped, and a marker (or the end) stops the filling with the marker left unread.
// Ahead of eight bytes without a 0xFF, as many as fit go in at once, with no branch on
// how many; the rest, markers included, byte by byte. Afterwards 56 bits or more are at
// hand unless the filling stopped.
inline void DCTStream::fillBits() {
  if (!bitsStopped && inputEnd - inputPos >= 8 &&
      takeEightBytes(input.data(), &inputPos, &bitBuf, &bitCount)) {
    return;
  }
  fillBitsBytewise();
}

void DCTStream::fillBitsBytewise() {
  while (bitCount <= 55 && !bitsStopped) {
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
    bitBuf |= static_cast<uint64_t>(c) << (56 - bitCount);
    bitCount += 8;
  }
}

void DCTStream::emptyBits() {
  bitBuf = 0;
  bitCount = 0;
  bitsStopped = false;
}

// Data that need bits past a marker are damaged; the plain end of the data is not reported.
void DCTStream::reportMissingZero() {
  if (stopCode != EOF) complain(errSyntaxError, "Bad DCT data: missing 00 after ff");
}

inline void DCTStream::dropBits(int n) {
  bitBuf <<= n;
  bitCount -= n;
}

// The bit readers below are inline: they run once or more per coefficient.
inline int DCTStream::readBit() {
  if (bitCount == 0) {
    fillBits();
    if (bitCount == 0) {
      reportMissingZero();
      return EOF;
    }
  }
  const int bit = static_cast<int>(bitBuf >> 63);
  dropBits(1);
  return bit;
}

// n is 16 at most.
inline int DCTStream::readBits(int n) {
  if (n == 0) return 0;
  if (bitCount < n) {
    fillBits();
    if (bitCount < n) {
      reportMissingZero();
      return EOF;
    }
  }
  const int bits = static_cast<int>(bitBuf >> (64 - n));
  dropBits(n);
  return bits;
}

inline int DCTStream::decodeHuffman(const HuffTable& table) {
  if (bitCount < 16) fillBits();
  if (bitCount >= kLookupBits) {
    const uint16_t entry = table.lookup[bitBuf >> (64 - kLookupBits)];
    if (entry != 0) {
      dropBits(entry >> 8);
      return entry & 0xff;
    }
  }
  return searchHuffman(table);
}

// The table's entry for a code and its amplitude together at the next bits; 0 when it has
// none there or fewer bits are at hand.
inline int32_t DCTStream::peekFast(const HuffTable& table) {
  if (bitCount < 16) fillBits();
  return bitCount >= kLookupBits ? table.fast[bitBuf >> (64 - kLookupBits)] : 0;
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
  complain(errSyntaxError, "Bad Huffman code in DCT stream");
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
  *value = extendAmplitude(bits, size);
  return true;
}

void DCTStream::startScan() {
  restartCtr = restartInterval;
  restartMarker = 0xd0;
  emptyBits();
  for (Component& comp : comps) comp.prevDC = 0;
  eobRun = 0;
  bindScanTables();
}

// Indices past the tables are refused by tablesValid before any block is decoded.
void DCTStream::bindScanTables() {
  for (int i = 0; i < 4; ++i) {
    scanDcTable[i] = &dcHuffTables[dcTable[i] & 3];
    scanAcTable[i] = &acHuffTables[acTable[i] & 3];
  }
}

bool DCTStream::handleRestart() {
  if (restartInterval > 0 && restartCtr == 0) {
    if (readMarker() != restartMarker) {
      complain(errSyntaxError, "Bad DCT data: incorrect restart marker");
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
      complain(errSyntaxError, "Bad DCT data: invalid Huffman table index");
      return false;
    }
  }
  return true;
}

// A sequential block: its DC difference, then the AC coefficients. Where enough bits are
// at hand, symbols come from the tables without checks on the reservoir; near a marker or
// the end of the data the careful readers take over.
bool DCTStream::readSequentialUnit(int comp, int* data) {
  int diff;
  if (bitCount < 16) fillBits();
  // A DC code and its amplitude in one entry take kLookupBits at most.
  const int32_t fast =
      bitCount >= kLookupBits ? scanDcTable[comp]->fast[bitBuf >> (64 - kLookupBits)] : 0;
  if (fast != 0) {
    dropBits(fast & 0x0f);
    diff = fast >> 16;
  } else {
    const int size = decodeHuffman(*scanDcTable[comp]);
    if (size == EOF || !readAmplitude(size, &diff)) return false;
  }
  comps[comp].prevDC = wrapAdd(comps[comp].prevDC, diff);
  clearBlock(data);
  data[0] = comps[comp].prevDC;
  return readSequentialAc(*scanAcTable[comp], data);
}

// The AC coefficients of a sequential block, straight into their natural positions. The
// reservoir and the input position are held in locals (stores into data could otherwise
// alias them). Each refill leaves 56 bits or more, enough for three symbols: a short one
// (code and amplitude in one table entry) takes 11 bits at most, and a long one, 31 at
// most, is followed by a refill.
bool DCTStream::readSequentialAc(const HuffTable& ac, int* data) {
  uint64_t buf = bitBuf;
  int count = bitCount;
  int pos = inputPos;
  // Where eight bytes can no longer be taken at once.
  int wordsEnd = bitsStopped ? -1 : inputEnd - 8;
  // The next coefficient; past 63 once the block is full or has ended.
  int k = 1;
  while (k <= 63) {
    if (pos > wordsEnd || !takeEightBytes(input.data(), &pos, &buf, &count)) {
      bitBuf = buf;
      bitCount = count;
      inputPos = pos;
      fillBitsBytewise();
      if (bitCount < 56) return readSequentialAcCareful(ac, data, k);
      buf = bitBuf;
      count = bitCount;
      pos = inputPos;
      wordsEnd = bitsStopped ? -1 : inputEnd - 8;
    }
    for (int symbol = 0; symbol < 3 && k <= 63; ++symbol) {
      const int32_t fast = ac.fast[buf >> (64 - kLookupBits)];
      if (fast == 0) {
        const int c = longSymbol(ac, buf);
        if (c == EOF) return false;
        const int length = c >> 8, run = (c >> 4) & 0x0f, size = c & 0x0f;
        buf <<= length;
        count -= length;
        k += (c & 0xff) == 0 ? 64 : run;
        if (k <= 63) {
          if (size != 0) {
            data[kDctZigZag[k]] = extendAmplitude(static_cast<int>(buf >> (64 - size)), size);
            buf <<= size;
            count -= size;
          }
          ++k;
        }
        break;  // a long symbol may have taken 31 bits
      }
      k += (fast >> 8) & 0xff;
      if (k > 63) {
        // The end of the block, or a run past it with the amplitude left unread.
        buf <<= (fast >> 4) & 0x0f;
        count -= (fast >> 4) & 0x0f;
        break;
      }
      buf <<= fast & 0x0f;
      count -= fast & 0x0f;
      data[kDctZigZag[k]] = fast >> 16;
      ++k;
    }
  }
  bitBuf = buf;
  bitCount = count;
  inputPos = pos;
  return true;
}

// A symbol with more than 32 bits at hand whose code and amplitude do not fit in one table
// entry: code length << 8 | symbol, or EOF (reported) for a code the table does not hold.
int DCTStream::longSymbol(const HuffTable& table, uint64_t buf) {
  const unsigned pattern = static_cast<unsigned>(buf >> (64 - kLookupBits));
  const uint16_t entry = table.lookup[pattern];
  if (entry != 0) return entry;
  // Below the bound the short lengths already found the code missing; above it the search
  // goes on where the lookup ends.
  for (int len = pattern < table.settled ? 17 : kLookupBits + 1; len <= 16; ++len) {
    if (table.numCodes[len] == 0) continue;
    const int offset = static_cast<int>(buf >> (64 - len)) - table.firstCode[len];
    if (offset < 0) break;
    if (offset < table.numCodes[len])
      return len << 8 | table.sym[(table.firstSym[len] + offset) & 0xff];
  }
  complain(errSyntaxError, "Bad Huffman code in DCT stream");
  return EOF;
}

// The rest of a block from coefficient k where the data may end or meet a marker.
bool DCTStream::readSequentialAcCareful(const HuffTable& ac, int* data, int k) {
  while (k <= 63) {
    const int c = decodeHuffman(ac);
    if (c == EOF) return false;
    int value = 0;
    if (c != 0 && k + (c >> 4) <= 63 && !readAmplitude(c & 0x0f, &value)) return false;
    if (c == 0) break;
    k += c >> 4;
    if (k > 63) break;
    data[kDctZigZag[k]] = value;
    ++k;
  }
  return true;
}

bool DCTStream::readProgressiveUnit(int comp, int16_t* data) {
  if (firstCoeff == 0) return readProgressiveDc(comp, data);
  const HuffTable& table = *scanAcTable[comp];
  return ah == 0 ? readProgressiveAcFirst(table, data) : readProgressiveAcRefinement(table, data);
}

bool DCTStream::readProgressiveDc(int comp, int16_t* data) {
  if (ah == 0) {
    const HuffTable& table = *scanDcTable[comp];
    const int32_t fast = peekFast(table);
    int amp = fast >> 16;
    if (fast != 0) {
      dropBits(fast & 0x0f);
    } else {
      const int size = decodeHuffman(table);
      if (size == EOF || !readAmplitude(size, &amp)) return false;
    }
    comps[comp].prevDC = wrapAdd(comps[comp].prevDC, amp);
    data[0] = saturated(wrapAdd(data[0], wrapShift(comps[comp].prevDC, al)));
  } else {
    const int bit = readBit();
    if (bit == EOF) return false;
    if (bit) data[0] = saturated(wrapAdd(data[0], wrapShift(1, al)));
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

bool DCTStream::readProgressiveAcFirst(const HuffTable& table, int16_t* data) {
  if (eobRun > 0) {
    --eobRun;
    return true;
  }
  for (int k = firstCoeff; k <= lastCoeff;) {
    // A code and its amplitude in one entry (more bits taken than the code's).
    const int32_t fast = peekFast(table);
    if (fast != 0 && (fast & 0x0f) != ((fast >> 4) & 0x0f)) {
      k += (fast >> 8) & 0xff;
      if (k > 63) {
        dropBits((fast >> 4) & 0x0f);  // the amplitude stays unread, as below
        break;
      }
      dropBits(fast & 0x0f);
      data[k] = saturated(wrapShift(fast >> 16, al));
      ++k;
      continue;
    }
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
    data[k] = saturated(wrapShift(value, al));
    ++k;
  }
  return true;
}

// A correction bit for a coefficient already nonzero moves it one step away from zero.
bool DCTStream::refineCoefficient(int16_t* data, int z) {
  const int bit = readBit();
  if (bit == EOF) return false;
  const int p1 = wrapShift(1, al);
  if (bit && (data[z] & p1) == 0) data[z] = saturated(wrapAdd(data[z], data[z] >= 0 ? p1 : -p1));
  return true;
}

// Refinement: correction bits for coefficients already nonzero, new ones of size 1.
bool DCTStream::readProgressiveAcRefinement(const HuffTable& table, int16_t* data) {
  int k = firstCoeff;
  if (eobRun == 0 && !refineBand(table, data, &k)) return false;
  if (eobRun > 0) {
    // Only the nonzero coefficients take bits: found at once, as bits of a mask.
    for (uint64_t left = nonzeroFrom(data, k, lastCoeff); left != 0; left &= left - 1)
      if (!refineCoefficient(data, __builtin_ctzll(left))) return false;
    --eobRun;
  }
  return true;
}

// The coded part of a refined block, up to its end or the start of an end-of-band run.
bool DCTStream::refineBand(const HuffTable& table, int16_t* data, int* next) {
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
    if (value != 0 && k <= lastCoeff) data[k] = saturated(value);
  }
  return true;
}

// Refines the nonzero coefficients passed over while skipping run zero ones; stops on
// the zero coefficient after them, where a new one goes.
bool DCTStream::skipRefinedCoefficients(int16_t* data, int* next, int run) {
  int& k = *next;
  do {
    if (data[k] != 0) {
      if (!refineCoefficient(data, k)) return false;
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

int16_t* DCTStream::blockCoefficients(int comp, int bx, int by) {
  const int row = by - bufferRow * comps[comp].vSample;
  return frameBuf[comp].get() + (static_cast<size_t>(row) * blocksWide[comp] + bx) * 64;
}

bool DCTStream::decodeFrameBlock(int comp, int16_t* data) {
  if (progressive) return readProgressiveUnit(comp, data);
  int block[64];
  if (!readSequentialUnit(comp, block)) return false;
  for (int k = 0; k < 64; ++k) data[k] = saturated(block[kDctZigZag[k]]);
  return true;
}

bool DCTStream::decodeScanIntoFrame(int firstRow, int endRow) {
  if (!tablesValid()) {
    scanFailed = true;
    return true;
  }
  bool spent = false;
  auto decodeBlock = [&](int comp, int bx, int by) {
    if (--scanVisitsLeft < 0) {
      spent = true;
      return false;
    }
    if (decodeFrameBlock(comp, blockCoefficients(comp, bx, by))) return true;
    scanFailed = true;
    return false;
  };
  if (numScanComps == 1) {
    const int comp = static_cast<int>(std::find(inScan, inScan + 4, true) - inScan);
    if (comp >= numComps) return true;
    // Blocks that cover the image at this component's resolution (no division per block).
    const int blockW = mcuWidth / comps[comp].hSample;
    const int blockH = mcuHeight / comps[comp].vSample;
    const int across = (width + blockW - 1) / blockW, down = (height + blockH - 1) / blockH;
    const int endBy = std::min(down, endRow * comps[comp].vSample);
    for (int by = firstRow * comps[comp].vSample; by < endBy; ++by) {
      for (int bx = 0; bx < across; ++bx) {
        if (!handleRestart()) {
          scanFailed = true;
          return true;
        }
        if (!decodeBlock(comp, bx, by)) return !spent;
        --restartCtr;
      }
    }
    return true;
  }
  for (int my = firstRow; my < endRow && my * mcuHeight < height; ++my) {
    for (int mx = 0; mx * mcuWidth < width; ++mx) {
      if (!handleRestart()) {
        scanFailed = true;
        return true;
      }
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
  rowBuf.assign(stride * outHeight, 0);
  for (int my = 0; my * mcuHeight < height; ++my) finishMcuRow(my, false);
  rowNext = 0;
  rowEnd = static_cast<int>(stride * outHeight);
}

// The samples of MCU row my from its coefficients into rowBuf; with clear, the coefficients
// are left zero for the next row (while in cache, instead of a pass of their own).
void DCTStream::finishMcuRow(int my, bool clear) {
  const size_t stride = static_cast<size_t>(outWidth) * numComps;
  const int outMcuHeight = mcuHeight / scale;
  for (int comp = 0; comp < numComps; ++comp) {
    const uint16_t* quant = quantTables[comps[comp].quantTable];
    const int blockRows = bufHeight / (mcuHeight / comps[comp].vSample);
    for (int by = 0; by < comps[comp].vSample; ++by) {
      const int frameY = my * comps[comp].vSample + by;
      if (frameY >= blockRows) break;
      for (int bx = 0; bx < blocksWide[comp]; ++bx) {
        int16_t* kept = blockCoefficients(comp, bx, frameY);
        int32_t block[64];
        clearBlock(block);
        for (uint64_t left = nonzeroFrom(kept, 0, 63); left != 0; left &= left - 1) {
          const int k = __builtin_ctzll(left);
          block[kDctZigZag[k]] = kept[k];
        }
        if (clear) std::memset(kept, 0, 64 * sizeof(int16_t));
        transformBlock(comp, block, quant, planeBlock(comp, bx, by));
      }
    }
  }
  convertMcuRow(rowBuf.data() + my * outMcuHeight * stride,
                std::min(outMcuHeight, outHeight - my * outMcuHeight));
}
