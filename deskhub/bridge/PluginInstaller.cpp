// Installing and removing user plugins. A plugin is code the editors run, so its
// archive lands only inside its own folder, that folder is named by a GUID, and
// removal never reaches outside the user plugins folder.
#include "PluginCatalog.h"

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>
#include <tessel/NativePath.h>

#include <filesystem>
#include <system_error>

namespace {

bool IsHex(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits.
bool IsBracedGuid(const std::wstring& name) {
  static const size_t kDashes[] = {9, 14, 19, 24};
  if (name.size() != 38 || name.front() != L'{' || name.back() != L'}') return false;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    const bool dash = i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3];
    if (dash ? name[i] != L'-' : !IsHex(name[i])) return false;
  }
  return true;
}

// The folder name the configuration gives: from the first "{" after the quoted guid
// key to the next "}"; empty unless name, guid and variations are all there.
std::wstring FolderNameOf(const std::string& config) {
  for (const char* key : {"\"name\"", "\"guid\"", "\"variations\""})
    if (config.find(key) == std::string::npos) return std::wstring();
  const size_t open = config.find('{', config.find("\"guid\""));
  const size_t close = open == std::string::npos ? open : config.find('}', open);
  if (close == std::string::npos) return std::wstring();
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(config.substr(open, close - open + 1));
}

// Any refused entry (a climbing or absolute name, a link, an oversized entry) fails
// the whole extraction.
bool Extract(const std::wstring& archive, const std::wstring& folder) {
  CDovoviUtils zip;
  zip.SetMaxEntrySize(CPluginCatalog::kMaxPluginEntryBytes);
  return zip.ExtractToDirectory(archive, folder, nullptr, 0) == 0;
}

// The extracted folder takes the target's place; a previous version is moved aside first and
// moved back when the new one cannot take its place.
bool PutInPlace(const std::wstring& fresh, const std::wstring& target, const std::wstring& aside) {
  std::string from, to, away;
  if (!NSFile::ToNativePath(fresh, from) || !NSFile::ToNativePath(target, to) ||
      !NSFile::ToNativePath(aside, away))
    return false;
  std::error_code error;
  const bool previous = std::filesystem::exists(std::filesystem::symlink_status(to, error));
  if (previous) {
    std::filesystem::rename(to, away, error);
    if (error) return false;
  }
  std::filesystem::rename(from, to, error);
  if (!error) return true;
  std::error_code back;
  if (previous) std::filesystem::rename(away, to, back);
  return false;
}

}  // namespace

bool CPluginCatalog::InstallFromArchive(const std::wstring& archive) {
  if (userPluginsPath.empty() || !NSDirectory::CreateDirectories(userPluginsPath)) return false;
  // A staging folder of this call's own beside the plug-ins: two installers never share one,
  // its plug-in lies one level down where no listing looks, and a reinstall that fails (a full
  // disk) leaves the previous version in place, as the new one is whole before it moves in.
  const std::wstring staging = NSDirectory::CreateDirectoryWithUniqueName(userPluginsPath);
  if (staging.empty()) return false;
  const std::wstring fresh = staging + L"/plugin";
  std::wstring name;
  std::string config;
  if (NSDirectory::CreateDirectory(fresh) && Extract(archive, fresh) &&
      NSFile::CFileBinary::ReadAllTextUtf8A(fresh + L"/config.json", config))
    name = FolderNameOf(config);
  const bool installed =
      IsBracedGuid(name) && PutInPlace(fresh, userPluginsPath + L"/" + name, staging + L"/old");
  NSDirectory::DeleteDirectory(staging);
  return installed;
}

bool CPluginCatalog::Uninstall(const std::wstring& identifier) {
  const size_t brace = identifier.find(L'{', 1);
  const std::wstring name = brace == std::wstring::npos ? identifier : identifier.substr(brace);
  if (userPluginsPath.empty() || name.empty() || name == L"." || name == L".." ||
      !NSFile::IsWholeNativePath(name) || name.find_first_of(L"/\\") != std::wstring::npos)
    return false;
  const std::wstring target = userPluginsPath + L"/" + name;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(
      std::filesystem::path(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(target)), error);
  if (error || status.type() != std::filesystem::file_type::directory) return false;
  return NSDirectory::DeleteDirectory(target);
}
