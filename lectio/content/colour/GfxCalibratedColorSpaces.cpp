// CalGray, CalRGB and Lab. The calibration entries are kept for callers but
// take no part in conversion: CalGray and CalRGB convert as their device
// spaces, Lab through CIE XYZ to sRGB primaries.
#include <cmath>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "content/DictNumbers.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"

namespace {

// Element 1 of a calibrated space's array, when it is a dictionary.
PdfDict* calibrationDict(PdfArray* arr, ScopedObject* holder, const char* complaint) {
  // The count is checked before element 1 is fetched. The dictionary comes out of the caller's
  // holder, which must stay in scope while entries are read from it.
  if (arr->count() < 2 || !arr->get(1, holder->out())->isDict()) {
    reportError(errSyntaxError, -1, complaint);
    return nullptr;
  }
  return (*holder)->getDict();
}

// Each row gives one linear channel, red, green then blue, as weights of X, Y and Z.
const double xyzToRGB[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

// The inverse of the CIE lightness curve: a cube above 6/29 and a straight line below it. Both
// pieces give 216/24389, about 0.0089, at the join, and the line reaches 0 at 4/29, which is where
// L = 0 lands.
double labCurve(double s) { return s >= 6.0 / 29 ? s * s * s : (s - 4.0 / 29) * (108.0 / 841); }

}  // namespace

std::unique_ptr<GfxColorSpace> GfxCalGrayColorSpace::parse(PdfArray* arr) {
  ScopedObject holder;
  PdfDict* dict = calibrationDict(arr, &holder, "Bad CalGray color space");
  if (!dict) return nullptr;
  auto space = std::make_unique<GfxCalGrayColorSpace>();
  readNumberArray(dict, "WhitePoint", 3, space->whitePoint);
  readNumberArray(dict, "BlackPoint", 3, space->blackPoint);
  ScopedObject gamma;
  // Gamma is a single number here, not an array as in CalRGB; anything else leaves the field at
  // its initial value.
  if (dict->lookup("Gamma", gamma.out())->isNum()) space->gamma = gamma->getNum();
  return space;
}

std::unique_ptr<GfxColorSpace> GfxCalGrayColorSpace::copy() const {
  return std::make_unique<GfxCalGrayColorSpace>(*this);
}

std::unique_ptr<GfxColorSpace> GfxCalRGBColorSpace::parse(PdfArray* arr) {
  ScopedObject holder;
  PdfDict* dict = calibrationDict(arr, &holder, "Bad CalRGB color space");
  if (!dict) return nullptr;
  auto space = std::make_unique<GfxCalRGBColorSpace>();
  readNumberArray(dict, "WhitePoint", 3, space->whitePoint);
  readNumberArray(dict, "BlackPoint", 3, space->blackPoint);
  readNumberArray(dict, "Gamma", 3, space->gamma);
  readNumberArray(dict, "Matrix", 9, space->calMatrix);
  return space;
}

std::unique_ptr<GfxColorSpace> GfxCalRGBColorSpace::copy() const {
  return std::make_unique<GfxCalRGBColorSpace>(*this);
}

// The weights add up to 1, so white stays 65536, and the added 0.5 turns the truncation of
// fixedToCol into rounding. These weights differ slightly from those of DeviceRGB, so the two
// spaces can give different grays for the same components.
void GfxCalRGBColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  *gray = clip01(fixedToCol(0.299 * color.c[0] + 0.587 * color.c[1] + 0.114 * color.c[2] + 0.5));
}

std::unique_ptr<GfxColorSpace> GfxLabColorSpace::parse(PdfArray* arr) {
  ScopedObject holder;
  PdfDict* dict = calibrationDict(arr, &holder, "Bad Lab color space");
  if (!dict) return nullptr;
  auto space = std::make_unique<GfxLabColorSpace>();
  readNumberArray(dict, "WhitePoint", 3, space->whitePoint);
  readNumberArray(dict, "BlackPoint", 3, space->blackPoint);
  // Seeded with the space's own bounds because all four are copied back below, whatever the
  // dictionary held.
  double ranges[4] = {space->aMin, space->aMax, space->bMin, space->bMax};
  readNumberArray(dict, "Range", 4, ranges);
  space->aMin = ranges[0];
  space->aMax = ranges[1];
  space->bMin = ranges[2];
  space->bMax = ranges[3];
  for (int row = 0; row < 3; ++row) {
    // The reciprocal of what the white point yields in each linear channel, so that L = 100 with a
    // = b = 0 comes out as 1 in all three. A white point of 1, 1, 1 sums to 1.204782 in the red
    // row, a scale of about 0.83. This has to follow the reading of WhitePoint.
    space->whiteScale[row] = 1 / (xyzToRGB[row][0] * space->whitePoint[0] +
                                  xyzToRGB[row][1] * space->whitePoint[1] +
                                  xyzToRGB[row][2] * space->whitePoint[2]);
  }
  return space;
}

std::unique_ptr<GfxColorSpace> GfxLabColorSpace::copy() const {
  return std::make_unique<GfxLabColorSpace>(*this);
}

void GfxLabColorSpace::getRGB(const ColorValue& color, RGBValue* rgb) const {
  // Components are in their own units, so L = 100 is stored as 6553600 and gives t = 1. L = 50
  // gives 66/116, about 0.569, whose cube puts Y at about 0.184 of the white point.
  const double t = (colToDbl(color.c[0]) + 16) / 116;
  const double xyz[3] = {whitePoint[0] * labCurve(t + colToDbl(color.c[1]) / 500),
                         whitePoint[1] * labCurve(t),
                         whitePoint[2] * labCurve(t - colToDbl(color.c[2]) / 200)};
  int32_t channels[3];
  for (int row = 0; row < 3; ++row) {
    double v = (xyzToRGB[row][0] * xyz[0] + xyzToRGB[row][1] * xyz[1] +
                xyzToRGB[row][2] * xyz[2]) * whiteScale[row];
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    // Negative values must go before the square root.
    if (!(v > 0)) {
      v = 0;
    } else if (v > 1) {
      v = 1;
    }
    // The square root acts as a gamma of 2: a linear 0.25 becomes 0.5, stored as 32768.
    channels[row] = dblToCol(std::sqrt(v));
  }
  rgb->r = channels[0];
  rgb->g = channels[1];
  rgb->b = channels[2];
}

void GfxLabColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  RGBValue rgb;
  getRGB(color, &rgb);
  *gray = clip01(fixedToCol(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b + 0.5));
}

void GfxLabColorSpace::getCMYK(const ColorValue& color, CMYKValue* cmyk) const {
  RGBValue rgb;
  getRGB(color, &rgb);
  // Only the first three components are filled in, which are all that the DeviceRGB conversion
  // reads.
  ColorValue asRGB;
  asRGB.c[0] = rgb.r;
  asRGB.c[1] = rgb.g;
  asRGB.c[2] = rgb.b;
  GfxDeviceRGBColorSpace().getCMYK(asRGB, cmyk);
}

void GfxLabColorSpace::getDefaultColor(ColorValue* color) const {
  // Picks the value of the range nearest to 0: -100 to 100 gives 0, 10 to 50 gives 10, and -50 to
  // -10 gives -10.
  const auto inRange = [](double low, double high) { return low > 0 ? low : high < 0 ? high : 0; };
  color->c[0] = 0;
  color->c[1] = dblToCol(inRange(aMin, aMax));
  color->c[2] = dblToCol(inRange(bMin, bMax));
}

void GfxLabColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange, int) const {
  // L runs from 0 to 100 and a and b over their Range, unlike the 0 to 1 of the base class. The
  // second array holds the extent, not the upper bound.
  decodeLow[0] = 0;
  decodeRange[0] = 100;
  decodeLow[1] = aMin;
  decodeRange[1] = aMax - aMin;
  decodeLow[2] = bMin;
  decodeRange[2] = bMax - bMin;
}
