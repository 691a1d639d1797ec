// Colour spaces of the content interpreter: parsed from their PDF objects,
// they know their component count, initial colour and natural ranges, and
// convert any colour to gray, RGB and CMYK in fixed point. No colour
// management: calibrated and ICC-based spaces convert by fixed formulas or
// through their alternates.
//
// Ownership: parse, create and copy hand a new object to the caller; a space
// owns its base, alternate or underlying space and its tint transform.
// Thread: immutable after parsing, but a tint transform's cache is written on
// every conversion, so one thread at a time. Failure: parse reports through
// reportError and gives null; conversions never fail and clip their results.
#ifndef LECTIO_CONTENT_COLOUR_GFXCOLORSPACE_H
#define LECTIO_CONTENT_COLOUR_GFXCOLORSPACE_H

#include <memory>
#include <string>
#include <vector>

#include "core/PdfObject.h"
#include "content/colour/ColorValue.h"

class Function;

enum GfxColorSpaceMode {
  csDeviceGray = 0,
  csCalGray = 1,
  csDeviceRGB = 2,
  csCalRGB = 3,
  csDeviceCMYK = 4,
  csLab = 5,
  csICCBased = 6,
  csIndexed = 7,
  csSeparation = 8,
  csDeviceN = 9,
  csPattern = 10,
};

// Colour-space objects nest at most this many levels, the outermost included.
constexpr int colorSpaceMaxDepth = 9;

class GfxColorSpace {
 public:
  GfxColorSpace() = default;
  virtual ~GfxColorSpace() = default;

  // obj: fetched; resource names are resolved by the caller. recursion: 0 from
  // callers outside the colour-space family.
  static std::unique_ptr<GfxColorSpace> parse(PdfObject* obj, int recursion = 0);
  // DeviceGray, DeviceRGB or DeviceCMYK; null for any other mode.
  static std::unique_ptr<GfxColorSpace> create(GfxColorSpaceMode mode);
  static const char* getModeName(int mode);

  virtual std::unique_ptr<GfxColorSpace> copy() const = 0;
  virtual GfxColorSpaceMode getMode() const = 0;
  virtual void getGray(const ColorValue& color, GrayValue* gray) const = 0;
  virtual void getRGB(const ColorValue& color, RGBValue* rgb) const = 0;
  virtual void getCMYK(const ColorValue& color, CMYKValue* cmyk) const = 0;
  virtual int getNComps() const = 0;
  virtual void getDefaultColor(ColorValue* color) const = 0;
  // Per component the low end and width of its natural range; maxImgPixel is
  // the largest sample value of the image being decoded.
  virtual void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const;
  virtual bool isNonMarking() const { return false; }

  int getOverprintMask() const { return overprintMask; }

 protected:
  GfxColorSpace(const GfxColorSpace&) = default;
  GfxColorSpace& operator=(const GfxColorSpace&) = default;

  int overprintMask = 0x0f;
};

class GfxDeviceGrayColorSpace : public GfxColorSpace {
 public:
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csDeviceGray; }
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  int getNComps() const override { return 1; }
  void getDefaultColor(ColorValue* color) const override;
};

class GfxCalGrayColorSpace : public GfxDeviceGrayColorSpace {
 public:
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csCalGray; }

  const double* getWhitePoint() const { return whitePoint; }
  const double* getBlackPoint() const { return blackPoint; }
  double getGamma() const { return gamma; }

 private:
  double whitePoint[3] = {1, 1, 1};
  double blackPoint[3] = {0, 0, 0};
  double gamma = 1;
};

class GfxDeviceRGBColorSpace : public GfxColorSpace {
 public:
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csDeviceRGB; }
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  int getNComps() const override { return 3; }
  void getDefaultColor(ColorValue* color) const override;
};

class GfxCalRGBColorSpace : public GfxDeviceRGBColorSpace {
 public:
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csCalRGB; }
  void getGray(const ColorValue& color, GrayValue* gray) const override;

  const double* getWhitePoint() const { return whitePoint; }
  const double* getBlackPoint() const { return blackPoint; }
  const double* getGamma() const { return gamma; }
  const double* getMatrix() const { return calMatrix; }

 private:
  double whitePoint[3] = {1, 1, 1};
  double blackPoint[3] = {0, 0, 0};
  double gamma[3] = {1, 1, 1};
  double calMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class GfxDeviceCMYKColorSpace : public GfxColorSpace {
 public:
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csDeviceCMYK; }
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  int getNComps() const override { return 4; }
  void getDefaultColor(ColorValue* color) const override;
  // getRGB of inks already as doubles (component / 65536), for callers that convert many
  // pixels from tables of their own.
  static void rgbOfInks(const double ink[4], RGBValue* rgb);
};

class GfxLabColorSpace : public GfxColorSpace {
 public:
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csLab; }
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  int getNComps() const override { return 3; }
  void getDefaultColor(ColorValue* color) const override;
  void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const override;

  const double* getWhitePoint() const { return whitePoint; }
  const double* getBlackPoint() const { return blackPoint; }
  double getAMin() const { return aMin; }
  double getAMax() const { return aMax; }
  double getBMin() const { return bMin; }
  double getBMax() const { return bMax; }

 private:
  double whitePoint[3] = {1, 1, 1};
  double blackPoint[3] = {0, 0, 0};
  double aMin = -100, aMax = 100, bMin = -100, bMax = 100;
  double whiteScale[3] = {1, 1, 1};
};

class GfxICCBasedColorSpace : public GfxColorSpace {
 public:
  GfxICCBasedColorSpace(int nComps, std::unique_ptr<GfxColorSpace> alternate, PdfRef profileRef);
  GfxICCBasedColorSpace(const GfxICCBasedColorSpace& other);
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr, int recursion);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csICCBased; }
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  int getNComps() const override { return nComps; }
  void getDefaultColor(ColorValue* color) const override;
  void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const override;

  const GfxColorSpace* getAlt() const { return alternate.get(); }
  PdfRef getProfileRef() const { return profileRef; }

 private:
  int nComps;
  std::unique_ptr<GfxColorSpace> alternate;
  double rangeMin[4] = {0, 0, 0, 0};
  double rangeMax[4] = {1, 1, 1, 1};
  PdfRef profileRef;
};

class GfxIndexedColorSpace : public GfxColorSpace {
 public:
  GfxIndexedColorSpace(std::unique_ptr<GfxColorSpace> base, int indexHigh);
  GfxIndexedColorSpace(const GfxIndexedColorSpace& other);
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr, int recursion);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csIndexed; }
  // A palette of colours of the colourant None marks nothing either.
  bool isNonMarking() const override { return base->isNonMarking(); }
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  int getNComps() const override { return 1; }
  void getDefaultColor(ColorValue* color) const override;
  void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) const override;

  // The base colour of the index in color.c[0].
  void mapColorToBase(const ColorValue& color, ColorValue* baseColor) const;
  const GfxColorSpace* getBase() const { return base.get(); }
  int getIndexHigh() const { return indexHigh; }
  const std::vector<unsigned char>& getLookup() const { return lookupTable; }

 private:
  bool readLookup(PdfObject* obj);

  std::unique_ptr<GfxColorSpace> base;
  int indexHigh;
  std::vector<unsigned char> lookupTable;
};

// Separation (one colourant) and DeviceN (1 to 32): a tint transform maps the
// tints to an alternate space, which converts.
class GfxTintedColorSpace : public GfxColorSpace {
 public:
  GfxTintedColorSpace(const GfxTintedColorSpace& other);
  ~GfxTintedColorSpace() override;
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  bool isNonMarking() const override { return nonMarking; }

  const GfxColorSpace* getAlt() const { return alternate.get(); }
  Function* getFunc() const { return tintTransform.get(); }

 protected:
  GfxTintedColorSpace(std::unique_ptr<GfxColorSpace> alternate,
                      std::unique_ptr<Function> tintTransform);
  // Element 2 of the array, or the "Alternate" of a stream there.
  static std::unique_ptr<GfxColorSpace> parseAlternate(PdfArray* arr, int recursion);

  std::unique_ptr<GfxColorSpace> alternate;
  std::unique_ptr<Function> tintTransform;
  bool nonMarking = false;

 private:
  void toAlternate(const ColorValue& color, ColorValue* alt) const;
};

class GfxSeparationColorSpace : public GfxTintedColorSpace {
 public:
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr, int recursion);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csSeparation; }
  int getNComps() const override { return 1; }
  void getDefaultColor(ColorValue* color) const override;

  const std::string& getName() const { return colorantName; }

 private:
  GfxSeparationColorSpace(std::string name, std::unique_ptr<GfxColorSpace> alternate,
                          std::unique_ptr<Function> tintTransform);

  std::string colorantName;
};

class GfxDeviceNColorSpace : public GfxTintedColorSpace {
 public:
  GfxDeviceNColorSpace(const GfxDeviceNColorSpace& other);
  ~GfxDeviceNColorSpace() override;
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr, int recursion);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csDeviceN; }
  int getNComps() const override { return static_cast<int>(colorantNames.size()); }
  void getDefaultColor(ColorValue* color) const override;

  const std::string& getColorantName(int i) const { return colorantNames[i]; }
  // The fifth array element, or a null object.
  const PdfObject* getAttributes() const { return &attributes; }

 private:
  GfxDeviceNColorSpace(std::vector<std::string> names, std::unique_ptr<GfxColorSpace> alternate,
                       std::unique_ptr<Function> tintTransform, PdfObject attributes);

  std::vector<std::string> colorantNames;
  PdfObject attributes;
};

class GfxPatternColorSpace : public GfxColorSpace {
 public:
  explicit GfxPatternColorSpace(std::unique_ptr<GfxColorSpace> underlying);
  static std::unique_ptr<GfxColorSpace> parse(PdfArray* arr, int recursion);
  std::unique_ptr<GfxColorSpace> copy() const override;
  GfxColorSpaceMode getMode() const override { return csPattern; }
  void getGray(const ColorValue& color, GrayValue* gray) const override;
  void getRGB(const ColorValue& color, RGBValue* rgb) const override;
  void getCMYK(const ColorValue& color, CMYKValue* cmyk) const override;
  int getNComps() const override { return 0; }
  void getDefaultColor(ColorValue* color) const override;

  // Null for a coloured-pattern space.
  const GfxColorSpace* getUnder() const { return underlying.get(); }

 private:
  std::unique_ptr<GfxColorSpace> underlying;
};

#endif  // LECTIO_CONTENT_COLOUR_GFXCOLORSPACE_H
