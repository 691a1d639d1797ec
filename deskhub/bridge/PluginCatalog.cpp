/*
 * Walks the system plugins folder and then the user one, reads each subfolder's config.json as
 * text and turns the results into a JSON list or a list of identifiers. Both walks pass every
 * readable configuration through the encryption check, which fills the map of modes. The
 * external-cloud check gathers flags and records. Nothing here clears that state, so a second walk
 * on the same object meets the modes the first one registered.
 */
#include "PluginCatalog.h"

#include "JsonText.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/StringUtils.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Only the exact texts "true" and "1" count; a missing key or another spelling such as "True"
// reads as off.
bool IsTrueFlag(const std::string& config, const char* key) {
  std::string value = GetJsonStringValue(config, key);
  return value == "true" || value == "1";
}

// "cryptoMode" is a decimal integer at the start of its value, 1 when empty. A value
// that does not start with one, or that leaves the int range, registers no mode.
bool ReadCryptoMode(const std::string& value, int* mode) {
  if (value.empty()) {
    *mode = 1;
    return true;
  }
  // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(value.c_str(), &end, 10);
  // "12abc" gives 12 and "abc" is refused because nothing was consumed. Where long has 64 bits,
  // 3000000000 parses without ERANGE, and the int limits refuse it.
  if (end == value.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *mode = static_cast<int>(v);
  return true;
}

std::string WithoutKelPrefix(std::string id) {
  NSStringUtils::string_replaceA(id, "kel.", "");
  return id;
}

// The text from the first "kel.{" to the next "}", both included; empty without.
std::string KelIdentifier(const std::string& config) {
  size_t start = config.find("kel.{");
  if (start == std::string::npos) return std::string();
  size_t end = config.find('}', start);
  if (end == std::string::npos) return std::string();
  return config.substr(start, end - start + 1);
}

}  // namespace

// Anything but a "desktop" plugin with "encryption" passes at once. In the exclusive listing a set
// cryptoEngineId decides alone: identifiers are compared without "kel.", the mode is not compared
// and nothing is registered. Without an engine, the plugin must not be marked "disable" and its
// mode must equal cryptoMode.
bool CPluginCatalog::IsCryptoPluginAllowed(const std::string& config, bool exclusive) {
  if (GetJsonStringValue(config, "initDataType") != "desktop" ||
      GetJsonStringValue(config, "initData") != "encryption")
    return true;
  int mode = 0;
  if (!ReadCryptoMode(GetJsonStringValue(config, "cryptoMode"), &mode)) return false;
  std::string ext = GetJsonStringValue(config, "cryptoModeExt");
  std::string id = GetJsonStringValue(config, "guid");
  if (exclusive) {
    if (ext == "disable" && cryptoEngineId.empty()) return false;
    if (!cryptoEngineId.empty()) return WithoutKelPrefix(id) == WithoutKelPrefix(cryptoEngineId);
    if (mode != cryptoMode) return false;
  }
  // emplace keeps an existing entry. With two plugins of mode 1, the exclusive listing takes the
  // first and leaves out the second; otherwise both pass, but the map holds only the first.
  if (cryptoPlugins.emplace(mode, id).second) return true;
  return !exclusive;
}

bool CPluginCatalog::TakeExternalPlugin(const std::string& config, bool firstSubfolder) {
  if (GetJsonStringValue(config, "initDataType") != "desktop-external") return false;
  // The flags are or-ed, so one plugin that sets a flag keeps it set whatever later configurations
  // say.
  cryptoDisabledOnStart |= IsTrueFlag(config, "cryptoDisabledOnStart");
  cryptoDisabledForLocal |= IsTrueFlag(config, "cryptoDisabledForLocal");
  cryptoDisabledForInternalCloud |= IsTrueFlag(config, "cryptoDisabledForInternalCloud");
  cryptoDisabledForExternalCloud |= IsTrueFlag(config, "cryptoDisabledForExternalCloud");
  std::string id = KelIdentifier(config);
  // A configuration without an identifier leaves no record, yet still counts as external, so the
  // page's list omits it.
  if (!id.empty()) {
    externalPlugins.push_back(ExternalPluginRecord{id, GetJsonStringValue(config, "name"),
                                                   GetJsonObjectValue(config, "nameLocale"),
                                                   !firstSubfolder});
  }
  return true;
}

namespace {

// The folder's address as the page loads plugins from it, with a closing "/".
std::string FolderAddress(const std::wstring& folder) {
  const std::string path = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(folder);
  return (path.rfind('/', 0) == 0 ? "file://" : "file:///") + path + "/";
}

// The configuration from its first "{" to its last "}"; empty without both in order.
std::string ConfigurationObject(const std::string& config) {
  const size_t open = config.find('{');
  const size_t close = config.rfind('}');
  // Text around the object would break the joined array, so it is cut: x{"a":1}y gives {"a":1}.
  if (open == std::string::npos || close == std::string::npos || close < open)
    return std::string();
  return config.substr(open, close - open + 1);
}

}  // namespace

std::string CPluginCatalog::GetPluginsJson(bool exclusive) {
  if (!userPluginsPath.empty() && !NSDirectory::Exists(userPluginsPath))
    NSDirectory::CreateDirectories(userPluginsPath);
  std::string json = "[";
  for (const std::wstring* folder : {&systemPluginsPath, &userPluginsPath}) {
    std::string listed;
    const std::vector<std::wstring> subfolders =
        folder->empty() ? std::vector<std::wstring>() : NSDirectory::GetDirectories(*folder);
    for (size_t i = 0; i < subfolders.size(); ++i) {
      std::string config;
      if (!NSFile::CFileBinary::ReadAllTextUtf8A(subfolders[i] + L"/config.json", config)) continue;
      // i == 0 means the first subfolder listed, even if its configuration cannot be read; the
      // next one does not take its place.
      if (!IsCryptoPluginAllowed(config, exclusive) || TakeExternalPlugin(config, i == 0)) continue;
      const std::string object = ConfigurationObject(config);
      if (object.empty()) continue;
      listed += (listed.empty() ? "" : ",") + object;
    }
    std::string block =
        "{ \"url\" : \"" + FolderAddress(*folder) + "\", \"pluginsData\" : [" + listed + "] }";
    // The pairs go first; removing "\n" alone would leave each "\r" behind.
    NSStringUtils::string_replaceA(block, "\r\n", "");
    NSStringUtils::string_replaceA(block, "\n", "");
    // json starts as "[", so a size above 1 means that a block is already in it.
    json += (json.size() > 1 ? ", " : "") + block;
  }
  return json + "]";
}

std::vector<std::string> CPluginCatalog::GetPluginGuids() {
  std::vector<std::string> ids;
  for (const std::wstring& folder : {systemPluginsPath, userPluginsPath}) {
    if (folder.empty() || !NSDirectory::Exists(folder)) continue;
    std::vector<std::wstring> subfolders = NSDirectory::GetDirectories(folder);
    for (size_t i = 0; i < subfolders.size(); ++i) {
      std::string config;
      if (!NSFile::CFileBinary::ReadAllTextUtf8A(subfolders[i] + L"/config.json", config)) continue;
      // Called for what they register; the results are ignored, so encryption plugins with an
      // unreadable mode and external plugins still have their identifiers returned.
      IsCryptoPluginAllowed(config, false);
      TakeExternalPlugin(config, i == 0);
      if (config.size() <= 4) continue;
      std::string id = KelIdentifier(config);
      if (!id.empty()) ids.push_back(id);
    }
  }
  return ids;
}
