// GIF through giflib. A picture of at most 255 colours keeps them exactly; any other is
// reduced to a 6 x 7 x 6 colour cube. Pixels with alpha below 128 become transparent.
#include "encoders_p.h"

#include <gif_lib.h>

#include <memory>
#include <unordered_map>

namespace cximage {
namespace {

// Neither palette gives this index to a colour: the exact one stops at 255 colours (0 to 254) and
// the cube fills 252 (0 to 251).
constexpr int kTransparentSlot = 255;

struct Palette {
  std::vector<GifColorType> colours;
  std::vector<GifByteType> indices;
};

uint32_t Key(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

bool Transparent(const CxRaster& r, size_t i) { return !r.alpha.empty() && r.alpha[i] < 128; }

// Gives each new colour the next slot in order of appearance. The 256th distinct colour makes it
// return false with both vectors partly filled, which CubePalette then overwrites. Transparent
// pixels take no slot for their colour.
bool ExactPalette(const CxRaster& r, Palette& out) {
  std::unordered_map<uint32_t, GifByteType> seen;
  const size_t count = size_t(r.width) * r.height;
  out.indices.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (Transparent(r, i)) {
      out.indices[i] = kTransparentSlot;
      continue;
    }
    const uint8_t* p = &r.rgb[i * 3];
    auto found = seen.find(Key(p));
    if (found == seen.end()) {
      if (seen.size() == kTransparentSlot) return false;
      // The size is read before the insertion, so the slot equals the position of the colour
      // pushed next.
      found = seen.emplace(Key(p), GifByteType(seen.size())).first;
      out.colours.push_back(GifColorType{p[0], p[1], p[2]});
    }
    out.indices[i] = found->second;
  }
  return true;
}

void CubePalette(const CxRaster& r, Palette& out) {
  out.colours.clear();
  // Blue runs fastest, then green, then red; the index formula below relies on this order.
  for (int red = 0; red < 6; ++red)
    for (int green = 0; green < 7; ++green)
      for (int blue = 0; blue < 6; ++blue)
        out.colours.push_back(GifColorType{GifByteType(red * 255 / 5), GifByteType(green * 255 / 6),
                                           GifByteType(blue * 255 / 5)});
  const size_t count = size_t(r.width) * r.height;
  out.indices.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &r.rgb[i * 3];
    // Adding 127 rounds to the nearest level. Red 128, green 100, blue 255 give levels 3, 2, 5,
    // hence index (3 * 7 + 2) * 6 + 5 = 143, the colour 153, 85, 255.
    const int red = (p[0] * 5 + 127) / 255, green = (p[1] * 6 + 127) / 255,
              blue = (p[2] * 5 + 127) / 255;
    out.indices[i] =
        Transparent(r, i) ? kTransparentSlot : GifByteType((red * 7 + green) * 6 + blue);
  }
}

int WriteToStream(GifFileType* gif, const GifByteType* data, int length) {
  return int(fwrite(data, 1, size_t(length), static_cast<FILE*>(gif->UserData)));
}

struct GifCloser {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
struct MapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

bool EncodeGif(const CxRaster& r, FILE* out, std::string& error) {
  Palette palette;
  if (!ExactPalette(r, palette)) CubePalette(r, palette);
  // giflib makes colour maps only in power-of-two sizes, and the transparent slot must exist, so
  // black fills the rest.
  palette.colours.resize(256, GifColorType{0, 0, 0});
  std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(256, palette.colours.data()));
  int status = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(out, WriteToStream, &status));
  if (!map || !gif) {
    error = "GIF encoder error";
    return false;
  }
  // The graphics control extension below belongs to GIF89a.
  EGifSetGifVersion(gif.get(), true);
  bool ok = EGifPutScreenDesc(gif.get(), int(r.width), int(r.height), 8, 0, map.get()) != GIF_ERROR;
  // The extension applies to the image that follows it, so it has to go out before the image
  // descriptor.
  if (ok && !r.alpha.empty()) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, kTransparentSlot};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR;
  }
  ok = ok && EGifPutImageDesc(gif.get(), 0, 0, int(r.width), int(r.height), false, nullptr) !=
                 GIF_ERROR;
  for (uint32_t y = 0; ok && y < r.height; ++y)
    ok = EGifPutLine(gif.get(), &palette.indices[size_t(y) * r.width], int(r.width)) != GIF_ERROR;
  // Released first so that GifCloser does not close it again. Closing writes the trailer, so its
  // result counts towards success.
  const bool closed = EGifCloseFile(gif.release(), nullptr) != GIF_ERROR;
  if (!ok || !closed || fflush(out) != 0) {
    error = "GIF encoder error";
    return false;
  }
  return true;
}

}  // namespace cximage
