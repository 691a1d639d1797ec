// Parses arbitrary bytes as a TrueType font (also as the second face of a collection) and
// writes what parsed whole and as a subset of a few glyphs (kept numbers and renumbered), so that every table offset,
// loca entry and composite glyph of a damaged file meets the bounds checks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/FontFileTrueType.h"
#include "objects/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int face : {0, 1}) {
    auto font =
        Scribo::CFontFileTrueType::LoadFromBytes(std::vector<uint8_t>(data, data + size), face);
    if (!font) continue;
    Scribo::CMemoryStream whole;
    font->WriteTTF(&whole, nullptr);
    Scribo::TFontSubset subset;
    subset.codeToGID = {0, 1, 2, 3};
    subset.usedGlyphs.assign(size_t(font->GetGlyphCount()), 0);
    for (size_t g = 0; g < subset.usedGlyphs.size() && g < 8; ++g) subset.usedGlyphs[g] = 1;
    Scribo::CMemoryStream part;
    font->WriteTTF(&part, &subset);
    subset.renumber = true;  // composite glyphs' component numbers rewritten
    Scribo::CMemoryStream renumbered;
    font->WriteTTF(&renumbered, &subset);
  }
  return 0;
}
