#include <deskhub/ApplicationManager.h>

#include "manager/ApplicationManager_p.h"

#include <gtest/gtest.h>

#include <tessel/File.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::wstring ProgramFolder() {
  return NSFile::GetProcessDirectory();
}

TEST(ApplicationSettings, UserDataPathMovesOnlyTheUserFoldersWithForwardSlashes) {
  CKelApplicationSettings s;
  s.SetUserDataPath(L"C:\\Users\\u\\AppData");
  const std::wstring p = L"C:/Users/u/AppData";
  const std::wstring program = ProgramFolder();
  const struct {
    const std::wstring& value;
    std::wstring expected;
  } cases[] = {
      {s.userDataPath, p},
      {s.cachePath, p + L"/data/cache"},
      {s.cookiesPath, p + L"/data"},
      {s.fontsCachePath, p + L"/data/fonts"},
      {s.recoverPath, p + L"/data/recover"},
      {s.userDictionariesPath, p + L"/data/dictionaries"},
      {s.userPluginsPath, p + L"/data/zirid-plugins"},
      {s.systemPluginsPath, program + L"/editors/zirid-plugins"},
      {s.dictionariesPath, program + L"/Dictionaries"},
      {s.editorPagePath, program + L"/editors/web-apps/apps/api/documents/index.html"},
      {s.converterPath, program + L"/converter"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected);
  EXPECT_TRUE(s.useSystemFonts);
}

TEST(ApplicationManager, SaveFormatsComeFromTheExactExtension) {
  const struct {
    const wchar_t* path;
    int code;
  } cases[] = {{L"/a/b.docx", 65},     {L"/a/b.DOCX", -1},  {L"/a/b.jpeg", 1025},
               {L"/a/b", -1},          {L"/a/b.xlsx", 257}, {L"/a/b.fb2", 73},
               {L"/a/b.docx.bak", -1}, {L"/a/b.png", 1029}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.path));
    EXPECT_EQ(CKelApplicationManager::GetFileFormatByExtentionForSave(c.path), c.code);
  }
}

TEST(ApplicationManager, NewFileTemplatesFallBackByLanguageAndFolder) {
  fs::path root = fs::temp_directory_path() / ("kel_templates_" + std::to_string(::getpid()));
  fs::create_directories(root / "empty" / "de-DE");
  CKelApplicationManager manager;
  manager.m_oSettings.converterPath = root.wstring();
  const std::wstring empty = root.wstring() + L"/empty/";

  manager.InitAdditionalEditorParams(L"&lang=fr-FR&x=1");
  EXPECT_EQ(manager.GetNewFilePath(1), empty + L"en-US/new.pptx");
  manager.InitAdditionalEditorParams(L"&lang=de-DE");
  EXPECT_EQ(manager.GetNewFilePath(2), empty + L"de-DE/new.xlsx");
  manager.InitAdditionalEditorParams(L"");
  EXPECT_EQ(manager.GetNewFilePath(0), empty + L"/new.docx");
  std::ofstream(root / "empty" / "new.docx") << "x";
  manager.InitAdditionalEditorParams(L"&lang=fr-FR");
  EXPECT_EQ(manager.GetNewFilePath(0), empty + L"new.docx");
  fs::remove_all(root);
}

TEST(ApplicationManager, RendererStartupPropertiesListEveryFactInOrder) {
  fs::path root = fs::temp_directory_path() / ("kel_props_" + std::to_string(::getpid()));
  fs::remove_all(root);
  CKelApplicationManager manager;
  std::string p = root.string() + "/\xc3\xa9t\xc3\xa9";
  manager.m_oSettings.SetUserDataPath(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(p));
  manager.SetRendererProcessVariable(L"{\"a\":\"b=c\"}");
  std::vector<std::string> props = manager.GetRendererStartupProperties();
  std::string program = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(ProgramFolder());
  EXPECT_EQ(
      props,
      (std::vector<std::string>{
          "onlypass=2", "cryptomode=0", "system_plugins_path=" + program + "/editors/zirid-plugins",
          "user_plugins_path=" + p + "/data/zirid-plugins", "cookie_path=" + p + "/data",
          "app_data_path=" + p, "debug_mode=false", "fonts_cache_path=" + p + "/data/fonts",
          "tmp_folder=" + p + "/data/cache/work_temp", "recovers_folder=" + p + "/data/recover",
          "renderer_process_variable={\"a\":\"b=c\"}"}));
  EXPECT_TRUE(fs::is_directory(p + "/data/cache/work_temp"));

  manager.m_pInternal->m_mapCrypto[2] = CCryptoModeRecord{2, "", "kel.{X}"};
  EXPECT_EQ(manager.GetRendererStartupProperties()[0], "onlypass=3");
  manager.m_oSettings.onlyPassCrypto = false;
  manager.m_oSettings.protectionSupport = false;
  EXPECT_EQ(manager.GetRendererStartupProperties()[0], "onlypass=0");
  manager.SetDebugInfoSupport(true);
  EXPECT_EQ(manager.GetRendererStartupProperties()[6], "debug_mode=true");
  fs::remove_all(root);
}

TEST(ApplicationManager, HookDefaultsAnswerAsTheBaseDoes) {
  CKelApplicationManager manager;
  EXPECT_EQ(manager.GetExternalSchemeName(), L"vt-office");
  manager.m_pInternal->m_pAdditional.reset();
  EXPECT_EQ(manager.GetExternalSchemeName(), L"vt-office");
  EXPECT_FALSE(manager.IsExternalEventLoop());
  EXPECT_EQ(manager.GetExternalMessageLoop(), nullptr);
  EXPECT_EQ(manager.printPageFitMode, 2);
  manager.LockCS(0);
  manager.LockCS(0);  // recursive
  manager.UnlockCS(0);
  manager.UnlockCS(0);
}

}  // namespace
