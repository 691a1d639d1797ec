// Text regions: symbol instances placed in strips, arithmetic- or Huffman-coded, with
// refinement.
#include <algorithm>

#include "core/ErrorReport.h"
#include "core/filter-jbig2_p.h"

namespace {

// Coordinates of instances are kept far from overflow; beyond this they miss every bitmap.
constexpr int64_t kCoordinateLimit = int64_t{1} << 40;

// What one instance costs before any drawing, so that instances that draw nothing
// still spend the budget.
constexpr uint64_t kInstanceCost = 64;
// Consecutive instances that cannot be drawn; a run this long means the data are
// garbage and the rest of the region is dropped.
constexpr int kMaxBadInstanceRun = 16;

int64_t clampCoordinate(int64_t v) {
  return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

void report(const JBIG2Coders& coders, const char* message) {
  reportError(errSyntaxError, coders.errorPos, message);
}

// What one step of a text region leaves: an instance drawn or skipped (go on), the
// region kept as drawn so far, or no region (budget spent, refinement undecodable).
enum class TextStep { kDrawn, kSkipped, kEndRegion, kFail };

// Symbol instances, strip by strip, onto one region.
class TextRegionDecoder {
 public:
  TextRegionDecoder(JBIG2Coders& coders, JBIG2Bytes* data, const TextRegionParams& p,
                    JBIG2Bitmap* region)
      : c_(coders),
        data_(data),
        p_(p),
        region_(region),
        strips_(int64_t{1} << p.logStrips),
        right_(p.refCorner == 2 || p.refCorner == 3),
        bottom_(p.refCorner == 0 || p.refCorner == 2) {}

  // False when the region is lost.
  bool decodeStrips() {
    int32_t dt;
    if (!decodeInt(iaDT, 2, &dt)) return true;
    int64_t stripT = -int64_t{dt} * strips_;
    int64_t firstS = 0;
    while (instances_ < p_.numInstances) {
      if (c_.starved(p_.huff, *data_)) {
        dataEnded();
        return true;
      }
      if (!decodeInt(iaDT, 2, &dt)) break;
      stripT = clampCoordinate(stripT + int64_t{dt} * strips_);
      int32_t dfs;
      if (!decodeInt(iaFS, 0, &dfs)) break;
      firstS = clampCoordinate(firstS + dfs);
      const TextStep step = decodeStrip(stripT, firstS);
      if (step == TextStep::kFail) return false;
      if (step == TextStep::kEndRegion) return true;
    }
    return true;
  }

 private:
  bool decodeInt(IntContext context, int table, int32_t* value) {
    return p_.huff ? c_.huff.decodeInt(value, *p_.tables[table])
                   : c_.arith.decodeInt(value, c_.integers[context]);
  }

  // The instances of one strip until the out-of-band S delta; kDrawn to go on with
  // the next strip.
  TextStep decodeStrip(int64_t stripT, int64_t firstS) {
    int64_t curS = firstS;
    for (bool first = true;; first = false) {
      if (!first) {
        if (c_.starved(p_.huff, *data_)) return dataEnded();
        int32_t ids;
        if (!decodeInt(iaDS, 1, &ids)) return TextStep::kDrawn;
        // A strip that runs past the announced count is damaged; nothing more is drawn.
        if (instances_ >= p_.numInstances) return TextStep::kEndRegion;
        curS = clampCoordinate(curS + int64_t{ids} + p_.dsOffset);
      }
      const TextStep step = decodeInstance(stripT, &curS);
      if (step == TextStep::kEndRegion || step == TextStep::kFail) return step;
    }
  }

  int64_t readStripOffset() {
    if (strips_ == 1) return 0;
    if (p_.huff) return c_.huff.readBits(p_.logStrips);
    int32_t it = 0;
    c_.arith.decodeInt(&it, c_.integers[iaIT]);
    return it;
  }

  uint32_t readSymbolId() {
    if (!p_.huff) return c_.arith.decodeIaid(p_.symCodeLength, c_.iaid);
    int32_t code = -1;
    if (p_.symbolCodes)
      c_.huff.decodeInt(&code, *p_.symbolCodes);
    else
      code = static_cast<int32_t>(c_.huff.readBits(p_.symCodeLength));
    return static_cast<uint32_t>(code);
  }

  int32_t readRefinementFlag() {
    int32_t ri = 0;
    if (!p_.refine) return ri;
    if (p_.huff)
      ri = c_.huff.readBit();
    else
      c_.arith.decodeInt(&ri, c_.integers[iaRI]);
    return ri;
  }

  TextStep decodeInstance(int64_t stripT, int64_t* curS) {
    const int64_t t = clampCoordinate(stripT + readStripOffset());
    const uint32_t id = readSymbolId();
    const int32_t ri = readRefinementFlag();
    // An instance read partly from beyond the data is not drawn.
    if (c_.starved(p_.huff, *data_)) return dataEnded();
    ++instances_;
    if (!c_.charge(kInstanceCost)) return TextStep::kFail;
    const std::vector<const JBIG2Bitmap*>& symbols = *p_.symbols;
    if (id >= symbols.size() || !symbols[id])
      return skipBad("Invalid symbol number in JBIG2 text region");
    const JBIG2Bitmap* symbol = symbols[id];
    std::unique_ptr<JBIG2Bitmap> refined;
    if (ri) {
      const TextStep step = refine(&symbol, &refined);
      if (step != TextStep::kDrawn) return step;
    }
    return place(*symbol, t, curS);
  }

  // The instance's symbol refined by its size and offset deltas.
  TextStep refine(const JBIG2Bitmap** symbol, std::unique_ptr<JBIG2Bitmap>* refined) {
    int32_t rdw = 0, rdh = 0, rdx = 0, rdy = 0;
    decodeInt(iaRDW, 3, &rdw);
    decodeInt(iaRDH, 4, &rdh);
    decodeInt(iaRDX, 5, &rdx);
    decodeInt(iaRDY, 6, &rdy);
    JBIG2Bytes refinementData;
    if (p_.huff) {
      int32_t size = 0;
      c_.huff.decodeInt(&size, *p_.tables[7]);
      c_.huff.alignToByte();
      refinementData = data_->take(static_cast<uint32_t>(size));
      if (c_.starved(p_.huff, *data_)) return dataEnded();
      c_.arith.start(&refinementData);
    }
    const int64_t width = int64_t{(*symbol)->width()} + rdw;
    const int64_t height = int64_t{(*symbol)->height()} + rdh;
    if (!JBIG2Bitmap::fits(width, height)) return skipBad("Bad size in JBIG2 text region segment");
    RefinementParams rp;
    rp.width = static_cast<int>(width);
    rp.height = static_cast<int>(height);
    rp.templ = p_.rTemplate;
    rp.reference = *symbol;
    rp.dx = (rdw >> 1) + int64_t{rdx};
    rp.dy = (rdh >> 1) + int64_t{rdy};
    std::copy(p_.ratx, p_.ratx + 2, rp.atx);
    std::copy(p_.raty, p_.raty + 2, rp.aty);
    *refined = decodeRefinementBitmap(c_, rp);
    if (!*refined) return TextStep::kFail;
    *symbol = refined->get();
    return TextStep::kDrawn;
  }

  // Draws the symbol at the reference corner and moves S past it.
  TextStep place(const JBIG2Bitmap& symbol, int64_t t, int64_t* curS) {
    const int64_t wi = symbol.width(), hi = symbol.height();
    if (!p_.transposed && right_) *curS += wi - 1;
    if (p_.transposed && bottom_) *curS += hi - 1;
    const int64_t s = *curS;
    const int64_t x = p_.transposed ? (right_ ? t - wi + 1 : t) : (right_ ? s - wi + 1 : s);
    const int64_t y = p_.transposed ? (bottom_ ? s - hi + 1 : s) : (bottom_ ? t - hi + 1 : t);
    if (!c_.charge(region_->blend(symbol, x, y, p_.combOp))) return TextStep::kFail;
    badRun_ = 0;
    if (!p_.transposed && !right_) *curS += wi - 1;
    if (p_.transposed && !bottom_) *curS += hi - 1;
    return TextStep::kDrawn;
  }

  // The data ended before the instances did: the region keeps what was drawn.
  TextStep dataEnded() {
    report(c_, "Unexpected EOF in JBIG2 stream");
    return TextStep::kEndRegion;
  }

  // Reports a bad instance; a long enough run of them ends the region.
  TextStep skipBad(const char* message) {
    report(c_, message);
    if (++badRun_ < kMaxBadInstanceRun) return TextStep::kSkipped;
    report(c_, "Too many bad symbol instances in JBIG2 text region");
    return TextStep::kEndRegion;
  }

  JBIG2Coders& c_;
  JBIG2Bytes* data_;
  const TextRegionParams& p_;
  JBIG2Bitmap* region_;
  const int64_t strips_;
  const bool right_;
  const bool bottom_;
  uint32_t instances_ = 0;
  int badRun_ = 0;
};

}  // namespace

int codeLengthFor(uint64_t count, bool huff) {
  if (count < 2) return huff ? 1 : 0;
  int bits = 0;
  while ((uint64_t{1} << bits) < count) ++bits;
  return bits;
}

std::unique_ptr<JBIG2Bitmap> decodeTextRegion(JBIG2Coders& c, JBIG2Bytes* data,
                                              const TextRegionParams& p) {
  std::unique_ptr<JBIG2Bitmap> region = JBIG2Bitmap::make(0, p.width, p.height);
  if (!region || !c.charge(region->byteCount())) return nullptr;
  region->fill(p.defPixel);
  TextRegionDecoder decoder(c, data, p, region.get());
  if (!decoder.decodeStrips()) return nullptr;
  return region;
}

namespace {

// The region segment's flags, Huffman flags, refinement pixels and instance count.
// False at the end of data.
bool readTextRegionHeader(JBIG2Bytes* data, TextRegionParams* p, uint32_t* huffFlags) {
  uint32_t flags;
  if (!data->readU16(&flags)) return false;
  p->huff = flags & 1;
  p->refine = flags >> 1 & 1;
  p->logStrips = static_cast<int>(flags >> 2 & 3);
  p->refCorner = static_cast<int>(flags >> 4 & 3);
  p->transposed = flags >> 6 & 1;
  p->combOp = static_cast<int>(flags >> 7 & 3);
  p->defPixel = static_cast<int>(flags >> 9 & 1);
  p->dsOffset = static_cast<int>(flags >> 10 & 0x1f);
  if (p->dsOffset >= 16) p->dsOffset -= 32;
  p->rTemplate = static_cast<int>(flags >> 15 & 1);
  if (p->huff && !data->readU16(huffFlags)) return false;
  if (p->refine && p->rTemplate == 0 && !data->readPixelPairs(2, p->ratx, p->raty)) return false;
  return data->readU32(&p->numInstances);
}

// The Huffman tables FS ... RSIZE: standard ones or the referred user tables in order.
// False when a user table is missing.
bool selectTextRegionTables(uint32_t huffFlags,
                            const std::vector<const std::vector<HuffTableEntry>*>& userTables,
                            TextRegionParams* p) {
  size_t nextUser = 0;
  auto pick = [&](uint32_t selector,
                  std::initializer_list<int> standard) -> const std::vector<HuffTableEntry>* {
    if (selector < standard.size()) return &standardHuffTable(standard.begin()[selector]);
    return nextUser < userTables.size() ? userTables[nextUser++] : nullptr;
  };
  p->tables[0] = pick(huffFlags & 3, {6, 7});
  p->tables[1] = pick(huffFlags >> 2 & 3, {8, 9, 10});
  p->tables[2] = pick(huffFlags >> 4 & 3, {11, 12, 13});
  p->tables[3] = pick(huffFlags >> 6 & 3, {14, 15});
  p->tables[4] = pick(huffFlags >> 8 & 3, {14, 15});
  p->tables[5] = pick(huffFlags >> 10 & 3, {14, 15});
  p->tables[6] = pick(huffFlags >> 12 & 3, {14, 15});
  p->tables[7] = pick(huffFlags >> 14 & 1, {1});
  return std::find(p->tables, p->tables + 8, nullptr) == p->tables + 8;
}

// The code lengths of the symbol IDs, themselves coded with a table of 35 run codes,
// built into the symbol code table. False on an invalid code.
bool readSymbolCodes(HuffDecoder& huff, size_t symbolCount,
                     std::vector<HuffTableEntry>* symbolCodes) {
  std::vector<HuffTableEntry> runCodes;
  for (int32_t i = 0; i < 35; ++i)
    runCodes.push_back({i, static_cast<int>(huff.readBits(4)), 0, 0});
  buildHuffTable(runCodes);
  int previous = -1;
  for (uint32_t i = 0; i < symbolCount;) {
    int32_t code;
    if (!huff.decodeInt(&code, runCodes)) return false;
    int length = 0;
    uint32_t repeat = 1;
    if (code < 32) {
      length = code;
    } else if (code == 32) {
      if (previous < 0) return false;
      length = previous;
      repeat = 3 + huff.readBits(2);
    } else if (code == 33) {
      repeat = 3 + huff.readBits(3);
    } else {
      repeat = 11 + huff.readBits(7);
    }
    previous = length;
    for (; repeat > 0 && i < symbolCount; --repeat, ++i)
      symbolCodes->push_back({static_cast<int32_t>(i), length, 0, 0});
  }
  buildHuffTable(*symbolCodes);
  huff.alignToByte();
  return true;
}

}  // namespace

bool JBIG2PageDecoder::readTextRegionInfo(JBIG2Bytes* data, RegionInfo* info) {
  if (!readRegionInfo(data, info)) return false;
  if (info->width == 0 || info->height == 0) {
    error("Bad size in JBIG2 text region segment");
    return false;
  }
  if (!checkPosition(*info, "Bad size or position in JBIG2 text region segment")) return false;
  if (!JBIG2Bitmap::fits(info->width, info->height)) {
    error("Bad size in JBIG2 text region segment");
    return false;
  }
  return true;
}

void JBIG2PageDecoder::parseTextRegion(const SegmentHeader& header, JBIG2Bytes* data) {
  RegionInfo info;
  if (!readTextRegionInfo(data, &info)) return;
  uint32_t huffFlags = 0;
  TextRegionParams p;
  if (!readTextRegionHeader(data, &p, &huffFlags)) return error("Unexpected EOF in JBIG2 stream");
  p.width = static_cast<int>(info.width);
  p.height = static_cast<int>(info.height);

  std::vector<const JBIG2Bitmap*> symbols;
  std::vector<const std::vector<HuffTableEntry>*> userTables;
  for (uint32_t ref : header.refs) {
    const JBIG2Segment* seg = lookupSegment(ref);
    if (!seg) return error("Invalid segment reference in JBIG2 text region");
    if (seg->kind() == JBIG2SegmentKind::symbolDict) {
      const auto& dictSymbols = static_cast<const JBIG2SymbolDict*>(seg)->symbols;
      if (symbols.size() + dictSymbols.size() > kMaxSymbols)
        return error("Too many symbols in JBIG2 text region");
      for (const auto& symbol : dictSymbols) symbols.push_back(symbol.get());
    } else if (seg->kind() == JBIG2SegmentKind::codeTable) {
      userTables.push_back(&static_cast<const JBIG2CodeTable*>(seg)->table);
    }
  }
  p.symbols = &symbols;
  p.symCodeLength = codeLengthFor(symbols.size(), p.huff);

  std::vector<HuffTableEntry> symbolCodes;
  if (p.huff) {
    if (!selectTextRegionTables(huffFlags, userTables, &p))
      return error("Missing code table in JBIG2 text region");
    coders_.huff.setSource(data);
    if (!readSymbolCodes(coders_.huff, symbols.size(), &symbolCodes))
      return error("Invalid code in JBIG2 text region");
    p.symbolCodes = &symbolCodes;
  } else {
    coders_.resetIntegerContexts(p.symCodeLength);
    coders_.arith.start(data);
  }
  if (p.refine) coders_.resetRefinementContexts(p.rTemplate, nullptr);
  std::unique_ptr<JBIG2Bitmap> region = decodeTextRegion(coders_, data, p);
  if (!region) {
    error("JBIG2 stream too costly to decode");
    stop_ = true;
    return;
  }
  placeOrStore(header, info, std::move(region));
}
