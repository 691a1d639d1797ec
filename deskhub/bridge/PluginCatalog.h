// The plugin catalog over the installed (system) plugins folder and the user
// plugins folder. Made on the stack, used once, dropped. Each plugin is a subfolder
// with a "config.json"; subfolders are taken in the order the folder lists them.
// Reading a configuration also collects the encryption plugins (by crypto mode) and
// the external-cloud plugins with their four crypto flags.
#pragma once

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

  // Identifiers ("kel.{...}") of every readable plugin, system folder first; fills
  // the maps and flags above on the way.
  std::vector<std::string> GetPluginGuids();

  // False only for an encryption plugin that the exclusive listing leaves out, or
  // whose mode is taken already (exclusive). Registers the first plugin per mode.
  bool IsCryptoPluginAllowed(const std::string& config, bool exclusive);
  // True for an external-cloud plugin ("desktop-external"), whose flags and record
  // it takes.
  bool TakeExternalPlugin(const std::string& config, bool firstSubfolder);

  // Installs a plugin archive into the user folder, in a folder named by its identifier
  // in braces (replacing one of that name). False, with nothing installed, for an archive
  // that does not extract whole, lacks a "config.json" naming name, guid and variations,
  // or whose identifier is no plain folder name.
  bool InstallFromArchive(const std::wstring& archive);
};
