#include <deskhub/ApplicationSettings.h>

#include <tessel/File.h>
#include <tessel/StringUtils.h>

namespace {

std::wstring ForwardSlashes(std::wstring path) {
  NSStringUtils::string_replace(path, L"\\", L"/");
  return path;
}

}  // namespace

CKelApplicationSettings::CKelApplicationSettings() {
  std::wstring program = ForwardSlashes(NSFile::GetProcessDirectory());
  dictionariesPath = program + L"/Dictionaries";
  cachePath = program + L"/data/cache";
  cookiesPath = program + L"/data";
  useSystemFonts = true;
  fontsCachePath = program + L"/data/fonts";
  systemPluginsPath = program + L"/editors/zirid-plugins";
  userPluginsPath = program + L"/editors/zirid-plugins-user";
  userDataPath = program;
  editorPagePath = program + L"/editors/web-apps/apps/api/documents/index.html";
  converterPath = program + L"/converter";
  recoverPath = program + L"/data/recover";
  country = "RU";
  signatureSupport = false;
  signatureConfirmTimeoutMs = 60000;
  onlyPassCrypto = true;
  protectionSupport = true;
  productName = "Vantor";
  companyName = "Kel Workbench 2026";
}

void CKelApplicationSettings::SetUserDataPath(std::wstring folder) {
  userDataPath = ForwardSlashes(folder);
  cachePath = userDataPath + L"/data/cache";
  cookiesPath = userDataPath + L"/data";
  useSystemFonts = true;
  fontsCachePath = userDataPath + L"/data/fonts";
  recoverPath = userDataPath + L"/data/recover";
  userDictionariesPath = userDataPath + L"/data/dictionaries";
  userPluginsPath = userDataPath + L"/data/zirid-plugins";
}
