/*
 * Fills the settings with defaults built from the program's own folder, and later moves the
 * writable folders below a user folder. Both steps go through PlaceDataFolders, so the caches,
 * cookies and recovered files keep one layout whichever base is in use. Each base is turned to
 * forward slashes before anything is appended to it.
 */
#include <deskhub/ApplicationSettings.h>

#include <tessel/File.h>
#include <tessel/NoMemory.h>
#include <tessel/StringUtils.h>

#include <utility>

namespace {

std::wstring ForwardSlashes(std::wstring path) {
  NSStringUtils::string_replace(path, L"\\", L"/");
  return path;
}

// The folders the program writes below `base`: the caches, the cookies and the recovered files.
void PlaceDataFolders(CKelApplicationSettings& settings, const std::wstring& base) {
  settings.cachePath = base + L"/data/cache";
  settings.cookiesPath = base + L"/data";
  settings.fontsCachePath = base + L"/data/fonts";
  settings.recoverPath = base + L"/data/recover";
}

}  // namespace

CKelApplicationSettings::CKelApplicationSettings() {
  std::wstring program = ForwardSlashes(NSFile::GetProcessDirectory());
  dictionariesPath = program + L"/Dictionaries";
  PlaceDataFolders(*this, program);
  useSystemFonts = true;
  systemPluginsPath = program + L"/editors/zirid-plugins";
  userPluginsPath = program + L"/editors/zirid-plugins-user";
  userDataPath = program;
  editorPagePath = program + L"/editors/web-apps/apps/api/documents/index.html";
  converterPath = program + L"/converter";
  country = "RU";
  signatureSupport = false;
  signatureConfirmTimeoutMs = 60000;
  onlyPassCrypto = true;
  protectionSupport = true;
  productName = "Vantor";
  companyName = "Kel Workbench 2026";
}

// Every folder moves or none does: the new ones are made apart, then moved in.
void CKelApplicationSettings::SetUserDataPath(std::wstring folder) {
  NSNoMemory::OrNothing([&] {
    CKelApplicationSettings moved(*this);
    moved.userDataPath = ForwardSlashes(std::move(folder));
    // With `D:\kel` as the folder, userDataPath is "D:/kel" by now and cachePath becomes
    // "D:/kel/data/cache".
    PlaceDataFolders(moved, moved.userDataPath);
    // The constructor leaves userDictionariesPath alone and puts the user plugins beside the
    // system ones, so these two are set here and not in PlaceDataFolders.
    moved.userDictionariesPath = moved.userDataPath + L"/data/dictionaries";
    moved.userPluginsPath = moved.userDataPath + L"/data/zirid-plugins";
    *this = std::move(moved);
    // Overrides a false set earlier: a host that wants no system fonts has to say so after this
    // call.
    useSystemFonts = true;
  });
}
