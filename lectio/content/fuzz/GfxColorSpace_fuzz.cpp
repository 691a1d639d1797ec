// Colour-space objects: "space" alone, or "array\0<<dict>>\0bytes", where a
// stream of the dictionary and bytes is appended to the array (an ICC profile,
// a lookup table or a tint transform). Each space converts a few colours and
// maps a small image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/PdfArray.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "content/fuzz/fuzz_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const char* begin = reinterpret_cast<const char*>(data);
  const char* nul = size ? static_cast<const char*>(memchr(begin, 0, size)) : nullptr;
  const std::string text(begin, nul ? static_cast<size_t>(nul - begin) : size);
  ScopedObject obj;
  contentfuzz::parseObject(text, obj.out());
  std::string dictText, bytes;
  if (nul && obj->isArray()) {
    ScopedObject stream;
    const size_t rest = size - static_cast<size_t>(nul - begin) - 1;
    contentfuzz::objectFromInput(reinterpret_cast<const uint8_t*>(nul + 1), rest, &dictText,
                                 &bytes, stream.out());
    PdfObject element = stream.release();
    obj->getArray()->add(&element);
  }
  std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(obj.get());
  if (!space) return 0;
  std::unique_ptr<GfxColorSpace> copy = space->copy();
  ColorValue color = {};
  space->getDefaultColor(&color);
  for (int step = 0; step < 3; ++step) {
    GrayValue gray;
    RGBValue rgb;
    CMYKValue cmyk;
    copy->getGray(color, &gray);
    copy->getRGB(color, &rgb);
    copy->getCMYK(color, &cmyk);
    for (int i = 0; i < gfxColorMaxComps; ++i) color.c[i] = step * 40000 - 10000 * i;
  }
  for (int bits : {1, 8, 16}) {
    ScopedObject decode;
    decode.out()->initNull();
    ImageColorMap map(bits, decode.get(), space->copy());
    if (!map.isOk()) continue;
    unsigned char samples[gfxColorMaxComps];
    memset(samples, 0xff, sizeof samples);
    GrayValue gray;
    RGBValue rgb;
    map.getGray(samples, &gray);
    map.getRGB(samples, &rgb);
  }
  return 0;
}
