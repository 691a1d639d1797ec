#include <gtest/gtest.h>

#include <string>

#include "pictor/Fonts.h"

namespace {

// Owns one reference of a counted object.
template <typename T>
struct Held {
  explicit Held(T* object) : p(object) {}
  ~Held() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T* p;
};

}  // namespace

TEST(Fonts, StandardNamesResolveToInstalledFilesOfTheirKind) {
  Held<NSFonts::IApplicationFonts> fonts(NSFonts::NSApplicationFontsWorker::Create());
  Held<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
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
