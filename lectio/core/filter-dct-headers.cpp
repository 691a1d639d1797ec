// Marker segments of the DCT decoder: frame, tables, scan, restart interval and the
// JFIF and Adobe application markers.
#include "core/filter-dct.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/filter-dct_p.h"

namespace {

bool validSampling(int s) {
  return s == 1 || s == 2 || s == 4;
}

bool onlyBeforeFirstScan(int marker) {
  return marker == 0xc0 || marker == 0xc1 || marker == 0xc2 || marker == 0xd8 || marker == 0xe0 ||
         marker == 0xee;
}

// The entry of the fast table for a code of len bits standing for symbol, followed in
// pattern by the rest of the lookup bits; 0 where code and amplitude do not fit.
int32_t fastEntry(int pattern, int len, int symbol, bool ac) {
  constexpr int kBits = DCTStream::kLookupBits;
  const int size = symbol & 0x0f;
  if (ac && symbol == 0) return 64 << 8 | len << 4 | len;  // end of block
  if (len + size > kBits || (!ac && symbol > 0x0f)) return 0;
  const int value =
      size == 0 ? 0 : extendAmplitude((pattern >> (kBits - len - size)) & ((1 << size) - 1), size);
  const int run = ac ? symbol >> 4 : 0;
  return static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | run << 8 | len << 4 |
         (len + size);
}

// Fills both tables so that they answer exactly as the bit-by-bit search would, damaged
// tables included. The search settles a pattern at the first length with codes where the
// pattern's leading bits fall below the end of that length's codes (as a code, or as no
// code when below its first one); the patterns settled so far are always those below some
// bound, so each length settles the patterns from that bound up to its own.
void buildLookup(DCTStream::HuffTable& table, bool ac) {
  constexpr int kBits = DCTStream::kLookupBits;
  int settled = 0;
  for (int len = 1; len <= kBits; ++len) {
    if (table.numCodes[len] == 0) continue;
    const int shift = kBits - len;
    const int64_t codesEnd = int64_t{table.firstCode[len]} + table.numCodes[len];
    const int bound = static_cast<int>(std::min<int64_t>(codesEnd << shift, 1 << kBits));
    for (int pattern = settled; pattern < bound; ++pattern) {
      const int offset = (pattern >> shift) - table.firstCode[len];
      if (offset < 0) {
        table.lookup[pattern] = 0;
        table.fast[pattern] = 0;
        continue;
      }
      const int symbol = table.sym[(table.firstSym[len] + offset) & 0xff];
      table.lookup[pattern] = static_cast<uint16_t>(len << 8 | symbol);
      table.fast[pattern] = fastEntry(pattern, len, symbol, ac);
    }
    settled = std::max(settled, bound);
  }
  table.settled = static_cast<unsigned>(settled);
  std::fill(table.lookup + settled, table.lookup + (1 << kBits), 0);
  std::fill(table.fast + settled, table.fast + (1 << kBits), 0);
}

}  // namespace

int DCTStream::read16() {
  const int hi = nextByte();
  const int lo = nextByte();
  if (hi == EOF || lo == EOF) return EOF;
  return hi << 8 | lo;
}

// Skips to the next marker: fill bytes are ignored and 0xFF 0x00 is not a marker.
int DCTStream::readMarker() {
  if (markerPending) {
    markerPending = false;
    return nextByte();
  }
  for (;;) {
    int c;
    do {
      c = nextByte();
    } while (c != 0xff && c != EOF);
    if (c == EOF) return EOF;
    do {
      c = nextByte();
    } while (c == 0xff);
    if (c != 0) return c;
  }
}

void DCTStream::skipSegment() {
  const int length = read16();
  if (length > 2) skipBytes(static_cast<unsigned>(length - 2));
}

// Segments up to the next scan's header, which is read too; false at the end of the
// image or on damage. Frame, start and application markers belong before the first scan.
bool DCTStream::readHeaders(bool first) {
  for (;;) {
    const int marker = readMarker();
    if (marker == 0xda) return readScanStart();
    if (marker == 0xd9) return false;
    if (marker == EOF) {
      complain(errSyntaxError, "Bad DCT header");
      return false;
    }
    if (!first && onlyBeforeFirstScan(marker)) {
      complain(errSyntaxError, "Invalid DCT marker in scan <{0:02x}>", marker);
      return false;
    }
    if (!readSegment(marker)) return false;
  }
}

// One marker segment other than a scan's; false on damage.
bool DCTStream::readSegment(int marker) {
  switch (marker) {
    case 0xc0:
    case 0xc1:
    case 0xc2:
      if (!readFrameHeader()) return false;
      progressive = marker == 0xc2;
      return true;
    case 0xc4:
      return readHuffmanTables();
    case 0xd8:
      return true;
    case 0xdb:
      return readQuantTables();
    case 0xdd:
      return readRestartInterval();
    case 0xe0:
      return readJFIFMarker();
    case 0xee:
      return readAdobeMarker();
    default:
      if (marker >= 0xe0) {
        skipSegment();
        return true;
      }
      complain(errSyntaxError, "Unknown DCT marker <{0:02x}>", marker);
      return false;
  }
}

// The scan header, whose components must name quantisation tables already read.
bool DCTStream::readScanStart() {
  if (!readScanHeader()) return false;
  for (int i = 0; i < numComps; ++i) {
    if (comps[i].quantTable >= numQuantTables) {
      complain(errSyntaxError, "Invalid DCT quant table selector");
      return false;
    }
  }
  return true;
}

bool DCTStream::readFrameHeader() {
  read16();
  const int precision = nextByte();
  height = read16();
  width = read16();
  numComps = nextByte();
  if (numComps < 1 || numComps > 4) {
    complain(errSyntaxError, "Bad number of components in DCT stream");
    numComps = 0;
    return false;
  }
  if (precision != 8) {
    complain(errSyntaxError, "Bad DCT precision {0:d}", precision);
    return false;
  }
  for (int i = 0; i < numComps; ++i) {
    comps[i].id = nextByte();
    const int sampling = nextByte();
    comps[i].hSample = (sampling >> 4) & 0x0f;
    comps[i].vSample = sampling & 0x0f;
    if (sampling == EOF || !validSampling(comps[i].hSample) || !validSampling(comps[i].vSample)) {
      complain(errSyntaxError, "Bad DCT sampling factor");
      return false;
    }
    comps[i].quantTable = nextByte();
    if (comps[i].quantTable < 0 || comps[i].quantTable > 3) {
      complain(errSyntaxError, "Bad DCT quant table selector");
      return false;
    }
  }
  return true;
}

bool DCTStream::readHuffmanTables() {
  int length = read16() - 2;
  while (length > 0) {
    const int index = nextByte();
    if (index == EOF || (index & 0x0f) > 3) {
      complain(errSyntaxError, "Bad DCT Huffman table");
      return false;
    }
    const bool ac = (index & 0x10) != 0;
    HuffTable* const tables = ac ? acHuffTables : dcHuffTables;
    int& numTables = ac ? numACHuffTables : numDCHuffTables;
    // Tables passed over come into use as they stand: empty, or as an earlier reset left
    // them.
    for (; numTables < (index & 0x0f); ++numTables) buildLookup(tables[numTables], ac);
    numTables = std::max(numTables, (index & 0x0f) + 1);
    HuffTable* const table = &tables[index & 0x0f];
    int symbol = 0;
    int code = 0;
    for (int len = 1; len <= 16; ++len) {
      const int count = nextByte();
      if (count == EOF) {
        complain(errSyntaxError, "Bad DCT Huffman table");
        return false;
      }
      table->firstSym[len] = static_cast<uint8_t>(symbol);
      table->firstCode[len] = static_cast<uint16_t>(code);
      table->numCodes[len] = static_cast<uint16_t>(count);
      symbol += count;
      code = (code + count) << 1;
    }
    symbol &= 0xff;
    for (int i = 0; i < symbol; ++i) table->sym[i] = static_cast<uint8_t>(nextByte());
    buildLookup(*table, ac);
    length -= 17 + symbol;
  }
  return true;
}

bool DCTStream::readQuantTables() {
  int length = read16() - 2;
  while (length > 0) {
    const int index = nextByte();
    if (index == EOF || index > 31 || (index & 0x0f) > 3) {
      complain(errSyntaxError, "Bad DCT quantization table");
      return false;
    }
    const int precision = index >> 4;
    const int table = index & 0x0f;
    if (table >= numQuantTables) numQuantTables = table + 1;
    for (int i = 0; i < 64; ++i) {
      const int value = precision ? read16() : nextByte();
      quantTables[table][kDctZigZag[i]] = static_cast<uint16_t>(value < 0 ? 0 : value);
    }
    length -= precision ? 129 : 65;
  }
  return true;
}

bool DCTStream::readRestartInterval() {
  if (read16() != 4) {
    complain(errSyntaxError, "Bad DCT restart interval");
    return false;
  }
  restartInterval = read16();
  if (restartInterval < 0) restartInterval = 0;
  return true;
}

bool DCTStream::readScanHeader() {
  const int length = read16();
  numScanComps = nextByte();
  if (numScanComps < 1 || numScanComps > 4) {
    complain(errSyntaxError, "Bad number of components in DCT stream");
    numScanComps = 0;
    return false;
  }
  if (length != 2 * numScanComps + 6) {
    complain(errSyntaxError, "Bad DCT scan info block");
    return false;
  }
  interleaved = numScanComps == numComps;
  for (bool& flag : inScan) flag = false;
  for (int i = 0; i < numScanComps; ++i) {
    const int id = nextByte();
    int match = -1;
    if (i < numComps && comps[i].id == id) {
      match = i;
    } else {
      for (int j = 0; j < numComps; ++j) {
        if (comps[j].id == id) {
          match = j;
          break;
        }
      }
    }
    if (match < 0) {
      complain(errSyntaxError, "Bad DCT component ID in scan info block");
      return false;
    }
    if (inScan[match]) {
      complain(errSyntaxError, "Invalid DCT component ID in scan info block");
      return false;
    }
    inScan[match] = true;
    const int tables = nextByte();
    dcTable[match] = (tables >> 4) & 0x0f;
    acTable[match] = tables & 0x0f;
  }
  firstCoeff = nextByte();
  lastCoeff = nextByte();
  if (firstCoeff < 0 || lastCoeff > 63 || firstCoeff > lastCoeff) {
    complain(errSyntaxError, "Bad DCT coefficient numbers in scan info block");
    return false;
  }
  const int approx = nextByte();
  ah = (approx >> 4) & 0x0f;
  al = approx & 0x0f;
  return true;
}

bool DCTStream::readJFIFMarker() {
  const int length = read16();
  if (length < 0) {
    complain(errSyntaxError, "Bad DCT APP0 marker");
    return false;
  }
  int rest = length - 2;
  if (rest >= 5) {
    char buf[5];
    for (char& c : buf) {
      const int value = nextByte();
      if (value == EOF) {
        complain(errSyntaxError, "Bad DCT APP0 marker");
        return false;
      }
      c = static_cast<char>(value);
    }
    if (std::memcmp(buf, "JFIF\0", 5) == 0) gotJFIF = true;
    rest -= 5;
  }
  if (rest > 0 && skipBytes(static_cast<unsigned>(rest)) != static_cast<unsigned>(rest)) {
    complain(errSyntaxError, "Bad DCT APP0 marker");
    return false;
  }
  return true;
}

bool DCTStream::readAdobeMarker() {
  const int length = read16();
  if (length < 14) {
    complain(errSyntaxError, "Bad DCT Adobe APP14 marker");
    return false;
  }
  char buf[12];
  for (char& c : buf) {
    const int value = nextByte();
    if (value == EOF) {
      complain(errSyntaxError, "Bad DCT Adobe APP14 marker");
      return false;
    }
    c = static_cast<char>(value);
  }
  if (std::memcmp(buf, "Adobe", 5) == 0) {
    // The transform flag is signed: 0xFF leaves the decision to the data.
    colorTransform = static_cast<int8_t>(buf[11]);
    gotAdobe = true;
  }
  const int rest = length - 14;
  if (rest > 0 && skipBytes(static_cast<unsigned>(rest)) != static_cast<unsigned>(rest)) {
    complain(errSyntaxError, "Bad DCT Adobe APP14 marker");
    return false;
  }
  return true;
}
