// Symbol dictionaries: new symbols by height class, arithmetic- or Huffman-coded, as
// generic, refined or aggregate bitmaps or cut from a collective bitmap, and the
// exported symbol list.
#include <algorithm>

#include "core/filter-jbig2_p.h"

namespace {

// Decodes a symbol dictionary segment into a stored list of bitmaps that later segments can refer
// to. parseSymbolDictionary reads the header, gathers input symbols and code tables from the
// referred segments, prepares the shared coders and then runs SymbolDictDecoder. The decoder must
// produce the new symbols before it reads the export list, since both come from the same data in
// that order and exports copy finished bitmaps. Symbol ids count the inputs first and then the new
// symbols. A failure returns false, which ends the segment loop, and stores no dictionary.
constexpr char kUnexpectedEof[] = "Unexpected EOF in JBIG2 stream";
constexpr char kTooCostly[] = "JBIG2 stream too costly to decode";

// A symbol dictionary segment's flags, adaptive pixels and symbol counts.
struct SymbolDictHeader {
  bool huff = false;
  // New symbols are then built from known ones, by refining a single symbol or by placing several.
  bool refAgg = false;
  // Selector values that name no standard table call for a user table from the referred segments.
  uint32_t dhSel = 0, dwSel = 0, bmSizeSel = 0, aggSel = 0;
  // Asks for the arithmetic statistics kept by the last referred dictionary as a starting point;
  // contextRetained asks this dictionary to keep its own.
  bool contextUsed = false;
  bool contextRetained = false;
  int templ = 0;
  int rTemplate = 0;
  int8_t atx[4] = {}, aty[4] = {}, ratx[2] = {}, raty[2] = {};
  uint32_t numExported = 0;
  uint32_t numNew = 0;
};

// False at the end of data.
bool readSymbolDictHeader(JBIG2Bytes* data, SymbolDictHeader* h) {
  uint32_t flags;
  if (!data->readU16(&flags)) return false;
  h->huff = flags & 1;
  h->refAgg = flags >> 1 & 1;
  h->dhSel = flags >> 2 & 3;
  h->dwSel = flags >> 4 & 3;
  h->bmSizeSel = flags >> 6 & 1;
  h->aggSel = flags >> 7 & 1;
  h->contextUsed = flags >> 8 & 1;
  h->contextRetained = flags >> 9 & 1;
  h->templ = static_cast<int>(flags >> 10 & 3);
  h->rTemplate = static_cast<int>(flags >> 12 & 1);
  // The optional fields are present only for some flag combinations. Each condition decides where
  // the following fields start, so a wrong one would also shift the two counts at the end.
  if (!h->huff && !data->readPixelPairs(h->templ == 0 ? 4 : 1, h->atx, h->aty)) return false;
  if (h->refAgg && h->rTemplate == 0 && !data->readPixelPairs(2, h->ratx, h->raty)) return false;
  return data->readU32(&h->numExported) && data->readU32(&h->numNew);
}

// The Huffman tables DH, DW, BMSIZE and AGGINST: standard ones or the referred user
// tables in order. False when a user table is missing.
bool selectSymbolDictTables(const SymbolDictHeader& h,
                            const std::vector<const std::vector<HuffTableEntry>*>& userTables,
                            const std::vector<HuffTableEntry>* tables[4]) {
  // User tables are handed out in the order the selections below are made, so those lines must
  // keep their order. If only DH and AGGINST want user tables, DH takes the first and AGGINST the
  // second.
  size_t nextUser = 0;
  auto user = [&]() { return nextUser < userTables.size() ? userTables[nextUser++] : nullptr; };
  tables[0] = h.dhSel == 0 ? &standardHuffTable(4) : h.dhSel == 1 ? &standardHuffTable(5) : user();
  tables[1] = h.dwSel == 0 ? &standardHuffTable(2) : h.dwSel == 1 ? &standardHuffTable(3) : user();
  tables[2] = h.bmSizeSel == 0 ? &standardHuffTable(1) : user();
  tables[3] = h.aggSel == 0 ? &standardHuffTable(1) : user();
  return std::find(tables, tables + 4, nullptr) == tables + 4;
}

// The new symbols of one dictionary, height class by height class, and the list of
// those it exports. A step that fails leaves its reason in error.
class SymbolDictDecoder {
 public:
  // Keeps references to the header and the inputs, so both must outlive the decoder. The id code
  // length is worked out from inputs plus the full number of new symbols and stays the same while
  // known_ grows.
  SymbolDictDecoder(JBIG2Coders& coders, JBIG2Bytes* data, const SymbolDictHeader& h,
                    const std::vector<const JBIG2Bitmap*>& inputs,
                    const std::vector<HuffTableEntry>* const tables[4])
      : c_(coders), data_(data), h_(h), inputs_(inputs), known_(inputs) {
    std::copy(tables, tables + 4, tables_);
    codeLength_ = codeLengthFor(inputs.size() + h.numNew, h.huff);
  }

  bool decodeNewSymbols() {
    int64_t classHeight = 0;
    while (newSymbols_.size() < h_.numNew) {
      // A height class may be empty in arithmetic coding and add no symbol, so the symbol count
      // alone would not bound this loop; the check for exhausted data does.
      if (c_.starved(h_.huff, *data_)) return fail(kUnexpectedEof);
      int32_t dh;
      // The delta may be negative as long as the height stays positive: from 20, a delta of -5
      // gives 15, while -20 is refused.
      if (!decodeInt(iaDH, 0, &dh) || classHeight + dh <= 0 || classHeight + dh > INT32_MAX)
        return fail("Bad delta-height value in JBIG2 symbol dictionary");
      classHeight += dh;
      if (classHeight > 100000) return fail("Bogus symbol height value in JBIG2 symbol dictionary");
      if (!decodeHeightClass(classHeight)) return false;
    }
    return true;
  }

  // The list is a series of run lengths that alternate between skipped and exported symbols,
  // starting with skipped. With 3 inputs and 2 new symbols, runs 3 and 2 skip the inputs and
  // export both new symbols. Runs must cover the inputs and new symbols exactly.
  bool readExports(JBIG2SymbolDict* dict) {
    const uint64_t total = inputs_.size() + h_.numNew;
    uint64_t index = 0;
    bool exporting = false;
    bool lastRunEmpty = false;
    while (index < total) {
      if (c_.starved(h_.huff, *data_)) return fail(kUnexpectedEof);
      int32_t run = 0;
      const bool decoded = h_.huff ? c_.huff.decodeInt(&run, standardHuffTable(1))
                                   : c_.arith.decodeInt(&run, c_.integers[iaEX]);
      if (!decoded || run < 0 || index + static_cast<uint64_t>(run) > total)
        return fail("Too many exported symbols in JBIG2 symbol dictionary");
      // One empty run is legal and simply flips the state, for instance to export from symbol 0.
      // Two in a row would change nothing, so refusing them makes index advance at least every
      // second turn.
      if (run == 0 && lastRunEmpty)
        return fail("Invalid exported symbol list in JBIG2 symbol dictionary");
      lastRunEmpty = run == 0;
      if (exporting && !exportRun(dict, index, static_cast<uint64_t>(run))) return false;
      index += static_cast<uint64_t>(run);
      exporting = !exporting;
    }
    // exportRun refuses to go above the announced count, so together the two checks make it exact.
    if (dict->symbols.size() < h_.numExported)
      return fail("Too few symbols in JBIG2 symbol dictionary");
    return true;
  }

  // Stays null when a bitmap decoder returns null without a message; decodeHeightClass then
  // reports the cost message instead.
  const char* error = nullptr;

 private:
  bool fail(const char* message) {
    error = message;
    return false;
  }

  // Callers name both sources, the context for arithmetic coding and the index into tables_ for
  // Huffman. A false result is how decodeHeightClass sees the out-of-band value.
  bool decodeInt(IntContext context, int table, int32_t* value) {
    return h_.huff ? c_.huff.decodeInt(value, *tables_[table])
                   : c_.arith.decodeInt(value, c_.integers[context]);
  }

  // One height class: symbol widths until the out-of-band value, each symbol decoded
  // at once or, for Huffman without refinement, cut from one collective bitmap.
  bool decodeHeightClass(int64_t classHeight) {
    int64_t symWidth = 0, totalWidth = 0;
    const size_t classFirst = newSymbols_.size();
    std::vector<int64_t> widths;
    for (;;) {
      if (c_.starved(h_.huff, *data_)) return fail(kUnexpectedEof);
      int32_t dw;
      // The end mark is read even after the last expected symbol; another width in its place is
      // refused by the next check.
      if (!decodeInt(iaDW, 1, &dw)) break;
      if (newSymbols_.size() >= h_.numNew)
        return fail("Too many symbols in JBIG2 symbol dictionary");
      if (symWidth + dw <= 0 || symWidth + dw > INT32_MAX)
        return fail("Bad delta-height value in JBIG2 symbol dictionary");
      symWidth += dw;
      if (symWidth > 100000) return fail("Bogus symbol width value in JBIG2 symbol dictionary");
      totalWidth += symWidth;
      if (h_.huff && !h_.refAgg) {
        // The bitmap comes only at the end of the class. The null entry holds its place, so the
        // symbol count stays right and cutCollective can fill it by index.
        widths.push_back(symWidth);
        newSymbols_.emplace_back();
        continue;
      }
      // Checked before decodeSymbol narrows the sizes to int.
      if (!JBIG2Bitmap::fits(symWidth, classHeight)) return fail(kTooCostly);
      std::unique_ptr<JBIG2Bitmap> bitmap = decodeSymbol(symWidth, classHeight);
      if (!bitmap) return error ? false : fail(kTooCostly);
      // Added at once, so the next symbol can already refer to this one. The raw pointer stays
      // good because moving the owner does not move the bitmap.
      known_.push_back(bitmap.get());
      newSymbols_.push_back(std::move(bitmap));
    }
    if (h_.huff && !h_.refAgg) return cutCollective(classFirst, widths, totalWidth, classHeight);
    return true;
  }

  std::unique_ptr<JBIG2Bitmap> decodeSymbol(int64_t width, int64_t height) {
    if (!h_.refAgg) {
      GenericParams gp;
      gp.width = static_cast<int>(width);
      gp.height = static_cast<int>(height);
      gp.templ = h_.templ;
      std::copy(h_.atx, h_.atx + 4, gp.atx);
      std::copy(h_.aty, h_.aty + 4, gp.aty);
      // No data pointer is passed: parseSymbolDictionary has already started the arithmetic
      // decoder, and the symbols follow one another in that single coded run.
      return decodeGenericBitmap(c_, gp, nullptr, true);
    }
    int32_t instances = 0;
    decodeInt(iaAI, 3, &instances);
    // A single instance has a shorter coding of its own, with just an id and an offset, and does
    // not go through the text region decoder.
    if (instances == 1) return decodeRefinedSymbol(width, height);
    return decodeAggregateSymbol(width, height, instances);
  }

  // One known symbol refined; null with error set for an unknown symbol id.
  std::unique_ptr<JBIG2Bitmap> decodeRefinedSymbol(int64_t width, int64_t height) {
    const uint32_t id =
        h_.huff ? c_.huff.readBits(codeLength_) : c_.arith.decodeIaid(codeLength_, c_.iaid);
    int32_t rdx = 0, rdy = 0;
    // Declared outside the branch because the arithmetic decoder still reads from it in
    // decodeRefinementBitmap at the end of the method.
    JBIG2Bytes refinementData;
    if (h_.huff) {
      c_.huff.decodeInt(&rdx, standardHuffTable(15));
      c_.huff.decodeInt(&rdy, standardHuffTable(15));
      int32_t size = 0;
      c_.huff.decodeInt(&size, standardHuffTable(1));
      // Refinement pixels are arithmetic-coded even in a Huffman dictionary. They sit in a
      // byte-aligned block of the given size, on which the arithmetic decoder is started anew for
      // each symbol.
      c_.huff.alignToByte();
      refinementData = data_->take(static_cast<uint32_t>(size));
      c_.arith.start(&refinementData);
    } else {
      c_.arith.decodeInt(&rdx, c_.integers[iaRDX]);
      c_.arith.decodeInt(&rdy, c_.integers[iaRDY]);
    }
    // The id code has room for symbols not decoded yet. With 3 inputs and 2 new symbols, the first
    // new one may refer to ids 0 to 2, and 3 or 4 is refused.
    if (id >= known_.size()) {
      fail("Invalid symbol ID in JBIG2 symbol dictionary");
      return nullptr;
    }
    RefinementParams rp;
    rp.width = static_cast<int>(width);
    rp.height = static_cast<int>(height);
    rp.templ = h_.rTemplate;
    rp.reference = known_[id];
    rp.dx = rdx;
    rp.dy = rdy;
    std::copy(h_.ratx, h_.ratx + 2, rp.atx);
    std::copy(h_.raty, h_.raty + 2, rp.aty);
    return decodeRefinementBitmap(c_, rp);
  }

  // Several known symbols placed as a small text region.
  std::unique_ptr<JBIG2Bitmap> decodeAggregateSymbol(int64_t width, int64_t height,
                                                     int32_t instances) {
    TextRegionParams tp;
    tp.huff = h_.huff;
    tp.refine = true;
    tp.width = static_cast<int>(width);
    tp.height = static_cast<int>(height);
    tp.numInstances = static_cast<uint32_t>(std::max(instances, 0));
    tp.rTemplate = h_.rTemplate;
    std::copy(h_.ratx, h_.ratx + 2, tp.ratx);
    std::copy(h_.raty, h_.raty + 2, tp.raty);
    tp.symCodeLength = codeLength_;
    // Points at the live list, so an aggregate can use the inputs and the new symbols decoded
    // before it.
    tp.symbols = &known_;
    // The standard fixes these tables for aggregates, so the dictionary's own table selections do
    // not apply here.
    static const int kAggregateTables[8] = {6, 8, 11, 15, 15, 15, 15, 1};
    for (int i = 0; i < 8; ++i) tp.tables[i] = &standardHuffTable(kAggregateTables[i]);
    return decodeTextRegion(c_, data_, tp);
  }

  // The height class's collective bitmap, raw or MMR-coded, cut into its symbols.
  bool cutCollective(size_t classFirst, const std::vector<int64_t>& widths, int64_t totalWidth,
                     int64_t classHeight) {
    int32_t size = 0;
    c_.huff.decodeInt(&size, *tables_[2]);
    c_.huff.alignToByte();
    // A class without widths has nothing to cut, and is an error in this form of coding.
    if (totalWidth == 0) return fail("Invalid height class width in JBIG2 symbol dictionary");
    std::unique_ptr<JBIG2Bitmap> collective = JBIG2Bitmap::make(0, totalWidth, classHeight);
    if (!collective || !c_.charge(collective->byteCount())) return fail(kTooCostly);
    // Size 0 marks an uncompressed bitmap, stored as whole bytes for each row; otherwise size is
    // the length of the MMR data.
    if (size == 0) {
      for (int y = 0; y < collective->height(); ++y) {
        uint8_t* row = collective->row(y);
        for (int i = 0; i < collective->lineBytes(); ++i)
          row[i] = static_cast<uint8_t>(data_->next());
      }
    } else {
      JBIG2Bytes mmrData = data_->take(static_cast<uint32_t>(size));
      // The length is known here, so the decoder does not look for an end-of-block code.
      decodeMmrBitmap(c_, *collective, &mmrData, true);
    }
    // Symbols lie side by side in the order of their widths. Width deltas 10, 2 and -3 give widths
    // 10, 12 and 9, cut at x = 0, 10 and 22 from a bitmap 31 wide.
    int64_t x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      newSymbols_[classFirst + i] = collective->cutOut(x, 0, widths[i], classHeight);
      x += widths[i];
    }
    return true;
  }

  bool exportRun(JBIG2SymbolDict* dict, uint64_t index, uint64_t run) {
    // Tested for the whole run before anything is copied, so an oversized run costs no work.
    if (dict->symbols.size() + run > h_.numExported)
      return fail("Too many exported symbols in JBIG2 symbol dictionary");
    const size_t numInputs = inputs_.size();
    for (uint64_t i = index; i < index + run; ++i) {
      // Indexes past the inputs are shifted down: with 3 inputs, index 4 is the second new symbol.
      const JBIG2Bitmap* symbol = i < numInputs ? inputs_[i] : newSymbols_[i - numInputs].get();
      std::unique_ptr<JBIG2Bitmap> copy;
      // The order matters: a missing symbol is caught first, then the copy is paid for, then made.
      // Exports are copies because inputs belong to other dictionaries and new symbols are freed
      // with the decoder.
      if (!symbol || !c_.charge(symbol->byteCount()) || !(copy = symbol->clone(0))) return fail(kTooCostly);
      dict->symbols.push_back(std::move(copy));
    }
    return true;
  }

  JBIG2Coders& c_;
  JBIG2Bytes* data_;
  const SymbolDictHeader& h_;
  const std::vector<const JBIG2Bitmap*>& inputs_;
  const std::vector<HuffTableEntry>* tables_[4] = {};
  int codeLength_ = 0;
  // Owns the new bitmaps; known_ holds plain pointers to them and to the inputs.
  std::vector<std::unique_ptr<JBIG2Bitmap>> newSymbols_;
  // Inputs, then new symbols as they are decoded: what aggregates refer to.
  std::vector<const JBIG2Bitmap*> known_;
};

}  // namespace

bool JBIG2PageDecoder::parseSymbolDictionary(const SegmentHeader& header, JBIG2Bytes* data) {
  SymbolDictHeader h;
  if (!readSymbolDictHeader(data, &h)) return fail(kUnexpectedEof);

  std::vector<const JBIG2Bitmap*> symbols;
  std::vector<const std::vector<HuffTableEntry>*> userTables;
  const JBIG2SymbolDict* lastDict = nullptr;
  // The order of the references sets the symbol ids and the order in which user tables are used.
  // References that cannot be found are passed over.
  for (uint32_t ref : header.refs) {
    const JBIG2Segment* seg = lookupSegment(ref);
    if (!seg) continue;
    if (seg->kind() == JBIG2SegmentKind::symbolDict) {
      lastDict = static_cast<const JBIG2SymbolDict*>(seg);
      if (symbols.size() + lastDict->symbols.size() > kMaxSymbols)
        return fail("Too many input symbols in JBIG2 symbol dictionary");
      for (const auto& symbol : lastDict->symbols) symbols.push_back(symbol.get());
    } else if (seg->kind() == JBIG2SegmentKind::codeTable) {
      userTables.push_back(&static_cast<const JBIG2CodeTable*>(seg)->table);
    }
  }
  // The loop above keeps symbols.size() within kMaxSymbols, so the subtraction cannot wrap,
  // whereas adding a huge numNew from the stream could.
  if (h.numNew > kMaxSymbols - symbols.size())
    return fail("Too many input symbols in JBIG2 symbol dictionary");

  const std::vector<HuffTableEntry>* tables[4] = {};
  // Statistics come from the last referred dictionary only, even if several supply symbols.
  const bool retained = h.contextUsed && lastDict;
  if (h.huff) {
    if (!selectSymbolDictTables(h, userTables, tables))
      return fail("Missing code table in JBIG2 symbol dictionary");
    coders_.huff.setSource(data);
  } else {
    // Contexts are set up before the decoder starts on the data. The integer contexts get only the
    // id code length and take nothing from the earlier dictionary.
    coders_.resetGenericContexts(h.templ, retained ? lastDict->genericContexts.get() : nullptr);
    coders_.resetIntegerContexts(codeLengthFor(symbols.size() + h.numNew, false));
    coders_.arith.start(data);
  }
  // Outside the branch above, since refinement uses arithmetic coding in Huffman dictionaries too.
  if (h.refAgg)
    coders_.resetRefinementContexts(h.rTemplate,
                                    retained ? lastDict->refinementContexts.get() : nullptr);

  SymbolDictDecoder decoder(coders_, data, h, symbols, tables);
  auto dict = std::make_unique<JBIG2SymbolDict>(header.number);
  if (!decoder.decodeNewSymbols() || !decoder.readExports(dict.get())) return fail(decoder.error);
  // Copied after decoding, when the statistics have their final state; the coders are shared, and
  // a later segment will reset them.
  if (!h.huff && h.contextRetained) {
    dict->genericContexts = std::make_unique<ArithContexts>(coders_.generic);
    if (h.refAgg) dict->refinementContexts = std::make_unique<ArithContexts>(coders_.refinement);
  }
  current_->emplace(header.number, std::move(dict));
  return true;
}
