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

struct ClipTable {
  uint8_t values[1024];
  ClipTable() {
    for (int i = 0; i < 1024; ++i) values[i] = static_cast<uint8_t>(std::clamp(i - 384, 0, 255));
  }
};

// Prescaling weights of the inverse DCT, natural order.
constexpr int kIdctWeights[64] = {
    1024, 1138, 1730, 1609, 1024, 1609, 1730, 1138, 1138, 1264, 1922, 1788, 1138, 1788, 1922, 1264,
    1730, 1922, 2923, 2718, 1730, 2718, 2923, 1922, 1609, 1788, 2718, 2528, 1609, 2528, 2718, 1788,
    1024, 1138, 1730, 1609, 1024, 1609, 1730, 1138, 1609, 1788, 2718, 2528, 1609, 2528, 2718, 1788,
    1730, 1922, 2923, 2718, 1730, 2718, 2923, 1922, 1138, 1264, 1922, 1788, 1138, 1788, 1922, 1264};

// A dequantised coefficient of 8-bit data never exceeds 2048 in magnitude; clamping
// damaged values well above that keeps the 32-bit transform free of overflow.
constexpr int64_t kMaxDequantised = 8192;

// Arithmetic that damaged data may push past 32 bits wraps instead of overflowing.
int wrapAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int wrapShift(int v, int shift) {
  return static_cast<int>(static_cast<uint32_t>(v) << (shift & 31));
}

// One pass of the inverse DCT over eight values spaced by stride; shifts and adds only.
void idct1D(int* v, int stride) {
  const int x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride];
  const int x4 = v[4 * stride], x5 = v[5 * stride], x6 = v[6 * stride], x7 = v[7 * stride];
  if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
    for (int i = 1; i < 8; ++i) v[i * stride] = x0;
    return;
  }
  const int s = x0 + x4, d = x0 - x4;
  const int a = x2 + (x2 >> 5), b = x6 + (x6 >> 5);
  const int e2 = (x2 >> 4) + (b >> 2) + (a >> 2) - b;
  const int e6 = a + (x6 >> 4) + (b >> 2) - (a >> 2);
  const int f0 = s + e6, f3 = s - e6, f1 = d + e2, f2 = d - e2;
  const int p = x1 + x7 + x3, q = x1 + x7 - x3, t = x1 - x7 + x5, u = x1 - x7 - x5;
  const int p1 = (p >> 9) - p, t1 = (t >> 9) - t;
  const int pp = (p1 >> 2) - p1 + (t >> 1);
  const int qq = (t1 >> 2) - t1 - (p >> 1);
  const int m = (u >> 3) - (u >> 7), n = (q >> 3) - (q >> 7);
  const int o = u + n + ((n - (q >> 11)) >> 1) - m;
  const int l = q - m - ((m - (u >> 11)) >> 1) - n;
  v[0] = f0 + pp;
  v[7 * stride] = f0 - pp;
  v[stride] = f1 + o;
  v[6 * stride] = f1 - o;
  v[2 * stride] = f2 + l;
  v[5 * stride] = f2 - l;
  v[3 * stride] = f3 + qq;
  v[4 * stride] = f3 - qq;
}

}  // namespace

const uint8_t* dctClipTable() {
  static const ClipTable table;
  return table.values;
}

// Takes whole bytes up to the next marker: 0xFF 0x00 stands for 0xFF, fill bytes are
// skipped, and a marker (or the end) stops the filling with the marker left unread.
void DCTStream::fillBits() {
  while (bitCount <= 24 && !bitsStopped) {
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

int DCTStream::readBit() {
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

int DCTStream::readBits(int n) {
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

int DCTStream::decodeHuffman(const HuffTable& table) {
  if (bitCount < kLookupBits) fillBits();
  if (bitCount >= kLookupBits) {
    const uint16_t entry =
        table.lookup[(bitBuf >> (bitCount - kLookupBits)) & ((1u << kLookupBits) - 1)];
    if (entry != 0) {
      bitCount -= entry >> 8;
      return entry & 0xff;
    }
  }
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
bool DCTStream::readAmplitude(int size, int* value) {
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
  const HuffTable& ac = acHuffTables[acTable[comp]];
  for (int i = 1; i <= 63;) {
    const int c = decodeHuffman(ac);
    if (c == EOF) return false;
    if (c == 0) break;
    i += c >> 4;
    if (i > 63) break;
    int value;
    if (!readAmplitude(c & 0x0f, &value)) return false;
    data[kDctZigZag[i]] = value;
    ++i;
  }
  return true;
}

bool DCTStream::readProgressiveUnit(int comp, int* data) {
  if (firstCoeff == 0) {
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

  const HuffTable& table = acHuffTables[acTable[comp]];
  int k = firstCoeff;
  if (ah == 0) {
    if (eobRun > 0) {
      --eobRun;
      return true;
    }
    while (k <= lastCoeff) {
      const int c = decodeHuffman(table);
      if (c == EOF) return false;
      const int run = c >> 4, size = c & 0x0f;
      if (size == 0) {
        if (run < 15) {
          eobRun = (1 << run) - 1;
          if (run > 0) {
            const int extra = readBits(run);
            if (extra == EOF) return false;
            eobRun += extra;
          }
          break;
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

  // Refinement: correction bits for coefficients already nonzero, new ones of size 1.
  const int p1 = wrapShift(1, al);
  auto refine = [&](int z) {
    const int bit = readBit();
    if (bit == EOF) return false;
    if (bit && (data[z] & p1) == 0) data[z] = wrapAdd(data[z], data[z] >= 0 ? p1 : -p1);
    return true;
  };
  if (eobRun == 0) {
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
        if (run > 0) {
          const int extra = readBits(run);
          if (extra == EOF) return false;
          eobRun += extra;
        }
        break;
      }
      do {
        const int z = kDctZigZag[k];
        if (data[z] != 0) {
          if (!refine(z)) return false;
        } else if (--run < 0) {
          break;
        }
        ++k;
      } while (k <= lastCoeff);
      if (value != 0 && k <= lastCoeff) data[kDctZigZag[k]] = value;
    }
  }
  if (eobRun > 0) {
    for (; k <= lastCoeff; ++k) {
      const int z = kDctZigZag[k];
      if (data[z] != 0 && !refine(z)) return false;
    }
    --eobRun;
  }
  return true;
}

void DCTStream::transformBlock(const int* coeffs, const uint16_t* quant, int* samples) {
  int v[64];
  for (int i = 0; i < 64; ++i) {
    if (coeffs[i] == 0) {  // most are
      v[i] = 0;
      continue;
    }
    const int64_t dequantised =
        std::clamp(int64_t{coeffs[i]} * quant[i], -kMaxDequantised, kMaxDequantised);
    v[i] = static_cast<int>(dequantised) * kIdctWeights[i];
  }
  v[0] += 4096;
  for (int r = 0; r < 8; ++r) idct1D(v + 8 * r, 1);
  for (int c = 0; c < 8; ++c) idct1D(v + c, 8);
  const uint8_t* clip = dctClipTable();
  for (int i = 0; i < 64; ++i) samples[i] = clip[((v[i] >> 13) + 512) & 1023];
}

// Places one block's samples into an 8-bit buffer with the component's replication,
// dropping samples right of width and rows from maxRows on.
void DCTStream::placeBlock(const int* samples, uint8_t* dest, int stride, int x0, int maxRows,
                           int comp) {
  const int hRep = mcuWidth / comps[comp].hSample / 8;
  const int vRep = mcuHeight / comps[comp].vSample / 8;
  const int rows = std::min(8 * vRep, maxRows);
  for (int row = 0; row < rows; ++row) {
    const int* line = samples + (row / vRep) * 8;
    uint8_t* out = dest + static_cast<size_t>(row) * stride + comp;
    if (hRep == 1 && x0 + 8 <= width) {
      for (int c = 0; c < 8; ++c) out[(x0 + c) * numComps] = static_cast<uint8_t>(line[c]);
      continue;
    }
    if (hRep == 2 && x0 + 16 <= width) {
      uint8_t* pixel = out + x0 * numComps;
      for (int c = 0; c < 8; ++c, pixel += 2 * numComps) {
        pixel[0] = pixel[numComps] = static_cast<uint8_t>(line[c]);
      }
      continue;
    }
    const int end = std::min(x0 + 8 * hRep, width);
    for (int x = x0; x < end; ++x) {
      out[x * numComps] = static_cast<uint8_t>(line[(x - x0) / hRep]);
    }
  }
}

bool DCTStream::readMCURow() {
  y += mcuHeight;
  if (y >= height) return false;
  if (!tablesValid()) {
    y = height;
    return false;
  }
  const int stride = width * numComps;
  int data[64];
  int samples[64];
  for (int x0 = 0; x0 < width; x0 += mcuWidth) {
    if (!handleRestart()) {
      y = height;
      return false;
    }
    for (int comp = 0; comp < numComps; ++comp) {
      const int hRep = mcuWidth / comps[comp].hSample / 8;
      const int vRep = mcuHeight / comps[comp].vSample / 8;
      for (int by = 0; by < comps[comp].vSample; ++by) {
        for (int bx = 0; bx < comps[comp].hSample; ++bx) {
          if (!readSequentialUnit(comp, data)) {
            y = height;
            return false;
          }
          transformBlock(data, quantTables[comps[comp].quantTable], samples);
          uint8_t* dest = rowBuf.data() + static_cast<size_t>(by * 8 * vRep) * stride;
          placeBlock(samples, dest, stride, x0 + bx * 8 * hRep, mcuHeight - by * 8 * vRep, comp);
        }
      }
    }
    --restartCtr;
  }
  const int rows = std::min(mcuHeight, height - y);
  colourConvert(rowBuf.data(), rows * width);
  rowNext = 0;
  rowEnd = rows * stride;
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
  const int stride = width * numComps;
  rowBuf.assign(static_cast<size_t>(stride) * height, 0);
  int samples[64];
  for (int comp = 0; comp < numComps; ++comp) {
    const int blockW = mcuWidth / comps[comp].hSample;
    const int blockH = mcuHeight / comps[comp].vSample;
    const uint16_t* quant = quantTables[comps[comp].quantTable];
    for (int by = 0; by * blockH < height; ++by) {
      uint8_t* dest = rowBuf.data() + static_cast<size_t>(by) * blockH * stride;
      for (int bx = 0; bx * blockW < width; ++bx) {
        transformBlock(blockCoefficients(comp, bx, by), quant, samples);
        placeBlock(samples, dest, stride, bx * blockW, height - by * blockH, comp);
      }
    }
  }
  colourConvert(rowBuf.data(), width * height);
  rowNext = 0;
  rowEnd = stride * height;
}
