// Parsing of colour-space objects, the device spaces and the Pattern space.
#include "content/colour/GfxColorSpace.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "content/ScopedObject.h"

namespace {

const char* const modeNames[] = {"DeviceGray", "CalGray",  "DeviceRGB",  "CalRGB",
                                 "DeviceCMYK", "Lab",      "ICCBased",   "Indexed",
                                 "Separation", "DeviceN",  "Pattern"};

// Also takes the short names that inline images use. An unknown name gives null without a report,
// since the callers still have other names to try.
std::unique_ptr<GfxColorSpace> deviceSpaceNamed(const char* name) {
  if (!strcmp(name, "DeviceGray") || !strcmp(name, "G")) return GfxColorSpace::create(csDeviceGray);
  if (!strcmp(name, "DeviceRGB") || !strcmp(name, "RGB")) return GfxColorSpace::create(csDeviceRGB);
  if (!strcmp(name, "DeviceCMYK") || !strcmp(name, "CMYK")) {
    return GfxColorSpace::create(csDeviceCMYK);
  }
  return nullptr;
}

std::unique_ptr<GfxColorSpace> parseArray(PdfArray* arr, int recursion) {
  ScopedObject first;
  arr->get(0, first.out());
  if (first->isName()) {
    const char* name = first->getName();
    // A device space may also come as an array such as [/DeviceRGB]; elements after the name are
    // ignored.
    if (std::unique_ptr<GfxColorSpace> device = deviceSpaceNamed(name)) return device;
    // The calibrated spaces take no depth because their parsers read numbers from a dictionary and
    // nest no further space.
    if (!strcmp(name, "CalGray")) return GfxCalGrayColorSpace::parse(arr);
    if (!strcmp(name, "CalRGB")) return GfxCalRGBColorSpace::parse(arr);
    if (!strcmp(name, "Lab")) return GfxLabColorSpace::parse(arr);
    if (!strcmp(name, "ICCBased")) return GfxICCBasedColorSpace::parse(arr, recursion);
    if (!strcmp(name, "Indexed") || !strcmp(name, "I")) {
      return GfxIndexedColorSpace::parse(arr, recursion);
    }
    if (!strcmp(name, "Separation")) return GfxSeparationColorSpace::parse(arr, recursion);
    if (!strcmp(name, "DeviceN")) return GfxDeviceNColorSpace::parse(arr, recursion);
    if (!strcmp(name, "Pattern")) return GfxPatternColorSpace::parse(arr, recursion);
  }
  // Reached when the first element is no name or an unknown one. A known family returns its
  // parser's result directly, even when that is null.
  reportError(errSyntaxError, -1, "Bad color space");
  return nullptr;
}

}  // namespace

std::unique_ptr<GfxColorSpace> GfxColorSpace::parse(PdfObject* obj, int recursion) {
  // Checked before the object is looked at, so a Pattern array that names itself as its underlying
  // space ends here instead of recursing without end.
  if (recursion >= colorSpaceMaxDepth) {
    reportError(errSyntaxError, -1, "Loop detected in color space objects");
    return nullptr;
  }
  if (obj->isName()) {
    if (std::unique_ptr<GfxColorSpace> device = deviceSpaceNamed(obj->getName())) return device;
    // The bare name carries no underlying space, hence the null.
    if (obj->isName("Pattern")) return std::make_unique<GfxPatternColorSpace>(nullptr);
    reportError(errSyntaxError, -1, "Bad color space '{0:s}'", obj->getName());
    return nullptr;
  }
  // Empty arrays are turned away here, so parseArray can count on element 0.
  if (obj->isArray() && obj->getArray()->count() > 0) return parseArray(obj->getArray(), recursion);
  reportError(errSyntaxError, -1, "Bad color space - expected name or array");
  return nullptr;
}

// Covers just the spaces that need no parameters; any other mode gives null, without a report.
std::unique_ptr<GfxColorSpace> GfxColorSpace::create(GfxColorSpaceMode mode) {
  switch (mode) {
    case csDeviceGray:
      return std::make_unique<GfxDeviceGrayColorSpace>();
    case csDeviceRGB:
      return std::make_unique<GfxDeviceRGBColorSpace>();
    case csDeviceCMYK:
      return std::make_unique<GfxDeviceCMYKColorSpace>();
    default:
      return nullptr;
  }
}

const char* GfxColorSpace::getModeName(int mode) {
  // modeNames is indexed by the mode, so its order has to follow the enum, with Pattern last. A
  // mode out of range gives an empty string, not null.
  return mode >= 0 && mode <= csPattern ? modeNames[mode] : "";
}

void GfxColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange,
                                     int /*maxImgPixel*/) const {
  // Every component spans 0 to 1 unless a space overrides this, as Lab does.
  for (int i = 0; i < getNComps(); ++i) {
    decodeLow[i] = 0;
    decodeRange[i] = 1;
  }
}

// DeviceGray

std::unique_ptr<GfxColorSpace> GfxDeviceGrayColorSpace::copy() const {
  return std::make_unique<GfxDeviceGrayColorSpace>(*this);
}

void GfxDeviceGrayColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  *gray = clip01(color.c[0]);
}

void GfxDeviceGrayColorSpace::getRGB(const ColorValue& color, RGBValue* rgb) const {
  rgb->r = rgb->g = rgb->b = clip01(color.c[0]);
}

void GfxDeviceGrayColorSpace::getCMYK(const ColorValue& color, CMYKValue* cmyk) const {
  cmyk->c = cmyk->m = cmyk->y = 0;
  // Black is the complement of gray: 16384, a quarter, gives 49152. Clipping the input first keeps
  // the subtraction within 0 to 65536.
  cmyk->k = clip01(gfxColorOne - clip01(color.c[0]));
}

void GfxDeviceGrayColorSpace::getDefaultColor(ColorValue* color) const { color->c[0] = 0; }

// DeviceRGB

std::unique_ptr<GfxColorSpace> GfxDeviceRGBColorSpace::copy() const {
  return std::make_unique<GfxDeviceRGBColorSpace>(*this);
}

// Adding 0.5 rounds rather than truncates: pure red is 19660.8 and gives 19661.
void GfxDeviceRGBColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  *gray = clip01(fixedToCol(0.3 * color.c[0] + 0.59 * color.c[1] + 0.11 * color.c[2] + 0.5));
}

void GfxDeviceRGBColorSpace::getRGB(const ColorValue& color, RGBValue* rgb) const {
  rgb->r = clip01(color.c[0]);
  rgb->g = clip01(color.c[1]);
  rgb->b = clip01(color.c[2]);
}

void GfxDeviceRGBColorSpace::getCMYK(const ColorValue& color, CMYKValue* cmyk) const {
  const int32_t c = clip01(gfxColorOne - color.c[0]);
  const int32_t m = clip01(gfxColorOne - color.c[1]);
  const int32_t y = clip01(gfxColorOne - color.c[2]);
  // The ink shared by all three becomes black and is taken out of each. RGB of 0.75, 0.5, 0.25 has
  // complements 16384, 32768, 49152, so k is 16384 and c, m, y are left with 0, 16384, 32768. None
  // can go negative, as k is the smallest.
  const int32_t k = std::min(c, std::min(m, y));
  cmyk->c = c - k;
  cmyk->m = m - k;
  cmyk->y = y - k;
  cmyk->k = k;
}

void GfxDeviceRGBColorSpace::getDefaultColor(ColorValue* color) const {
  color->c[0] = color->c[1] = color->c[2] = 0;
}

// Pattern

GfxPatternColorSpace::GfxPatternColorSpace(std::unique_ptr<GfxColorSpace> under)
    : underlying(std::move(under)) {}

std::unique_ptr<GfxColorSpace> GfxPatternColorSpace::parse(PdfArray* arr, int recursion) {
  if (arr->count() != 1 && arr->count() != 2) {
    reportError(errSyntaxError, -1, "Bad Pattern color space");
    return nullptr;
  }
  std::unique_ptr<GfxColorSpace> under;
  if (arr->count() == 2) {
    ScopedObject element;
    // The added level is what lets the depth limit stop nested or looping spaces.
    under = GfxColorSpace::parse(arr->get(1, element.out()), recursion + 1);
    // Tested inside this branch because a null underlying space is valid when the array has one
    // element. The nested parse has already reported its own error, so this adds a second one.
    if (!under) {
      reportError(errSyntaxError, -1, "Bad Pattern color space (underlying color space)");
      return nullptr;
    }
  }
  return std::make_unique<GfxPatternColorSpace>(std::move(under));
}

std::unique_ptr<GfxColorSpace> GfxPatternColorSpace::copy() const {
  // The underlying space is held by unique_ptr, so it has to be cloned here, and a missing one
  // stays missing.
  return std::make_unique<GfxPatternColorSpace>(underlying ? underlying->copy() : nullptr);
}

// A pattern has no colour value of its own, so the conversions ignore their input and give black.
void GfxPatternColorSpace::getGray(const ColorValue&, GrayValue* gray) const { *gray = 0; }

void GfxPatternColorSpace::getRGB(const ColorValue&, RGBValue* rgb) const {
  rgb->r = rgb->g = rgb->b = 0;
}

void GfxPatternColorSpace::getCMYK(const ColorValue&, CMYKValue* cmyk) const {
  cmyk->c = cmyk->m = cmyk->y = 0;
  // The same black as in the other two conversions, made with k alone.
  cmyk->k = gfxColorOne;
}

// Leaves the colour untouched, so a caller can't rely on it being set for this space.
void GfxPatternColorSpace::getDefaultColor(ColorValue*) const {}
