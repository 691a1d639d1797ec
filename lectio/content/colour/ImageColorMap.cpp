/*
 * Does the costly colour work once, in the constructor, so that a pixel later needs little more
 * than indexing. Decode bounds are read first, because each table is filled from them; the
 * component tables follow, and Indexed and Separation spaces then get a second set in the base or
 * alternate space. A non-null outputSpace is the switch that sends lookUp, getGray and getRGB to
 * that second set. isOk() must be checked before a lookup, since a map that failed has empty
 * tables.
 */
#include "content/colour/ImageColorMap.h"

#include <algorithm>
#include <cmath>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "content/ScopedObject.h"
#include "content/function/Function.h"

ImageColorMap::ImageColorMap(int bits, PdfObject* decode, std::unique_ptr<GfxColorSpace> space,
                             int maxTableBits)
    : colorSpace(std::move(space)), bitsPerComponent(bits) {
  if (!colorSpace || bits < 1 || maxTableBits < 1) {
    ok = false;
    return;
  }
  // The cap trades precision for memory: 16-bit samples with maxTableBits 8 get 256 entries, not
  // 65536, so samples must be scaled down to match. The size is a power of two, which the mask in
  // lookUp depends on, and at least 2, so the divisions by maxPixel never divide by zero.
  tableSize = 1 << std::min(std::min(bits, maxTableBits), 16);
  const int maxPixel = tableSize - 1;
  double low[gfxColorMaxComps], range[gfxColorMaxComps];
  colorSpace->getDefaultRanges(low, range, maxPixel);
  if (!readDecode(decode, low, range)) {
    ok = false;
    return;
  }
  for (int i = 0; i < nComps; ++i) {
    componentTables[i].resize(tableSize);
    for (int j = 0; j <= maxPixel; ++j) {
      // Spreads the table evenly from the low to the high bound. With bounds [1 0] and 256
      // entries, entry 0 is 1, entry 51 is 0.8 and entry 255 is 0, which inverts the image. The
      // clamp then holds bounds that go beyond the space's default range.
      double t = decodeLow[i] + j * decodeRange[i] / maxPixel;
      if (t < low[i]) {
        t = low[i];
      } else if (t > low[i] + range[i]) {
        t = low[i] + range[i];
      }
      componentTables[i][j] = dblToCol(t);
    }
  }
  if (colorSpace->getMode() == csIndexed) {
    buildIndexedTables(static_cast<const GfxIndexedColorSpace*>(colorSpace.get()));
  } else if (colorSpace->getMode() == csSeparation) {
    buildSeparationTables(static_cast<const GfxSeparationColorSpace*>(colorSpace.get()), low[0],
                          range[0]);
  }
}

bool ImageColorMap::readDecode(PdfObject* decode, const double* low, const double* range) {
  const int spaceComps = colorSpace->getNComps();
  if (decode->isNull()) {
    nComps = spaceComps;
    for (int i = 0; i < nComps; ++i) {
      decodeLow[i] = low[i];
      decodeRange[i] = range[i];
    }
    return true;
  }
  if (!decode->isArray()) return false;
  // Integer division drops an unpaired last element: 7 numbers count as 3 pairs.
  nComps = decode->getArray()->count() / 2;
  if (nComps < spaceComps) return false;
  if (nComps > spaceComps) {
    reportError(errSyntaxWarning, -1, "Too many elements in Decode array");
    nComps = spaceComps;
  }
  ScopedObject lowObj, highObj;
  for (int i = 0; i < nComps; ++i) {
    if (!decode->getArray()->get(2 * i, lowObj.out())->isNum() ||
        !decode->getArray()->get(2 * i + 1, highObj.out())->isNum()) {
      return false;
    }
    decodeLow[i] = lowObj->getNum();
    // Kept as a signed distance, so reversed bounds such as [1 0] give -1 and the table formulas
    // need no special case.
    decodeRange[i] = highObj->getNum() - decodeLow[i];
  }
  return true;
}

void ImageColorMap::buildIndexedTables(const GfxIndexedColorSpace* indexed) {
  outputSpace = indexed->getBase();
  outputComps = outputSpace->getNComps();
  const int indexHigh = indexed->getIndexHigh();
  double low[gfxColorMaxComps], range[gfxColorMaxComps];
  outputSpace->getDefaultRanges(low, range, indexHigh);
  const std::vector<unsigned char>& lookup = indexed->getLookup();
  const int maxPixel = tableSize - 1;
  for (int k = 0; k < outputComps; ++k) outputTables[k].resize(tableSize);
  for (int j = 0; j <= maxPixel; ++j) {
    // Adding 0.5 before floor rounds to the nearest index, so a product that lands just under a
    // whole number does not select the entry before it.
    double index = std::floor(decodeLow[0] + j * decodeRange[0] / maxPixel + 0.5);
    // Written as a negated test so that a NaN also becomes index 0 before the cast to size_t.
    if (!(index > 0)) {
      index = 0;
    } else if (index > indexHigh) {
      index = indexHigh;
    }
    // Palette colours are stored back to back: with three base components, index 5 starts at byte
    // 15. The lookup must hold (indexHigh + 1) * outputComps bytes.
    const size_t entry = static_cast<size_t>(index) * outputComps;
    for (int k = 0; k < outputComps; ++k) {
      outputTables[k][j] = dblToCol(lookup[entry + k] / 255.0 * range[k] + low[k]);
    }
  }
}

void ImageColorMap::buildSeparationTables(const GfxSeparationColorSpace* separation, double low,
                                          double range) {
  outputSpace = separation->getAlt();
  outputComps = outputSpace->getNComps();
  Function* tint = separation->getFunc();
  const int maxPixel = tableSize - 1;
  for (int k = 0; k < outputComps; ++k) outputTables[k].resize(tableSize);
  for (int j = 0; j <= maxPixel; ++j) {
    double x = decodeLow[0] + j * decodeRange[0] / maxPixel;
    if (x < low) {
      x = low;
    } else if (x > low + range) {
      x = low + range;
    }
    // Zeroed so that an output the function does not write reads as 0.
    double y[gfxColorMaxComps] = {};
    tint->transform(&x, y);
    for (int k = 0; k < outputComps; ++k) outputTables[k][j] = dblToCol(y[k]);
  }
}

// Samples are masked to the table size: a caller that passes a wider value
// gets a wrong colour, never a read outside the table.
void ImageColorMap::lookUp(const unsigned char* samples, ColorValue* color) const {
  const int mask = tableSize - 1;
  // Indexed and Separation pixels have a single sample, and it selects the entry in every output
  // table.
  if (outputSpace) {
    for (int k = 0; k < outputComps; ++k) color->c[k] = outputTables[k][samples[0] & mask];
  } else {
    for (int i = 0; i < nComps; ++i) color->c[i] = componentTables[i][samples[i] & mask];
  }
}

void ImageColorMap::getGray(const unsigned char* samples, GrayValue* gray) const {
  ColorValue color = {};
  lookUp(samples, &color);
  (outputSpace ? outputSpace : colorSpace.get())->getGray(color, gray);
}

void ImageColorMap::getRGB(const unsigned char* samples, RGBValue* rgb) const {
  ColorValue color = {};
  lookUp(samples, &color);
  (outputSpace ? outputSpace : colorSpace.get())->getRGB(color, rgb);
}

int ImageColorMap::getDirectFormat() const {
  if (outputSpace) return 0;
  const GfxColorSpace* space = colorSpace.get();
  // An ICC space is judged by its alternate space, whose component count may differ from the
  // number of tables filled; hence the nComps tests below.
  if (space->getMode() == csICCBased) space = static_cast<const GfxICCBasedColorSpace*>(space)->getAlt();
  switch (space->getMode()) {
    case csDeviceGray:
    case csCalGray:
      return nComps >= 1 ? 1 : 0;
    case csDeviceRGB:
    case csCalRGB:
      return nComps >= 3 ? 2 : 0;
    default:
      return 0;
  }
}
