// DeviceCMYK: RGB comes from a multilinear blend of the RGB values of the
// sixteen corners of the CMYK unit hypercube, which approximate printed inks
// far better than the naive complement.
#include "content/colour/GfxColorSpace.h"

namespace {

// Indexed by c << 3 | m << 2 | y << 1 | k.
const double cornerRGB[16][3] = {
    {1, 1, 1},                {0.1373, 0.1216, 0.1255}, {1, 0.949, 0},
    {0.1098, 0.102, 0},       {0.9255, 0, 0.549},       {0.1412, 0, 0},
    {0.9294, 0.1098, 0.1412}, {0.1333, 0, 0},           {0, 0.6784, 0.9373},
    {0, 0.0588, 0.1412},      {0, 0.651, 0.3137},       {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},           {0.2118, 0.2119, 0.2235},
    {0, 0, 0},
};

}  // namespace

std::unique_ptr<GfxColorSpace> GfxDeviceCMYKColorSpace::copy() const {
  return std::make_unique<GfxDeviceCMYKColorSpace>(*this);
}

void GfxDeviceCMYKColorSpace::getGray(const ColorValue& color, GrayValue* gray) const {
  *gray = clip01(fixedToCol(65536.0 - color.c[3] - 0.3 * color.c[0] - 0.59 * color.c[1] -
                            0.11 * color.c[2] + 0.5));
}

void GfxDeviceCMYKColorSpace::getRGB(const ColorValue& color, RGBValue* rgb) const {
  const double ink[4] = {colToDbl(color.c[0]), colToDbl(color.c[1]), colToDbl(color.c[2]),
                         colToDbl(color.c[3])};
  rgbOfInks(ink, rgb);
}

// The blend halves the corners once per ink, black first (corners differing in the last
// index bit), cyan last.
void GfxDeviceCMYKColorSpace::rgbOfInks(const double ink[4], RGBValue* rgb) {
  double v[16][3];
  for (int corner = 0; corner < 16; corner += 2)
    for (int channel = 0; channel < 3; ++channel) {
      const double low = cornerRGB[corner][channel];
      v[corner / 2][channel] = low + ink[3] * (cornerRGB[corner + 1][channel] - low);
    }
  for (int i = 2, count = 8; i >= 0; --i) {
    count /= 2;
    for (int t = 0; t < count; ++t)
      for (int channel = 0; channel < 3; ++channel)
        v[t][channel] = v[2 * t][channel] + ink[i] * (v[2 * t + 1][channel] - v[2 * t][channel]);
  }
  rgb->r = clip01(dblToCol(v[0][0]));
  rgb->g = clip01(dblToCol(v[0][1]));
  rgb->b = clip01(dblToCol(v[0][2]));
}

void GfxDeviceCMYKColorSpace::getCMYK(const ColorValue& color, CMYKValue* cmyk) const {
  cmyk->c = clip01(color.c[0]);
  cmyk->m = clip01(color.c[1]);
  cmyk->y = clip01(color.c[2]);
  cmyk->k = clip01(color.c[3]);
}

void GfxDeviceCMYKColorSpace::getDefaultColor(ColorValue* color) const {
  color->c[0] = color->c[1] = color->c[2] = 0;
  color->c[3] = gfxColorOne;
}
