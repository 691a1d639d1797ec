#include "reader/ImageRowColours.h"

#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "content/function/Function.h"
#include "reader/RendererUnits.h"

namespace Lectio {
namespace {

// Slots of the cache of converted pixels: 2^12, up to 2^16 for pictures of over 2^20 pixels
// (a type 4 tint transform costs a microsecond a pixel; the larger cache is a megabyte).
// Pixels of one or two components are their own slots: no two share one.
constexpr int kCacheBits = 12, kLargeCacheBits = 16;
constexpr uint64_t kLargePicture = uint64_t(1) << 20;
constexpr uint32_t kFilled = 1u << 24;
// Pixels of up to eight components are cached: their samples make the 64-bit key.
constexpr int kMostCachedComponents = 8;
// Pixels looked up before the cache is judged: kept when an eighth of them were found.
constexpr uint64_t kCacheTrial = 65536;

// The space whose conversion the map's colours go through: an ICC space converts as its
// alternate.
const GfxColorSpace* DrawnSpace(const ImageColorMap* map) {
  if (!map->getOutputTable(0).empty()) return nullptr;  // Indexed, Separation
  const GfxColorSpace* space = map->getColorSpace();
  if (space && space->getMode() == csICCBased)
    space = static_cast<const GfxICCBasedColorSpace*>(space)->getAlt();
  return space;
}

// DeviceRGB and CalRGB convert each component alone, so three tables give exactly what the
// map gives.
bool SeparableRgb(const ImageColorMap* map, const GfxColorSpace* space) {
  return map->getNumPixelComps() == 3 && space &&
         (space->getMode() == csDeviceRGB || space->getMode() == csCalRGB);
}

bool Cmyk(const ImageColorMap* map, const GfxColorSpace* space) {
  return map->getNumPixelComps() == 4 && space && space->getMode() == csDeviceCMYK;
}

// For each of the first `comps` components, 256 entries: each sample value's table value
// made into T by `make`.
template <typename T, typename Make>
std::vector<T> PerSampleValue(const ImageColorMap* map, int comps, Make make) {
  const int entries = map->getTableSize();
  std::vector<T> values(size_t(comps) * 256);
  for (int c = 0; c < comps; ++c)
    for (int s = 0; s < 256; ++s)
      values[size_t(c) * 256 + size_t(s)] =
          make(map->getComponentTable(c)[size_t(s & (entries - 1))]);
  return values;
}

}  // namespace

ImageRowColours::ImageRowColours(const ImageColorMap* map, const int* maskColors,
                                 uint8_t alpha, uint64_t pixels)
    : map_(map), maskColors_(maskColors), alpha_(alpha), comps_(map->getNumPixelComps()) {
  const GfxColorSpace* drawn = DrawnSpace(map);
  if (map->getTableSize() > 256) return;
  if (comps_ == 1) {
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
    return;
  }
  if (SeparableRgb(map, drawn)) {
    path_ = Path::kRgb;
    table_ = PerSampleValue<uint8_t>(map, 3, [](int32_t v) { return ColourByte(v); });
    return;
  }
  if (Cmyk(map, drawn)) {
    path_ = Path::kCmyk;
    inks_ = PerSampleValue<double>(map, 4, [](int32_t v) { return colToDbl(v); });
  } else if (drawn && drawn->getMode() == csDeviceN && comps_ == drawn->getNComps()) {
    // What the space's own conversion does, without a colour value or a call per step.
    const auto* tinted = static_cast<const GfxDeviceNColorSpace*>(drawn);
    path_ = Path::kTinted;
    tint_ = tinted->getFunc();
    alternate_ = tinted->getAlt();
    inks_ = PerSampleValue<double>(map, comps_, [](int32_t v) { return colToDbl(v); });
  }
  if (comps_ > kMostCachedComponents) return;
  // Pixels of more components seldom repeat far apart: a small cache stays in the processor's.
  cacheBits_ = pixels > kLargePicture && comps_ <= 4 ? kLargeCacheBits : kCacheBits;
  cache_.resize(size_t(1) << cacheBits_);
  if (comps_ > 4) keysHigh_.resize(cache_.size());
}

void ImageRowColours::Converted(const uint8_t* sample, uint8_t* bgr) const {
  RGBValue rgb;
  if (path_ == Path::kCmyk) {
    const double* ink = inks_.data();
    const double pixel[4] = {ink[sample[0]], ink[256 + sample[1]], ink[512 + sample[2]],
                             ink[768 + sample[3]]};
    GfxDeviceCMYKColorSpace::rgbOfInks(pixel, &rgb);
  } else if (path_ == Path::kTinted) {
    TintedRgb(sample, &rgb);
  } else {
    map_->getRGB(sample, &rgb);
  }
  bgr[0] = ColourByte(rgb.b), bgr[1] = ColourByte(rgb.g), bgr[2] = ColourByte(rgb.r);
}

// As GfxTintedColorSpace::getRGB: the outputs taken to the alternate's fixed point first.
void ImageRowColours::TintedRgb(const uint8_t* sample, RGBValue* rgb) const {
  double in[gfxColorMaxComps];
  double out[gfxColorMaxComps] = {};
  for (int c = 0; c < comps_; ++c) in[c] = inks_[size_t(c) * 256 + sample[c]];
  tint_->transform(in, out);
  const int outputs = alternate_->getNComps();
  if (alternate_->getMode() == csDeviceCMYK) {
    const double ink[4] = {colToDbl(dblToCol(out[0])), colToDbl(dblToCol(out[1])),
                           colToDbl(dblToCol(out[2])), colToDbl(dblToCol(out[3]))};
    GfxDeviceCMYKColorSpace::rgbOfInks(ink, rgb);
    return;
  }
  ColorValue alt = {};
  for (int i = 0; i < outputs; ++i) alt.c[i] = dblToCol(out[i]);
  alternate_->getRGB(alt, rgb);
}

void ImageRowColours::Colour(const uint8_t* sample, uint8_t* bgr) {
  if (cache_.empty()) {
    Converted(sample, bgr);
    return;
  }
  uint64_t key = 0;
  for (int c = 0; c < comps_; ++c) key |= uint64_t(sample[c]) << (8 * c);
  const size_t at = comps_ * 8 <= cacheBits_
                        ? size_t(key)
                        : size_t((key * 0x9E3779B97F4A7C15u) >> (64 - cacheBits_));
  Remembered& slot = cache_[at];
  if (!(slot.bgr & kFilled) || slot.key != uint32_t(key) ||
      (!keysHigh_.empty() && keysHigh_[at] != uint32_t(key >> 32))) {
    Converted(sample, bgr);
    slot.key = uint32_t(key);
    if (!keysHigh_.empty()) keysHigh_[at] = uint32_t(key >> 32);
    slot.bgr = kFilled | uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16;
    // Pixels that seldom repeat (a photograph's) only pay for the cache: it goes.
    if (++looked_ == kCacheTrial && hits_ < kCacheTrial / 8) {
      cache_.clear();
      keysHigh_.clear();
    }
    return;
  }
  ++looked_, ++hits_;
  bgr[0] = uint8_t(slot.bgr), bgr[1] = uint8_t(slot.bgr >> 8), bgr[2] = uint8_t(slot.bgr >> 16);
}

void ImageRowColours::Colours(const uint8_t* samples, int width, uint8_t* bgra) {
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
      case Path::kCmyk:
      case Path::kTinted:
      case Path::kPerPixel:
        Colour(sample, p);
        break;
    }
    p[3] = alpha_;
  }
}

template <typename Sample>
void ImageRowColours::ApplyKey(const Sample& sample, int width, uint8_t* bgra) const {
  for (int x = 0; x < width; ++x) {
    bool inside = true;
    for (int c = 0; c < comps_ && inside; ++c) {
      const int value = sample(size_t(x) * size_t(comps_) + size_t(c));
      inside = value >= maskColors_[2 * c] && value <= maskColors_[2 * c + 1];
    }
    if (inside) bgra[size_t(x) * 4 + 3] = 0;
  }
}

void ImageRowColours::Convert(const uint8_t* samples, int width, uint8_t* bgra) {
  Colours(samples, width, bgra);
  if (maskColors_) ApplyKey([samples](size_t i) { return int(samples[i]); }, width, bgra);
}

void ImageRowColours::ConvertWide(const uint8_t* samples, int width, uint8_t* bgra) {
  narrow_.resize(size_t(width) * size_t(comps_));
  for (size_t i = 0; i < narrow_.size(); ++i) narrow_[i] = samples[2 * i];
  Colours(narrow_.data(), width, bgra);
  if (maskColors_)
    ApplyKey([samples](size_t i) { return int(samples[2 * i]) << 8 | samples[2 * i + 1]; }, width,
             bgra);
}

}  // namespace Lectio
