// Generic region decoding (arithmetic-coded templates 0 to 3 with typical prediction and
// skipping) and generic refinement decoding.
//
// The context of a pixel is built from running windows over the two rows above and the
// pixels just decoded; with the adaptive pixels in their nominal places they fall inside
// the windows, so only the windows are read.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/filter-jbig2_p.h"

namespace {

// Typical-prediction contexts of the four templates.
constexpr uint32_t kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// Where each window sits: pixels lo..hi (relative to x) of its row, shifted left by
// shift into the context; the adaptive pixels' bit positions.
struct Window {
  int lo, hi, shift;
};
struct Layout {
  Window above2;  // row y - 2; hi < lo when unused
  Window above1;  // row y - 1
  int leftBits;   // pixels x - leftBits .. x - 1 of row y at bits leftBits-1 .. 0
  int atCount;
  int atShift[4];
};

// Adaptive pixels anywhere.
constexpr Layout kLayouts[4] = {
    {{-1, 1, 12}, {-2, 2, 5}, 4, 4, {4, 10, 11, 15}},
    {{-1, 2, 9}, {-2, 2, 4}, 3, 1, {3}},
    {{-1, 1, 7}, {-2, 1, 3}, 2, 1, {2}},
    {{0, -1, 0}, {-3, 1, 5}, 4, 1, {4}},
};
// Adaptive pixels in their nominal places, folded into the windows.
constexpr Layout kNominalLayouts[4] = {
    {{-2, 2, 11}, {-3, 3, 4}, 4, 0, {}},
    {{-1, 2, 9}, {-2, 3, 3}, 3, 0, {}},
    {{-1, 1, 7}, {-2, 2, 2}, 2, 0, {}},
    {{0, -1, 0}, {-3, 2, 4}, 4, 0, {}},
};
constexpr int8_t kNominalAtX[4][4] = {{3, -3, 2, -2}, {3}, {2}, {2}};
constexpr int8_t kNominalAtY[4][4] = {{-1, -1, -2, -2}, {-1}, {-1}, {-1}};

inline uint32_t pixel(const uint8_t* row, int width, int x) {
  if (!row || x < 0 || x >= width) return 0;
  return row[x >> 3] >> (7 - (x & 7)) & 1;
}

// The window's pixels lo-1 .. hi-1 relative to x = 0, ready to take pixel hi at x = 0.
inline uint32_t startWindow(const uint8_t* row, int width, const Window& w) {
  uint32_t bits = 0;
  for (int i = w.lo - 1; i <= w.hi - 1; ++i) bits = bits << 1 | pixel(row, width, i);
  return bits;
}

bool nominal(const GenericParams& p) {
  const int count = p.templ == 0 ? 4 : 1;
  for (int i = 0; i < count; ++i) {
    if (p.atx[i] != kNominalAtX[p.templ][i] || p.aty[i] != kNominalAtY[p.templ][i]) return false;
  }
  return true;
}

// Eight pixels of a row from pixel position start on (start >= 0), most significant bit
// first; the row is padded with zero bytes past its end.
inline uint32_t eightAt(const uint8_t* padded, int start) {
  const int byte = start >> 3, shift = start & 7;
  return ((static_cast<uint32_t>(padded[byte]) << 8 | padded[byte + 1]) >> (8 - shift)) & 0xff;
}

// One row with the adaptive pixels in their nominal places and nothing to skip: the
// windows over the rows above take eight pixels at a time from zero-padded copies (two
// bytes longer than a row; pixels past the width are white), and the row is written a
// byte at a time. Gives the same contexts as the general loop. The template and the
// decoder's state are fixed for the row, so shifts are constants and the state stays in
// registers.
template <int Templ>
void decodeNominalRow(JBIG2Coders& coders, int w, const uint8_t* row1, const uint8_t* row2,
                      uint8_t* row) {
  constexpr Layout layout = kNominalLayouts[Templ];
  constexpr uint32_t mask2 = (1u << (layout.above2.hi - layout.above2.lo + 1)) - 1;
  constexpr uint32_t mask1 = (1u << (layout.above1.hi - layout.above1.lo + 1)) - 1;
  constexpr uint32_t mask0 = (1u << layout.leftBits) - 1;
  constexpr bool useAbove2 = layout.above2.hi >= layout.above2.lo;
  ArithDecoder arith = coders.arith;
  uint8_t* states = coders.generic.data();
  uint32_t w2 = useAbove2 ? startWindow(row2, w, layout.above2) : 0;
  uint32_t w1 = startWindow(row1, w, layout.above1);
  uint32_t w0 = 0;
  for (int x0 = 0; x0 < w; x0 += 8) {
    const uint32_t next2 = useAbove2 ? eightAt(row2, x0 + layout.above2.hi) : 0;
    const uint32_t next1 = eightAt(row1, x0 + layout.above1.hi);
    const int count = std::min(8, w - x0);
    uint32_t out = 0;
    for (int i = 0; i < count; ++i) {
      w2 = (w2 << 1 | (next2 >> (7 - i) & 1)) & mask2;
      w1 = (w1 << 1 | (next1 >> (7 - i) & 1)) & mask1;
      const uint32_t context = w2 << layout.above2.shift | w1 << layout.above1.shift | w0;
      const uint32_t bit = static_cast<uint32_t>(arith.decodeBit(context, states));
      out = out << 1 | bit;
      w0 = (w0 << 1 | bit) & mask0;
    }
    row[x0 >> 3] = static_cast<uint8_t>(out << (8 - count));
  }
  coders.arith = arith;
}

void decodeNominalRow(JBIG2Coders& coders, int templ, int w, const uint8_t* row1,
                      const uint8_t* row2, uint8_t* row) {
  switch (templ) {
    case 0: decodeNominalRow<0>(coders, w, row1, row2, row); break;
    case 1: decodeNominalRow<1>(coders, w, row1, row2, row); break;
    case 2: decodeNominalRow<2>(coders, w, row1, row2, row); break;
    default: decodeNominalRow<3>(coders, w, row1, row2, row); break;
  }
}

void decodeArithRows(JBIG2Coders& coders, const GenericParams& p, JBIG2Bitmap& bm) {
  const int templ = p.templ & 3;
  const Layout& layout = nominal(p) ? kNominalLayouts[templ] : kLayouts[templ];
  // The rows above, zero-padded, for the fast loop.
  const bool fast = !p.skip && layout.atCount == 0;
  std::vector<uint8_t> padded[2];
  if (fast) {
    for (std::vector<uint8_t>& copy : padded) copy.assign(static_cast<size_t>(bm.lineBytes()) + 2, 0);
  }
  const int w = p.width;
  const uint32_t mask2 = (1u << (layout.above2.hi - layout.above2.lo + 1)) - 1;
  const uint32_t mask1 = (1u << (layout.above1.hi - layout.above1.lo + 1)) - 1;
  const uint32_t mask0 = (1u << layout.leftBits) - 1;
  const bool useAbove2 = layout.above2.hi >= layout.above2.lo;
  int ltp = 0;
  for (int y = 0; y < p.height; ++y) {
    // Data long gone: the rows left stay white rather than cost time for nothing.
    if (coders.arith.starved()) break;
    uint8_t* row = bm.row(y);
    if (p.tpgdon) {
      ltp ^= coders.arith.decodeBit(kSltp[templ], coders.generic);
      if (ltp) {
        if (y > 0) std::memcpy(row, bm.row(y - 1), static_cast<size_t>(bm.lineBytes()));
        continue;
      }
    }
    const uint8_t* row1 = y >= 1 ? bm.row(y - 1) : nullptr;
    const uint8_t* row2 = y >= 2 ? bm.row(y - 2) : nullptr;
    if (fast) {
      // Rows above the bitmap are white.
      const uint8_t* above[2] = {row1, row2};
      for (int i = 0; i < 2; ++i) {
        if (above[i])
          std::memcpy(padded[i].data(), above[i], static_cast<size_t>(bm.lineBytes()));
        else
          std::fill(padded[i].begin(), padded[i].end(), 0);
      }
      decodeNominalRow(coders, templ, w, padded[0].data(), padded[1].data(), row);
      continue;
    }
    uint32_t w2 = useAbove2 ? startWindow(row2, w, layout.above2) : 0;
    uint32_t w1 = startWindow(row1, w, layout.above1);
    uint32_t w0 = 0;
    for (int x = 0; x < w; ++x) {
      if (useAbove2) w2 = (w2 << 1 | pixel(row2, w, x + layout.above2.hi)) & mask2;
      w1 = (w1 << 1 | pixel(row1, w, x + layout.above1.hi)) & mask1;
      uint32_t bit = 0;
      if (!p.skip || !p.skip->pixelAt(x, y)) {
        uint32_t context = w2 << layout.above2.shift | w1 << layout.above1.shift | w0;
        for (int i = 0; i < layout.atCount; ++i) {
          context |= static_cast<uint32_t>(bm.pixelAt(int64_t{x} + p.atx[i], int64_t{y} + p.aty[i]))
                     << layout.atShift[i];
        }
        bit = static_cast<uint32_t>(coders.arith.decodeBit(context, coders.generic));
        if (bit) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      w0 = (w0 << 1 | bit) & mask0;
    }
  }
}

}  // namespace

std::unique_ptr<JBIG2Bitmap> decodeGenericBitmap(JBIG2Coders& coders, const GenericParams& p,
                                                 JBIG2Bytes* mmrData, bool knownLength) {
  std::unique_ptr<JBIG2Bitmap> bm = JBIG2Bitmap::make(0, p.width, p.height);
  if (!bm || !coders.charge(static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height)))
    return nullptr;
  if (p.mmr)
    decodeMmrBitmap(coders, *bm, mmrData, knownLength);
  else
    decodeArithRows(coders, p, *bm);
  return bm;
}

namespace {

// The refinement context: pixels of the bitmap being decoded and of the reference around
// the pixel's reference position, plus the adaptive pixels of template 0.
uint32_t refinementContext(const RefinementParams& p, const JBIG2Bitmap& bm, int x, int y) {
  const JBIG2Bitmap& ref = *p.reference;
  const int64_t rx = x - p.dx, ry = y - p.dy;
  uint32_t c;
  if (p.templ == 0) {
    c = static_cast<uint32_t>(bm.pixelAt(x - 1, y));
    c |= static_cast<uint32_t>(bm.pixelAt(x + 1, y - 1)) << 1;
    c |= static_cast<uint32_t>(bm.pixelAt(x, y - 1)) << 2;
    c |= static_cast<uint32_t>(bm.pixelAt(int64_t{x} + p.atx[0], int64_t{y} + p.aty[0])) << 3;
    c |= static_cast<uint32_t>(ref.pixelAt(rx + 1, ry + 1)) << 4;
    c |= static_cast<uint32_t>(ref.pixelAt(rx, ry + 1)) << 5;
    c |= static_cast<uint32_t>(ref.pixelAt(rx - 1, ry + 1)) << 6;
    c |= static_cast<uint32_t>(ref.pixelAt(rx + 1, ry)) << 7;
    c |= static_cast<uint32_t>(ref.pixelAt(rx, ry)) << 8;
    c |= static_cast<uint32_t>(ref.pixelAt(rx - 1, ry)) << 9;
    c |= static_cast<uint32_t>(ref.pixelAt(rx + 1, ry - 1)) << 10;
    c |= static_cast<uint32_t>(ref.pixelAt(rx, ry - 1)) << 11;
    c |= static_cast<uint32_t>(ref.pixelAt(rx + p.atx[1], ry + p.aty[1])) << 12;
  } else {
    c = static_cast<uint32_t>(bm.pixelAt(x - 1, y));
    c |= static_cast<uint32_t>(bm.pixelAt(x + 1, y - 1)) << 1;
    c |= static_cast<uint32_t>(bm.pixelAt(x, y - 1)) << 2;
    c |= static_cast<uint32_t>(bm.pixelAt(x - 1, y - 1)) << 3;
    c |= static_cast<uint32_t>(ref.pixelAt(rx + 1, ry + 1)) << 4;
    c |= static_cast<uint32_t>(ref.pixelAt(rx, ry + 1)) << 5;
    c |= static_cast<uint32_t>(ref.pixelAt(rx + 1, ry)) << 6;
    c |= static_cast<uint32_t>(ref.pixelAt(rx, ry)) << 7;
    c |= static_cast<uint32_t>(ref.pixelAt(rx - 1, ry)) << 8;
    c |= static_cast<uint32_t>(ref.pixelAt(rx, ry - 1)) << 9;
  }
  return c;
}

// The reference pixel when its 3 x 3 neighbourhood is uniform, else -1.
int typicalPixel(const JBIG2Bitmap& ref, int64_t rx, int64_t ry) {
  const int v = ref.pixelAt(rx, ry);
  for (int64_t j = -1; j <= 1; ++j) {
    for (int64_t i = -1; i <= 1; ++i) {
      if (ref.pixelAt(rx + i, ry + j) != v) return -1;
    }
  }
  return v;
}

}  // namespace

std::unique_ptr<JBIG2Bitmap> decodeRefinementBitmap(JBIG2Coders& coders,
                                                    const RefinementParams& p) {
  std::unique_ptr<JBIG2Bitmap> bm = JBIG2Bitmap::make(0, p.width, p.height);
  if (!bm || !p.reference ||
      !coders.charge(static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height)))
    return nullptr;
  // Typical prediction reads the context whose only pixel is the reference's centre.
  const uint32_t sltp = p.templ == 0 ? 0x100 : 0x040;
  int ltp = 0;
  for (int y = 0; y < p.height; ++y) {
    if (coders.arith.starved()) break;
    if (p.tpgron) ltp ^= coders.arith.decodeBit(sltp, coders.refinement);
    for (int x = 0; x < p.width; ++x) {
      int bit = ltp ? typicalPixel(*p.reference, x - p.dx, y - p.dy) : -1;
      if (bit < 0) bit = coders.arith.decodeBit(refinementContext(p, *bm, x, y), coders.refinement);
      if (bit) bm->setPixel(x, y);
    }
  }
  return bm;
}
