// The renderer device's images: samples turned into one straight-alpha blue-green-red-alpha
// picture (top row first), drawn over the image's unit square.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "content/shading/GfxPattern.h"
#include "content/shading/GfxShading.h"
#include "core/ImageSampleReader.h"
#include "pictor/IRenderer.h"
#include "pictor/Image.h"
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"

namespace Lectio {
namespace {

// Image sizes come from the file: checked in 64 bits against the picture bound before any
// buffer is had.
bool SizeAllowed(int width, int height) {
  return width > 0 && height > 0 &&
         uint64_t(width) * uint64_t(height) <= Aggplus::CImage::kMaxPixels;
}

uint8_t* NewPixels(int width, int height) {
  if (!SizeAllowed(width, height)) return nullptr;
  return new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 4];
}

// One bit per pixel, top row first: 255 where (sample ^ invert) is 0. Rows that cannot be
// read keep the last values read (none: masked out).
std::vector<uint8_t> ReadStencil(Stream* str, int width, int height, bool invert) {
  std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
  ImageSampleReader reader(str, width, 1, 1);
  reader.reset();
  const uint8_t* last = nullptr;
  std::vector<uint8_t> keep(size_t(width), 1);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = reader.nextLine();
    if (row) {
      std::copy(row, row + width, keep.begin());
      last = keep.data();
    }
    if (!last) continue;
    uint8_t* dst = &out[size_t(y) * size_t(width)];
    for (int x = 0; x < width; ++x) dst[x] = ((last[x] ^ (invert ? 1 : 0)) & 1) == 0 ? 255 : 0;
  }
  reader.close();
  return out;
}

// Colours of every pixel into `pixels` (alpha set to `alpha`); with mask colours, pixels
// whose samples all lie in their ranges get alpha 0. Unreadable rows: transparent black.
void ReadColours(Stream* str, int width, int height, ImageColorMap* map, const int* maskColors,
                 uint8_t alpha, uint8_t* pixels) {
  const int comps = map->getNumPixelComps();
  ImageSampleReader reader(str, width, comps, map->getBits());
  reader.reset();
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = pixels + size_t(y) * size_t(width) * 4;
    const uint8_t* row = reader.nextLine();
    if (!row) {
      std::memset(dst, 0, size_t(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const uint8_t* sample = row + size_t(x) * size_t(comps);
      RGBValue rgb;
      map->getRGB(sample, &rgb);
      uint8_t* p = dst + size_t(x) * 4;
      p[0] = ColourByte(rgb.b);
      p[1] = ColourByte(rgb.g);
      p[2] = ColourByte(rgb.r);
      p[3] = alpha;
      if (maskColors) {
        bool inside = true;
        for (int c = 0; c < comps && inside; ++c)
          inside = sample[c] >= maskColors[2 * c] && sample[c] <= maskColors[2 * c + 1];
        if (inside) p[3] = 0;
      }
    }
  }
  reader.close();
}

// Soft-mask values (the mask colour map's grey as a byte), top row first.
std::vector<uint8_t> ReadSoftMask(Stream* str, int width, int height, ImageColorMap* map) {
  std::vector<uint8_t> out(size_t(width) * size_t(height), 255);
  const int comps = map->getNumPixelComps();
  ImageSampleReader reader(str, width, comps, map->getBits());
  reader.reset();
  std::vector<uint8_t> last(size_t(width), 255);
  for (int y = 0; y < height; ++y) {
    if (const uint8_t* row = reader.nextLine()) {
      for (int x = 0; x < width; ++x) {
        GrayValue g;
        map->getGray(row + size_t(x) * size_t(comps), &g);
        last[size_t(x)] = ColourByte(g);
      }
    }
    std::copy(last.begin(), last.end(), out.begin() + std::ptrdiff_t(size_t(y) * size_t(width)));
  }
  reader.close();
  return out;
}

// The image's colours with a mask's values as alpha, at the larger of the two sizes
// (nearest sample of each). Null when the result is beyond the picture bound.
uint8_t* Combine(const uint8_t* image, int width, int height, const std::vector<uint8_t>& mask,
                 int maskWidth, int maskHeight, double alphaScale, int* outWidth,
                 int* outHeight) {
  const int w = std::max(width, maskWidth), h = std::max(height, maskHeight);
  uint8_t* out = NewPixels(w, h);
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y) {
    const size_t iy = size_t(int64_t(y) * height / h), my = size_t(int64_t(y) * maskHeight / h);
    for (int x = 0; x < w; ++x) {
      const size_t ix = size_t(int64_t(x) * width / w), mx = size_t(int64_t(x) * maskWidth / w);
      const uint8_t* src = image + (iy * size_t(width) + ix) * 4;
      uint8_t* dst = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
      std::memcpy(dst, src, 3);
      dst[3] = uint8_t(mask[my * size_t(maskWidth) + mx] * alphaScale);
    }
  }
  *outWidth = w;
  *outHeight = h;
  return out;
}

}  // namespace

double RendererOutputDev::GroupAlpha(GfxState* state) const {
  // The raster renderer composes groups itself: pictures take the fill alpha, as paths do.
  if (raster_) return state->getFillOpacity();
  if (!inTransparencyGroup_) return 1;
  return groupIsolated_ ? 0 : state->getFillOpacity();
}

void RendererOutputDev::DrawPixels(GfxState* state, uint8_t* pixels, int width, int height) {
  Aggplus::CImage image;
  image.Create(pixels, uint32_t(width), uint32_t(height), width * 4);
  const double* c = state->getCTM();
  const double m[6] = {c[0], -c[1], -c[2], c[3], c[2] + c[4], state->getPageHeight() - (c[3] + c[5])};
  double sx = 0, sy = 0;
  ApplyTransform(m, &sx, &sy, true);
  renderer_->DrawImage(&image, 0, 0, 25.4 / 72, 25.4 / 72);
}

void RendererOutputDev::drawImageMask(GfxState* state, PdfObject*, Stream* str, int width,
                                      int height, bool invert, bool, bool) {
  if (Skip() || !SizeAllowed(width, height)) return;
  GfxColorSpace* space = state->getFillColorSpace();
  if (!space || space->isNonMarking()) return;
  RGBValue rgb;
  space->getRGB(*state->getFillColor(), &rgb);
  const uint8_t alpha = uint8_t(GroupAlpha(state) * 255);
  uint8_t* pixels = NewPixels(width, height);
  if (!pixels) return;
  const std::vector<uint8_t> stencil = ReadStencil(str, width, height, invert);
  for (size_t i = 0; i < stencil.size(); ++i) {
    uint8_t* p = pixels + i * 4;
    if (stencil[i]) {
      p[0] = ColourByte(rgb.b), p[1] = ColourByte(rgb.g), p[2] = ColourByte(rgb.r), p[3] = alpha;
    } else {
      p[0] = p[1] = p[2] = 255, p[3] = 0;
    }
  }
  DrawPixels(state, pixels, width, height);
}

// The stencil is drawn in the pattern's background colour (or the fill colour) and the
// pattern fill the interpreter sends next is left out until the state is restored.
void RendererOutputDev::setSoftMaskFromImageMask(GfxState* state, PdfObject* ref, Stream* str,
                                                 int width, int height, bool invert,
                                                 bool inlineImg, bool interpolate) {
  if (Skip()) return;
  GfxColorSpace* space = state->getFillColorSpace();
  if (!space || space->isNonMarking()) return;
  drawImageMask(state, ref, str, width, height, invert, inlineImg, interpolate);
  imageMaskSoftMask_ = true;
}

void RendererOutputDev::drawImage(GfxState* state, PdfObject*, Stream* str, int width,
                                  int height, ImageColorMap* colorMap, const int* maskColors,
                                  bool, bool) {
  if (Skip() || !colorMap) return;
  uint8_t* pixels = NewPixels(width, height);
  if (!pixels) return;
  ReadColours(str, width, height, colorMap, maskColors, uint8_t(GroupAlpha(state) * 255), pixels);
  DrawPixels(state, pixels, width, height);
}

void RendererOutputDev::drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                        int height, ImageColorMap* colorMap, PdfObject*,
                                        Stream* maskStr, int maskWidth, int maskHeight,
                                        bool maskInvert, bool interpolate) {
  if (Skip() || !colorMap) return;
  if (!SizeAllowed(maskWidth, maskHeight)) {
    drawImage(state, ref, str, width, height, colorMap, nullptr, false, interpolate);
    return;
  }
  std::unique_ptr<uint8_t[]> image(NewPixels(width, height));
  if (!image) return;
  ReadColours(str, width, height, colorMap, nullptr, 255, image.get());
  const std::vector<uint8_t> mask = ReadStencil(maskStr, maskWidth, maskHeight, maskInvert);
  int w = 0, h = 0;
  uint8_t* pixels = Combine(image.get(), width, height, mask, maskWidth, maskHeight, 1, &w, &h);
  if (pixels) DrawPixels(state, pixels, w, h);
}

void RendererOutputDev::drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str,
                                            int width, int height, ImageColorMap* colorMap,
                                            PdfObject*, Stream* maskStr, int maskWidth,
                                            int maskHeight, ImageColorMap* maskColorMap,
                                            const double* matte, bool interpolate) {
  if (Skip() || !colorMap) return;
  const double group = GroupAlpha(state);
  if (!maskColorMap || !SizeAllowed(maskWidth, maskHeight)) {
    uint8_t* pixels = NewPixels(width, height);
    if (!pixels) return;
    ReadColours(str, width, height, colorMap, nullptr, uint8_t(group * 255), pixels);
    DrawPixels(state, pixels, width, height);
    (void)ref, (void)interpolate;
    return;
  }
  std::unique_ptr<uint8_t[]> image(NewPixels(width, height));
  if (!image) return;
  ReadColours(str, width, height, colorMap, nullptr, 255, image.get());
  const std::vector<uint8_t> mask = ReadSoftMask(maskStr, maskWidth, maskHeight, maskColorMap);
  int w = 0, h = 0;
  uint8_t* pixels = Combine(image.get(), width, height, mask, maskWidth, maskHeight, group, &w, &h);
  if (!pixels) return;
  if (matte) {
    // Colours were premultiplied against the matte: undo it.
    ColorValue value{};
    const int comps = colorMap->getColorSpace()->getNComps();
    for (int i = 0; i < comps && i < gfxColorMaxComps; ++i) value.c[i] = dblToCol(matte[i]);
    RGBValue rgb;
    colorMap->getColorSpace()->getRGB(value, &rgb);
    const int m[3] = {ColourByte(rgb.b), ColourByte(rgb.g), ColourByte(rgb.r)};
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
      uint8_t* p = pixels + i * 4;
      if (p[3] == 0) {
        p[0] = p[1] = p[2] = 255;
        continue;
      }
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(std::clamp(m[c] + (p[c] - m[c]) * 255 / p[3], 0, 255));
    }
  }
  DrawPixels(state, pixels, w, h);
}

}  // namespace Lectio
