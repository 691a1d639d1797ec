// Indexed: a lookup table of at most 256 colours of a base space.
#include <cmath>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/Stream.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"

// Turns a palette index into a colour of the base space and lets that space convert it. parse
// checks the array, builds the base and the object, then has readLookup fill the table, which must
// succeed before any conversion. From then on lookupTable holds indexHigh + 1 entries of one byte
// per base component, and mapColorToBase relies on this when it clamps the index and reads without
// a further bounds check. The three conversions differ just in the base method they call.
GfxIndexedColorSpace::GfxIndexedColorSpace(std::unique_ptr<GfxColorSpace> baseSpace, int high)
    : base(std::move(baseSpace)), indexHigh(high) {}

GfxIndexedColorSpace::GfxIndexedColorSpace(const GfxIndexedColorSpace& other)
    : GfxColorSpace(other), base(other.base->copy()), indexHigh(other.indexHigh),
      lookupTable(other.lookupTable) {}

std::unique_ptr<GfxColorSpace> GfxIndexedColorSpace::parse(PdfArray* arr, int recursion) {
  if (arr->count() != 4) {
    reportError(errSyntaxError, -1, "Bad Indexed color space");
    return nullptr;
  }
  ScopedObject element;
  // The base comes before the table because its component count sets the size of an entry.
  std::unique_ptr<GfxColorSpace> base = GfxColorSpace::parse(arr->get(1, element.out()), recursion + 1);
  if (!base) {
    reportError(errSyntaxError, -1, "Bad Indexed color space (base color space)");
    return nullptr;
  }
  if (!arr->get(2, element.out())->isInt()) {
    reportError(errSyntaxError, -1, "Bad Indexed color space (hival)");
    return nullptr;
  }
  const int high = element->getInt();
  // The limit of 255 keeps the table within 256 entries; readLookup may lower the value later but
  // does not raise it.
  if (high < 0 || high > 255) {
    reportError(errSyntaxError, -1, "Bad Indexed color space (invalid indexHigh value)");
    return nullptr;
  }
  auto space = std::make_unique<GfxIndexedColorSpace>(std::move(base), high);
  if (!space->readLookup(arr->get(3, element.out()))) return nullptr;
  return space;
}

// Trims indexHigh to the complete entries the table holds; false when none.
bool GfxIndexedColorSpace::readLookup(PdfObject* obj) {
  const int n = base->getNComps();
  // Bytes for indices 0 to indexHigh inclusive: three components and an indexHigh of 255 need 768.
  const size_t wanted = static_cast<size_t>(n) * (indexHigh + 1);
  if (obj->isStream()) {
    Stream* str = obj->getStream();
    str->reset();
    int entries = 0;
    for (; entries <= indexHigh; ++entries) {
      int missing = 0;
      for (int j = 0; j < n; ++j) {
        const int c = str->getChar();
        if (c < 0) {
          ++missing;
        } else {
          lookupTable.push_back(static_cast<unsigned char>(c));
        }
      }
      if (missing) {
        for (int j = 0; j < missing; ++j) {
          reportError(errSyntaxError, -1,
                      "Bad Indexed color space (lookup table stream too short)");
        }
        // Leaving before the increment keeps entries at the number of complete entries, without
        // the broken one.
        break;
      }
    }
    str->close();
    indexHigh = entries - 1;
    // Drops the bytes of a partial last entry. With n = 3 and 10 bytes, entry 3 gets one byte, so
    // entries is 3, indexHigh becomes 2 and 9 bytes remain.
    lookupTable.resize(static_cast<size_t>(n) * entries);
    return indexHigh >= 0;
  }
  if (obj->isString()) {
    const GString* bytes = obj->getString();
    size_t length = static_cast<size_t>(bytes->length());
    if (length < wanted) {
      reportError(errSyntaxError, -1, "Bad Indexed color space (lookup table string too short)");
      // Whole entries only: 10 bytes at n = 3 give 10 / 3 - 1 = 2. The division is reached only if
      // length < wanted, so n cannot be zero here.
      indexHigh = static_cast<int>(length / n) - 1;
      if (indexHigh < 0) return false;
    }
    length = static_cast<size_t>(n) * (indexHigh + 1);
    lookupTable.assign(bytes->cstr(), bytes->cstr() + length);
    return true;
  }
  reportError(errSyntaxError, -1, "Bad Indexed color space (lookup table)");
  return false;
}

std::unique_ptr<GfxColorSpace> GfxIndexedColorSpace::copy() const {
  return std::make_unique<GfxIndexedColorSpace>(*this);
}

void GfxIndexedColorSpace::mapColorToBase(const ColorValue& color, ColorValue* baseColor) const {
  // Rounds to the nearest index, so 2.5 becomes 3, then clamps to 0 and indexHigh to stay inside
  // the table.
  double index = std::floor(colToDbl(color.c[0]) + 0.5);
  if (!(index > 0)) {
    index = 0;
  } else if (index > indexHigh) {
    index = indexHigh;
  }
  const int n = base->getNComps();
  double low[gfxColorMaxComps], range[gfxColorMaxComps];
  base->getDefaultRanges(low, range, indexHigh);
  const unsigned char* entry = lookupTable.data() + static_cast<size_t>(index) * n;
  // Scales a byte from 0..255 to the component's natural range: with low -100 and width 200, byte
  // 0 gives -100 and byte 255 gives 100.
  for (int j = 0; j < n; ++j) baseColor->c[j] = dblToCol(entry[j] / 255.0 * range[j] + low[j]);
}

void GfxIndexedColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  // Zeroed first because mapColorToBase sets just the base's own components.
  ColorValue baseColor = {};
  mapColorToBase(color, &baseColor);
  base->getGray(baseColor, gray);
}

void GfxIndexedColorSpace::getRGB(const ColorValue& color, RGBValue* rgb) const {
  ColorValue baseColor = {};
  mapColorToBase(color, &baseColor);
  base->getRGB(baseColor, rgb);
}

void GfxIndexedColorSpace::getCMYK(const ColorValue& color, CMYKValue* cmyk) const {
  ColorValue baseColor = {};
  mapColorToBase(color, &baseColor);
  base->getCMYK(baseColor, cmyk);
}

void GfxIndexedColorSpace::getDefaultColor(ColorValue* color) const { color->c[0] = 0; }

void GfxIndexedColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange,
                                            int maxImgPixel) const {
  // Samples are indices, so the range is as wide as the largest sample: for maxImgPixel 15, sample
  // 7 of 15 maps back to 7.
  decodeLow[0] = 0;
  decodeRange[0] = maxImgPixel;
}
