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

}  // namespace

bool CPluginCatalog::InstallFromArchive(const std::wstring& archive) {
  if (userPluginsPath.empty() || !NSDirectory::CreateDirectories(userPluginsPath)) return false;
  // A work folder of this call's own in the temporary folder: two installers never share
  // one, and no half-extracted plug-in shows among the user's plug-ins.
  const std::wstring work = NSDirectory::CreateDirectoryWithUniqueName(L"");
  std::wstring name;
  if (!work.empty() && Extract(archive, work)) {
    std::string config;
    if (NSFile::CFileBinary::ReadAllTextUtf8A(work + L"/config.json", config))
      name = FolderNameOf(config);
  }
  if (!work.empty()) NSDirectory::DeleteDirectory(work);
  if (!IsBracedGuid(name)) return false;
  const std::wstring target = userPluginsPath + L"/" + name;
  NSDirectory::DeleteDirectory(target);
  if (NSDirectory::CreateDirectory(target) && Extract(archive, target)) return true;
  NSDirectory::DeleteDirectory(target);
  return false;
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
