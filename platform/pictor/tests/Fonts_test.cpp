#include <gtest/gtest.h>

#include "FileBytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <kel_test/TempFolder.h>

#include "RenamedFont.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"

TEST(Fonts, StandardNamesResolveToInstalledFilesOfTheirKind) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  manager->SetOwnerCache(NSFonts::NSFontCache::Create());
  const struct {
    const wchar_t* name;
    bool bold;
    const wchar_t* file;
    const wchar_t* type;
  } rows[] = {
      {L"Arial", false, L"LiberationSans-Regular.ttf", L"TrueType"},
      {L"Arial", true, L"LiberationSans-Bold.ttf", L"TrueType"},
      {L"Helvetica", false, L"NimbusSans-Regular.otf", L"OpenType"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file, row.file + wcslen(row.file)));
    NSFonts::CFontSelectFormat format;
    format.wsName = row.name;
    format.bBold = row.bold;
    NSFonts::CFontInfo info;
    ASSERT_TRUE(manager->GetFontInfoByParams(format, &info));
    EXPECT_NE(info.m_wsFontPath.find(row.file), std::wstring::npos);
    ASSERT_TRUE(manager->LoadFontFromFile(info.m_wsFontPath, info.m_lIndex, 12, 72, 72));
    EXPECT_EQ(manager->GetFontType(), row.type);
    const unsigned gid = manager->GetGIDByUnicode(L'A');
    EXPECT_NE(gid, 0u);
    EXPECT_GT(manager->GetGlyphAdvance(gid), 0);
    EXPECT_GT(manager->GetUnitsPerEm(), 0);
  }
  EXPECT_TRUE(manager->LoadFontFromFile(L"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                                        0, 12, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"Type 1");
  // A file that is no font leaves the current one in place.
  EXPECT_FALSE(manager->LoadFontFromFile(L"/etc/hostname", 0, 12, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"Type 1");
  EXPECT_NE(fonts->GetFontBySymbol(0x41).find(L"/"), std::wstring::npos);
}

TEST(Fonts, GlyphsByNameAndFontsByNameAndStyle) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  EXPECT_EQ(manager->GetNameIndex(L"A"), 0u) << "no font yet";
  ASSERT_TRUE(manager->LoadFontByName(L"Arial", 12, 1, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"TrueType");
  const unsigned int a = manager->GetGIDByUnicode('A');
  EXPECT_NE(a, 0u);
  EXPECT_EQ(manager->GetNameIndex(L"A"), a);
  EXPECT_EQ(manager->GetNameIndex(L"Aacute"), manager->GetGIDByUnicode(0xC1));
  EXPECT_EQ(manager->GetNameIndex(L"no-such-glyph"), 0u);
  EXPECT_FALSE(manager->LoadFontByName(L"", 12, 0, 72, 72) && manager->GetFontType().empty());
}

TEST(Fonts, GlyphOutlinesAreScaledToTheLoadedSize) {
  const std::wstring dejavu = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  std::vector<NSFonts::CGlyphOutlineStep> steps;
  EXPECT_FALSE(manager->GetGlyphOutline(1, &steps));
  ASSERT_TRUE(manager->LoadFontFromFile(dejavu, 0, 2048, 72, 72));
  // At 2048 points one font unit of DejaVu Sans (2048 per em) is one point: "I" is the
  // rectangle 201..403 by 0..1493 of the font file, its last line back at the start.
  ASSERT_TRUE(manager->GetGlyphOutline(manager->GetGIDByUnicode('I'), &steps));
  ASSERT_EQ(steps.size(), 6u);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(steps[i].type, i == 0 ? 'M' : 'L');
    minX = std::min(minX, steps[i].x1), maxX = std::max(maxX, steps[i].x1);
    minY = std::min(minY, steps[i].y1), maxY = std::max(maxY, steps[i].y1);
  }
  EXPECT_EQ(steps[4].x1, steps[0].x1);
  EXPECT_EQ(steps[4].y1, steps[0].y1);
  EXPECT_EQ(steps[5].type, 'Z');
  EXPECT_DOUBLE_EQ(minX, 201);
  EXPECT_DOUBLE_EQ(maxX, 403);
  EXPECT_DOUBLE_EQ(minY, 0);
  EXPECT_DOUBLE_EQ(maxY, 1493);
  EXPECT_DOUBLE_EQ(manager->GetGlyphAdvancePoints(manager->GetGIDByUnicode('I')), 604);
  // "o" is made of quadratic pieces, which arrive as cubics; two contours.
  ASSERT_TRUE(manager->GetGlyphOutline(manager->GetGIDByUnicode('o'), &steps));
  int curves = 0, closes = 0;
  for (const auto& step : steps) curves += step.type == 'C', closes += step.type == 'Z';
  EXPECT_GT(curves, 4);
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(manager->GetGlyphOutline(manager->GetGIDByUnicode(' '), &steps));
  EXPECT_TRUE(steps.empty());
}

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The file the manager picks for a family and style; empty when none.
std::wstring FileFor(NSFonts::IFontManager* manager, const std::string& family, bool bold,
                     bool italic) {
  NSFonts::CFontSelectFormat format;
  format.wsName = Wide(family);
  format.bBold = bold;
  format.bItalic = italic;
  NSFonts::CFontInfo info;
  return manager->GetFontInfoByParams(format, &info) ? info.m_wsFontPath : std::wstring();
}

}  // namespace

// A face only a folder holds is found by its family, blanks and case aside, through fonts
// made with that folder (the nearest style among its faces), and through no others; names
// the folder does not bear still find the installed faces.
TEST(Fonts, FacesOfTheApplicationsFoldersAreFoundByTheirFamily) {
  kel_test::TempFolder folder;
  const std::filesystem::path regular = folder.Path() / "fonts/serif.ttf";
  const std::filesystem::path bold = folder.Path() / "fonts/sub/serif-bold.ttf";
  const std::string family = kel_test::kFolderOnlyFamily;
  ASSERT_TRUE(kel_test::WriteRenamedFont(kel_test::kCopiedFontFile, regular, family));
  ASSERT_TRUE(kel_test::WriteRenamedFont(
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", bold, family));
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create({Wide((folder.Path() / "fonts").string())}));
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  EXPECT_EQ(manager->GetApplicationFonts(), fonts.get());
  const struct {
    std::string family;
    bool bold, italic;
    std::wstring file;
  } rows[] = {
      {family, false, false, Wide(regular.string())},
      {family, true, false, Wide(bold.string())},
      {family, true, true, Wide(bold.string())},  // no italic face: the bold one is nearest
      {"kel folderonly SERIF", false, true, Wide(regular.string())},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.family + (row.bold ? " bold" : "") + (row.italic ? " italic" : ""));
    EXPECT_EQ(FileFor(manager.get(), row.family, row.bold, row.italic), row.file);
  }
  EXPECT_NE(FileFor(manager.get(), "Arial", false, false).find(L"LiberationSans-Regular.ttf"),
            std::wstring::npos);
  ASSERT_TRUE(manager->LoadFontByName(Wide(family), 12, 0, 72, 72));
  EXPECT_NE(manager->GetGIDByUnicode(L'K'), 0u);

  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> installed(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> plain(installed->GenerateFontManager());
  EXPECT_EQ(FileFor(plain.get(), family, false, false), L"");
  EXPECT_FALSE(plain->LoadFontByName(Wide(family), 12, 0, 72, 72));
}

namespace {

using pictor_test::FileBytes;

}  // namespace

// A font read from the bytes of a file answers as the file does and keeps its bytes while it
// is the current font; a later load of that file keeps the face only while the file holds
// those bytes.
TEST(Fonts, FontsLoadFromTheBytesOfTheirFile) {
  const std::string type1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
  const std::string trueType = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  kel_test::TempFolder folder;
  const std::filesystem::path copy = folder.Path() / "program.pfb_t1";
  std::filesystem::copy_file(type1, copy);
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());

  size_t length = 0;
  std::shared_ptr<const unsigned char> bytes = FileBytes(type1, &length);
  ASSERT_TRUE(manager->LoadFontFromBytes(Wide(copy.string()), bytes, length, 0, 12, 72, 72));
  bytes.reset();  // the manager's reference keeps them
  EXPECT_EQ(manager->GetFontType(), L"Type 1");
  const unsigned a = manager->GetGIDByUnicode(L'A');
  EXPECT_NE(a, 0u);
  EXPECT_EQ(manager->GetNameIndex(L"A"), a);
  ASSERT_TRUE(manager->LoadFontFromFile(Wide(copy.string()), 0, 10, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"Type 1");

  // The file now holds another font: it is read again.
  std::filesystem::copy_file(trueType, copy, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(manager->LoadFontFromFile(Wide(copy.string()), 0, 10, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"TrueType");

  // Bytes that are not the file's serve for themselves, never for the file.
  bytes = FileBytes(type1, &length);
  ASSERT_TRUE(manager->LoadFontFromBytes(Wide(copy.string()), bytes, length, 0, 12, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"Type 1");
  ASSERT_TRUE(manager->LoadFontFromFile(Wide(copy.string()), 0, 10, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"TrueType");

  // Bytes that are no font, or none, leave the current font in place.
  const unsigned char junk[] = "not a font at all";
  std::shared_ptr<const unsigned char> junkBytes(junk, [](const unsigned char*) {});
  EXPECT_FALSE(manager->LoadFontFromBytes(Wide(copy.string()), junkBytes, sizeof junk, 0, 12,
                                          72, 72));
  EXPECT_FALSE(manager->LoadFontFromBytes(Wide(copy.string()), nullptr, 0, 0, 12, 72, 72));
  EXPECT_EQ(manager->GetFontType(), L"TrueType");
}
