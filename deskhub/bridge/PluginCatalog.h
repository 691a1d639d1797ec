// The plugin catalog over the installed (system) plugins folder and the user
// plugins folder. Made on the stack, used once, dropped. Each plugin is a subfolder
// with a "config.json"; subfolders are taken in the order the folder lists them.
// Reading a configuration also collects the encryption plugins (by crypto mode) and
// the external-cloud plugins with their four crypto flags. GetProvidersJson reads the
// cloud providers' folder. Any thread; failures read as missing plugins.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CPluginCatalog {
 public:
  struct ExternalPluginRecord {
    std::string id;          // "kel.{...}" as found in the configuration
    std::string name;        // "name"
    std::string nameLocale;  // the "nameLocale" object text
    bool flag = false;       // false for the first subfolder of its plugins folder
  };

  CPluginCatalog() = default;

  std::wstring systemPluginsPath;
  std::wstring userPluginsPath;
  int cryptoMode = 0;          // the page's crypto mode (exclusive listing)
  std::string cryptoEngineId;  // renderer property "cryptoEngineId"

  std::map<int, std::string> cryptoPlugins;  // first identifier seen per mode
  bool cryptoDisabledOnStart = false;
  bool cryptoDisabledForLocal = false;
  bool cryptoDisabledForInternalCloud = false;
  bool cryptoDisabledForExternalCloud = false;
  std::vector<ExternalPluginRecord> externalPlugins;

  // The page's plugins list: a block per folder (system first) with the folder's
  // address and the listed configurations; leaves out external-cloud plugins and, when
  // exclusive, encryption plugins of other modes or engines. Creates the user folder.
  std::string GetPluginsJson(bool exclusive);
  // Identifiers ("kel.{...}") of every readable plugin, system folder first; fills
  // the maps and flags above on the way.
  std::vector<std::string> GetPluginGuids();

  // Installs the zip archive as a user plugin in a folder named by the identifier of
  // its "config.json" (which must name "name", "guid" and "variations"). The archive is
  // refused whole when its identifier is no GUID in braces, or when any entry would
  // land outside the plugin's folder, is a link, or exceeds kMaxPluginEntryBytes.
  // False on every failure, with nothing new installed and a previous version as it was.
  bool InstallFromArchive(const std::wstring& archive);
  // Removes the user plugin folder the identifier names ("kel.{X}" names "{X}"); only
  // a real folder directly inside the user folder is removed. False when nothing was.
  bool Uninstall(const std::wstring& identifier);
  static const uint64_t kMaxPluginEntryBytes = 256ull << 20;

  // False only for an encryption plugin that the exclusive listing leaves out, or
  // whose mode is taken already (exclusive). Registers the first plugin per mode.
  bool IsCryptoPluginAllowed(const std::string& config, bool exclusive);
  // True for an external-cloud plugin ("desktop-external"), whose flags and record
  // it takes.
  bool TakeExternalPlugin(const std::string& config, bool firstSubfolder);
};

// The configurations of the cloud providers (the subfolders of folder with a readable
// "config.json", in listing order) as one JSON array text: each gets "path" with
// "./providers/<subfolder>" as its first member; line breaks are removed and every
// backslash doubled. "[]" when there is none.
std::string GetProvidersJson(const std::wstring& folder);
