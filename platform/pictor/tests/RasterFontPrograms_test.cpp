// Font programs handed to the raster renderer in memory (put_FontProgram): drawn as their
// files are, found again only for the same bytes, and held no longer than the renderer's
// bounded caches keep their faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "../src/SharedFreeType_p.h"
#include "RasterCanvas.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"

namespace {

using pictor_test::Canvas;
using pictor_test::FileBytes;

const char kTrueType[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kSerif[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char kCff[] = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char kType1[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A line of text at `size` millimetres (one pixel each) from the font the renderer was given.
std::vector<uint8_t> Text(Canvas& c, double size) {
  c.r->put_FontSize(size * 72 / 25.4);
  c.r->CommandDrawText(L"Sphinx of black quartz", 3, 60, 0, 0);
  c.r->Finish();
  return c.Pixels();
}

// A font manager of the installed fonts (one reference, released by the holder).
NSPictor::GrObjectPtr<NSFonts::IFontManager> Manager() {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  return NSPictor::GrObjectPtr<NSFonts::IFontManager>(fonts->GenerateFontManager());
}

// The same line drawn from the font file itself.
std::vector<uint8_t> TextFromFile(const char* file, double size) {
  Canvas fromFile(200, 100);
  fromFile.r->put_FontPath(Wide(file));
  return Text(fromFile, size);
}

int InkedPixels(const std::vector<uint8_t>& pixels) {
  int inked = 0;
  for (size_t i = 1; i < pixels.size(); i += 4) inked += pixels[i] < 250;
  return inked;
}

}  // namespace

// A TrueType, a CFF and a Type 1 program drawn from their bytes give the pixels of the same
// files, at a size kept as coverage and at one drawn from cairo's glyph cache; the name
// they are given need not be a file.
TEST(RasterFontPrograms, ProgramsInMemoryDrawAsTheirFiles) {
  for (const char* file : {kTrueType, kCff, kType1}) {
    for (double size : {5.0, 14.0}) {
      SCOPED_TRACE(std::string(file) + " at " + std::to_string(size));
      const std::vector<uint8_t> expected = TextFromFile(file, size);
      ASSERT_GT(InkedPixels(expected), 50);

      size_t length = 0;
      std::shared_ptr<const unsigned char> bytes = FileBytes(file, &length);
      Canvas fromMemory(200, 100);
      fromMemory.r->put_FontProgram(bytes, length);
      fromMemory.r->put_FontPath(L"no such file, a program in memory");
      bytes.reset();  // the renderer holds them
      EXPECT_EQ(Text(fromMemory, size), expected);
    }
  }
}

// One name given other bytes is another face: the first program's face is not reused for
// the second; and the same bytes given again keep drawing them.
TEST(RasterFontPrograms, ANameStandsForItsBytesOnly) {
  size_t sansLength = 0, serifLength = 0;
  const std::shared_ptr<const unsigned char> sans = FileBytes(kTrueType, &sansLength);
  const std::shared_ptr<const unsigned char> serif = FileBytes(kSerif, &serifLength);
  Canvas serifFile(200, 100), sansFile(200, 100);
  serifFile.r->put_FontPath(Wide(kSerif));
  sansFile.r->put_FontPath(Wide(kTrueType));
  const std::vector<uint8_t> serifPixels = Text(serifFile, 14), sansPixels = Text(sansFile, 14);
  ASSERT_NE(serifPixels, sansPixels);

  const std::wstring name = L"lectio-font-program-shared-name.ttf";
  Canvas first(200, 100);
  first.r->put_FontProgram(sans, sansLength);
  first.r->put_FontPath(name);
  EXPECT_EQ(Text(first, 14), sansPixels);
  Canvas second(200, 100);
  second.r->put_FontProgram(serif, serifLength);
  second.r->put_FontPath(name);
  EXPECT_EQ(Text(second, 14), serifPixels);
  Canvas again(200, 100);
  again.r->put_FontProgram(sans, sansLength);
  again.r->put_FontPath(name);
  EXPECT_EQ(Text(again, 14), sansPixels);
}

// A page of 300 programs, each used once, never holds them all at once: the renderer's faces,
// the shared faces and the kept coverage let them go (cairo keeps its last 256 scaled fonts,
// and their faces, a while longer), and every line is drawn all the same.
TEST(RasterFontPrograms, APageOfManyProgramsDoesNotHoldThemAll) {
  constexpr int kPrograms = 300;
  size_t length = 0;
  const std::shared_ptr<const unsigned char> original = FileBytes(kType1, &length);
  std::vector<std::weak_ptr<const unsigned char>> programs;
  Canvas c(300, 400);
  for (int i = 0; i < kPrograms; ++i) {
    std::shared_ptr<unsigned char> copy(new unsigned char[length],
                                        std::default_delete<unsigned char[]>());
    std::memcpy(copy.get(), original.get(), length);
    programs.push_back(copy);
    c.r->put_FontProgram(std::move(copy), length);
    c.r->put_FontPath(L"many-" + std::to_wstring(i) + L".t1");
    c.r->put_FontSize((i % 2 ? 4.0 : 12.0) * 72 / 25.4);
    c.r->CommandDrawText(L"Hamburg", 5 + 95 * (i / 100), 4 + 4 * (i % 100), 0, 0);
  }
  c.r->Finish();
  int held = 0;
  for (const auto& program : programs) held += !program.expired();
  EXPECT_LT(held, kPrograms);
  const std::vector<uint8_t> pixels = c.Pixels();
  int linesWithInk = 0;
  for (int i = 0; i < kPrograms; ++i) {
    const int x0 = 5 + 95 * (i / 100), top = 4 * (i % 100) - 3;
    int inked = 0;
    for (int y = std::max(top, 0); y < top + 4; ++y)
      for (int x = x0; x < x0 + 20; ++x) inked += pixels[(size_t(y) * 300 + size_t(x)) * 4 + 1] < 250;
    linesWithInk += inked > 0;
  }
  EXPECT_EQ(linesWithInk, kPrograms);
}

// A program the font manager read (sized, its names, advances and outlines asked for) and
// gave on is drawn with that face, and draws as its file does: a TrueType, a CFF and a
// Type 1 program, at a size kept as coverage and at one from cairo's glyph cache.
TEST(RasterFontPrograms, AFaceTheManagerReadDrawsAsTheFile) {
  for (const char* file : {kTrueType, kCff, kType1}) {
    for (double size : {5.0, 14.0}) {
      SCOPED_TRACE(std::string(file) + " at " + std::to_string(size));
      const std::vector<uint8_t> expected = TextFromFile(file, size);
      ASSERT_GT(InkedPixels(expected), 50);

      size_t length = 0;
      std::shared_ptr<const unsigned char> bytes = FileBytes(file, &length);
      const auto manager = Manager();
      ASSERT_TRUE(manager->LoadFontFromBytes(L"handed", bytes, length, 0, 10.0, 72, 72));
      const unsigned gid = manager->GetGIDByUnicode('S');
      ASSERT_NE(gid, 0u);
      EXPECT_GT(manager->GetGlyphAdvancePoints(gid), 0);
      std::vector<NSFonts::CGlyphOutlineStep> outline;
      EXPECT_TRUE(manager->GetGlyphOutline(gid, &outline));
      manager->GetNameIndex(L"quotesingle");
      ASSERT_TRUE(manager->LoadFontFromBytes(L"handed", bytes, length, 0, 1.0, 300, 300));
      manager->GiveFaceToRenderer();
      EXPECT_TRUE(manager->GetFontType().empty()) << "the manager keeps no current font";

      Canvas fromMemory(200, 100);
      fromMemory.r->put_FontProgram(bytes, length);
      fromMemory.r->put_FontPath(L"handed program " + Wide(file) + std::to_wstring(size));
      EXPECT_EQ(Text(fromMemory, size), expected);
      // The renderer took the handed face: none is left for these bytes.
      EXPECT_EQ(NSPictor::HandedFaces::Take(bytes.get(), length, 0), nullptr);
    }
  }
}

// Faces given on for fonts never drawn are freed, bytes and all, once more are given; a
// face is taken only for its own bytes and face index.
TEST(RasterFontPrograms, HandedFacesAreFewAndTakenForTheirBytesOnly) {
  size_t length = 0;
  const std::shared_ptr<const unsigned char> original = FileBytes(kTrueType, &length);
  std::vector<std::weak_ptr<const unsigned char>> given;
  const auto manager = Manager();
  for (size_t i = 0; i < NSPictor::HandedFaces::kKept + 2; ++i) {
    std::shared_ptr<unsigned char> copy(new unsigned char[length],
                                        std::default_delete<unsigned char[]>());
    std::memcpy(copy.get(), original.get(), length);
    given.push_back(copy);
    ASSERT_TRUE(manager->LoadFontFromBytes(L"never drawn", copy, length, 0, 10.0, 72, 72));
    manager->GiveFaceToRenderer();
  }
  for (size_t i = 0; i < given.size(); ++i) {
    SCOPED_TRACE(i);
    const bool kept = i + NSPictor::HandedFaces::kKept >= given.size();
    EXPECT_EQ(given[i].expired(), !kept);
  }
  const std::shared_ptr<const unsigned char> last = given.back().lock();
  ASSERT_TRUE(last);
  EXPECT_EQ(NSPictor::HandedFaces::Take(last.get(), length - 1, 0), nullptr);
  EXPECT_EQ(NSPictor::HandedFaces::Take(last.get(), length, 1), nullptr);
  EXPECT_EQ(NSPictor::HandedFaces::Take(original.get(), length, 0), nullptr);
  FT_Face face = NSPictor::HandedFaces::Take(last.get(), length, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->num_glyphs > 0, true);
  NSPictor::DoneSharedFace(face);
}
