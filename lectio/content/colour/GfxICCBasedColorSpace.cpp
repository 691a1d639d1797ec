// ICCBased: the profile is not interpreted; colours convert through the
// alternate space, or the device space of the component count.
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"

namespace {

// Builds a colour space from an array whose second element is a profile stream, using the N,
// Alternate and Range entries of the stream's dictionary. parse settles the component count and a
// non-null alternate before it constructs the object, so the conversions forward without a null
// check. Array accesses rely on nComps staying within 1 to 4, which parse enforces and the
// constructor does not check. Range shapes the initial colour, while decoding ranges come from the
// alternate.
constexpr int iccMaxComps = 4;

// Gives null for a count without a device space, such as 2; parse then rejects the profile unless
// its Alternate was usable.
std::unique_ptr<GfxColorSpace> deviceSpaceFor(int nComps) {
  switch (nComps) {
    case 1:
      return GfxColorSpace::create(csDeviceGray);
    case 3:
      return GfxColorSpace::create(csDeviceRGB);
    case 4:
      return GfxColorSpace::create(csDeviceCMYK);
    default:
      return nullptr;
  }
}

}  // namespace

GfxICCBasedColorSpace::GfxICCBasedColorSpace(int count, std::unique_ptr<GfxColorSpace> alt,
                                             PdfRef ref)
    : nComps(count), alternate(std::move(alt)), profileRef(ref) {}

// Clones the alternate because each space owns its own; other.alternate must not be null.
GfxICCBasedColorSpace::GfxICCBasedColorSpace(const GfxICCBasedColorSpace& other)
    : GfxColorSpace(other), nComps(other.nComps), alternate(other.alternate->copy()),
      profileRef(other.profileRef) {
  for (int i = 0; i < iccMaxComps; ++i) {
    rangeMin[i] = other.rangeMin[i];
    rangeMax[i] = other.rangeMax[i];
  }
}

std::unique_ptr<GfxColorSpace> GfxICCBasedColorSpace::parse(PdfArray* arr, int recursion) {
  if (arr->count() < 2) {
    reportError(errSyntaxError, -1, "Bad ICCBased color space");
    return nullptr;
  }
  ScopedObject element;
  PdfRef ref = {0, 0};
  // The reference must be read from the raw element, since get below fetches the stream it points
  // to. A stream held directly leaves {0, 0}.
  if (arr->getRaw(1, element.out())->isRef()) ref = element->getRef();
  if (!arr->get(1, element.out())->isStream()) {
    reportError(errSyntaxError, -1, "Bad ICCBased color space (stream)");
    return nullptr;
  }
  PdfDict* dict = element->getStream()->getDict();
  ScopedObject value;
  if (!dict->lookup("N", value.out())->isInt()) {
    reportError(errSyntaxError, -1, "Bad ICCBased color space (N)");
    return nullptr;
  }
  int nComps = value->getInt();
  if (nComps > iccMaxComps) {
    reportError(errSyntaxError, -1, "ICCBased color space with too many ({0:d} > 4) components",
                nComps);
    nComps = iccMaxComps;
  }
  std::unique_ptr<GfxColorSpace> alt;
  if (!dict->lookup("Alternate", value.out())->isNull()) {
    // An Alternate that fails to parse is not fatal: alt stays null and the device space for
    // nComps is tried below.
    alt = GfxColorSpace::parse(value.get(), recursion + 1);
  }
  // A count of zero or less is taken from a usable alternate, never trusted.
  if (nComps <= 0 && alt && alt->getNComps() >= 1 && alt->getNComps() <= iccMaxComps) {
    nComps = alt->getNComps();
  }
  if (!alt) alt = deviceSpaceFor(nComps);
  // The second test catches an alternate without components, such as a Pattern space, when N gave
  // no positive count either.
  if (!alt || nComps <= 0) {
    reportError(errSyntaxError, -1, "Bad ICCBased color space - invalid N");
    return nullptr;
  }
  auto space = std::make_unique<GfxICCBasedColorSpace>(nComps, std::move(alt), ref);
  // A Range of the wrong length is ignored whole, which keeps 0 to 1. Bounds come in pairs: in [0
  // 100 -128 127 -128 127] component 1 gets -128 and 127.
  if (dict->lookup("Range", value.out())->isArray() &&
      value->getArray()->count() == 2 * nComps) {
    ScopedObject bound;
    for (int i = 0; i < nComps; ++i) {
      value->getArray()->get(2 * i, bound.out());
      space->rangeMin[i] = bound->isNum() ? bound->getNum() : 0;
      value->getArray()->get(2 * i + 1, bound.out());
      space->rangeMax[i] = bound->isNum() ? bound->getNum() : 0;
    }
  }
  return space;
}

std::unique_ptr<GfxColorSpace> GfxICCBasedColorSpace::copy() const {
  return std::make_unique<GfxICCBasedColorSpace>(*this);
}

void GfxICCBasedColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  alternate->getGray(color, gray);
}

void GfxICCBasedColorSpace::getRGB(const ColorValue& color, RGBValue* rgb) const {
  alternate->getRGB(color, rgb);
}

void GfxICCBasedColorSpace::getCMYK(const ColorValue& color, CMYKValue* cmyk) const {
  alternate->getCMYK(color, cmyk);
}

void GfxICCBasedColorSpace::getDefaultColor(ColorValue* color) const {
  for (int i = 0; i < nComps; ++i) {
    // Zero, or the bound nearest to it when the range excludes zero: 0.2 to 1 starts at 0.2, -1 to
    // -0.5 at -0.5.
    const double start = rangeMin[i] > 0 ? rangeMin[i] : rangeMax[i] < 0 ? rangeMax[i] : 0;
    color->c[i] = dblToCol(start);
  }
}

void GfxICCBasedColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange,
                                             int maxImgPixel) const {
  alternate->getDefaultRanges(decodeLow, decodeRange, maxImgPixel);
}
