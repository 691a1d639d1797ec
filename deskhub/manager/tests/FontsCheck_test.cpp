// The fonts check's application fonts, which the manager hands views and printing.
#include <deskhub/ApplicationManager.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>

#include <fstream>
#include <iterator>
#include <string>

#include "RenamedFont.h"

namespace {

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

}  // namespace

// A face only the editors' extra font folder holds is listed for pages and found by a font
// manager the manager's application fonts make; installed names still resolve beside it.
TEST(FontsCheck, ApplicationFontsFindAFaceOnlyTheExtraFolderHolds) {
  kel_test::TempFolder folder;
  const std::filesystem::path face = folder.Path() / "editors/face.ttf";
  ASSERT_TRUE(kel_test::WriteRenamedFont(kel_test::kCopiedFontFile, face, kel_test::kFolderOnlyFamily));
  CKelApplicationManager manager;
  manager.m_oSettings.fontsCachePath = Wide(folder.Path() / "cache");
  manager.m_oSettings.useSystemFonts = true;
  manager.m_oSettings.extraFontFolders = {Wide(folder.Path() / "editors")};
  manager.CheckFonts(false);
  NSFonts::IApplicationFonts* fonts = manager.GetApplicationFonts();
  ASSERT_NE(fonts, nullptr);

  std::ifstream in(folder.Path() / "cache/AllFonts.js");
  const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(list.find(std::string("\"") + kel_test::kFolderOnlyFamily + "\""), std::string::npos);

  const NSPictor::GrObjectPtr<NSFonts::IFontManager> fontManager(fonts->GenerateFontManager());
  EXPECT_EQ(fontManager->GetApplicationFonts(), fonts);
  const struct {
    std::wstring name;
    std::wstring file;  // the end of the path the name resolves to
  } rows[] = {
      {L"Kel Folder Only Serif", Wide(face)},
      {L"Arial", L"/LiberationSans-Regular.ttf"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
    NSFonts::CFontSelectFormat format;
    format.wsName = row.name;
    NSFonts::CFontInfo info;
    ASSERT_TRUE(fontManager->GetFontInfoByParams(format, &info));
    ASSERT_GE(info.m_wsFontPath.size(), row.file.size());
    EXPECT_EQ(info.m_wsFontPath.substr(info.m_wsFontPath.size() - row.file.size()), row.file);
  }
}
