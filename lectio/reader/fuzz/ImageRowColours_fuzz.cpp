// Image rows turned into blue-green-red-alpha by ImageRowColours, against the colour map
// pixel by pixel. Input: a colour space object, a NUL, then a byte choosing the depth (1,
// 2, 4, 8 or 16 bits), a flag byte (0x01 mask colours follow), the alpha, the mask colours
// (a low and a high sample per component) and the samples, one byte each.
//
// Checked: every pixel is the map's colour (within one step), its alpha the given one or 0
// where the mask colours take it in, and a second pass over the same row (through the
// recent-pixel cache) gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "content/fuzz/fuzz_objects.h"
#include "reader/ImageRowColours.h"
#include "reader/RendererUnits.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const char* begin = reinterpret_cast<const char*>(data);
  const char* nul = size ? static_cast<const char*>(std::memchr(begin, 0, size)) : nullptr;
  if (!nul) return 0;
  ScopedObject obj;
  contentfuzz::parseObject(std::string(begin, size_t(nul - begin)), obj.out());
  std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(obj.get());
  if (!space) return 0;
  const uint8_t* rest = reinterpret_cast<const uint8_t*>(nul + 1);
  size_t left = size - size_t(nul - begin) - 1;
  if (left < 3) return 0;
  static const int kBits[] = {1, 2, 4, 8, 16};
  const int bits = kBits[rest[0] % 5];
  const bool masked = rest[1] & 1;
  const uint8_t alpha = rest[2];
  rest += 3, left -= 3;
  ScopedObject decode;
  decode.out()->initNull();
  ImageColorMap map(bits, decode.get(), std::move(space));
  if (!map.isOk()) return 0;
  const int comps = map.getNumPixelComps();
  if (comps < 1 || comps > gfxColorMaxComps) return 0;
  const int top = map.getTableSize() - 1;  // samples lie below the table size
  std::vector<int> maskColors;
  if (masked) {
    if (left < size_t(2 * comps)) return 0;
    for (int i = 0; i < 2 * comps; ++i) maskColors.push_back(rest[i] & top);
    rest += 2 * comps, left -= size_t(2 * comps);
  }
  const int width = int(std::min<size_t>(left / size_t(comps), 4096));
  if (width == 0) return 0;
  std::vector<uint8_t> samples(size_t(width) * size_t(comps));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(rest[i] & top);

  Lectio::ImageRowColours colours(&map, masked ? maskColors.data() : nullptr, alpha);
  std::vector<uint8_t> first(size_t(width) * 4), second(size_t(width) * 4);
  colours.Convert(samples.data(), width, first.data());
  colours.Convert(samples.data(), width, second.data());
  Require(first == second);
  for (int x = 0; x < width; ++x) {
    const uint8_t* sample = samples.data() + size_t(x) * size_t(comps);
    const uint8_t* p = first.data() + size_t(x) * 4;
    RGBValue rgb;
    map.getRGB(sample, &rgb);
    const int expected[3] = {Lectio::ColourByte(rgb.b), Lectio::ColourByte(rgb.g),
                             Lectio::ColourByte(rgb.r)};
    for (int c = 0; c < 3; ++c) Require(std::abs(int(p[c]) - expected[c]) <= 1);
    bool inside = masked;
    for (int c = 0; c < comps && inside; ++c)
      inside = sample[c] >= maskColors[size_t(2 * c)] && sample[c] <= maskColors[size_t(2 * c + 1)];
    Require(p[3] == (inside ? 0 : alpha));
  }
  return 0;
}
