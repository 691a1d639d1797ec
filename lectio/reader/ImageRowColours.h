// An image row's samples (one byte each, as ImageSampleReader gives them, or 16-bit ones as
// stored) turned into
// straight blue-green-red-alpha bytes a row at a time: one-component images (Indexed and
// Separation included) and RGB through tables made once per image, CMYK through tables of
// ink values, DeviceN through tables of tints handed to its tint transform, and the other
// spaces (Lab, DeviceN of other shapes) through the colour map; a pixel of CMYK
// or those spaces (of up to eight components) seen recently is taken from a small cache
// instead of being converted again, unless the first 65,536 lookups found too few.
//
// Owner: the renderer device, one per image; the colour map is borrowed and must outlive
// it. Thread: the drawing thread.
#ifndef LECTIO_READER_IMAGEROWCOLOURS_H
#define LECTIO_READER_IMAGEROWCOLOURS_H

#include <cstdint>
#include <vector>

#include "content/colour/ColorValue.h"

class Function;
class GfxColorSpace;
class ImageColorMap;

namespace Lectio {

class ImageRowColours {
 public:
  // maskColors: null, or a low and high sample value per component; pixels whose samples
  // all lie in their ranges get alpha 0, the others `alpha`. `pixels`, the image's count of
  // pixels, sizes the cache of converted pixels (a large picture gets a larger one).
  ImageRowColours(const ImageColorMap* map, const int* maskColors, uint8_t alpha,
                  uint64_t pixels = 0);

  void Convert(const uint8_t* samples, int width, uint8_t* bgra);
  // The same for 16-bit samples as they are stored (two bytes each, high byte first): the
  // colour comes from the high byte, the mask colours compare whole samples.
  void ConvertWide(const uint8_t* samples, int width, uint8_t* bgra);

 private:
  void Colours(const uint8_t* samples, int width, uint8_t* bgra);
  // Alpha 0 where every component's sample(index) lies in its mask colour range.
  template <typename Sample>
  void ApplyKey(const Sample& sample, int width, uint8_t* bgra) const;

  enum class Path { kOneComponent, kRgb, kCmyk, kTinted, kPerPixel };

  // Blue, green and red of one pixel of the kCmyk and kPerPixel paths.
  void Colour(const uint8_t* sample, uint8_t* bgr);
  void Converted(const uint8_t* sample, uint8_t* bgr) const;
  void TintedRgb(const uint8_t* sample, RGBValue* rgb) const;

  const ImageColorMap* map_;
  const int* maskColors_;
  uint8_t alpha_;
  int comps_;
  Path path_ = Path::kPerPixel;
  // kOneComponent: blue, green, red of each sample value; kRgb: each component's byte.
  std::vector<uint8_t> table_;
  // kCmyk: each component's ink (0 to 1) for each sample value; kTinted: each component's
  // tint.
  std::vector<double> inks_;
  // kTinted: the DeviceN space's tint transform and alternate space, borrowed from the map.
  Function* tint_ = nullptr;
  const GfxColorSpace* alternate_ = nullptr;
  // Pixels of up to eight components met recently: their samples packed as the key, their
  // colour (blue, green, red) with bit 24 set once the slot is filled.
  struct Remembered {
    uint32_t key = 0, bgr = 0;
  };
  std::vector<Remembered> cache_;
  std::vector<uint32_t> keysHigh_;  // pixels of over four components: their samples 4 to 7
  uint64_t looked_ = 0, hits_ = 0;  // lookups of the cache, and those it answered
  int cacheBits_ = 0;
  std::vector<uint8_t> narrow_;  // ConvertWide's high bytes
};

}  // namespace Lectio

#endif  // LECTIO_READER_IMAGEROWCOLOURS_H
