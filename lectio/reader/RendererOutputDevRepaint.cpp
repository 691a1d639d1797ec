// The renderer device's repainted Type 3 glyphs: a glyph whose procedure painted one mask
// and nothing else (TeX's bitmap fonts) is painted again from that mask, its procedure not
// run again.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "content/GfxState.h"
#include "content/MatrixConcat.h"
#include "content/colour/GfxColorSpace.h"
#include "reader/GlyphMaskCache.h"
#include "reader/RendererOutputDev.h"

namespace Lectio {
namespace {

// Matrices followed in one glyph procedure; past them, what it paints is not kept.
constexpr size_t kMaxFollowed = 64;

// `start` followed by the matrices concatenated to it in order, as the interpreter's cm
// operators compute it.
void Concatenated(const double* start, const std::vector<GlyphMaskCache::Matrix>& concat,
                  double* out) {
  std::copy(start, start + 6, out);
  for (const GlyphMaskCache::Matrix& m : concat) {
    double next[6];
    concatMatrices(m.m, out, next);
    std::copy(next, next + 6, out);
  }
}

}  // namespace

void RendererOutputDev::updateCTM(GfxState*, double m11, double m12, double m21, double m22,
                                  double m31, double m32) {
  if (type3Glyphs_.empty()) return;
  Type3Glyph& glyph = type3Glyphs_.back();
  glyph.lost = glyph.lost || glyph.concat.size() >= kMaxFollowed;
  if (!glyph.lost) glyph.concat.push_back(GlyphMaskCache::Matrix{{m11, m12, m21, m22, m31, m32}});
}

void RendererOutputDev::NotePaintedMask(GfxState* state,
                                        const std::shared_ptr<const ImageCache::Picture>& cover) {
  Type3Glyph& glyph = type3Glyphs_.back();
  if (glyph.lost) return;
  double ctm[6];
  Concatenated(glyph.start.m, glyph.concat, ctm);
  // Followed wrongly (a save or restore the device did not see), the mask is not kept.
  if (!std::equal(ctm, ctm + 6, state->getCTM())) return;
  glyph.painted = {cover, glyph.concat};
}

void RendererOutputDev::type3CharPaintedOneMask(GfxState*) {
  if (type3Glyphs_.empty()) return;
  Type3Glyph& glyph = type3Glyphs_.back();
  if (glyph.font.ref.num >= 0)
    glyphMasks_.KeepGlyph(glyph.font, glyph.code, std::move(glyph.painted));
}

bool RendererOutputDev::RepaintGlyph(GfxState* state, const PdfFontKey& font, unsigned code) {
  if (type3Depth_ > 0 || state->getRender() > 2 || font.ref.num < 0) return false;
  const GlyphMaskCache::Painted* painted = glyphMasks_.FindGlyph(font, code);
  GfxColorSpace* space = state->getFillColorSpace();
  if (!painted || !space || space->getMode() == csPattern) return false;
  // The procedure's mask would paint nothing.
  if (Skip() || space->isNonMarking()) return true;
  double ctm[6];
  Concatenated(state->getCTM(), painted->concat, ctm);
  PaintCoverage(state, ctm, painted->cover, true);
  return true;
}

}  // namespace Lectio
