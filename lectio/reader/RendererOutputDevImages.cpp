// The renderer device's images: samples turned into one straight-alpha blue-green-red-alpha
// picture (top row first), drawn over the image's unit square.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "content/shading/GfxPattern.h"
#include "content/shading/GfxShading.h"
#include "core/ImageSampleReader.h"
#include "core/Stream.h"
#include "pictor/IRenderer.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"
#include "reader/HiddenSampleColours.h"
#include "reader/ImageCache.h"
#include "reader/ImageReduction.h"
#include "reader/ImageRowColours.h"
#include "reader/ReducedDecoding.h"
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

// One bit per pixel, top row first, as coverage: 255 where (sample ^ invert) is 0. Rows
// that cannot be read keep the last values read (none: masked out).
void ReadStencil(Stream* str, int width, int height, bool invert, ImageReducer* out) {
  const int rowBytes = int((int64_t(width) + 7) / 8);
  ImageSampleReader reader(str, rowBytes, 1, 8);  // the packed bytes of each row
  reader.reset();
  std::vector<uint8_t> painted(size_t(rowBytes), 0);  // 1 where the mask paints
  const uint8_t flip = invert ? 0x00 : 0xFF;
  for (int y = 0; y < height; ++y) {
    if (const uint8_t* row = reader.nextLine())
      for (int i = 0; i < rowBytes; ++i) painted[size_t(i)] = uint8_t(row[i] ^ flip);
    out->AddBitRow(painted.data());
  }
  reader.close();
}

// A picture read at its reduced size, straight blue-green-red-alpha, top row first: the part
// `part` of the reduced picture of fullWidth x fullHeight (none: all of it).
struct Picture {
  std::unique_ptr<uint8_t[]> pixels;
  int width = 0, height = 0;
  NSPictor::PictureWindow part;
  int fullWidth = 0, fullHeight = 0;
  bool Partial() const { return part.width != fullWidth || part.height != fullHeight; }
};

Picture Taken(ImageReducer* reducer) {
  Picture picture;
  picture.width = reducer->OutWidth();
  picture.height = reducer->OutHeight();
  picture.part = reducer->Kept();
  picture.fullWidth = reducer->ReducedWidth();
  picture.fullHeight = reducer->ReducedHeight();
  picture.pixels.reset(reducer->Release());
  return picture;
}

// The part of the picture an image of width x height samples is read at that `part` names,
// when it lies inside it; else all of it.
NSPictor::PictureWindow PartToRead(int width, int height, Reduction reduction,
                                   const NSPictor::PictureWindow* part) {
  int w = 0, h = 0;
  ImageReducer::ReducedSize(width, height, reduction, &w, &h);
  const bool inside = part && int64_t(part->left) + part->width <= w &&
                      int64_t(part->top) + part->height <= h;
  return inside ? *part : NSPictor::PictureWindow{0, 0, w, h};
}

// One-bit pictures of one component, reduced: each output pixel is a mix of the two colours
// by the share of its area whose samples are 1, so the samples are averaged before any
// colour is made.
// Rows past the end of the data are transparent.
Picture ReadTwoColours(Stream* str, int width, int height, ImageColorMap* map, uint8_t alpha,
                       Reduction reduction) {
  ImageReducer ones(width, height, 1, reduction);
  if (!ones.Pixels()) return {};
  const int rowBytes = int((int64_t(width) + 7) / 8);
  ImageSampleReader reader(str, rowBytes, 1, 8);  // the packed bytes of each row
  reader.reset();
  const std::vector<uint8_t> zeros(size_t(rowBytes), 0);
  int rowsRead = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = reader.nextLine();
    if (row) ++rowsRead;
    ones.AddBitRow(row ? row : zeros.data());
  }
  reader.close();
  uint8_t colour[2][3];
  for (int bit = 0; bit < 2; ++bit) {
    const unsigned char sample = static_cast<unsigned char>(bit);
    RGBValue rgb;
    map->getRGB(&sample, &rgb);
    colour[bit][0] = ColourByte(rgb.b), colour[bit][1] = ColourByte(rgb.g),
    colour[bit][2] = ColourByte(rgb.r);
  }
  Picture picture;
  picture.width = ones.OutWidth();
  picture.height = ones.OutHeight();
  picture.pixels.reset(NewPixels(picture.width, picture.height));
  if (!picture.pixels) return {};
  const double readTo = double(rowsRead) * picture.height / height;  // in output rows
  for (int oy = 0; oy < picture.height; ++oy) {
    // The share of the output row that the rows read cover.
    const double share = std::clamp(readTo - oy, 0.0, 1.0);
    const uint8_t a = uint8_t(std::lround(alpha * share));
    const uint8_t* onesRow = ones.Pixels() + size_t(oy) * size_t(picture.width);
    uint8_t* p = picture.pixels.get() + size_t(oy) * size_t(picture.width) * 4;
    for (int ox = 0; ox < picture.width; ++ox, p += 4) {
      const int v = onesRow[ox];
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t((colour[0][c] * (255 - v) + colour[1][c] * v + 127) / 255);
      p[3] = a;
    }
  }
  return picture;
}

// Colours of every pixel, a row at a time, reduced (alpha `alpha`, or 0 where mask colours
// match). Unreadable rows: transparent black.
Picture ReadColours(Stream* str, int width, int height, ImageColorMap* map,
                    const int* maskColors, uint8_t alpha, Reduction reduction,
                    const NSPictor::PictureWindow* part = nullptr) {
  if (!reduction.None(width, height) && !maskColors && map->getNumPixelComps() == 1 &&
      map->getBits() == 1)
    return ReadTwoColours(str, width, height, map, alpha, reduction);
  // A JPEG may come decoded reduced: fewer rows of fewer samples, reduced the rest of the way.
  const SampleSize size =
      StartImageSamples(str, width, height, *map, maskColors != nullptr, reduction);
  // Colours count by their alpha where mask colours make it vary (damaged data ending early
  // only darkens the one box row it ends in).
  const NSPictor::PictureWindow kept = PartToRead(size.width, size.height, reduction, part);
  ImageReducer out(size.width, size.height, 4, reduction, maskColors != nullptr, &kept);
  if (!out.Pixels()) {
    str->close();
    return {};
  }
  ImageRowColours colours(map, maskColors, alpha, uint64_t(size.width) * uint64_t(size.height));
  // Mask colours of 16-bit samples are 16-bit values: such rows are read as stored.
  const bool wide = maskColors && map->getBits() == 16;
  ImageSampleReader reader(str, wide ? size.width * 2 : size.width, map->getNumPixelComps(),
                           wide ? 8 : map->getBits());
  std::vector<uint8_t> pixels(size_t(size.width) * 4);
  // Rows below the part kept are not read.
  for (int y = 0; y < size.height && !out.Done(); ++y) {
    if (const uint8_t* row = reader.nextLine())
      wide ? colours.ConvertWide(row, out.ColumnsRead(), pixels.data())
           : colours.Convert(row, out.ColumnsRead(), pixels.data());
    else
      std::fill(pixels.begin(), pixels.end(), 0);
    out.AddRow(pixels.data());
  }
  reader.close();
  return Taken(&out);
}

// Soft-mask values (the mask colour map's grey as a byte), top row first; unreadable rows
// repeat the last (opaque before any).
void ReadSoftMask(Stream* str, int width, int height, ImageColorMap* map, ImageReducer* out) {
  const int comps = map->getNumPixelComps();
  ImageSampleReader reader(str, width, comps, map->getBits());
  reader.reset();
  std::vector<uint8_t> greys;  // one grey per sample value of a one-component map
  if (comps == 1) {
    greys.resize(256);
    for (int s = 0; s < 256; ++s) {
      const unsigned char sample = static_cast<unsigned char>(s);
      GrayValue g;
      map->getGray(&sample, &g);
      greys[size_t(s)] = ColourByte(g);
    }
  }
  std::vector<uint8_t> last(size_t(width), 255);
  for (int y = 0; y < height; ++y) {
    if (const uint8_t* row = reader.nextLine()) {
      for (int x = 0; x < width; ++x) {
        if (comps == 1) {
          last[size_t(x)] = greys[row[x]];
          continue;
        }
        GrayValue g;
        map->getGray(row + size_t(x) * size_t(comps), &g);
        last[size_t(x)] = ColourByte(g);
      }
    }
    out->AddRow(last.data());
  }
  reader.close();
}

// Pixels of a picture combined from an image and its mask, at most: sides on which both
// grids fall on whole pixels are taken only within this.
constexpr int64_t kMaxCommonPixels = int64_t(1) << 22;

// The least common multiple of a and b when it is within 64 times the larger, else the
// larger.
int64_t CommonSide(int a, int b) {
  const int64_t larger = std::max(a, b), multiple = int64_t(a) / std::gcd(a, b) * b;
  return multiple <= 64 * larger ? multiple : larger;
}

// The sample of a row (or column) of `size` under output pixel i of `out`, taken at the
// pixel's centre.
size_t SampleAt(int i, int size, int out) {
  return size_t((2 * int64_t(i) + 1) * size / (2 * int64_t(out)));
}

// The colour at (x, y) of an image of width x height samples (x and y in samples), blended
// between the four nearest sample centres, the edges padded.
void BlendedColour(const uint8_t* image, int width, int height, double x, double y, uint8_t* out) {
  x = std::clamp(x - 0.5, 0.0, width - 1.0), y = std::clamp(y - 0.5, 0.0, height - 1.0);
  const int x0 = int(x), y0 = int(y);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int sx, int sy, int c) {
    return double(image[(size_t(sy) * size_t(width) + size_t(sx)) * 4 + size_t(c)]);
  };
  for (int c = 0; c < 3; ++c) {
    const double top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
    const double bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
    out[c] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
  }
}

// The side of the combined picture along an axis of samples a and b that spans `device`
// pixels (0: not known): CommonSide when the axis is drawn smaller than the larger side
// (averaged to the pixels, each covers the same parts of both) or when the common multiple
// is drawn no smaller than itself; else those pixels (at most 64 times the larger side), at
// least the larger side. Enlarged but drawn smaller than their common multiple, the combined
// picture would be averaged, blending samples that both the image and the mask had
// enlarged; on the larger side alone, the other's sample edges would move by up to half a
// sample; at the pixels, each takes the samples at its centre.
int64_t CombinedSide(int a, int b, double device) {
  const int64_t common = CommonSide(a, b), larger = std::max(a, b);
  const bool multiple = common % a == 0 && common % b == 0;
  if (!(device > 0) || device < double(larger) || (multiple && double(common) <= device))
    return common;
  return std::clamp<int64_t>(int64_t(std::min(device, 64.0 * double(larger))), larger,
                             64 * larger);
}

// The image's colours with a mask's values as alpha, at a size where the samples of both
// keep their own edges (a common multiple of both sizes, when it is small enough and not
// larger than the device pixels it spans, `deviceWidth` x `deviceHeight`), else at those
// pixels or the larger of the two sizes (nearest sample of each). With `smooth` the
// colours are blended between the image's samples instead (the renderer blends only the
// combined picture's). Null when the result is beyond the picture bound.
uint8_t* Combine(const uint8_t* image, int width, int height, const uint8_t* mask, int maskWidth,
                 int maskHeight, double alphaScale, bool smooth, double deviceWidth,
                 double deviceHeight, int* outWidth, int* outHeight) {
  int w = std::max(width, maskWidth), h = std::max(height, maskHeight);
  const int64_t commonW = CombinedSide(width, maskWidth, deviceWidth),
                commonH = CombinedSide(height, maskHeight, deviceHeight);
  if (commonW * commonH <= kMaxCommonPixels) w = int(commonW), h = int(commonH);
  uint8_t* out = NewPixels(w, h);
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y) {
    const size_t iy = SampleAt(y, height, h), my = SampleAt(y, maskHeight, h);
    for (int x = 0; x < w; ++x) {
      const size_t ix = SampleAt(x, width, w), mx = SampleAt(x, maskWidth, w);
      const uint8_t* src = image + (iy * size_t(width) + ix) * 4;
      uint8_t* dst = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
      if (smooth && (w != width || h != height))
        BlendedColour(image, width, height, (x + 0.5) * width / w, (y + 0.5) * height / h, dst);
      else
        std::memcpy(dst, src, 3);
      dst[3] = uint8_t(mask[my * size_t(maskWidth) + mx] * alphaScale);
    }
  }
  *outWidth = w;
  *outHeight = h;
  return out;
}

// FNV-1a over the values a picture's pixels depend on besides its stream.
class Digest {
 public:
  void Add(uint64_t value) {
    for (int i = 0; i < 8; ++i, value >>= 8) hash_ = (hash_ ^ (value & 0xff)) * 0x100000001b3;
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325;
};

// The colours a map gives: every sample value of a one-component map (a palette, a
// separation), else each component alone at its extremes and all at the middle; with the
// alpha and the mask colours.
uint64_t ColourDigest(const ImageColorMap& map, const int* maskColors, uint8_t alpha) {
  Digest digest;
  const int comps = std::clamp(map.getNumPixelComps(), 1, gfxColorMaxComps);
  const int top = (1 << std::clamp(map.getBits(), 1, 8)) - 1;
  digest.Add(uint64_t(comps) << 40 | uint64_t(top) << 8 | alpha);
  auto add = [&](const unsigned char* samples) {
    RGBValue rgb;
    map.getRGB(samples, &rgb);
    digest.Add(uint64_t(uint32_t(rgb.r)) << 32 | uint32_t(rgb.g));
    digest.Add(uint32_t(rgb.b));
  };
  unsigned char samples[gfxColorMaxComps] = {};
  if (comps == 1) {
    for (int v = 0; v <= top; ++v) {
      samples[0] = static_cast<unsigned char>(v);
      add(samples);
    }
  } else {
    add(samples);
    for (int c = 0; c < comps; ++c) {
      samples[c] = static_cast<unsigned char>(top);
      add(samples);
      samples[c] = 0;
    }
    std::fill(samples, samples + comps, static_cast<unsigned char>(top / 2));
    add(samples);
  }
  if (maskColors)
    for (int i = 0; i < 2 * comps; ++i) digest.Add(uint64_t(uint32_t(maskColors[i])) | 1ull << 40);
  return digest.Value();
}

std::unique_ptr<uint8_t[]> CopyOf(const ImageCache::Picture& picture) {
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[picture.pixels.size()]);
  if (copy) std::memcpy(copy.get(), picture.pixels.data(), picture.pixels.size());
  return copy;
}

std::shared_ptr<const ImageCache::Picture> Kept(const uint8_t* pixels, int width, int height,
                                                int bytesPerPixel) {
  auto picture = std::make_shared<ImageCache::Picture>();
  picture->pixels.assign(pixels, pixels + size_t(width) * size_t(height) * size_t(bytesPerPixel));
  picture->width = width;
  picture->height = height;
  return picture;
}

// An image and its mask, each read at its reduced size (the mask one byte a sample).
struct MaskedPicture {
  Picture image, mask;
};

// The image and its mask (`readMask` fills the mask's values); empty when either cannot be
// had.
template <typename ReadMask>
MaskedPicture ReadWithMask(Stream* str, int width, int height, ImageColorMap* map,
                           Reduction reduction, int maskWidth, int maskHeight,
                           Reduction maskReduction, ReadMask readMask) {
  MaskedPicture read;
  read.image = ReadColours(str, width, height, map, nullptr, 255, reduction);
  ImageReducer mask(maskWidth, maskHeight, 1, maskReduction);
  if (!read.image.pixels || !mask.Pixels()) return {};
  readMask(&mask);
  read.mask = Taken(&mask);
  return read;
}

// Whether Combine lays an image and its mask on one grid on which both keep their sample
// edges.
bool SharesGrid(int width, int height, int maskWidth, int maskHeight, const double device[2]) {
  const int64_t w = CombinedSide(width, maskWidth, device[0]),
                h = CombinedSide(height, maskHeight, device[1]);
  return w * h <= kMaxCommonPixels && w % width == 0 && w % maskWidth == 0 &&
         h % height == 0 && h % maskHeight == 0;
}

// Colours premultiplied against the matte (`matte`: its blue, green and red) made straight.
void TakeOutMatte(uint8_t* pixels, int width, int height, const int matte[3]) {
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    uint8_t* p = pixels + i * 4;
    if (p[3] == 0) {
      p[0] = p[1] = p[2] = 255;
      continue;
    }
    for (int c = 0; c < 3; ++c)
      p[c] = uint8_t(std::clamp(matte[c] + (p[c] - matte[c]) * 255 / p[3], 0, 255));
  }
}

// The device pixels the picture's unit square spans along its two axes; 0 without the
// raster renderer.
void DeviceSpans(NSPictor::IPictorRenderer* raster, const double* ctm, double spans[2]) {
  spans[0] = spans[1] = 0;
  if (!raster) return;
  double dpiX = 0, dpiY = 0;
  raster->get_DpiX(&dpiX);
  raster->get_DpiY(&dpiY);
  spans[0] = std::hypot(ctm[0] * dpiX / 72, ctm[1] * dpiY / 72);
  spans[1] = std::hypot(ctm[2] * dpiX / 72, ctm[3] * dpiY / 72);
}

}  // namespace

bool RendererOutputDev::CacheKey(PdfObject* ref, bool inlineImg, ImageCache::Kind kind,
                                 const Reduction& reduction, uint64_t digest,
                                 ImageCache::Key* key) const {
  if (!imageCache_ || inlineImg || !ref || !ref->isRef()) return false;
  key->num = ref->getRefNum();
  key->gen = ref->getRef().gen;
  key->kind = kind;
  key->outWidth = reduction.outWidth;
  key->outHeight = reduction.outHeight;
  key->digest = digest;
  return true;
}

double RendererOutputDev::GroupAlpha(GfxState* state) const {
  // The raster renderer composes groups itself: pictures take the fill alpha, as paths do.
  if (raster_) return state->getFillOpacity();
  if (!inTransparencyGroup_) return 1;
  return groupIsolated_ ? 0 : state->getFillOpacity();
}

void RendererOutputDev::PlaceUnitSquare(GfxState* state, const double* c) {
  ApplyClip(state);
  const double m[6] = {c[0], -c[1], -c[2], c[3], c[2] + c[4], state->getPageHeight() - (c[3] + c[5])};
  double sx = 0, sy = 0;
  ApplyTransform(m, &sx, &sy, true);
}

NSPictor::PictureWindow RendererOutputDev::VisibleWindow(GfxState* state, int width,
                                                         int height) {
  if (!raster_) return {0, 0, width, height};
  PlaceUnitSquare(state, state->getCTM());
  return raster_->VisiblePart(uint32_t(width), uint32_t(height), 0, 0, 25.4 / 72, 25.4 / 72);
}

void RendererOutputDev::DrawPixels(GfxState* state, uint8_t* pixels, int width, int height,
                                   bool smooth, const NSPictor::PictureWindow* part, int fullWidth,
                                   int fullHeight) {
  PlaceUnitSquare(state, state->getCTM());
  Aggplus::CImage image;
  image.Create(pixels, uint32_t(width), uint32_t(height), width * 4);
  if (smooth && raster_) raster_->put_PictureSmoothing(true);
  if (part && raster_)
    raster_->DrawImagePart(&image, *part, uint32_t(fullWidth), uint32_t(fullHeight), 0, 0,
                           25.4 / 72, 25.4 / 72);
  else
    renderer_->DrawImage(&image, 0, 0, 25.4 / 72, 25.4 / 72);
  if (smooth && raster_) raster_->put_PictureSmoothing(false);
}

Reduction RendererOutputDev::ReductionFor(GfxState* state, int width, int height,
                                          double least) const {
  // Glyph bitmaps (TeX's PK fonts) are small and drawn near their own size: averaged in
  // boxes they turn to blocks, where the renderer's own filter keeps their shapes.
  if (!raster_ || type3Depth_ > 0) return {};
  double dpiX = 0, dpiY = 0;
  raster_->get_DpiX(&dpiX);
  raster_->get_DpiY(&dpiY);
  return Reduction::OnDevice(width, height, state->getCTM(), dpiX / 72, dpiY / 72, least);
}

bool RendererOutputDev::SamplesCoverMostOfAPixel(const double* c, int width, int height) const {
  if (!raster_) return false;
  double dpiX = 0, dpiY = 0;
  raster_->get_DpiX(&dpiX);
  raster_->get_DpiY(&dpiY);
  const double perSampleX = std::hypot(c[0], c[1]) * dpiX / 72 / width;
  const double perSampleY = std::hypot(c[2], c[3]) * dpiY / 72 / height;
  return perSampleX >= 0.75 && perSampleY >= 0.75;
}

bool RendererOutputDev::NextGlyphMask(int width, int height, bool invert,
                                      GlyphMaskCache::Key* key) {
  if (type3Glyphs_.empty()) return false;
  Type3Glyph& glyph = type3Glyphs_.back();
  if (glyph.font.ref.num < 0) return false;
  key->font = glyph.font.ref;
  key->fontContent = glyph.font.content;
  key->code = glyph.code;
  key->ordinal = glyph.masks++;
  key->width = width;
  key->height = height;
  key->invert = invert;
  return true;
}

std::shared_ptr<const ImageCache::Picture> RendererOutputDev::StencilCoverage(
    GfxState* state, PdfObject* ref, Stream* str, int width, int height, bool invert,
    bool inlineImg, const GlyphMaskCache::Key* glyphKey) {
  // The coverage is kept; the colour is the fill colour of each draw.
  const Reduction reduction = ReductionFor(state, width, height);
  ImageCache::Key key;
  const bool cacheable =
      CacheKey(ref, inlineImg, ImageCache::Kind::kCoverage, reduction, invert, &key);
  std::shared_ptr<const ImageCache::Picture> cover =
      cacheable ? imageCache_->Find(key) : glyphKey ? glyphMasks_.Find(*glyphKey) : nullptr;
  if (cover) return cover;
  ImageReducer reducer(width, height, 1, reduction);
  if (!reducer.Pixels()) return nullptr;
  ReadStencil(str, width, height, invert, &reducer);
  cover = Kept(reducer.Pixels(), reducer.OutWidth(), reducer.OutHeight(), 1);
  if (cacheable && imageCache_->WorthKeeping(key, cover->pixels.size()))
    imageCache_->Keep(key, cover);
  else if (glyphKey)
    glyphMasks_.Keep(*glyphKey, cover);
  return cover;
}

void RendererOutputDev::drawImageMask(GfxState* state, PdfObject* ref, Stream* str, int width,
                                      int height, bool invert, bool inlineImg, bool) {
  // Counted before anything is skipped, so that each mask keeps its place in the glyph.
  GlyphMaskCache::Key glyphKey;
  const bool inGlyph = NextGlyphMask(width, height, invert, &glyphKey);
  if (Skip() || !SizeAllowed(width, height)) return;
  DeviceBox place;
  const KnockoutObjectScope knockout(this, state, PictureBox(state, &place));
  const int glyphClip = Type3ClipRender();
  GfxColorSpace* space = state->getFillColorSpace();
  const bool paints = glyphClip != 7 && space && !space->isNonMarking();
  if (!paints && glyphClip < 0) return;
  const std::shared_ptr<const ImageCache::Picture> cover = StencilCoverage(
      state, ref, str, width, height, invert, inlineImg, inGlyph ? &glyphKey : nullptr);
  if (!cover) return;
  // In a clip mode a glyph's mask joins the text clip; in mode 7 it paints nothing.
  if (glyphClip >= 0) AddGlyphMaskToTextClip(state, *cover, inGlyph ? &glyphKey : nullptr);
  if (!paints) return;
  if (inGlyph) NotePaintedMask(state, cover);
  PaintCoverage(state, state->getCTM(), cover, type3Depth_ > 0);
}

void RendererOutputDev::PaintCoverage(GfxState* state, const double* ctm,
                                      const std::shared_ptr<const ImageCache::Picture>& cover,
                                      bool glyph) {
  RGBValue rgb;
  state->getFillColorSpace()->getRGB(*state->getFillColor(), &rgb);
  const unsigned alpha = unsigned(GroupAlpha(state) * 255);
  const int w = cover->width, h = cover->height;
  if (!raster_) {
    uint8_t* pixels = NewPixels(w, h);
    if (!pixels) return;
    const uint8_t* coverage = cover->pixels.data();
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
      uint8_t* p = pixels + i * 4;
      p[0] = ColourByte(rgb.b), p[1] = ColourByte(rgb.g), p[2] = ColourByte(rgb.r);
      p[3] = uint8_t((coverage[i] * alpha + 127) / 255);
    }
    DrawPixels(state, pixels, w, h, false);
    return;
  }
  // Glyph bitmaps (TeX's PK fonts) drawn near or above their own size keep it: widened to
  // every pixel they touch, each would gain a column and a row and the text would turn bold.
  const bool nearest = glyph && SamplesCoverMostOfAPixel(ctm, w, h);
  PlaceUnitSquare(state, ctm);
  if (nearest) raster_->put_PictureEdges(NSPictor::PictureEdges::kNearest);
  const long colour =
      long(ColourByte(rgb.r)) | long(ColourByte(rgb.g)) << 8 | long(ColourByte(rgb.b)) << 16;
  raster_->FillCoverage({cover, cover->pixels.data(), w, h}, colour, long(alpha), 0, 0, 25.4 / 72,
                        25.4 / 72);
  if (nearest) raster_->put_PictureEdges(NSPictor::PictureEdges::kCoverTouched);
}

// The stencil's painted samples clip the pattern fill the interpreter sends next, as the
// masks of Type 3 glyphs clip text shown in a pattern. In a glyph whose shapes make a text
// clip the mask joins that clip instead; there, and when the stencil cannot be had, the
// fill is left out until the state is restored.
void RendererOutputDev::setSoftMaskFromImageMask(GfxState* state, PdfObject* ref, Stream* str,
                                                 int width, int height, bool invert,
                                                 bool inlineImg, bool interpolate) {
  if (Skip()) return;
  GfxColorSpace* space = state->getFillColorSpace();
  if (!space || space->isNonMarking()) return;
  if (Type3ClipRender() < 0) {
    GlyphMaskCache::Key glyphKey;
    const bool inGlyph = NextGlyphMask(width, height, invert, &glyphKey);
    const std::shared_ptr<const ImageCache::Picture> cover =
        SizeAllowed(width, height) ? StencilCoverage(state, ref, str, width, height, invert,
                                                     inlineImg, inGlyph ? &glyphKey : nullptr)
                                   : nullptr;
    std::shared_ptr<const CoverageRects> rects = cover ? ClipRectsOf(*cover) : nullptr;
    if (rects) {
      ClipToStencil(state, std::move(rects));
      return;
    }
  } else {
    drawImageMask(state, ref, str, width, height, invert, inlineImg, interpolate);
  }
  imageMaskSoftMask_ = true;
  imageMaskSoftMaskLevel_ = clipStack_.size();
}

void RendererOutputDev::drawImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                  int height, ImageColorMap* colorMap, const int* maskColors,
                                  bool inlineImg, bool interpolate) {
  if (Skip() || !colorMap || !SizeAllowed(width, height)) return;
  DeviceBox place;
  const KnockoutObjectScope knockout(this, state, PictureBox(state, &place));
  const uint8_t alpha = uint8_t(GroupAlpha(state) * 255);
  // A one-bit picture is averaged whenever it has more samples than device pixels: read whole
  // it would be held at four bytes a sample (a 300 dpi A4 scan at 150 dpi: 35 MB).
  const bool twoColours =
      !maskColors && colorMap->getNumPixelComps() == 1 && colorMap->getBits() == 1;
  const Reduction reduction =
      ReductionFor(state, width, height, twoColours ? 1 : Reduction::kLeastFactor);
  ImageCache::Key key;
  const bool cacheable =
      CacheKey(ref, inlineImg, ImageCache::Kind::kColours, reduction,
               imageCache_ ? ColourDigest(*colorMap, maskColors, alpha) : 0, &key);
  if (cacheable) {
    if (const std::shared_ptr<const ImageCache::Picture> kept = imageCache_->Find(key)) {
      if (std::unique_ptr<uint8_t[]> copy = CopyOf(*kept))
        DrawPixels(state, copy.release(), kept->width, kept->height, interpolate);
      return;
    }
  }
  int reducedWidth = 0, reducedHeight = 0;
  ImageReducer::ReducedSize(width, height, reduction, &reducedWidth, &reducedHeight);
  const bool keep = cacheable && imageCache_->WorthKeeping(
                                     key, size_t(reducedWidth) * size_t(reducedHeight) * 4);
  // A picture that is not kept is read only where it can show (not at all if nowhere).
  const NSPictor::PictureWindow part =
      keep ? NSPictor::PictureWindow{0, 0, reducedWidth, reducedHeight}
           : VisibleWindow(state, reducedWidth, reducedHeight);
  if (part.width <= 0 || part.height <= 0) return;
  Picture picture =
      ReadColours(str, width, height, colorMap, maskColors, alpha, reduction, &part);
  if (!picture.pixels) return;
  // Only smoothing blends a hidden sample's colour into its neighbours.
  if (maskColors && interpolate)
    GiveHiddenPixelsTheirNeighboursColours(picture.pixels.get(), picture.width, picture.height);
  if (keep) imageCache_->Keep(key, Kept(picture.pixels.get(), picture.width, picture.height, 4));
  DrawPixels(state, picture.pixels.release(), picture.width, picture.height, interpolate,
             picture.Partial() ? &picture.part : nullptr, picture.fullWidth, picture.fullHeight);
}

void RendererOutputDev::drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                        int height, ImageColorMap* colorMap, PdfObject*,
                                        Stream* maskStr, int maskWidth, int maskHeight,
                                        bool maskInvert, bool interpolate) {
  if (Skip() || !colorMap) return;
  DeviceBox place;
  const KnockoutObjectScope knockout(this, state, PictureBox(state, &place));
  if (!SizeAllowed(maskWidth, maskHeight)) {
    drawImage(state, ref, str, width, height, colorMap, nullptr, false, interpolate);
    return;
  }
  if (!SizeAllowed(width, height)) return;
  const MaskedPicture read = ReadWithMask(
      str, width, height, colorMap, ReductionFor(state, width, height), maskWidth, maskHeight,
      ReductionFor(state, maskWidth, maskHeight),
      [&](ImageReducer* cover) { ReadStencil(maskStr, maskWidth, maskHeight, maskInvert, cover); });
  if (!read.image.pixels) return;
  DrawThroughMask(state, read.image.pixels.get(), read.image.width, read.image.height,
                  read.mask.pixels.get(), read.mask.width, read.mask.height,
                  GroupAlpha(state),  // the fill alpha too
                  interpolate);
}

void RendererOutputDev::drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str,
                                            int width, int height, ImageColorMap* colorMap,
                                            PdfObject*, Stream* maskStr, int maskWidth,
                                            int maskHeight, ImageColorMap* maskColorMap,
                                            const double* matte, bool interpolate) {
  if (Skip() || !colorMap) return;
  DeviceBox place;
  const KnockoutObjectScope knockout(this, state, PictureBox(state, &place));
  const double group = GroupAlpha(state);
  if (!maskColorMap || !SizeAllowed(maskWidth, maskHeight)) {
    drawImage(state, ref, str, width, height, colorMap, nullptr, false, interpolate);
    return;
  }
  if (!SizeAllowed(width, height)) return;
  const MaskedPicture read = ReadWithMask(
      str, width, height, colorMap, ReductionFor(state, width, height), maskWidth, maskHeight,
      ReductionFor(state, maskWidth, maskHeight), [&](ImageReducer* values) {
        ReadSoftMask(maskStr, maskWidth, maskHeight, maskColorMap, values);
      });
  if (!read.image.pixels) return;
  int matteBytes[3] = {};
  if (matte) {
    ColorValue value{};
    const int comps = colorMap->getColorSpace()->getNComps();
    for (int i = 0; i < comps && i < gfxColorMaxComps; ++i) value.c[i] = dblToCol(matte[i]);
    RGBValue rgb;
    colorMap->getColorSpace()->getRGB(value, &rgb);
    matteBytes[0] = ColourByte(rgb.b), matteBytes[1] = ColourByte(rgb.g);
    matteBytes[2] = ColourByte(rgb.r);
  }
  // The image's own soft mask takes the place of the graphics state's.
  if (raster_) {
    raster_->SaveSoftMask();
    raster_->ClearSoftMask();
  }
  DrawThroughMask(state, read.image.pixels.get(), read.image.width, read.image.height,
                  read.mask.pixels.get(), read.mask.width, read.mask.height, group, interpolate,
                  matte ? matteBytes : nullptr);
  if (raster_) raster_->RestoreSoftMask();
}

void RendererOutputDev::DrawThroughMask(GfxState* state, const uint8_t* image, int width,
                                        int height, const uint8_t* mask, int maskWidth,
                                        int maskHeight, double alphaScale, bool smooth,
                                        const int* matte) {
  double spans[2];
  DeviceSpans(raster_, state->getCTM(), spans);
  std::vector<uint8_t> scaled;
  // Drawn smaller, the averaging of samples outweighs where their edges fall.
  const bool enlarged = spans[0] >= std::max(width, maskWidth) &&
                        spans[1] >= std::max(height, maskHeight);
  if (raster_ && !matte && enlarged && !SharesGrid(width, height, maskWidth, maskHeight, spans)) {
    if (alphaScale < 1) {
      scaled.assign(mask, mask + size_t(maskWidth) * size_t(maskHeight));
      for (uint8_t& value : scaled) value = uint8_t(value * alphaScale);
      mask = scaled.data();
    }
    PlaceUnitSquare(state, state->getCTM());
    Aggplus::CImage colours;
    colours.Create(const_cast<uint8_t*>(image), uint32_t(width), uint32_t(height), width * 4,
                   true);
    NSPictor::CoverageSamples alpha;
    alpha.samples = mask, alpha.width = maskWidth, alpha.height = maskHeight;
    if (smooth) raster_->put_PictureSmoothing(true);
    const long drawn =
        raster_->DrawImageThroughAlpha(&colours, alpha, 0, 0, 25.4 / 72, 25.4 / 72);
    if (smooth) raster_->put_PictureSmoothing(false);
    if (drawn == 0) return;
    if (!scaled.empty()) alphaScale = 1;  // the copy already holds it
  }
  int w = 0, h = 0;
  uint8_t* pixels = Combine(image, width, height, mask, maskWidth, maskHeight, alphaScale,
                            smooth, spans[0], spans[1], &w, &h);
  if (!pixels) return;
  if (matte) TakeOutMatte(pixels, w, h, matte);
  DrawPixels(state, pixels, w, h, smooth);
}

}  // namespace Lectio
