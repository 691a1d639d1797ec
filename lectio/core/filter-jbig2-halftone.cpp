// Pattern dictionaries and halftone regions: a grid of gray values, decoded as bit planes,
// each cell drawn with the pattern its value names.
#include <algorithm>

#include "core/ErrorReport.h"
#include "core/filter-jbig2_p.h"

namespace {

// Most patterns a dictionary holds, and most cells of a halftone grid.
constexpr uint32_t kMaxPatterns = 1u << 16;
constexpr uint64_t kMaxGridCells = uint64_t{1} << 24;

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
  uint32_t flags, gridW, gridH, gridX, gridY, stepX, stepY;
  if (!data->readU8(&flags) || !data->readU32(&gridW) || !data->readU32(&gridH) ||
      !data->readU32(&gridX) || !data->readU32(&gridY) || !data->readU16(&stepX) ||
      !data->readU16(&stepY))
    return error("Unexpected EOF in JBIG2 stream");
  const bool mmr = flags & 1;
  const int templ = static_cast<int>(flags >> 1 & 3);
  const bool enableSkip = flags >> 3 & 1;
  const int combOp = static_cast<int>(flags >> 4 & 7);
  const int defPixel = static_cast<int>(flags >> 7 & 1);
  if (info.width == 0 || info.height == 0 || info.width >= 2147483647u / info.height ||
      !JBIG2Bitmap::fits(info.width, info.height))
    return error("Bad bitmap size in JBIG2 halftone segment");
  if (gridW == 0 || gridH == 0 || gridW >= 2147483647u / gridH ||
      uint64_t{gridW} * gridH > kMaxGridCells)
    return error("Bad grid size in JBIG2 halftone segment");
  const JBIG2Segment* seg = header.refs.size() == 1 ? lookupSegment(header.refs[0]) : nullptr;
  if (!seg || seg->kind() != JBIG2SegmentKind::patternDict)
    return error("Bad symbol dictionary reference in JBIG2 halftone segment");
  const auto& patterns = static_cast<const JBIG2PatternDict*>(seg)->patterns;
  if (patterns.empty() || !patterns[0])
    return error("Bad symbol dictionary reference in JBIG2 halftone segment");
  int bitsPerValue = 0;
  while ((size_t{1} << bitsPerValue) < patterns.size()) ++bitsPerValue;
  if (!mmr) {
    coders_.resetGenericContexts(templ, nullptr);
    coders_.arith.start(data);
  }
  std::unique_ptr<JBIG2Bitmap> region = JBIG2Bitmap::make(header.number, info.width, info.height);
  auto costly = [&]() {
    error("JBIG2 stream too costly to decode");
    stop_ = true;
  };
  if (!region || !coders_.charge(region->byteCount())) return costly();
  region->fill(defPixel);

  const int64_t patternW = patterns[0]->width(), patternH = patterns[0]->height();
  auto cellX = [&](int64_t m, int64_t n) {
    return (int64_t{static_cast<int32_t>(gridX)} + m * stepY + n * stepX) >> 8;
  };
  auto cellY = [&](int64_t m, int64_t n) {
    return (int64_t{static_cast<int32_t>(gridY)} + m * stepX - n * stepY) >> 8;
  };
  std::unique_ptr<JBIG2Bitmap> skip;
  if (enableSkip && !mmr) {
    skip = JBIG2Bitmap::make(0, gridW, gridH);
    if (!skip || !coders_.charge(uint64_t{gridW} * gridH)) return costly();
    for (int64_t m = 0; m < gridH; ++m) {
      for (int64_t n = 0; n < gridW; ++n) {
        const int64_t x = cellX(m, n), y = cellY(m, n);
        if (x + patternW <= 0 || x >= info.width || y + patternH <= 0 || y >= info.height)
          skip->setPixel(static_cast<int>(n), static_cast<int>(m));
      }
    }
  }

  // Gray values, built up plane by plane from the most significant; planes are Gray-coded.
  const uint64_t cells = uint64_t{gridW} * gridH;
  if (!coders_.charge(cells * static_cast<uint64_t>(bitsPerValue + 1))) return costly();
  std::vector<uint32_t> values(static_cast<size_t>(cells), 0);
  GenericParams p;
  p.mmr = mmr;
  p.width = static_cast<int>(gridW);
  p.height = static_cast<int>(gridH);
  p.templ = templ;
  p.skip = skip.get();
  const int8_t atX[4] = {static_cast<int8_t>(templ <= 1 ? 3 : 2), -3, 2, -2};
  const int8_t atY[4] = {-1, -1, -2, -2};
  std::copy(atX, atX + 4, p.atx);
  std::copy(atY, atY + 4, p.aty);
  std::unique_ptr<JBIG2Bitmap> previous;
  for (int plane = bitsPerValue - 1; plane >= 0; --plane) {
    std::unique_ptr<JBIG2Bitmap> bits = decodeGenericBitmap(coders_, p, data, false);
    if (!bits) return costly();
    if (previous) bits->blend(*previous, 0, 0, 2);
    for (int64_t m = 0; m < gridH; ++m) {
      for (int64_t n = 0; n < gridW; ++n)
        values[static_cast<size_t>(m * gridW + n)] |=
            static_cast<uint32_t>(bits->pixelAt(n, m)) << plane;
    }
    previous = std::move(bits);
  }

  for (int64_t m = 0; m < gridH; ++m) {
    for (int64_t n = 0; n < gridW; ++n) {
      if (skip && skip->pixelAt(n, m)) continue;
      const uint32_t value = values[static_cast<size_t>(m * gridW + n)];
      const JBIG2Bitmap* pattern = patterns[std::min<size_t>(value, patterns.size() - 1)].get();
      if (!pattern) continue;
      if (!coders_.charge(region->blend(*pattern, cellX(m, n), cellY(m, n), combOp) + 1))
        return costly();
    }
  }
  placeOrStore(header, info, std::move(region));
}
