// Not part of the interface: the pieces of the JBIG2 decoder. Bitmaps, the three entropy
// decoders over a segment's bytes, the generic and refinement decoding procedures, and the
// page decoder that runs the segments of one stream.
//
// Everything here belongs to one JBIG2Stream and its thread. Failure: bad data are
// reported through reportError ("Syntax Error") and end the segment or the stream's
// segments; sizes are checked against kMaxBitmapBytes and the work budget before
// anything is allocated or decoded. Nothing throws.
#ifndef LECTIO_CORE_FILTER_JBIG2_P_H
#define LECTIO_CORE_FILTER_JBIG2_P_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/ZeroedArray.h"

class Stream;

// Largest bitmap made (page, region, symbol or collective bitmap), in bytes.
constexpr int64_t kMaxBitmapBytes = int64_t{1} << 26;
// Most symbols one dictionary or text region works with.
constexpr uint32_t kMaxSymbols = 1u << 20;
// Pixels decoded plus bytes drawn and allocated over one stream's segments: a floor, a
// share for every byte of segment data read, and a ceiling. Past it a stream is taken for
// a bomb and its decoding stops; real data stay far below a quarter million pixels a byte.
constexpr uint64_t kWorkFloor = uint64_t{1} << 26;
constexpr uint64_t kWorkPerByte = uint64_t{1} << 18;
constexpr uint64_t kWorkBudget = uint64_t{1} << 32;

enum class JBIG2SegmentKind { bitmap = 0, symbolDict = 1, patternDict = 2, codeTable = 3 };

class JBIG2Segment {
 public:
  explicit JBIG2Segment(uint32_t segNum) : segNum(segNum) {}
  virtual ~JBIG2Segment() = default;
  virtual JBIG2SegmentKind kind() const = 0;
  uint32_t segNum;
};

// A one-bit image, rows top to bottom, each row whole bytes, most significant bit first,
// 1 = black. Bits beyond the width stay 0. kGuardBytes zero bytes follow the last row, so
// that eight bytes can be read (and written back unchanged) from any byte of a row.
class JBIG2Bitmap : public JBIG2Segment {
 public:
  static constexpr size_t kGuardBytes = 8;
  // Null when the size is not positive or the buffer would exceed kMaxBitmapBytes.
  // The pixels start white.
  static std::unique_ptr<JBIG2Bitmap> make(uint32_t segNum, int64_t width, int64_t height);
  static bool fits(int64_t width, int64_t height);
  std::unique_ptr<JBIG2Bitmap> clone(uint32_t segNum) const;
  JBIG2SegmentKind kind() const override { return JBIG2SegmentKind::bitmap; }

  int width() const { return width_; }
  int height() const { return height_; }
  int lineBytes() const { return line_; }
  uint8_t* row(int y) { return &data_[static_cast<size_t>(y) * line_]; }
  const uint8_t* row(int y) const { return &data_[static_cast<size_t>(y) * line_]; }
  const uint8_t* bytes() const { return data_.get(); }
  size_t byteCount() const { return static_cast<size_t>(height_) * line_; }

  int pixelAt(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return row(static_cast<int>(y))[x >> 3] >> (7 - (x & 7)) & 1;
  }
  void setPixel(int x, int y) { row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }
  void fill(int pixel);
  // Pixels of this bitmap from (x, y) on; outside it white. Null when too large.
  std::unique_ptr<JBIG2Bitmap> cutOut(int64_t x, int64_t y, int64_t width, int64_t height) const;
  // Adds rows of fill pixels up to newHeight; nothing when not larger or too large.
  void growHeight(int64_t newHeight, int fillPixel);
  // Draws other at (x, y), clipped: 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE, else nothing.
  // Gives the bytes touched.
  uint64_t blend(const JBIG2Bitmap& other, int64_t x, int64_t y, int op);

 private:
  using Bytes = ZeroedArray<uint8_t>;
  JBIG2Bitmap(uint32_t segNum, int width, int height, Bytes data);
  void clearPadding();
  int width_;
  int height_;
  int line_;
  // Zeroed by calloc: the pages of a large bitmap are only touched where drawn.
  Bytes data_;
};

// The bytes of one segment (or part of one) and the read position the decoders share.
// Reads past the end give 0xFF.
struct JBIG2Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;

  int next() { return pos < size ? data[pos++] : (pos++, 0xff); }
  bool readU8(uint32_t* v);
  bool readU16(uint32_t* v);
  bool readU32(uint32_t* v);
  // n adaptive template pixels, each a signed x then y byte; false at the end of data.
  bool readPixelPairs(int n, int8_t* xs, int8_t* ys);
  bool exhausted() const { return pos >= size; }
  // Whether a read went past the end.
  bool overrun() const { return pos > size; }
  JBIG2Bytes rest() const { return {data, size, pos}; }
  // The next n bytes (fewer when the data end early) as their own source; this one
  // moves past them, and counts as overrun when fewer were there.
  JBIG2Bytes take(uint64_t n);
};

// Context states: 7-bit state index << 1 | MPS.
typedef std::vector<uint8_t> ArithContexts;

// A context state's Qe and the states that follow an MPS and an LPS decision
// (filter-jbig2-arith.cpp).
struct ArithState {
  uint16_t qe;
  uint8_t mpsNext;
  uint8_t lpsNext;
};
extern const std::array<ArithState, 256> kArithStates;

// The arithmetic decoder; a marker (0xFF above 0x8F) or the end of the bytes feeds 1 bits.
// decodeBit runs once per pixel of a region, so it is inline here.
class ArithDecoder {
 public:
  void start(JBIG2Bytes* source);
  int decodeBit(uint32_t context, ArithContexts& contexts) { return decodeBit(context, contexts.data()); }
  // The same over the contexts' states; a row loop that copies the decoder into a local
  // and takes the states once lets the compiler keep both in registers.
  int decodeBit(uint32_t context, uint8_t* states);
  // False for the out-of-band value.
  bool decodeInt(int32_t* value, ArithContexts& contexts);
  uint32_t decodeIaid(int codeLength, ArithContexts& contexts);
  // Whether the decoder has fed more 1 bits than any data end needs (a proper end
  // takes a few bytes of them): the loops of the region, text and symbol procedures
  // end there instead of running on for nothing. A byte fed in the most skewed state
  // stands for some 260,000 decisions, so the allowance must stay small.
  bool starved() const { return feeds_ > 16; }

 private:
  void byteIn();
  void renormalise() {
    // As many doublings as a_ needs at once while the bits for them are in c_.
    const int shift = __builtin_clz(a_) - 16;  // a_ is never 0 here
    if (shift >= 0 && shift <= ct_) {
      a_ <<= shift;
      c_ <<= shift;
      ct_ -= shift;
      return;
    }
    do {
      if (ct_ == 0) byteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while (!(a_ & 0x8000));
  }
  uint32_t feeds_ = 0;
  JBIG2Bytes* source_ = nullptr;
  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  int b_ = 0;
};

inline void ArithDecoder::byteIn() {
  if (b_ == 0xff) {
    const int b1 = source_->pos < source_->size ? source_->data[source_->pos] : 0xff;
    if (b1 > 0x8f) {
      ++feeds_;
      c_ += 0xff00;
      ct_ = 8;
    } else {
      b_ = source_->next();
      c_ += static_cast<uint32_t>(b_) << 9;
      ct_ = 7;
    }
  } else {
    b_ = source_->next();
    c_ += static_cast<uint32_t>(b_) << 8;
    ct_ = 8;
  }
}

inline int ArithDecoder::decodeBit(uint32_t context, uint8_t* states) {
  uint8_t& state = states[context];
  const ArithState& e = kArithStates[state];
  const int mps = state & 1;
  const uint32_t qe = e.qe;
  a_ -= qe;
  int d;
  if ((c_ >> 16) < qe) {
    // The smaller interval goes to the MPS when Qe is larger than what is left.
    const bool mpsWins = a_ < qe;
    d = mpsWins ? mps : 1 - mps;
    state = mpsWins ? e.mpsNext : e.lpsNext;
    a_ = qe;
  } else {
    c_ -= qe << 16;
    if (a_ & 0x8000) return mps;
    const bool lpsWins = a_ < qe;
    d = lpsWins ? 1 - mps : mps;
    state = lpsWins ? e.lpsNext : e.mpsNext;
  }
  renormalise();
  return d;
}

// A Huffman table line; rangeLen kOob, kLowerRange and kTableEnd mark the special lines,
// 32 the upper range.
struct HuffTableEntry {
  int32_t value;
  int prefixLen;
  int rangeLen;
  uint32_t prefix;
};
constexpr int kHuffOob = -2;
constexpr int kHuffLowerRange = -3;
constexpr int kHuffTableEnd = -1;

// Sorts lines by prefix length (dropping those of length 0 or above 32), puts the end
// marker last and assigns the prefix codes.
void buildHuffTable(std::vector<HuffTableEntry>& entries);
// The standard tables B.1 to B.15 by number 1..15.
const std::vector<HuffTableEntry>& standardHuffTable(int number);

class HuffDecoder {
 public:
  void setSource(JBIG2Bytes* source) { source_ = source, bitsLeft_ = 0; }
  uint32_t readBits(int n);
  int readBit();
  void alignToByte() { bitsLeft_ = 0; }
  // False for the out-of-band value and for bits that match no line.
  bool decodeInt(int32_t* value, const std::vector<HuffTableEntry>& table);

 private:
  JBIG2Bytes* source_ = nullptr;
  uint32_t byte_ = 0;
  int bitsLeft_ = 0;
};

// Integer context tables of the text and symbol procedures.
enum IntContext { iaDH, iaDW, iaEX, iaAI, iaDT, iaIT, iaFS, iaDS, iaRDX, iaRDY, iaRDW, iaRDH, iaRI,
                  kIntContextCount };

// What the decoding procedures share: the decoders, the context tables, where reports
// point and the work left.
struct JBIG2Coders {
  ArithDecoder arith;
  HuffDecoder huff;
  ArithContexts generic;
  ArithContexts refinement;
  ArithContexts integers[kIntContextCount];
  ArithContexts iaid;
  int errorPos = 0;
  uint64_t workLeft = kWorkFloor;
  uint64_t workDone = 0;

  // False (and nothing charged) when the budget is spent.
  bool charge(uint64_t units);
  // Whether the decoder in use has run past the end of data: Huffman codes at the first
  // bit beyond it (what follows would be decoded from padding), the arithmetic decoder
  // once it has fed more than a proper end needs.
  bool starved(bool huffman, const JBIG2Bytes& data) const {
    return huffman ? data.overrun() : arith.starved();
  }
  void resetGenericContexts(int templ, const ArithContexts* saved);
  void resetRefinementContexts(int templ, const ArithContexts* saved);
  void resetIntegerContexts(int codeLength);
};

struct GenericParams {
  bool mmr = false;
  int width = 0;
  int height = 0;
  int templ = 0;
  bool tpgdon = false;
  const JBIG2Bitmap* skip = nullptr;
  int8_t atx[4] = {};
  int8_t aty[4] = {};
};

// Arithmetic-coded (coders.arith started) or MMR-coded from mmrData. With MMR,
// knownLength false means the data end with an end-of-block code, which is consumed.
// Null when the bitmap is too large or the budget is spent.
std::unique_ptr<JBIG2Bitmap> decodeGenericBitmap(JBIG2Coders& coders, const GenericParams& p,
                                                 JBIG2Bytes* mmrData, bool knownLength);

struct RefinementParams {
  int width = 0;
  int height = 0;
  int templ = 0;
  bool tpgron = false;
  const JBIG2Bitmap* reference = nullptr;
  int64_t dx = 0;
  int64_t dy = 0;
  int8_t atx[2] = {};
  int8_t aty[2] = {};
};
std::unique_ptr<JBIG2Bitmap> decodeRefinementBitmap(JBIG2Coders& coders,
                                                    const RefinementParams& p);

// MMR rows into bitmap (all white on entry).
void decodeMmrBitmap(JBIG2Coders& coders, JBIG2Bitmap& bitmap, JBIG2Bytes* data,
                     bool knownLength);

class JBIG2SymbolDict : public JBIG2Segment {
 public:
  using JBIG2Segment::JBIG2Segment;
  JBIG2SegmentKind kind() const override { return JBIG2SegmentKind::symbolDict; }
  std::vector<std::unique_ptr<JBIG2Bitmap>> symbols;
  std::unique_ptr<ArithContexts> genericContexts;
  std::unique_ptr<ArithContexts> refinementContexts;
};

class JBIG2PatternDict : public JBIG2Segment {
 public:
  using JBIG2Segment::JBIG2Segment;
  JBIG2SegmentKind kind() const override { return JBIG2SegmentKind::patternDict; }
  std::vector<std::unique_ptr<JBIG2Bitmap>> patterns;
};

class JBIG2CodeTable : public JBIG2Segment {
 public:
  using JBIG2Segment::JBIG2Segment;
  JBIG2SegmentKind kind() const override { return JBIG2SegmentKind::codeTable; }
  std::vector<HuffTableEntry> table;
};

// Text region decoding parameters (also used by aggregate symbols).
struct TextRegionParams {
  bool huff = false;
  bool refine = false;
  int width = 0;
  int height = 0;
  uint32_t numInstances = 0;
  int logStrips = 0;
  int refCorner = 1;
  bool transposed = false;
  int combOp = 0;
  int defPixel = 0;
  int dsOffset = 0;
  int rTemplate = 0;
  int8_t ratx[2] = {};
  int8_t raty[2] = {};
  int symCodeLength = 0;
  const std::vector<const JBIG2Bitmap*>* symbols = nullptr;
  // Huffman mode: FS, DS, DT, RDW, RDH, RDX, RDY, RSIZE and the symbol codes (or null
  // for codes of symCodeLength raw bits).
  const std::vector<HuffTableEntry>* tables[8] = {};
  const std::vector<HuffTableEntry>* symbolCodes = nullptr;
};
std::unique_ptr<JBIG2Bitmap> decodeTextRegion(JBIG2Coders& coders, JBIG2Bytes* data,
                                              const TextRegionParams& p);
// Bits of a symbol ID among count symbols; a single symbol still takes one bit under
// Huffman.
int codeLengthFor(uint64_t count, bool huff);

// One stream's segments after another (globals first), onto one page.
class JBIG2PageDecoder {
 public:
  // Reads and carries out the segments of stream (already reset); global marks the
  // globals stream.
  void decodeSegments(Stream* stream, bool global);
  // The page, or null when no page information segment was read.
  const JBIG2Bitmap* page() const { return page_.get(); }
  // Work charged so far (pixels decoded, bytes drawn and allocated).
  uint64_t workDone() const { return coders_.workDone; }

 private:
  struct SegmentHeader {
    uint32_t number = 0;
    int type = 0;
    std::vector<uint32_t> refs;
    uint32_t length = 0;
  };
  struct RegionInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    int combOp = 0;
  };
  typedef std::multimap<uint32_t, std::unique_ptr<JBIG2Segment>> SegmentList;

  bool readHeader(Stream* stream, SegmentHeader* header, bool* atEnd);
  bool readData(Stream* stream, const SegmentHeader& header, std::vector<uint8_t>* data);
  void dispatch(const SegmentHeader& header, JBIG2Bytes* data);

  void parsePageInformation(JBIG2Bytes* data);
  bool parseSymbolDictionary(const SegmentHeader& header, JBIG2Bytes* data);
  void parseTextRegion(const SegmentHeader& header, JBIG2Bytes* data);
  bool readTextRegionInfo(JBIG2Bytes* data, RegionInfo* info);
  void parsePatternDictionary(const SegmentHeader& header, JBIG2Bytes* data);
  void parseHalftoneRegion(const SegmentHeader& header, JBIG2Bytes* data);
  void parseGenericRegion(const SegmentHeader& header, JBIG2Bytes* data);
  void parseRefinementRegion(const SegmentHeader& header, JBIG2Bytes* data);
  void parseCodeTable(const SegmentHeader& header, JBIG2Bytes* data);

  bool readRegionInfo(JBIG2Bytes* data, RegionInfo* info);
  bool checkPosition(const RegionInfo& info, const char* message);
  void placeOrStore(const SegmentHeader& header, const RegionInfo& info,
                    std::unique_ptr<JBIG2Bitmap> bitmap);
  void growPageFor(const RegionInfo& info);
  bool becomesPage(const RegionInfo& info, const JBIG2Bitmap& bitmap) const;
  JBIG2Segment* lookupSegment(uint32_t number);
  void dropSegment(uint32_t number);
  void error(const char* message);
  // Reports message and gives false.
  bool fail(const char* message);

  JBIG2Coders coders_;
  std::unique_ptr<JBIG2Bitmap> page_;
  uint32_t pageWidth_ = 0;
  uint32_t pageHeight_ = 0;
  int defaultPixel_ = 0;
  // Nothing drawn on the page yet: all its pixels are the default pixel.
  bool pageBlank_ = false;
  SegmentList globals_;
  SegmentList segments_;
  SegmentList* current_ = &segments_;
  bool stop_ = false;
};

#endif  // LECTIO_CORE_FILTER_JBIG2_P_H
