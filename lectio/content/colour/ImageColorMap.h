// The colour map of an image: from a pixel's samples through the "Decode"
// array to colours of the image's colour space, precomputed as one table per
// component (and, for Indexed and Separation spaces, per component of the base
// or alternate space), so that a pixel costs table lookups and one conversion.
//
// Ownership: the map owns the colour space it is given. Thread: one thread at
// a time (a Separation space's tint transform keeps a cache). Failure: isOk()
// is false for a "Decode" value that is too short or not numeric; nothing is
// reported then, a too-long array is reported as a warning and trimmed.
#ifndef LECTIO_CONTENT_COLOUR_IMAGECOLORMAP_H
#define LECTIO_CONTENT_COLOUR_IMAGECOLORMAP_H

#include <memory>
#include <vector>

#include "content/colour/ColorValue.h"
#include "content/colour/GfxColorSpace.h"

class PdfObject;

class ImageColorMap {
 public:
  // decode: the image's "Decode" value, fetched, or a null object.
  ImageColorMap(int bitsPerComponent, PdfObject* decode,
                std::unique_ptr<GfxColorSpace> colorSpace, int maxTableBits = 8);
  ImageColorMap(const ImageColorMap&) = delete;
  ImageColorMap& operator=(const ImageColorMap&) = delete;

  bool isOk() const { return ok; }
  GfxColorSpace* getColorSpace() const { return colorSpace.get(); }
  int getBits() const { return bitsPerComponent; }
  int getNumPixelComps() const { return nComps; }
  double getDecodeLow(int i) const { return decodeLow[i]; }
  double getDecodeHigh(int i) const { return decodeLow[i] + decodeRange[i]; }
  double getDecodeRange(int i) const { return decodeRange[i]; }
  // Entries of a component table; every table has 2^min(bits, maxTableBits).
  const std::vector<int32_t>& getComponentTable(int i) const { return componentTables[i]; }
  // Empty unless the space is Indexed or Separation.
  const std::vector<int32_t>& getOutputTable(int i) const { return outputTables[i]; }
  int getTableSize() const { return tableSize; }

  // samples: one byte per component, each below the table size.
  void getGray(const unsigned char* samples, GrayValue* gray) const;
  void getRGB(const unsigned char* samples, RGBValue* rgb) const;
  // 0 convert through the space; 1 component table 0 holds gray levels; 2
  // component tables 0 to 2 hold red, green and blue.
  int getDirectFormat() const;

 private:
  bool readDecode(PdfObject* decode, const double* low, const double* range);
  void buildIndexedTables(const GfxIndexedColorSpace* indexed);
  void buildSeparationTables(const GfxSeparationColorSpace* separation, double low, double range);
  // The pixel's colour in outputSpace (with output tables) or colorSpace.
  void lookUp(const unsigned char* samples, ColorValue* color) const;

  std::unique_ptr<GfxColorSpace> colorSpace;
  int bitsPerComponent;
  int nComps = 0;
  const GfxColorSpace* outputSpace = nullptr;
  int outputComps = 0;
  int tableSize = 0;
  std::vector<int32_t> componentTables[gfxColorMaxComps];
  std::vector<int32_t> outputTables[gfxColorMaxComps];
  double decodeLow[gfxColorMaxComps] = {};
  double decodeRange[gfxColorMaxComps] = {};
  bool ok = true;
};

#endif  // LECTIO_CONTENT_COLOUR_IMAGECOLORMAP_H
