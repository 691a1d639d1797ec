// Pattern dictionaries and halftone regions: a grid of gray values, decoded as bit planes,
// each cell drawn with the pattern its value names.
#include <algorithm>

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

// The cells whose pattern would lie wholly outside the region. False when the budget
// is spent.
bool markSkippedCells(JBIG2Coders& coders, const HalftoneGrid& g, int64_t patternW,
                      int64_t patternH, int64_t regionW, int64_t regionH,
                      std::unique_ptr<JBIG2Bitmap>* skip) {
  *skip = JBIG2Bitmap::make(0, g.width, g.height);
  if (!*skip || !coders.charge(g.cells())) return false;
  for (int64_t m = 0; m < g.height; ++m) {
    for (int64_t n = 0; n < g.width; ++n) {
      const int64_t x = g.cellX(m, n), y = g.cellY(m, n);
      if (x + patternW <= 0 || x >= regionW || y + patternH <= 0 || y >= regionH)
        (*skip)->setPixel(static_cast<int>(n), static_cast<int>(m));
    }
  }
  return true;
}

// Gray values, built up plane by plane from the most significant; planes are
// Gray-coded. False when the budget is spent.
bool decodeGrayValues(JBIG2Coders& coders, JBIG2Bytes* data, const HalftoneGrid& g,
                      int bitsPerValue, const JBIG2Bitmap* skip, std::vector<uint32_t>* values) {
  if (!coders.charge(g.cells() * static_cast<uint64_t>(bitsPerValue + 1))) return false;
  values->assign(static_cast<size_t>(g.cells()), 0);
  GenericParams p;
  p.mmr = g.mmr;
  p.width = static_cast<int>(g.width);
  p.height = static_cast<int>(g.height);
  p.templ = g.templ;
  p.skip = skip;
  const int8_t atX[4] = {static_cast<int8_t>(g.templ <= 1 ? 3 : 2), -3, 2, -2};
  const int8_t atY[4] = {-1, -1, -2, -2};
  std::copy(atX, atX + 4, p.atx);
  std::copy(atY, atY + 4, p.aty);
  std::unique_ptr<JBIG2Bitmap> previous;
  for (int plane = bitsPerValue - 1; plane >= 0; --plane) {
    std::unique_ptr<JBIG2Bitmap> bits = decodeGenericBitmap(coders, p, data, false);
    if (!bits) return false;
    if (previous) bits->blend(*previous, 0, 0, 2);
    for (int64_t m = 0; m < g.height; ++m) {
      for (int64_t n = 0; n < g.width; ++n)
        (*values)[static_cast<size_t>(m * g.width + n)] |=
            static_cast<uint32_t>(bits->pixelAt(n, m)) << plane;
    }
    previous = std::move(bits);
  }
  return true;
}

// Each cell drawn with the pattern its value names (the last for larger values).
// False when the budget is spent.
bool drawHalftoneCells(JBIG2Coders& coders, JBIG2Bitmap* region, const HalftoneGrid& g,
                       const std::vector<std::unique_ptr<JBIG2Bitmap>>& patterns,
                       const JBIG2Bitmap* skip, const std::vector<uint32_t>& values) {
  for (int64_t m = 0; m < g.height; ++m) {
    for (int64_t n = 0; n < g.width; ++n) {
      if (skip && skip->pixelAt(n, m)) continue;
      const uint32_t value = values[static_cast<size_t>(m * g.width + n)];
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
  std::unique_ptr<JBIG2Bitmap> skip;
  if (grid.enableSkip && !grid.mmr &&
      !markSkippedCells(coders_, grid, patterns[0]->width(), patterns[0]->height(), info.width,
                        info.height, &skip))
    return costly();
  std::vector<uint32_t> values;
  if (!decodeGrayValues(coders_, data, grid, bitsPerValue, skip.get(), &values) ||
      !drawHalftoneCells(coders_, region.get(), grid, patterns, skip.get(), values))
    return costly();
  placeOrStore(header, info, std::move(region));
}
