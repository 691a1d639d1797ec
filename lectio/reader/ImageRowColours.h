// An image row's samples (one byte each, as ImageSampleReader gives them) turned into
// straight blue-green-red-alpha bytes a row at a time: one-component images and DeviceRGB
// through tables made once per image, other spaces through the colour map per pixel.
//
// Owner: the renderer device, one per image; the colour map is borrowed and must outlive
// it. Thread: the drawing thread.
#ifndef LECTIO_READER_IMAGEROWCOLOURS_H
#define LECTIO_READER_IMAGEROWCOLOURS_H

#include <cstdint>
#include <vector>

class ImageColorMap;

namespace Lectio {

class ImageRowColours {
 public:
  // maskColors: null, or a low and high sample value per component; pixels whose samples
  // all lie in their ranges get alpha 0, the others `alpha`.
  ImageRowColours(const ImageColorMap* map, const int* maskColors, uint8_t alpha);

  void Convert(const uint8_t* samples, int width, uint8_t* bgra) const;

 private:
  enum class Path { kOneComponent, kRgb, kPerPixel };

  const ImageColorMap* map_;
  const int* maskColors_;
  uint8_t alpha_;
  int comps_;
  Path path_ = Path::kPerPixel;
  // kOneComponent: blue, green, red of each sample value; kRgb: each component's byte.
  std::vector<uint8_t> table_;
};

}  // namespace Lectio

#endif  // LECTIO_READER_IMAGEROWCOLOURS_H
