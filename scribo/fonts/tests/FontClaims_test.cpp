// Counts and lengths a font file only claims: a small TrueType font and a small CFF one whose
// table directory, maxp, hhea, cmap or CFF header then claim 65,500^2, 2^31 or 0 (cut to the
// field). The parser, the writer (whole and subset) and the FreeType face refuse the font or
// work within its bytes: no allocation above 1 MiB, no exception.
#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "FontPaths.h"
#include "TestSupport.h"
#include "fonts/FontFileTrueType.h"
#include "fonts/FreeTypeFace.h"
#include "objects/Stream.h"

namespace {

using Scribo::CFontFileTrueType;

constexpr size_t kBound = size_t(1) << 20;

uint32_t Be(const std::string& f, size_t at, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | uint8_t(f[at + i]);
  return value;
}

void PutBe(std::string& f, size_t at, uint64_t value, int width) {
  value = std::min(value, (uint64_t(1) << (8 * width)) - 1);
  for (int i = 0; i < width; ++i) f[at + i] = char(value >> (8 * (width - 1 - i)) & 0xFF);
}

// The directory record of a table, or npos.
size_t Record(const std::string& f, const char* tag) {
  for (size_t i = 0, count = Be(f, 4, 2); i < count; ++i)
    if (f.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
  return std::string::npos;
}

struct Field {
  const char* name;
  const char* tag;  // the table it is in; null for the directory's own header
  bool inRecord;    // at `at` in the table's record, else at `at` in the table
  size_t at;
  int width;
};

const Field kFields[] = {{"table count", nullptr, false, 4, 2},
                         {"maxp glyph count", "maxp", false, 4, 2},
                         {"hhea long metrics", "hhea", false, 34, 2},
                         {"hmtx length", "hmtx", true, 12, 4},
                         {"loca length", "loca", true, 12, 4},
                         {"glyf offset", "glyf", true, 8, 4},
                         {"CFF length", "CFF ", true, 12, 4},
                         {"cmap subtable count", "cmap", false, 2, 2},
                         {"cmap first subtable offset", "cmap", false, 8, 4},
                         {"CFF name count", "CFF ", false, 4, 2}};

const struct {
  const char* name;
  uint64_t value;
} kClaims[] = {{"65500^2", uint64_t(65500) * 65500}, {"2^31", uint64_t(1) << 31}, {"0", 0}};

// The font with the field changed; empty when the font has no such table.
std::string Claiming(std::string font, const Field& field, uint64_t value) {
  if (!field.tag) {
    PutBe(font, field.at, value, field.width);
    return font;
  }
  const size_t record = Record(font, field.tag);
  if (record == std::string::npos) return "";
  const size_t at = field.inRecord ? record + field.at : Be(font, record + 8, 4) + field.at;
  if (at + size_t(field.width) > font.size()) return "";
  PutBe(font, at, value, field.width);
  return font;
}

// Everything Scribo does with an embedded font's bytes.
void UseFont(const std::string& bytes, const std::wstring& path, FT_LibraryRec_* library) {
  if (auto font = CFontFileTrueType::LoadFromBytes({bytes.begin(), bytes.end()}, 0)) {
    const size_t glyphs = size_t(std::max(font->GetGlyphCount(), 0));
    Scribo::CMemoryStream whole;
    font->WriteTTF(&whole, nullptr);
    Scribo::TFontSubset subset{{0, 1}, std::vector<uint8_t>(glyphs, 1)};
    Scribo::CMemoryStream part;
    font->WriteTTF(&part, &subset);
    subset.renumber = true;
    Scribo::CMemoryStream renumbered;
    font->WriteTTF(&renumbered, &subset);
  }
  ScriboTest::WriteFile(path, bytes);
  if (auto face = Scribo::CFreeTypeFace::Open(library, path.c_str(), 0)) {
    for (uint32_t code : {uint32_t('A'), uint32_t('a'), 0x4E00u}) face->GetMetrics(face->GetGID(code));
    const int glyphs = std::min(face->GetGlyphCount(), 64);
    for (int g = 0; g < glyphs; ++g) face->GetMetrics(uint32_t(g));
    face->GetStyledName();
  }
}

}  // namespace

TEST(FontClaims, CountsAndLengthsPastTheBytesAreRefusedOrUsedWithinThem) {
  ScriboTest::ScratchDir dir;
  const std::wstring path = (dir / "claim.font").wstring();
  Scribo::CFreeTypeLibrary library;
  ASSERT_NE(library.Get(), nullptr);
  int changed = 0;
  for (const char* seed : {"dejavu-two-letters.ttf", "noto-cff-one-glyph.otf"}) {
    const std::string font = ScriboTest::ReadFile(FontTest::Seed(seed));
    ASSERT_FALSE(font.empty());
    for (const Field& field : kFields) {
      for (const auto& claim : kClaims) {
        const std::string bytes = Claiming(font, field, claim.value);
        if (bytes.empty()) continue;
        ++changed;
        SCOPED_TRACE(std::string(seed) + ", " + field.name + " " + claim.name);
        const auto limit = kel_test::FailingAllocations::AboveSize(kBound);
        try {
          UseFont(bytes, path, library.Get());
        } catch (const std::exception& error) {
          ADD_FAILURE() << "an exception left the font code: " << error.what();
        }
        EXPECT_LE(limit.Largest(), kBound);
      }
    }
  }
  EXPECT_GE(changed, 3 * 16);  // each font has the fields of its kind
}

// The rows mean something only if the fonts they change are ones the code reads.
TEST(FontClaims, TheUnchangedFontsRead) {
  for (const char* seed : {"dejavu-two-letters.ttf", "noto-cff-one-glyph.otf"}) {
    SCOPED_TRACE(seed);
    const std::string font = ScriboTest::ReadFile(FontTest::Seed(seed));
    auto parsed = CFontFileTrueType::LoadFromBytes({font.begin(), font.end()}, 0);
    ASSERT_TRUE(parsed);
    EXPECT_GT(parsed->GetGlyphCount(), 1);
  }
}
