#include "reader/ImageRowColours.h"

#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "reader/RendererUnits.h"

namespace Lectio {
namespace {

// DeviceRGB (or an ICC space drawn as its DeviceRGB alternate) converts each component
// alone, so three tables give exactly what the map gives.
bool SeparableRgb(const ImageColorMap* map) {
  if (map->getNumPixelComps() != 3 || !map->getOutputTable(0).empty()) return false;
  const GfxColorSpace* space = map->getColorSpace();
  if (space->getMode() == csICCBased)
    space = static_cast<const GfxICCBasedColorSpace*>(space)->getAlt();
  return space && space->getMode() == csDeviceRGB;
}

}  // namespace

ImageRowColours::ImageRowColours(const ImageColorMap* map, const int* maskColors,
                                 uint8_t alpha)
    : map_(map), maskColors_(maskColors), alpha_(alpha), comps_(map->getNumPixelComps()) {
  const int entries = map->getTableSize();
  if (comps_ == 1 && entries <= 256) {
    path_ = Path::kOneComponent;
    table_.assign(256 * 3, 0);
    for (int s = 0; s < 256; ++s) {
      const unsigned char sample = static_cast<unsigned char>(s);
      RGBValue rgb;
      map->getRGB(&sample, &rgb);
      table_[size_t(s) * 3] = ColourByte(rgb.b);
      table_[size_t(s) * 3 + 1] = ColourByte(rgb.g);
      table_[size_t(s) * 3 + 2] = ColourByte(rgb.r);
    }
  } else if (SeparableRgb(map) && entries <= 256) {
    path_ = Path::kRgb;
    table_.assign(256 * 3, 0);
    for (int c = 0; c < 3; ++c)
      for (int s = 0; s < 256; ++s)
        table_[size_t(c) * 256 + size_t(s)] =
            ColourByte(map->getComponentTable(c)[size_t(s & (entries - 1))]);
  }
}

void ImageRowColours::Convert(const uint8_t* samples, int width, uint8_t* bgra) const {
  const uint8_t* t = table_.data();
  for (int x = 0; x < width; ++x) {
    const uint8_t* sample = samples + size_t(x) * size_t(comps_);
    uint8_t* p = bgra + size_t(x) * 4;
    switch (path_) {
      case Path::kOneComponent: {
        const uint8_t* e = t + size_t(sample[0]) * 3;
        p[0] = e[0], p[1] = e[1], p[2] = e[2];
        break;
      }
      case Path::kRgb:
        p[0] = t[512 + sample[2]], p[1] = t[256 + sample[1]], p[2] = t[sample[0]];
        break;
      case Path::kPerPixel: {
        RGBValue rgb;
        map_->getRGB(sample, &rgb);
        p[0] = ColourByte(rgb.b), p[1] = ColourByte(rgb.g), p[2] = ColourByte(rgb.r);
        break;
      }
    }
    p[3] = alpha_;
    if (maskColors_) {
      bool inside = true;
      for (int c = 0; c < comps_ && inside; ++c)
        inside = sample[c] >= maskColors_[2 * c] && sample[c] <= maskColors_[2 * c + 1];
      if (inside) p[3] = 0;
    }
  }
}

}  // namespace Lectio
