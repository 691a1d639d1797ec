// The segment loop of a JBIG2 stream: headers, segment data, the page, generic and
// refinement regions and code tables. Text, symbol, pattern and halftone segments are in
// their own files.
#include <algorithm>

#include "core/ErrorReport.h"
#include "core/Stream.h"
#include "core/filter-jbig2_p.h"

namespace {

// Walks a JBIG2 stream one segment at a time: decodeSegments reads a header, loads the segment's
// data into memory and hands it to dispatch, which picks a parser by type. Region parsers build a
// bitmap with the shared coders and pass it to placeOrStore, which keeps intermediate results
// under their segment number and puts the others on the page. Page information must come before
// the first region, because regions draw on the page bitmap. Global segments go into their own
// list, which lookupSegment searches along with the page's list. Setting stop_ ends the walk
// early.
bool readBytes(Stream* stream, int n, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int c = stream->getChar();
    if (c == EOF) return false;
    v = v << 8 | static_cast<uint32_t>(c);
  }
  *value = v;
  return true;
}

// These region types are kept for a later segment to refer to instead of being drawn on the page.
bool isIntermediate(int type) {
  return type == 4 || type == 20 || type == 36 || type == 40;
}

constexpr uint32_t kUnknownLength = 0xffffffff;

}  // namespace

void JBIG2PageDecoder::error(const char* message) {
  reportError(errSyntaxError, coders_.errorPos, message);
}

bool JBIG2PageDecoder::fail(const char* message) {
  error(message);
  return false;
}

void JBIG2PageDecoder::decodeSegments(Stream* stream, bool global) {
  current_ = global ? &globals_ : &segments_;
  // Cleared for each stream, so an end-of-file segment or a failure in one stream does not keep
  // the next from being read.
  stop_ = false;
  std::vector<uint8_t> data;
  while (!stop_) {
    coders_.errorPos = stream->getPos();
    SegmentHeader header;
    bool atEnd = false;
    if (!readHeader(stream, &header, &atEnd)) {
      if (!atEnd) error("Unexpected EOF in JBIG2 stream");
      return;
    }
    const int t = header.type;
    // Region parsers use page_ without a null check of their own and rely on this one.
    // Dictionaries (0, 16) and code tables (53) need no page and pass.
    if (!page_ && ((t >= 4 && t <= 7) || (t >= 20 && t <= 43))) {
      error("First JBIG2 segment associated with a page must be a page information segment");
      return;
    }
    if (!readData(stream, header, &data)) return;
    // Each segment earns work in proportion to its bytes, capped at kWorkBudget, so small data
    // cannot pay for huge bitmaps and unspent work does not pile up without limit.
    coders_.workLeft = std::min(kWorkBudget, coders_.workLeft + data.size() * kWorkPerByte);
    JBIG2Bytes bytes{data.data(), data.size(), 0};
    dispatch(header, &bytes);
  }
}

bool JBIG2PageDecoder::readHeader(Stream* stream, SegmentHeader* header, bool* atEnd) {
  // Running out inside the segment number counts as the normal end of the stream; running out
  // later in the header is reported by decodeSegments as an error.
  if (!readBytes(stream, 4, &header->number)) {
    *atEnd = true;
    return false;
  }
  uint32_t flags, refByte;
  if (!readBytes(stream, 1, &flags) || !readBytes(stream, 1, &refByte)) return false;
  header->type = static_cast<int>(flags & 0x3f);
  uint32_t refCount = refByte >> 5;
  // The top three bits give a short count, and 7 marks the long form, where the low 29 bits of a
  // four-byte field hold it. Bytes E0 00 00 09 give 0xE0000009 & 0x1fffffff, so nine references.
  if (refCount == 7) {
    uint32_t rest;
    if (!readBytes(stream, 3, &rest)) return false;
    refCount = (refByte << 24 | rest) & 0x1fffffff;
    const unsigned retentionBytes = (refCount + 9) / 8;
    if (stream->discardChars(retentionBytes) != retentionBytes) return false;
  }
  // The width of a reference depends on this segment's own number: segment 256 uses one byte for
  // each reference, segment 257 two and segment 65537 four.
  const int refSize = header->number <= 256 ? 1 : header->number <= 65536 ? 2 : 4;
  // Grows as the numbers arrive, so a false count costs no more than the data present.
  for (uint32_t i = 0; i < refCount; ++i) {
    uint32_t ref;
    if (!readBytes(stream, refSize, &ref)) return false;
    header->refs.push_back(ref);
  }
  uint32_t pageAssociation;
  // The page number is read only to reach the length field behind it; its size depends on a flag
  // bit.
  if (!readBytes(stream, flags & 0x40 ? 4 : 1, &pageAssociation)) return false;
  return readBytes(stream, 4, &header->length);
}

// Fills data with the segment's bytes. Data cut short still returns true, so the parser works with
// what is there and meets the end itself; false is kept for a length that cannot be handled, and
// ends the walk.
bool JBIG2PageDecoder::readData(Stream* stream, const SegmentHeader& header,
                                std::vector<uint8_t>* data) {
  data->clear();
  if (header.length != kUnknownLength) {
    // Read in steps, so that a false length costs no more than the data present.
    while (data->size() < header.length) {
      const size_t step = std::min<size_t>(header.length - data->size(), 1 << 16);
      const size_t old = data->size();
      data->resize(old + step);
      const int got = stream->readBlock(reinterpret_cast<char*>(data->data() + old),
                                        static_cast<int>(step));
      // Trims the buffer to the bytes that really arrived, so its size stays the true amount of
      // data.
      data->resize(old + static_cast<size_t>(std::max(got, 0)));
      if (got <= 0) break;
    }
    return true;
  }
  if (header.type != 38) {
    error("Invalid segment length in JBIG2 stream");
    return false;
  }
  // An immediate generic region of unknown length: its data end with 0xFF 0xAC
  // (arithmetic) or 0x00 0x00 (MMR), then a row count of 4 bytes.
  auto take = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const int c = stream->getChar();
      if (c == EOF) return false;
      data->push_back(static_cast<uint8_t>(c));
    }
    return true;
  };
  // These are 17 bytes of region information (four 32-bit fields and a flag byte) and then the
  // generic region flags, which land at index 17.
  if (!take(18)) return true;
  const bool mmr = (*data)[17] & 1;
  const int templ = (*data)[17] >> 1 & 3;
  // The adaptive pixel bytes are taken before dataStart is set, so that their values cannot be
  // mistaken for part of the end marker. Template 0 has four pairs, the others one.
  if (!mmr && !take(templ == 0 ? 8 : 2)) return true;
  const size_t dataStart = data->size();
  const uint8_t first = mmr ? 0x00 : 0xff, second = mmr ? 0x00 : 0xac;
  while (take(1)) {
    const size_t n = data->size();
    if (n >= dataStart + 2 && (*data)[n - 2] == first && (*data)[n - 1] == second) {
      // The row count has to leave the stream too, or the next header would be read four bytes
      // early.
      take(4);
      return true;
    }
  }
  return true;
}

void JBIG2PageDecoder::dispatch(const SegmentHeader& header, JBIG2Bytes* data) {
  switch (header.type) {
    case 0:
      // The symbol dictionary is the one parser here whose result is checked: its failure ends the
      // walk.
      if (!parseSymbolDictionary(header, data)) stop_ = true;
      break;
    case 4: case 6: case 7:
      parseTextRegion(header, data);
      break;
    case 16:
      parsePatternDictionary(header, data);
      break;
    case 20: case 22: case 23:
      parseHalftoneRegion(header, data);
      break;
    case 36: case 38: case 39:
      parseGenericRegion(header, data);
      break;
    case 40: case 42: case 43:
      parseRefinementRegion(header, data);
      break;
    case 48:
      parsePageInformation(data);
      break;
    // End of page, end of stripe, profiles and extensions need no action; their data have already
    // been read, so the walk goes on to the next header.
    case 49: case 50: case 52: case 62:
      break;
    case 51:
      stop_ = true;
      break;
    case 53:
      parseCodeTable(header, data);
      break;
    default:
      error("Unknown segment type in JBIG2 stream");
      break;
  }
}

// Starts a new page. The page fields change only after the bitmap has been made and paid for, so a
// refused page leaves the earlier state as it was.
void JBIG2PageDecoder::parsePageInformation(JBIG2Bytes* data) {
  uint32_t width, height, xRes, yRes, flags, striping;
  if (!data->readU32(&width) || !data->readU32(&height) || !data->readU32(&xRes) ||
      !data->readU32(&yRes) || !data->readU8(&flags) || !data->readU16(&striping)) {
    error("Unexpected EOF in JBIG2 stream");
    return;
  }
  if (width == 0 || height == 0 || 2147483647u / width < width) {
    error("Bad page size in JBIG2 stream");
    return;
  }
  // With an unknown height the page starts at the maximum stripe height, the low 15 bits of the
  // striping field, and growPageFor extends it as regions arrive.
  const uint32_t current = height == kUnknownLength ? (striping & 0x7fff) : height;
  std::unique_ptr<JBIG2Bitmap> page = JBIG2Bitmap::make(0, width, current);
  if (!page || !coders_.charge(page->byteCount())) {
    error("Bad page size in JBIG2 stream");
    return;
  }
  pageWidth_ = width;
  pageHeight_ = height;
  defaultPixel_ = flags >> 2 & 1;
  if (defaultPixel_) page->fill(1);  // a new bitmap is white
  page_ = std::move(page);
  // Lets becomesPage take over a full-page region without blending; placeOrStore clears it at the
  // first region that reaches the page.
  pageBlank_ = true;
}

bool JBIG2PageDecoder::readRegionInfo(JBIG2Bytes* data, RegionInfo* info) {
  uint32_t flags;
  if (!data->readU32(&info->width) || !data->readU32(&info->height) ||
      !data->readU32(&info->x) || !data->readU32(&info->y) || !data->readU8(&flags)) {
    error("Unexpected EOF in JBIG2 stream");
    return false;
  }
  info->combOp = static_cast<int>(flags & 7);
  return true;
}

// Refuses regions far out of scale with the page and ends the walk. The limit is about ten page
// sizes, tested by division so that no product can overflow: on a page 100 wide, a width of 1009
// gives 100 and passes, while 1010 gives 101 and fails. Vertical tests are skipped while the
// height is unknown.
bool JBIG2PageDecoder::checkPosition(const RegionInfo& info, const char* message) {
  const bool heightKnown = pageHeight_ != kUnknownLength;
  if (info.width / 10 > pageWidth_ || (heightKnown && info.height / 10 > pageHeight_) ||
      info.x / 10 > pageWidth_ || (heightKnown && info.y / 10 > pageHeight_)) {
    error(message);
    stop_ = true;
    return false;
  }
  return true;
}

void JBIG2PageDecoder::growPageFor(const RegionInfo& info) {
  // The sum is formed in 64 bits, since y and height are 32-bit values from the stream and could
  // wrap.
  if (pageHeight_ == kUnknownLength && page_ &&
      page_->height() < int64_t{info.y} + info.height)
    page_->growHeight(int64_t{info.y} + info.height, defaultPixel_);
}

void JBIG2PageDecoder::placeOrStore(const SegmentHeader& header, const RegionInfo& info,
                                    std::unique_ptr<JBIG2Bitmap> bitmap) {
  if (isIntermediate(header.type)) {
    // The decoders are not given the segment number, so it is set here before the bitmap is
    // stored.
    bitmap->segNum = header.number;
    current_->emplace(header.number, std::move(bitmap));
    return;
  }
  // Growing comes before the becomesPage test, so a region taller than the first stripe can still
  // match the size of the blank page.
  growPageFor(info);
  if (becomesPage(info, *bitmap)) {
    // The region drawn on the blank page would give its own pixels: it is taken as the page.
    if (!coders_.charge(bitmap->byteCount())) {
      error("JBIG2 stream too costly to decode");
      stop_ = true;
      return;
    }
    bitmap->segNum = 0;
    page_ = std::move(bitmap);
    pageBlank_ = false;
    return;
  }
  pageBlank_ = false;
  // The blend runs first and its returned cost is charged afterwards, so a region that exhausts
  // the budget has already been drawn when the walk stops.
  if (!coders_.charge(page_->blend(*bitmap, info.x, info.y, info.combOp))) {
    error("JBIG2 stream too costly to decode");
    stop_ = true;
  }
}

// A region over the whole blank page whose operator gives the region's pixels there:
// replace, OR or XOR over white, AND or XNOR over black.
bool JBIG2PageDecoder::becomesPage(const RegionInfo& info, const JBIG2Bitmap& bitmap) const {
  if (!pageBlank_ || info.x != 0 || info.y != 0 || bitmap.width() != page_->width() ||
      bitmap.height() != page_->height())
    return false;
  const int op = info.combOp;
  return op == 4 || (defaultPixel_ == 0 && (op == 0 || op == 2)) ||
         (defaultPixel_ == 1 && (op == 1 || op == 3));
}

// Looks in the globals first, so a global segment wins over a page segment with the same number.
// The list keeps ownership, and the pointer is valid only until the segment is dropped.
JBIG2Segment* JBIG2PageDecoder::lookupSegment(uint32_t number) {
  for (SegmentList* list : {&globals_, &segments_}) {
    auto it = list->find(number);
    if (it != list->end()) return it->second.get();
  }
  return nullptr;
}

void JBIG2PageDecoder::dropSegment(uint32_t number) {
  for (SegmentList* list : {&globals_, &segments_}) {
    auto it = list->find(number);
    if (it != list->end()) {
      list->erase(it);
      return;
    }
  }
}

void JBIG2PageDecoder::parseGenericRegion(const SegmentHeader& header, JBIG2Bytes* data) {
  RegionInfo info;
  if (!readRegionInfo(data, &info)) return;
  if (info.width == 0 || info.height == 0 || !JBIG2Bitmap::fits(info.width, info.height)) {
    error("Bad bitmap size in JBIG2 generic region segment");
    return;
  }
  if (!checkPosition(info, "Bad size or position in JBIG2 generic region segment")) return;
  uint32_t flags;
  if (!data->readU8(&flags)) {
    error("Unexpected EOF in JBIG2 stream");
    return;
  }
  GenericParams p;
  p.mmr = flags & 1;
  p.templ = static_cast<int>(flags >> 1 & 3);
  p.tpgdon = flags >> 3 & 1;
  p.width = static_cast<int>(info.width);
  p.height = static_cast<int>(info.height);
  if (!p.mmr) {
    // Only arithmetic coding has adaptive pixels. They come before the coded data, so they must be
    // read before the arithmetic decoder starts on the rest.
    if (!data->readPixelPairs(p.templ == 0 ? 4 : 1, p.atx, p.aty)) {
      error("Unexpected EOF in JBIG2 stream");
      return;
    }
    coders_.resetGenericContexts(p.templ, nullptr);
    coders_.arith.start(data);
  }
  // The last argument tells the MMR decoder whether it must look for the end-of-block code itself.
  std::unique_ptr<JBIG2Bitmap> bitmap =
      decodeGenericBitmap(coders_, p, data, header.length != kUnknownLength);
  if (!bitmap) {
    error("JBIG2 stream too costly to decode");
    stop_ = true;
    return;
  }
  placeOrStore(header, info, std::move(bitmap));
}

void JBIG2PageDecoder::parseRefinementRegion(const SegmentHeader& header, JBIG2Bytes* data) {
  RegionInfo info;
  if (!readRegionInfo(data, &info)) return;
  if (info.width == 0 || info.height == 0 || !JBIG2Bitmap::fits(info.width, info.height)) {
    error("Bad size in JBIG2 generic refinement region segment");
    return;
  }
  if (!checkPosition(info, "Bad size or position in JBIG2 generic refinement region segment"))
    return;
  uint32_t flags;
  if (!data->readU8(&flags)) {
    error("Unexpected EOF in JBIG2 stream");
    return;
  }
  RefinementParams p;
  p.templ = static_cast<int>(flags & 1);
  p.tpgron = flags >> 1 & 1;
  p.width = static_cast<int>(info.width);
  p.height = static_cast<int>(info.height);
  if (p.templ == 0 && !data->readPixelPairs(2, p.atx, p.aty)) {
    error("Unexpected EOF in JBIG2 stream");
    return;
  }
  // Done before cutOut below, so that on a page of unknown height the rows to be refined already
  // exist.
  if (header.refs.empty() || !isIntermediate(header.type)) growPageFor(info);
  if (header.refs.size() > 1) {
    error("Bad reference in JBIG2 generic refinement segment");
    return;
  }
  std::unique_ptr<JBIG2Bitmap> cut;
  if (header.refs.size() == 1) {
    JBIG2Segment* seg = lookupSegment(header.refs[0]);
    // The kind is checked before the cast, since a reference may name a dictionary or a code
    // table.
    if (!seg || seg->kind() != JBIG2SegmentKind::bitmap) {
      error("Bad bitmap reference in JBIG2 generic refinement segment");
      return;
    }
    p.reference = static_cast<JBIG2Bitmap*>(seg);
  } else {
    // Without a reference the region refines what the page already shows there; cut owns that copy
    // until decoding is done.
    cut = page_->cutOut(info.x, info.y, info.width, info.height);
    p.reference = cut.get();
  }
  coders_.resetRefinementContexts(p.templ, nullptr);
  coders_.arith.start(data);
  std::unique_ptr<JBIG2Bitmap> bitmap = decodeRefinementBitmap(coders_, p);
  if (!bitmap) {
    error("JBIG2 stream too costly to decode");
    stop_ = true;
    return;
  }
  placeOrStore(header, info, std::move(bitmap));
  // The reference is dropped only now, because p.reference pointed into the stored segment during
  // decoding.
  if (header.refs.size() == 1) dropSegment(header.refs[0]);
}

void JBIG2PageDecoder::parseCodeTable(const SegmentHeader& header, JBIG2Bytes* data) {
  uint32_t flags, low, high;
  if (!data->readU8(&flags) || !data->readU32(&low) || !data->readU32(&high)) {
    error("Unexpected EOF in JBIG2 stream");
    return;
  }
  const int prefixBits = static_cast<int>(flags >> 1 & 7) + 1;
  const int rangeBits = static_cast<int>(flags >> 4 & 7) + 1;
  // The bounds are signed on the stream; holding them in 64 bits lets value step past the largest
  // 32-bit number without overflow.
  const int64_t lowest = static_cast<int32_t>(low), highest = static_cast<int32_t>(high);
  coders_.huff.setSource(data);
  auto table = std::make_unique<JBIG2CodeTable>(header.number);
  // Every line costs bits, so the data bound the loop.
  for (int64_t value = lowest; value < highest;) {
    const int prefixLen = static_cast<int>(coders_.huff.readBits(prefixBits));
    const int rangeLen = static_cast<int>(coders_.huff.readBits(rangeBits));
    // A range length can be read as up to 255, and the limit of 31 keeps the shift below and the
    // table's ranges within 32 bits.
    if (data->overrun() || rangeLen > 31) {
      error("Bad code table in JBIG2 stream");
      return;
    }
    table->table.push_back({static_cast<int32_t>(value), prefixLen, rangeLen, 0});
    // Each line covers 2^rangeLen values: from lowest 0, range lengths 3 and 4 give lines starting
    // at 0 and 8, and the next starts at 24.
    value += int64_t{1} << rangeLen;
  }
  // After the normal lines come one for values below the range, one for values above it and, if
  // flagged, one for out-of-band. Their prefix lengths are stored in this order, so the reads
  // cannot be swapped.
  const int lowerLen = static_cast<int>(coders_.huff.readBits(prefixBits));
  table->table.push_back({static_cast<int32_t>(static_cast<uint32_t>(lowest - 1)), lowerLen,
                          kHuffLowerRange, 0});
  const int upperLen = static_cast<int>(coders_.huff.readBits(prefixBits));
  table->table.push_back({static_cast<int32_t>(highest), upperLen, 32, 0});
  if (flags & 1) {
    const int oobLen = static_cast<int>(coders_.huff.readBits(prefixBits));
    table->table.push_back({0, oobLen, kHuffOob, 0});
  }
  buildHuffTable(table->table);
  current_->emplace(header.number, std::move(table));
}
