// Separation and DeviceN: tints go through the tint transform into the
// alternate space, which converts them.
#include <cstring>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "content/function/Function.h"

namespace {

// Converts colours given as tints of named colourants by evaluating a function and handing its
// results to another colour space. The two parse methods check the array, build the alternate and
// then the function, whose output count must suit that alternate. The shared base class runs each
// conversion through toAlternate, while the subclasses supply the names, the component count and
// the initial colour. Their constructors also derive nonMarking and overprintMask from the names,
// and copies inherit both values.
constexpr int deviceNMaxComps = gfxColorMaxComps;

// The process colourant a name marks, or 0x0f for any other.
int processMask(const std::string& name) {
  if (name == "Cyan") return 1;
  if (name == "Magenta") return 2;
  if (name == "Yellow") return 4;
  if (name == "Black") return 8;
  // "None" and spot colour names end here too, so they claim all four process bits.
  return 0x0f;
}

}  // namespace

GfxTintedColorSpace::GfxTintedColorSpace(std::unique_ptr<GfxColorSpace> alt,
                                         std::unique_ptr<Function> func)
    : alternate(std::move(alt)), tintTransform(std::move(func)) {}

// Both owned parts are cloned. The copy thus has a tint transform of its own and does not share
// the cache that conversions write.
GfxTintedColorSpace::GfxTintedColorSpace(const GfxTintedColorSpace& other)
    : GfxColorSpace(other), alternate(other.alternate->copy()),
      tintTransform(other.tintTransform->copy()), nonMarking(other.nonMarking) {}

GfxTintedColorSpace::~GfxTintedColorSpace() = default;

std::unique_ptr<GfxColorSpace> GfxTintedColorSpace::parseAlternate(PdfArray* arr, int recursion) {
  ScopedObject element;
  arr->get(2, element.out());
  if (element->isStream()) {
    ScopedObject alternate;
    // Without an Alternate entry the stream itself goes to the general parse below, like an
    // element of any other type.
    if (!element->getStream()->getDict()->lookup("Alternate", alternate.out())->isNull()) {
      return GfxColorSpace::parse(alternate.get(), recursion + 1);
    }
  }
  return GfxColorSpace::parse(element.get(), recursion + 1);
}

void GfxTintedColorSpace::toAlternate(const ColorValue& color, ColorValue* alt) const {
  double in[gfxColorMaxComps];
  // Zeroed so that an output the function leaves unset reads as 0. Both arrays have room for
  // gfxColorMaxComps values, which neither the tint count nor the alternate's component count may
  // exceed.
  double out[gfxColorMaxComps] = {};
  for (int i = 0; i < getNComps(); ++i) in[i] = colToDbl(color.c[i]);
  tintTransform->transform(in, out);
  for (int i = 0; i < alternate->getNComps(); ++i) alt->c[i] = dblToCol(out[i]);
}

void GfxTintedColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  ColorValue alt = {};
  toAlternate(color, &alt);
  alternate->getGray(alt, gray);
}

void GfxTintedColorSpace::getRGB(const ColorValue& color, RGBValue* rgb) const {
  ColorValue alt = {};
  toAlternate(color, &alt);
  alternate->getRGB(alt, rgb);
}

void GfxTintedColorSpace::getCMYK(const ColorValue& color, CMYKValue* cmyk) const {
  ColorValue alt = {};
  toAlternate(color, &alt);
  alternate->getCMYK(alt, cmyk);
}

// Separation

GfxSeparationColorSpace::GfxSeparationColorSpace(std::string name,
                                                 std::unique_ptr<GfxColorSpace> alt,
                                                 std::unique_ptr<Function> func)
    : GfxTintedColorSpace(std::move(alt), std::move(func)), colorantName(std::move(name)) {
  // The name is compared through the member, since the parameter has already been moved from.
  nonMarking = colorantName == "None";
  overprintMask = processMask(colorantName);
}

std::unique_ptr<GfxColorSpace> GfxSeparationColorSpace::parse(PdfArray* arr, int recursion) {
  if (arr->count() != 4) {
    reportError(errSyntaxError, -1, "Bad Separation color space");
    return nullptr;
  }
  ScopedObject element;
  if (!arr->get(1, element.out())->isName()) {
    reportError(errSyntaxError, -1, "Bad Separation color space (name)");
    return nullptr;
  }
  // Copied into a string because element is reused for the function below.
  std::string name = element->getName();
  std::unique_ptr<GfxColorSpace> alt = parseAlternate(arr, recursion);
  if (!alt) {
    reportError(errSyntaxError, -1, "Bad Separation color space (alternate color space)");
    return nullptr;
  }
  // One tint in, and as many values out as the alternate has components, which is why the
  // alternate is parsed first.
  std::unique_ptr<Function> func = Function::parse(arr->get(3, element.out()), 1, alt->getNComps());
  if (!func) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<GfxColorSpace>(
      new GfxSeparationColorSpace(std::move(name), std::move(alt), std::move(func)));
}

std::unique_ptr<GfxColorSpace> GfxSeparationColorSpace::copy() const {
  return std::unique_ptr<GfxColorSpace>(new GfxSeparationColorSpace(*this));
}

void GfxSeparationColorSpace::getDefaultColor(ColorValue* color) const {
  // A tint of one is the full colourant, so the initial colour is solid rather than blank.
  color->c[0] = gfxColorOne;
}

// DeviceN

GfxDeviceNColorSpace::GfxDeviceNColorSpace(std::vector<std::string> names,
                                           std::unique_ptr<GfxColorSpace> alt,
                                           std::unique_ptr<Function> func, PdfObject attrs)
    : GfxTintedColorSpace(std::move(alt), std::move(func)),
      colorantNames(std::move(names)),
      attributes(attrs) {
  // Starts true and is cleared by the first name other than "None". An empty list would leave the
  // space non-marking with a mask of 0; parse rejects such a list.
  nonMarking = true;
  overprintMask = 0;
  for (const std::string& name : colorantNames) {
    nonMarking = nonMarking && name == "None";
    // Collects the process bits: Cyan and Black give 1 | 8 = 9. One name outside the four process
    // colourants makes the mask 0x0f, and it stays there.
    overprintMask = overprintMask == 0x0f ? 0x0f : overprintMask | processMask(name);
  }
}

GfxDeviceNColorSpace::GfxDeviceNColorSpace(const GfxDeviceNColorSpace& other)
    : GfxTintedColorSpace(other), colorantNames(other.colorantNames) {
  // The destructor frees attributes, so the copy needs an object of its own. The mask and the
  // non-marking flag come with the base class copy.
  other.attributes.copy(&attributes);
}

GfxDeviceNColorSpace::~GfxDeviceNColorSpace() { attributes.free(); }

std::unique_ptr<GfxColorSpace> GfxDeviceNColorSpace::parse(PdfArray* arr, int recursion) {
  if (arr->count() != 4 && arr->count() != 5) {
    reportError(errSyntaxError, -1, "Bad DeviceN color space");
    return nullptr;
  }
  ScopedObject namesObj;
  if (!arr->get(1, namesObj.out())->isArray() || namesObj->getArray()->count() == 0) {
    reportError(errSyntaxError, -1, "Bad DeviceN color space (names)");
    return nullptr;
  }
  int count = namesObj->getArray()->count();
  if (count > deviceNMaxComps) {
    reportError(errSyntaxError, -1, "DeviceN color space with too many ({0:d} > {1:d}) components",
                count, deviceNMaxComps);
    // An overlong list is cut, not refused. Names past the limit are neither read nor checked, and
    // getNComps reports the reduced count.
    count = deviceNMaxComps;
  }
  std::vector<std::string> names;
  ScopedObject element;
  for (int i = 0; i < count; ++i) {
    if (!namesObj->getArray()->get(i, element.out())->isName()) {
      reportError(errSyntaxError, -1, "Bad DeviceN color space (names)");
      return nullptr;
    }
    names.emplace_back(element->getName());
  }
  std::unique_ptr<GfxColorSpace> alt = parseAlternate(arr, recursion);
  if (!alt) {
    reportError(errSyntaxError, -1, "Bad DeviceN color space (alternate color space)");
    return nullptr;
  }
  std::unique_ptr<Function> func =
      Function::parse(arr->get(3, element.out()), count, alt->getNComps());
  if (!func) return nullptr;
  ScopedObject attrs;
  if (arr->count() == 5) {
    arr->get(4, attrs.out());
  } else {
    // Makes the attributes a null object when the array has four elements, so getAttributes and
    // the destructor have a valid object in either case.
    attrs.out()->initNull();
  }
  // release gives up the attributes object to the new space, whose destructor then frees it.
  return std::unique_ptr<GfxColorSpace>(new GfxDeviceNColorSpace(
      std::move(names), std::move(alt), std::move(func), attrs.release()));
}

std::unique_ptr<GfxColorSpace> GfxDeviceNColorSpace::copy() const {
  return std::unique_ptr<GfxColorSpace>(new GfxDeviceNColorSpace(*this));
}

void GfxDeviceNColorSpace::getDefaultColor(ColorValue* color) const {
  // Starts each colourant at full tint, as Separation does.
  for (size_t i = 0; i < colorantNames.size(); ++i) color->c[i] = gfxColorOne;
}
