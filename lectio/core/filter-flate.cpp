/*
 * Inflates a zlib-wrapped deflate stream pulled from the wrapped stream and hands the bytes out on
 * demand, through a predictor when one is set up. reset() must run first: it checks the two header
 * bytes and leaves the stream ended if they are bad. From then on a reader that finds remain at 0
 * calls readSome(), which opens a block if needed and decodes a batch into the circular window,
 * from where windowPos and remain deliver it. Input passes through a byte buffer into codeBuf, a
 * reservoir of codeSize bits consumed from the low end. The data are over only when both
 * endOfBlock and atEnd are set.
 */
#include "core/filter-flate.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/filter-limits_p.h"

namespace {

constexpr int kMaxLitLen = 288;
constexpr int kMaxDistLen = 30;

// Serves match lengths and distances alike: the value is base plus the number read from the next
// extraBits bits.
struct LengthCode {
  int base;
  int extraBits;
};

// Indexed by symbol - 257. Symbol 265 is entry 8, {11, 1}, so one extra bit chooses between
// lengths 11 and 12.
constexpr LengthCode kLengthCodes[29] = {
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1}, {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3}, {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}};

// Indexed by the distance symbol itself: symbol 4 is {5, 1}, a distance of 5 or 6.
constexpr LengthCode kDistCodes[30] = {
    {1, 0},     {2, 0},     {3, 0},     {4, 0},      {5, 1},      {7, 1},
    {9, 2},     {13, 2},    {17, 3},    {25, 3},     {33, 4},     {49, 4},
    {65, 5},    {97, 5},    {129, 6},   {193, 6},    {257, 7},    {385, 7},
    {513, 8},   {769, 8},   {1025, 9},  {1537, 9},   {2049, 10},  {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};

// The order in which a dynamic block sends the lengths of its code-length code. A block may stop
// early, and the symbols not reached keep length 0, meaning unused.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Codes up to this many bits are found by one lookup; longer ones by a second lookup
// in a subtable linked from the root entry of their first kRootBits bits.
constexpr int kRootBits = 10;
// An ordinary entry is length << 16 | symbol with a length of at most 15, so the top bit is free
// to mark a link. The other bits of a link are the subtable's offset in the same vector.
constexpr uint32_t kSubtableLink = 1u << 31;

// The builder and both decoding loops must split a code at the same bit, so they all take the root
// size from here.
int rootBitsFor(int maxLen) {
  return std::min(maxLen, kRootBits);
}

// The low len bits of code in reverse order (len 1 to 16).
uint32_t reverseBits(uint32_t code, int len) {
  // Deflate packs Huffman codes starting from their top bit while the reservoir is read from its
  // low end, hence the reversal. For code 110 and len 3 the swaps give 0x6000, and the shift by 13
  // leaves 011.
  uint32_t v = code & 0xffff;
  v = (v >> 1 & 0x5555) | (v & 0x5555) << 1;
  v = (v >> 2 & 0x3333) | (v & 0x3333) << 2;
  v = (v >> 4 & 0x0f0f) | (v & 0x0f0f) << 4;
  v = (v >> 8 & 0x00ff) | (v & 0x00ff) << 8;
  return v >> (16 - len);
}

// Canonical codes assigned length by length; each code, bit-reversed, fills every entry
// whose low bits equal it. Over-subscribed sets wrap inside the table rather than fail.
// The table is two-level: the root holds rootBitsFor(maxLen) bits; a longer code fills
// a subtable of the remaining maxLen - root bits, which starts as a copy of the root
// entry it replaces. A lookup thus gives exactly what one table of maxLen bits would.
int buildHuffmanTable(const int* lengths, int count, std::vector<uint32_t>& entries) {
  // Symbols ordered by length, then by symbol: the order codes are assigned and written in.
  int perLength[16] = {};
  // Lengths must lie in 0 to 15, or perLength and next would be indexed out of bounds.
  int maxLen = 0;
  for (int i = 0; i < count; ++i) {
    ++perLength[lengths[i]];
    maxLen = std::max(maxLen, lengths[i]);
  }
  // next[len] is the slot in ordered for the next symbol of that length; length 0 means no code
  // and gets no slot. Lengths {2, 1, 3, 3} give starts 0, 1 and 2 for lengths 1, 2 and 3, so
  // ordered becomes 1, 0, 2, 3.
  int next[16] = {};
  for (int len = 2; len <= maxLen; ++len) next[len] = next[len - 1] + perLength[len - 1];
  int ordered[kMaxLitLen + kMaxDistLen];
  for (int sym = 0; sym < count; ++sym)
    if (lengths[sym] > 0) ordered[next[lengths[sym]]++] = sym;
  const int coded = count - perLength[0];

  const int rootBits = rootBitsFor(maxLen);
  const int rootSize = 1 << rootBits;
  const int subSize = 1 << (maxLen - rootBits);
  // A zero entry has length 0, which the decoders take as a missing code. With no codes at all
  // maxLen is 0 and the table is this single zero entry, so a lookup stays in bounds and fails.
  entries.assign(static_cast<size_t>(rootSize), 0);
  uint32_t code = 0;
  int prevLen = 1;
  for (int k = 0; k < coded; ++k) {
    const int sym = ordered[k];
    const int len = lengths[sym];
    // Going to a longer length appends zero bits to the next free code. Lengths {2, 1, 3, 3} thus
    // give symbol 1 the code 0, symbol 0 the code 10, and symbols 2 and 3 the codes 110 and 111.
    code <<= len - prevLen;
    prevLen = len;
    const uint32_t reversed = reverseBits(code, len) & ((1u << len) - 1);
    const uint32_t entry = static_cast<uint32_t>(len) << 16 | static_cast<uint32_t>(sym);
    ++code;
    if (len <= rootBits) {
      // The bits above the code belong to whatever follows it, so every value of them must find
      // this entry. In a 10-bit root a 3-bit code reversed to 3 fills 3, 11, 19 and so on, 128
      // entries in all.
      for (int i = static_cast<int>(reversed); i < rootSize; i += 1 << len) entries[i] = entry;
      continue;
    }
    const uint32_t rootIndex = reversed & static_cast<uint32_t>(rootSize - 1);
    // The first long code with these root bits creates the subtable and later ones share it. Codes
    // come in order of length, so all short codes are in place by now and none can overwrite a
    // link.
    if (!(entries[rootIndex] & kSubtableLink)) {
      const uint32_t inherited = entries[rootIndex];
      entries[rootIndex] = kSubtableLink | static_cast<uint32_t>(entries.size());
      entries.resize(entries.size() + static_cast<size_t>(subSize), inherited);
    }
    // Taken only after the resize, which may move the vector's storage.
    uint32_t* sub = entries.data() + (entries[rootIndex] & ~kSubtableLink);
    // The same filling with the root bits already spent: for a 12-bit code and maxLen 15, every
    // fourth of the 32 entries is written.
    for (int i = static_cast<int>(reversed >> rootBits); i < subSize; i += 1 << (len - rootBits))
      sub[i] = entry;
  }
  return maxLen;
}

struct FixedTables {
  std::vector<uint32_t> lit;
  std::vector<uint32_t> dist;
  int litMaxLen = 0;
  int distMaxLen = 0;
  FixedTables() {
    int lengths[kMaxLitLen];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    litMaxLen = buildHuffmanTable(lengths, kMaxLitLen, lit);
    // All 32 five-bit patterns get a symbol, though only 30 distances exist; the decoding loops
    // turn down 30 and 31 by comparing with kMaxDistLen.
    for (int i = 0; i < 32; ++i) lengths[i] = 5;
    distMaxLen = buildHuffmanTable(lengths, 32, dist);
  }
};

// Built on first use and kept until the program ends, so startBlock() can hand out bare pointers
// into the vectors.
const FixedTables& fixedTables() {
  static const FixedTables tables;
  return tables;
}

// Puts p[0] in the lowest eight bits on either byte order. The caller must have 8 readable bytes
// at p, which need not be aligned.
uint64_t load64le(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

}  // namespace

FlateStream::FlateStream(Stream* wrappedA, int predictorA, int columns, int colors,
                         int bitsPerComponent)
    : FilterStream(wrappedA), predictorParams{predictorA, columns, colors, bitsPerComponent} {
  // A match may point back beyond the first byte produced; zeroing gives such a read in a new
  // stream a defined value.
  std::memset(window, 0, sizeof window);
  if (predictorA != 1) {
    predictor =
        std::make_unique<StreamPredictor>(this, predictorA, columns, colors, bitsPerComponent);
    // With refused parameters the stream carries on without a predictor and delivers the inflated
    // bytes as they are.
    if (!predictor->isOk()) predictor.reset();
  }
}

FlateStream::~FlateStream() = default;

Stream* FlateStream::copy() {
  // Predictor 1 means none, so the copy of a stream whose predictor was refused does not try to
  // build it again.
  const int pred = predictor ? predictorParams[0] : 1;
  return new FlateStream(wrapped->copy(), pred, predictorParams[1], predictorParams[2],
                         predictorParams[3]);
}

bool FlateStream::isBinary(bool /*last*/) {
  return wrapped->isBinary(true);
}

void FlateStream::reset() {
  // Every early return below must leave an ended stream, so atEnd is cleared only once the whole
  // header has passed.
  endOfBlock = atEnd = true;
  windowPos = remain = 0;
  codeBuf = 0;
  codeSize = 0;
  compressedBlock = false;
  inputPos = inputEnd = 0;
  inputEnded = false;
  wrapped->reset();
  BaseStream* base = wrapped->getBaseStream();
  // Data embedded in a larger stream are followed by other content, so there the source is asked
  // for one byte at a time.
  readAhead = base && base->isEmbedStream() ? 1 : kInputSize;
  if (predictor) predictor->reset();

  const int cmf = nextInputByte();
  const int flg = nextInputByte();
  // nextInputByte() does not count what it reads, so the two header bytes are entered here.
  inputBytes = 2;
  totalOut = 0;
  if (cmf < 0 || flg < 0) return;
  if ((cmf & 0x0f) != 8) {
    reportError(errSyntaxError, getPos(), "Unknown compression method in flate stream");
    return;
  }
  // The two bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x9c is 30876, or
  // 31 * 996.
  if ((cmf * 256 + flg) % 31 != 0) {
    reportError(errSyntaxError, getPos(), "Bad FCHECK in flate stream");
    return;
  }
  if (flg & 0x20) {
    reportError(errSyntaxError, getPos(), "FDICT bit set in flate stream");
    return;
  }
  atEnd = false;
}

bool FlateStream::ensureAvailable() {
  if (inputPos < inputEnd) return true;
  // The end is remembered, so the wrapped stream is not read again after it has once given
  // nothing.
  if (inputEnded) return false;
  // Read ahead in blocks: a byte-wise virtual call per input byte costs more than the
  // inflate itself.
  const int got = wrapped->readBlock(reinterpret_cast<char*>(input), readAhead);
  inputPos = 0;
  inputEnd = got > 0 ? got : 0;
  if (inputEnd == 0) inputEnded = true;
  return inputEnd > 0;
}

// Moves the few bytes left to the front of the input buffer and reads more behind them;
// true when at least 8 are then ahead.
bool FlateStream::topUpInput() {
  // After a false result any bytes left are still in the buffer, and the careful loop takes them
  // singly through ensureAvailable().
  if (inputEnded || readAhead == 1) return false;
  const int left = inputEnd - inputPos;
  std::memmove(input, input + inputPos, static_cast<size_t>(left));
  inputPos = 0;
  inputEnd = left;
  const int got = wrapped->readBlock(reinterpret_cast<char*>(input) + left, kInputSize - left);
  if (got <= 0) {
    inputEnded = true;
    return false;
  }
  inputEnd += got;
  return inputEnd >= 8;
}

int FlateStream::nextInputByte() {
  if (!ensureAvailable()) return -1;
  return input[inputPos++];
}

// Only the byte-wise mode heeds need, taking no byte beyond it; otherwise the reservoir is filled
// to at least 56 bits while input lasts. Running short is not reported here, so callers compare
// codeSize afterwards.
void FlateStream::fillBits(int need) {
  if (readAhead == 1) {
    while (codeSize < need && ensureAvailable()) {
      codeBuf |= static_cast<uint64_t>(input[inputPos++]) << codeSize;
      codeSize += 8;
      ++inputBytes;
    }
    return;
  }
  while (codeSize <= 55) {
    if (inputEnd - inputPos >= 8) {
      // As many whole bytes as fit while staying within 63 bits: with 13 bits held, n is 6 and
      // codeSize becomes 61. Since n is at most 7, the mask's shift never reaches 64. The bits
      // above codeSize must stay zero, because later fills OR into them.
      const int n = (63 - codeSize) >> 3;
      const uint64_t v = load64le(input + inputPos) & ((uint64_t{1} << (n * 8)) - 1);
      codeBuf |= v << codeSize;
      codeSize += n * 8;
      inputPos += n;
      inputBytes += static_cast<uint64_t>(n);
      return;
    }
    if (!ensureAvailable()) return;
    codeBuf |= static_cast<uint64_t>(input[inputPos++]) << codeSize;
    codeSize += 8;
    ++inputBytes;
  }
}

// Gives the next n bits, the first one read being the lowest, or -1 with the reservoir's bits
// unconsumed when the input ends first.
int FlateStream::takeBits(int n) {
  if (codeSize < n) {
    fillBits(n);
    if (codeSize < n) return -1;
  }
  const int v = static_cast<int>(codeBuf & ((uint64_t{1} << n) - 1));
  codeBuf >>= n;
  codeSize -= n;
  return v;
}

int FlateStream::readSymbol(const HuffmanTable& table) {
  if (codeSize < table.maxLen) fillBits(table.maxLen);
  // Near the end of the data fewer than maxLen bits may be left, which is still enough for a short
  // code; only an empty reservoir fails at once.
  if (codeSize == 0) return -1;
  const int rootBits = rootBitsFor(table.maxLen);
  uint32_t entry = table.entries[codeBuf & ((uint64_t{1} << rootBits) - 1)];
  if (entry & kSubtableLink) {
    const uint64_t subIndex = (codeBuf >> rootBits) & ((uint64_t{1} << (table.maxLen - rootBits)) - 1);
    entry = table.entries[(entry & ~kSubtableLink) + subIndex];
  }
  const int len = static_cast<int>(entry >> 16);
  // The lookup sees zeros above codeSize, so it can match a code longer than the bits really
  // there; that counts as a failure, as does a missing code.
  if (len == 0 || len > codeSize) return -1;
  codeBuf >>= len;
  codeSize -= len;
  return static_cast<int>(entry & 0xffff);
}

bool FlateStream::startBlock() {
  litCodeTable = {};
  distCodeTable = {};
  const int header = takeBits(3);
  if (header < 0) {
    atEnd = true;
  } else {
    // Set when the last block begins, not when it ends; its data still come out because endOfBlock
    // is cleared below. Header 5 (binary 101) is a last block of type 2.
    if (header & 1) atEnd = true;
    const int type = header >> 1;
    if (type == 1) {
      const FixedTables& fixed = fixedTables();
      litCodeTable = {fixed.lit.data(), fixed.litMaxLen};
      distCodeTable = {fixed.dist.data(), fixed.distMaxLen};
      compressedBlock = true;
      endOfBlock = false;
      return true;
    }
    if (type == 2) {
      if (readDynamicTables()) {
        compressedBlock = true;
        endOfBlock = false;
        return true;
      }
      reportError(errSyntaxError, getPos(), "Bad dynamic code table in flate stream");
    } else if (type == 0) {
      // The reservoir only ever holds whole bytes past the header bits; those bytes are
      // the start of LEN, so drop just the partial byte.
      codeBuf >>= codeSize & 7;
      codeSize &= ~7;
      const int len = takeBits(16);
      const int nlen = takeBits(16);
      if (len >= 0 && nlen >= 0) {
        // NLEN is the one's complement of LEN, so 5 goes with 0xfffa. A mismatch is only reported,
        // and LEN is used all the same.
        if (nlen != (~len & 0xffff)) {
          reportError(errSyntaxError, getPos(), "Bad uncompressed block length in flate stream");
        }
        blockLen = len;
        compressedBlock = false;
        endOfBlock = false;
        return true;
      }
    }
  }
  reportError(errSyntaxError, getPos(), "Bad block header in flate stream");
  atEnd = true;
  endOfBlock = true;
  return false;
}

bool FlateStream::readDynamicTables() {
  const int hlit = takeBits(5);
  const int hdist = takeBits(5);
  const int hclen = takeBits(4);
  if (hlit < 0 || hdist < 0 || hclen < 0) return false;
  const int numLit = hlit + 257;
  const int numDist = hdist + 1;
  const int numCodeLen = hclen + 4;
  // Five bits allow up to 32 distance codes, so 31 and 32 are turned away here; this also keeps
  // both sets within codeLengths.
  if (numLit > kMaxLitLen || numDist > kMaxDistLen || numCodeLen > 19) return false;

  int codeLenLengths[19] = {};
  for (int i = 0; i < numCodeLen; ++i) {
    const int len = takeBits(3);
    if (len < 0) return false;
    codeLenLengths[kCodeLengthOrder[i]] = len;
  }
  std::vector<uint32_t> codeLenEntries;
  // The vector has its storage only once the build is done, so this first table serves just to
  // hold maxLen, and lookup pairs it with the real pointer.
  const HuffmanTable codeLenTable{nullptr, buildHuffmanTable(codeLenLengths, 19, codeLenEntries)};
  const HuffmanTable lookup{codeLenEntries.data(), codeLenTable.maxLen};

  int codeLengths[kMaxLitLen + kMaxDistLen] = {};
  // Both sets of lengths are read as one run, because a repeat may start among the literal lengths
  // and go on into the distance lengths.
  const int total = numLit + numDist;
  int i = 0;
  while (i < total) {
    const int sym = readSymbol(lookup);
    if (sym < 0) return false;
    if (sym < 16) {
      codeLengths[i++] = sym;
      continue;
    }
    int repeat;
    int value = 0;
    if (sym == 16) {
      repeat = takeBits(2);
      if (repeat < 0) return false;
      repeat += 3;
      // Symbol 16 repeats the previous length 3 to 6 times; at the very start there is none, and 0
      // is used.
      value = i > 0 ? codeLengths[i - 1] : 0;
    } else if (sym == 17) {
      repeat = takeBits(3);
      if (repeat < 0) return false;
      repeat += 3;
    } else {
      // Symbol 18 stands for 11 to 138 zero lengths, symbol 17 above for 3 to 10.
      repeat = takeBits(7);
      if (repeat < 0) return false;
      repeat += 11;
    }
    // A repeat running past the announced total fails the block before anything is written beyond
    // it.
    if (i + repeat > total) return false;
    for (int j = 0; j < repeat; ++j) codeLengths[i++] = value;
  }
  litCodeTable = {nullptr, buildHuffmanTable(codeLengths, numLit, dynamicLit)};
  litCodeTable.entries = dynamicLit.data();
  distCodeTable = {nullptr, buildHuffmanTable(codeLengths + numLit, numDist, dynamicDist)};
  distCodeTable.entries = dynamicDist.data();
  return true;
}

// Copies a match inside the window; overlapping copies repeat the pattern, so those go
// forward byte by byte.
void FlateStream::copyMatch(int& wp, int dist, int length) {
  uint8_t* const win = window;
  int src = (wp - dist) & kWindowMask;
  if (src + length <= kWindowSize && wp + length <= kWindowSize) {
    // memcpy needs ranges that do not overlap. With distance 1 and length 5 they do, and the
    // forward loop reads bytes it has just written, repeating the last byte five times.
    if (src + length <= wp || wp + length <= src) {
      std::memcpy(win + wp, win + src, static_cast<size_t>(length));
    } else {
      for (int k = 0; k < length; ++k) win[wp + k] = win[src + k];
    }
    wp = (wp + length) & kWindowMask;
    return;
  }
  // One of the ranges crosses the window's end, so both positions wrap on their own.
  for (int k = 0; k < length; ++k) {
    win[wp] = win[src];
    wp = (wp + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
}

// The common case: at least 8 input bytes ahead, so the reservoir is topped up to 56 bits
// or more once per symbol (a whole word is loaded, only the bytes that fit are taken),
// enough for a length, a distance and their extra bits (48 bits
// at most). The reservoir lives in locals here; anything unusual (a bad code, the end of
// the block, too little input) goes back to the careful loop below.
int FlateStream::decodeHuffmanFast(int room, int& wp) {
  uint8_t* const win = window;
  const uint32_t* const lit = litCodeTable.entries;
  const uint32_t* const dist = distCodeTable.entries;
  const int litRoot = rootBitsFor(litCodeTable.maxLen);
  const int distRoot = rootBitsFor(distCodeTable.maxLen);
  const uint64_t litRootMask = (uint64_t{1} << litRoot) - 1;
  const uint64_t distRootMask = (uint64_t{1} << distRoot) - 1;
  const uint64_t litSubMask = (uint64_t{1} << (litCodeTable.maxLen - litRoot)) - 1;
  const uint64_t distSubMask = (uint64_t{1} << (distCodeTable.maxLen - distRoot)) - 1;
  uint64_t bits = codeBuf;
  int count = codeSize;
  int produced = 0;
  while (produced < room && (inputEnd - inputPos >= 8 || topUpInput())) {
    // Setting the bits of 56 in count is the same as adding take * 8: from 13, take is 6 and 13 |
    // 56 is 61. The bits loaded above count are the very bytes the next load brings, so ORing them
    // in twice changes nothing.
    const int take = (63 - count) >> 3;
    bits |= load64le(input + inputPos) << count;
    inputPos += take;
    inputBytes += static_cast<uint64_t>(take);
    count |= 56;

    uint32_t entry = lit[bits & litRootMask];
    if (entry & kSubtableLink) entry = lit[(entry & ~kSubtableLink) + ((bits >> litRoot) & litSubMask)];
    const int len = static_cast<int>(entry >> 16);
    const int sym = static_cast<int>(entry & 0xffff);
    // Leaves before the symbol's bits are dropped, so the careful loop reads the same symbol
    // again.
    if (len == 0 || sym >= 256 + 1 + 29 || sym == 256) break;
    if (sym < 256) {
      bits >>= len;
      count -= len;
      win[wp] = static_cast<uint8_t>(sym);
      wp = (wp + 1) & kWindowMask;
      ++produced;
      // Literals come in runs, and 41 bits or more are left: one more needs no refill.
      uint32_t next = lit[bits & litRootMask];
      if (next & kSubtableLink) next = lit[(next & ~kSubtableLink) + ((bits >> litRoot) & litSubMask)];
      const int nextLen = static_cast<int>(next >> 16);
      const int nextSym = static_cast<int>(next & 0xffff);
      // If this symbol is no literal or the room is used up, it stays in bits for the next round
      // or call.
      if (nextLen != 0 && nextSym < 256 && produced < room) {
        bits >>= nextLen;
        count -= nextLen;
        win[wp] = static_cast<uint8_t>(nextSym);
        wp = (wp + 1) & kWindowMask;
        ++produced;
      }
      continue;
    }
    // A match is taken only once its distance code proves good; otherwise the careful
    // loop reads it again and reports it.
    const LengthCode& lc = kLengthCodes[sym - 257];
    uint64_t rest = bits >> len;
    const int length = lc.base + static_cast<int>(rest & ((1u << lc.extraBits) - 1));
    rest >>= lc.extraBits;
    uint32_t dentry = dist[rest & distRootMask];
    if (dentry & kSubtableLink)
      dentry = dist[(dentry & ~kSubtableLink) + ((rest >> distRoot) & distSubMask)];
    const int dlen = static_cast<int>(dentry >> 16);
    const int dsym = static_cast<int>(dentry & 0xffff);
    if (dlen == 0 || dsym >= kMaxDistLen) break;
    rest >>= dlen;
    const LengthCode& dc = kDistCodes[dsym];
    const int distance = dc.base + static_cast<int>(rest & ((1u << dc.extraBits) - 1));
    bits = rest >> dc.extraBits;
    count -= len + lc.extraBits + dlen + dc.extraBits;
    copyMatch(wp, distance, length);
    // The last match may overshoot: starting at room - 1, a match of 258 ends at room + 257. For
    // the room readSome() gives, that is one byte short of a full window.
    produced += length;
  }
  // Inside the loop the bits above count are the next input bytes, loaded ahead; the
  // careful loop expects zeros there.
  codeBuf = bits & ((uint64_t{1} << count) - 1);
  codeSize = count;
  return produced;
}

bool FlateStream::decodeHuffman(int room) {
  uint8_t* const win = window;
  // Writing starts behind the bytes not yet delivered.
  int wp = (windowPos + remain) & kWindowMask;
  // The fast loop loads eight bytes at a time, which the byte-wise mode must not do.
  int produced = readAhead == 1 ? 0 : decodeHuffmanFast(room, wp);
  bool ok = true;
  while (produced < room) {
    const int sym = readSymbol(litCodeTable);
    if (sym < 0) {
      ok = false;
      break;
    }
    if (sym < 256) {
      win[wp] = static_cast<uint8_t>(sym);
      wp = (wp + 1) & kWindowMask;
      ++produced;
      continue;
    }
    if (sym == 256) {
      endOfBlock = true;
      break;
    }
    // Symbols 286 and 287 have no table entry and count as length 258 without extra bits.
    int length = 258;
    if (sym - 257 < 29) {
      const LengthCode& lc = kLengthCodes[sym - 257];
      const int extra = lc.extraBits ? takeBits(lc.extraBits) : 0;
      if (extra < 0) {
        ok = false;
        break;
      }
      length = lc.base + extra;
    }
    const int distSym = readSymbol(distCodeTable);
    if (distSym < 0 || distSym >= kMaxDistLen) {
      ok = false;
      break;
    }
    const LengthCode& dc = kDistCodes[distSym];
    const int extra = dc.extraBits ? takeBits(dc.extraBits) : 0;
    if (extra < 0) {
      ok = false;
      break;
    }
    copyMatch(wp, dc.base + extra, length);
    produced += length;
  }
  // Added after a failure too, so what was decoded before the fault still reaches the reader.
  remain += produced;
  return ok;
}

void FlateStream::decodeStored() {
  // A block longer than the window takes several calls, with blockLen holding what is left to
  // copy.
  const int want = std::min(blockLen, kWindowSize);
  int wp = (windowPos + remain) & kWindowMask;
  int got = 0;
  // Whole bytes still in the bit reservoir come first.
  while (got < want && codeSize >= 8) {
    window[wp] = static_cast<uint8_t>(codeBuf & 0xff);
    codeBuf >>= 8;
    codeSize -= 8;
    wp = (wp + 1) & kWindowMask;
    ++got;
  }
  while (got < want && ensureAvailable()) {
    // Limited by the bytes wanted, the bytes buffered and the distance to the window's end, so the
    // copy never wraps.
    const int n = std::min({want - got, inputEnd - inputPos, kWindowSize - wp});
    std::memcpy(window + wp, input + inputPos, static_cast<size_t>(n));
    inputPos += n;
    inputBytes += static_cast<uint64_t>(n);
    wp = (wp + n) & kWindowMask;
    got += n;
  }
  remain += got;
  // Input that ends inside the block ends the stream, after the bytes that did arrive.
  if (got < want) atEnd = endOfBlock = true;
  blockLen -= want;
  if (blockLen == 0) endOfBlock = true;
}

// Called only with remain at 0. It may come back with nothing decoded, after an empty block or a
// failure, so its callers loop until there are bytes or both end flags are set.
void FlateStream::readSome() {
  if (endOfBlock) {
    if (!startBlock()) return;
  }
  if (compressedBlock) {
    // Decode in batches; the room keeps a final match from overwriting bytes not yet
    // delivered.
    if (!decodeHuffman(kWindowSize - 258)) {
      reportError(errSyntaxError, getPos(), "Unexpected end of file in flate stream");
      endOfBlock = atEnd = true;
    }
  } else {
    decodeStored();
  }
  // remain was 0 on entry, so it now equals this batch's output. Past the limit the whole batch is
  // dropped, not just the excess.
  totalOut += static_cast<uint64_t>(remain);
  if (exceedsOutputLimit(totalOut, inputBytes)) {
    reportError(errSyntaxError, getPos(), "Decompression bomb in flate stream");
    remain = 0;
    endOfBlock = atEnd = true;
  }
}

// Reads the inflated bytes directly, while getChar() and lookChar() go to the predictor when there
// is one.
int FlateStream::getRawChar() {
  while (remain == 0) {
    if (endOfBlock && atEnd) return EOF;
    readSome();
  }
  const int c = window[windowPos];
  windowPos = (windowPos + 1) & kWindowMask;
  --remain;
  return c;
}

int FlateStream::lookChar() {
  if (predictor) return predictor->lookChar();
  while (remain == 0) {
    if (endOfBlock && atEnd) return EOF;
    readSome();
  }
  return window[windowPos];
}

int FlateStream::getChar() {
  if (predictor) return predictor->getChar();
  return getRawChar();
}

int FlateStream::readBlock(char* buffer, int size) {
  if (predictor) return predictor->readBlock(buffer, size);
  int n = 0;
  while (n < size) {
    if (remain == 0) {
      if (endOfBlock && atEnd) break;
      readSome();
      continue;
    }
    // Each copy stops at the window's end and the next round continues from its start. A count
    // below size therefore means the data have ended.
    const int k = std::min({remain, size - n, kWindowSize - windowPos});
    std::memcpy(buffer + n, window + windowPos, static_cast<size_t>(k));
    windowPos = (windowPos + k) & kWindowMask;
    remain -= k;
    n += k;
  }
  return n;
}
