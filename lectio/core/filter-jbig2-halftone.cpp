// Pattern dictionaries and halftone regions: a grid of gray values, decoded as bit planes,
// each cell drawn with the pattern its value names.
#include <algorithm>
#include <cstdint>

#include "core/ErrorReport.h"
#include "core/filter-jbig2_p.h"

namespace {

// Most patterns a dictionary holds, and most cells of a halftone grid.
constexpr uint32_t kMaxPatterns = 1u << 16;
constexpr uint64_t kMaxGridCells = uint64_t{1} << 24;

// A halftone region's flags and grid: where cell (m, n) starts, in region pixels.
struct HalftoneGrid {
  bool mmr = false;
  int templ = 0;
  bool enableSkip = false;
  int combOp = 0;
  int defPixel = 0;
  uint32_t width = 0, height = 0, x = 0, y = 0, stepX = 0, stepY = 0;

  int64_t cellX(int64_t m, int64_t n) const {
    return (int64_t{static_cast<int32_t>(x)} + m * stepY + n * stepX) >> 8;
  }
  int64_t cellY(int64_t m, int64_t n) const {
    return (int64_t{static_cast<int32_t>(y)} + m * stepX - n * stepY) >> 8;
  }
  uint64_t cells() const { return uint64_t{width} * height; }
};

// False at the end of data.
bool readHalftoneGrid(JBIG2Bytes* data, HalftoneGrid* g) {
  uint32_t flags;
  if (!data->readU8(&flags) || !data->readU32(&g->width) || !data->readU32(&g->height) ||
      !data->readU32(&g->x) || !data->readU32(&g->y) || !data->readU16(&g->stepX) ||
      !data->readU16(&g->stepY))
    return false;
  g->mmr = flags & 1;
  g->templ = static_cast<int>(flags >> 1 & 3);
  g->enableSkip = flags >> 3 & 1;
  g->combOp = static_cast<int>(flags >> 4 & 7);
  g->defPixel = static_cast<int>(flags >> 7 & 1);
  return true;
}

// Why a region of that size or its grid cannot be decoded; null when both can.
const char* halftoneSizeError(uint32_t width, uint32_t height, const HalftoneGrid& g) {
  if (width == 0 || height == 0 || width >= 2147483647u / height ||
      !JBIG2Bitmap::fits(width, height))
    return "Bad bitmap size in JBIG2 halftone segment";
  if (g.width == 0 || g.height == 0 || g.width >= 2147483647u / g.height ||
      g.cells() > kMaxGridCells)
    return "Bad grid size in JBIG2 halftone segment";
  return nullptr;
}

// Division rounding toward minus and plus infinity; b > 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// Narrows [*first, *last] to the n with lo <= c + n * step <= hi (step >= 0).
void keepWithin(int64_t c, int64_t step, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
  if (step == 0) {
    if (c < lo || c > hi) *first = *last + 1;
    return;
  }
  *first = std::max(*first, ceilDiv(lo - c, step));
  *last = std::min(*last, floorDiv(hi - c, step));
}

// Which cells of a grid can reach its region: per row, the columns whose pattern, placed
// at the cell's whole-pixel position, overlaps the region (the others are the cells a
// skipping grid leaves out). A cell's position grows with its row along both axes (the
// grid vector has no negative part), so once no cell of a row lies above and left of the
// region's far corner, none of a later row does: rows are looked at up to there only.
class ReachingCells {
 public:
  struct Span {
    int64_t first = 0, last = -1;  // empty when last < first
  };

  ReachingCells(const HalftoneGrid& g, int64_t patternW, int64_t patternH, int64_t regionW,
                int64_t regionH)
      : g_(g), patternW_(patternW), patternH_(patternH), regionW_(regionW), regionH_(regionH) {
    for (int64_t m = 0; m < g.height; ++m) {
      Span near = nearCorner(m);
      if (near.last < near.first) break;
      const Span span = within(m, near);
      if (span.last < span.first) continue;
      rows_ = m + 1;
      columns_.first = std::min(columns_.first, span.first);
      columns_.last = std::max(columns_.last, span.last);
    }
  }

  // Rows 0 .. the last one that reaches.
  int64_t rowCount() const { return rows_; }
  // The columns from the first to the last that reach in any row.
  Span columns() const { return columns_; }
  int64_t columnCount() const { return rows_ ? columns_.last - columns_.first + 1 : 0; }
  Span span(int64_t m) const { return within(m, nearCorner(m)); }

 private:
  // x = (cx + n stepX) >> 8 and y = (cy - n stepY) >> 8, for row m.
  int64_t cx(int64_t m) const { return int64_t{static_cast<int32_t>(g_.x)} + m * g_.stepY; }
  int64_t cy(int64_t m) const { return int64_t{static_cast<int32_t>(g_.y)} + m * g_.stepX; }
  // The cells with x < regionW and y < regionH.
  Span nearCorner(int64_t m) const {
    Span s{0, int64_t{g_.width} - 1};
    keepWithin(cx(m), g_.stepX, kFar, regionW_ * 256 - 1, &s.first, &s.last);
    keepWithin(-cy(m), g_.stepY, 1 - regionH_ * 256, -kFar, &s.first, &s.last);
    return s;
  }
  // Of those, the cells with x > -patternW and y > -patternH.
  Span within(int64_t m, Span s) const {
    keepWithin(cx(m), g_.stepX, (1 - patternW_) * 256, -kFar, &s.first, &s.last);
    keepWithin(-cy(m), g_.stepY, kFar, (patternH_ - 1) * 256, &s.first, &s.last);
    return s;
  }

  // Beyond any position (rows and columns below 2^32, steps below 2^16), far from overflow.
  static constexpr int64_t kFar = -(int64_t{1} << 60);
  const HalftoneGrid& g_;
  int64_t patternW_, patternH_, regionW_, regionH_;
  int64_t rows_ = 0;
  Span columns_{INT64_MAX, -1};
};

// The skip bitmap of the rows and columns that reach: every cell outside its row's span.
// The cells around them are all skipped, coded as nothing and read as white, so the grid
// cut to them decodes the same.
std::unique_ptr<JBIG2Bitmap> skippedCells(const ReachingCells& reach) {
  std::unique_ptr<JBIG2Bitmap> skip = JBIG2Bitmap::make(0, reach.columnCount(), reach.rowCount());
  if (!skip) return nullptr;
  const int64_t left = reach.columns().first;
  for (int64_t m = 0; m < reach.rowCount(); ++m) {
    const ReachingCells::Span span = reach.span(m);
    for (int64_t n = left; n <= reach.columns().last; ++n)
      if (n < span.first || n > span.last)
        skip->setPixel(static_cast<int>(n - left), static_cast<int>(m));
  }
  return skip;
}

// Gray values of the rows and columns that reach (row by row), built up plane by plane
// from the most significant; planes are Gray-coded. Rows past the last that reaches are
// decoded only where later planes follow them in the data and no skip bitmap leaves them
// out of the coding; other columns only where no skip bitmap does. False when the budget
// is spent.
bool decodeGrayValues(JBIG2Coders& coders, JBIG2Bytes* data, const HalftoneGrid& g,
                      int bitsPerValue, const JBIG2Bitmap* skip, const ReachingCells& reach,
                      std::vector<uint32_t>* values) {
  const int64_t rows = reach.rowCount(), columns = reach.columnCount();
  values->assign(static_cast<size_t>(rows * columns), 0);
  if (rows == 0) return true;  // no value is ever used
  // Where column n of the grid lies in the decoded bitmap.
  const int64_t left = reach.columns().first, shift = skip ? left : 0;
  GenericParams p;
  p.mmr = g.mmr;
  p.width = static_cast<int>(skip ? columns : g.width);
  p.templ = g.templ;
  p.skip = skip;
  const int8_t atX[4] = {static_cast<int8_t>(g.templ <= 1 ? 3 : 2), -3, 2, -2};
  const int8_t atY[4] = {-1, -1, -2, -2};
  std::copy(atX, atX + 4, p.atx);
  std::copy(atY, atY + 4, p.aty);
  std::unique_ptr<JBIG2Bitmap> previous;
  for (int plane = bitsPerValue - 1; plane >= 0; --plane) {
    const bool cut = skip || plane == 0;
    p.height = static_cast<int>(cut ? rows : g.height);
    // A cut last plane of MMR data ends without its end-of-block code being read.
    std::unique_ptr<JBIG2Bitmap> bits =
        decodeGenericBitmap(coders, p, data, cut && p.height < static_cast<int>(g.height));
    if (!bits || !coders.charge(static_cast<uint64_t>(rows * columns))) return false;
    if (previous) bits->blend(*previous, 0, 0, 2);
    for (int64_t m = 0; m < rows; ++m) {
      for (int64_t n = left; n < left + columns; ++n)
        (*values)[static_cast<size_t>(m * columns + n - left)] |=
            static_cast<uint32_t>(bits->pixelAt(n - shift, m)) << plane;
    }
    previous = std::move(bits);
  }
  return true;
}

// Each cell that reaches drawn with the pattern its value names (the last for larger
// values). False when the budget is spent.
bool drawHalftoneCells(JBIG2Coders& coders, JBIG2Bitmap* region, const HalftoneGrid& g,
                       const std::vector<std::unique_ptr<JBIG2Bitmap>>& patterns,
                       const ReachingCells& reach, const std::vector<uint32_t>& values) {
  for (int64_t m = 0; m < reach.rowCount(); ++m) {
    const ReachingCells::Span span = reach.span(m);
    for (int64_t n = span.first; n <= span.last; ++n) {
      const uint32_t value =
          values[static_cast<size_t>(m * reach.columnCount() + n - reach.columns().first)];
      const JBIG2Bitmap* pattern = patterns[std::min<size_t>(value, patterns.size() - 1)].get();
      if (!pattern) continue;
      if (!coders.charge(region->blend(*pattern, g.cellX(m, n), g.cellY(m, n), g.combOp) + 1))
        return false;
    }
  }
  return true;
}

}  // namespace

void JBIG2PageDecoder::parsePatternDictionary(const SegmentHeader& header, JBIG2Bytes* data) {
  uint32_t flags, width, height, grayMax;
  if (!data->readU8(&flags) || !data->readU8(&width) || !data->readU8(&height) ||
      !data->readU32(&grayMax))
    return error("Unexpected EOF in JBIG2 stream");
  if (width == 0 || height == 0) return error("Bad size in JBIG2 pattern dictionary segment");
  if (grayMax >= kMaxPatterns) return error("Bad size in JBIG2 pattern dictionary segment");
  GenericParams p;
  p.mmr = flags & 1;
  p.templ = static_cast<int>(flags >> 1 & 3);
  p.width = static_cast<int>(width * (grayMax + 1));
  p.height = static_cast<int>(height);
  p.atx[0] = static_cast<int8_t>(-static_cast<int>(width));
  p.aty[0] = 0;
  const int8_t restX[3] = {-3, 2, -2}, restY[3] = {-1, -2, -2};
  std::copy(restX, restX + 3, p.atx + 1);
  std::copy(restY, restY + 3, p.aty + 1);
  if (!p.mmr) {
    coders_.resetGenericContexts(p.templ, nullptr);
    coders_.arith.start(data);
  }
  std::unique_ptr<JBIG2Bitmap> collective = decodeGenericBitmap(coders_, p, data, true);
  if (!collective) {
    error("JBIG2 stream too costly to decode");
    stop_ = true;
    return;
  }
  auto dict = std::make_unique<JBIG2PatternDict>(header.number);
  for (uint32_t i = 0; i <= grayMax; ++i) {
    if (!coders_.charge(collective->lineBytes() / (grayMax + 1) * height + 16)) {
      error("JBIG2 stream too costly to decode");
      stop_ = true;
      return;
    }
    dict->patterns.push_back(collective->cutOut(int64_t{i} * width, 0, width, height));
  }
  current_->emplace(header.number, std::move(dict));
}

void JBIG2PageDecoder::parseHalftoneRegion(const SegmentHeader& header, JBIG2Bytes* data) {
  RegionInfo info;
  if (!readRegionInfo(data, &info)) return;
  if (!checkPosition(info, "Bad size or position in JBIG2 halftone region segment")) return;
  HalftoneGrid grid;
  if (!readHalftoneGrid(data, &grid)) return error("Unexpected EOF in JBIG2 stream");
  if (const char* sizeError = halftoneSizeError(info.width, info.height, grid))
    return error(sizeError);
  const JBIG2Segment* seg = header.refs.size() == 1 ? lookupSegment(header.refs[0]) : nullptr;
  if (!seg || seg->kind() != JBIG2SegmentKind::patternDict)
    return error("Bad symbol dictionary reference in JBIG2 halftone segment");
  const auto& patterns = static_cast<const JBIG2PatternDict*>(seg)->patterns;
  if (patterns.empty() || !patterns[0])
    return error("Bad symbol dictionary reference in JBIG2 halftone segment");
  int bitsPerValue = 0;
  while ((size_t{1} << bitsPerValue) < patterns.size()) ++bitsPerValue;
  if (!grid.mmr) {
    coders_.resetGenericContexts(grid.templ, nullptr);
    coders_.arith.start(data);
  }
  auto costly = [&]() {
    error("JBIG2 stream too costly to decode");
    stop_ = true;
  };
  std::unique_ptr<JBIG2Bitmap> region = JBIG2Bitmap::make(header.number, info.width, info.height);
  if (!region || !coders_.charge(region->byteCount())) return costly();
  region->fill(grid.defPixel);
  if (!coders_.charge(grid.height)) return costly();
  const ReachingCells reach(grid, patterns[0]->width(), patterns[0]->height(), info.width,
                            info.height);
  std::unique_ptr<JBIG2Bitmap> skip;
  if (grid.enableSkip && !grid.mmr && reach.rowCount() > 0) {
    skip = skippedCells(reach);
    if (!skip || !coders_.charge(skip->byteCount() * 8)) return costly();
  }
  std::vector<uint32_t> values;
  if (!decodeGrayValues(coders_, data, grid, bitsPerValue, skip.get(), reach, &values) ||
      !drawHalftoneCells(coders_, region.get(), grid, patterns, reach, values))
    return costly();
  placeOrStore(header, info, std::move(region));
}
