/*
 * Turns a fetched pattern object into an owned tiling or shading pattern. GfxPattern::parse reads
 * PatternType and hands the same object to the parser of that subclass, which fills a fresh
 * instance field by field and returns null if the pattern is refused. Tiling patterns tolerate
 * most bad entries by keeping defaults, while a shading pattern stands or falls with its shading.
 * Copies are deep, so a copy can outlive its source.
 */
#include "content/shading/GfxPattern.h"

#include <cmath>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/DictNumbers.h"
#include "content/ScopedObject.h"
#include "content/shading/GfxShading.h"

namespace {

PdfDict* dictOf(PdfObject* obj) {
  if (obj->isDict()) return obj->getDict();
  if (obj->isStream()) return obj->getStream()->getDict();
  return nullptr;
}

// A missing entry and one of the wrong type are treated alike: a warning, then 1. An integer is
// passed on without a range check, so PaintType 7 would be kept as 7.
int readIntOr1(PdfDict* dict, const char* key, const char* warning) {
  ScopedObject value;
  if (dict->lookup(key, value.out())->isInt()) return value->getInt();
  reportError(errSyntaxWarning, -1, warning);
  return 1;
}

double readStep(PdfDict* dict, const char* key, const char* error) {
  ScopedObject value;
  if (dict->lookup(key, value.out())->isNum()) return value->getNum();
  reportError(errSyntaxError, -1, error);
  return 1;
}

}  // namespace

GfxPattern::~GfxPattern() = default;

std::unique_ptr<GfxPattern> GfxPattern::parse(PdfObject* obj) {
  PdfDict* dict = dictOf(obj);
  if (!dict) return nullptr;
  ScopedObject type;
  if (!dict->lookup("PatternType", type.out())->isInt()) return nullptr;
  if (type->getInt() == 1) return GfxTilingPattern::parse(obj);
  if (type->getInt() == 2) return GfxShadingPattern::parse(obj);
  return nullptr;
}

// The two PdfObject members start empty and are filled through PdfObject::copy, so that each
// pattern has its own to free in the destructor.
GfxTilingPattern::GfxTilingPattern(const GfxTilingPattern& other)
    : GfxPattern(other),
      paintType(other.paintType),
      tilingType(other.tilingType),
      xStep(other.xStep),
      yStep(other.yStep) {
  for (int i = 0; i < 4; ++i) bbox[i] = other.bbox[i];
  for (int i = 0; i < 6; ++i) matrix[i] = other.matrix[i];
  other.resources.copy(&resources);
  other.contentStream.copy(&contentStream);
}

GfxTilingPattern::~GfxTilingPattern() {
  resources.free();
  contentStream.free();
}

std::unique_ptr<GfxPattern> GfxTilingPattern::parse(PdfObject* obj) {
  if (!obj->isStream()) return nullptr;
  PdfDict* dict = obj->getStream()->getDict();
  std::unique_ptr<GfxTilingPattern> pattern(new GfxTilingPattern());
  pattern->paintType = readIntOr1(dict, "PaintType", "Invalid or missing PaintType in pattern");
  pattern->tilingType = readIntOr1(dict, "TilingType", "Invalid or missing TilingType in pattern");
  if (!readNumberArray(dict, "BBox", 4, pattern->bbox)) {
    reportError(errSyntaxError, -1, "Invalid or missing BBox in pattern");
  }
  pattern->xStep = readStep(dict, "XStep", "Invalid or missing XStep in pattern");
  pattern->yStep = readStep(dict, "YStep", "Invalid or missing YStep in pattern");
  // Written as a negated >= so that a NaN step is refused too, since every comparison with NaN is
  // false. The sign is free: -5 passes, 0.00005 does not. A missing step has already become 1 and
  // passes.
  if (!(std::fabs(pattern->xStep) >= minStep) || !(std::fabs(pattern->yStep) >= minStep)) {
    reportError(errSyntaxError, -1, "Pattern step of zero or nearly zero");
    return nullptr;
  }
  // The lookup writes straight into the member. A value of another type is released and replaced
  // by null, which makes getResDict return nullptr.
  if (!dict->lookup("Resources", &pattern->resources)->isDict()) {
    reportError(errSyntaxError, -1, "Invalid or missing Resources in pattern");
    pattern->resources.free();
    pattern->resources.initNull();
  }
  // The result is ignored: unlike BBox, an unreadable Matrix is not reported and does not refuse
  // the pattern.
  readNumberArray(dict, "Matrix", 6, pattern->matrix);
  obj->copy(&pattern->contentStream);
  return pattern;
}

std::unique_ptr<GfxPattern> GfxTilingPattern::copy() const {
  return std::unique_ptr<GfxPattern>(new GfxTilingPattern(*this));
}

// Dereferences other.shading, which parse guarantees by returning no pattern without one.
GfxShadingPattern::GfxShadingPattern(const GfxShadingPattern& other)
    : GfxPattern(other), shading(other.shading->copy()) {
  for (int i = 0; i < 6; ++i) matrix[i] = other.matrix[i];
}

GfxShadingPattern::~GfxShadingPattern() = default;

std::unique_ptr<GfxPattern> GfxShadingPattern::parse(PdfObject* obj) {
  // Stricter than GfxPattern::parse, which also takes streams: a stream with PatternType 2 ends
  // here as null.
  if (!obj->isDict()) return nullptr;
  PdfDict* dict = obj->getDict();
  std::unique_ptr<GfxShadingPattern> pattern(new GfxShadingPattern());
  ScopedObject shading;
  pattern->shading = GfxShading::parse(dict->lookup("Shading", shading.out()));
  if (!pattern->shading) return nullptr;
  readNumberArray(dict, "Matrix", 6, pattern->matrix);
  return pattern;
}

std::unique_ptr<GfxPattern> GfxShadingPattern::copy() const {
  return std::unique_ptr<GfxPattern>(new GfxShadingPattern(*this));
}
