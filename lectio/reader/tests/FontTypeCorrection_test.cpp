#include "reader/FontTypeCorrection.h"

#include <gtest/gtest.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>

#include <filesystem>
#include <string>

#include <kel_test/TempFolder.h>

#include "reader/tests/ReaderFixtures.h"

namespace {

using Lectio::CorrectedFontType;

TEST(FontTypeCorrection, TheManagersKindCorrectsTheDeclaredType) {
  const struct {
    GfxFontType declared;
    const wchar_t* kind;
    GfxFontType corrected;
  } rows[] = {
      // A TrueType file: Type 1 kinds become Type 1C in OpenType, CID Type 0 kinds CID 0C in
      // OpenType; TrueType and OpenType kinds stand.
      {fontType1, L"TrueType", fontType1COT},
      {fontType1C, L"TrueType", fontType1COT},
      {fontCIDType0, L"TrueType", fontCIDType0COT},
      {fontCIDType0C, L"TrueType", fontCIDType0COT},
      {fontTrueType, L"TrueType", fontTrueType},
      {fontCIDType2, L"TrueType", fontCIDType2},
      {fontUnknownType, L"TrueType", fontUnknownType},
      // A Type 1 file: everything but Type 1 and 1C becomes Type 1.
      {fontTrueType, L"Type 1", fontType1},
      {fontType1C, L"Type 1", fontType1C},
      {fontCIDType2, L"Type 1", fontType1},
      // A CID-keyed Type 1 file.
      {fontCIDType2, L"CID Type 1", fontCIDType0},
      {fontType1, L"CID Type 1", fontCIDType0},
      {fontCIDType0COT, L"CID Type 1", fontCIDType0COT},
      // A bare CFF program: Type 1 and TrueType become Type 1C, CID Type 0 becomes 0C.
      {fontType1, L"CFF", fontType1C},
      {fontTrueType, L"CFF", fontType1C},
      {fontCIDType0, L"CFF", fontCIDType0C},
      {fontType1COT, L"CFF", fontType1COT},
      {fontCIDType2, L"CFF", fontCIDType2},
      // Other kinds change nothing.
      {fontType1, L"OpenType", fontType1},
      {fontTrueType, L"", fontTrueType},
      {fontType3, L"TrueType", fontType3},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CorrectedFontType(row.declared, row.kind), row.corrected)
        << int(row.declared) << " " << std::string(row.kind, row.kind + wcslen(row.kind));
}

// The kinds the correction reads are the font manager's names of FreeType's formats.
TEST(FontTypeCorrection, TheFontManagerNamesTheKindsOfRealFiles) {
  namespace fs = std::filesystem;
  kel_test::TempFolder dir;
  const std::string otf = readertest::installedFontFile("Nimbus Sans");
  const fs::path cff = dir.Path() / "bare.cff";
  readertest::writeFile(cff, readertest::cffTable(readertest::readFile(otf)));
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  const struct {
    std::string path;
    const wchar_t* kind;
  } rows[] = {
      {readertest::installedFontFile("Liberation Serif"), L"TrueType"},
      {"/usr/share/fonts/type1/urw-base35/NimbusRoman-Bold.t1", L"Type 1"},
      {cff.string(), L"CFF"},
      {otf, L"OpenType"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(manager->LoadFontFromFile(fs::path(row.path).wstring(), 0, 10, 72, 72)) << row.path;
    EXPECT_EQ(manager->GetFontType(), row.kind) << row.path;
  }
}

}  // namespace
