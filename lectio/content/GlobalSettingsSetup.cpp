// Building and freeing the reader settings. They live with the content interpreter
// because building them fills its standard-font tables and glyph-name maps.
#include "core/GlobalSettings.h"

#include <cstdlib>
#include <cstring>

#include <win/processenv.h>

#include "core/ConfigFile.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/GStringText_p.h"
#include "core/GlyphNameTable.h"
#include "content/BuiltinEncodings.h"
#include "content/StandardFontTables.h"

namespace {

constexpr int modulePathUnits = 512;

// The executable's path from the wide module name, as UTF-8; empty on failure.
GString* widePath() {
  wchar_t wide[modulePathUnits + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, wide, modulePathUnits);
  unsigned short units[2 * modulePathUnits + 1];
  int count = 0;
  for (DWORD i = 0; i < n && i < modulePathUnits; ++i) {
    const unsigned c = static_cast<unsigned>(wide[i]);
    if (c >= 0x10000) {
      units[count++] = static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10));
      units[count++] = static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units[count++] = static_cast<unsigned short>(c);
    }
  }
  units[count] = 0;
  return utf16ToUtf8(units);
}

// The executable's folder from the narrow module name; empty on failure or when
// the path does not fit 512 bytes.
std::string narrowModuleFolder() {
  char path[modulePathUnits] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, modulePathUnits);
  if (n == 0 || n >= modulePathUnits) return std::string();
  GString full(path);
  std::unique_ptr<GString> folder(dirPart(&full));
  return textOf(folder.get());
}

std::string joined(const std::string& folder, const char* name) {
  GString path(folder.c_str());
  joinPath(&path, name);
  return textOf(&path);
}

}  // namespace

GlobalSettings::GlobalSettings(const char* configFile) {
  initStandardFontTables();
  for (int code = 255; code >= 0; --code)
    if (macRomanEncodingNames[code]) macRomanCodes.addStatic(macRomanEncodingNames[code], code);
  setDataDirVariable();
  addBuiltinGlyphNames();
  readConfigFromUsualPlaces(configFile);
}

GlobalSettings::~GlobalSettings() { freeStandardFontTables(); }

void GlobalSettings::setDataDirVariable() {
  std::unique_ptr<GString> modulePath(widePath());
  std::unique_ptr<GString> folder(dirPart(modulePath.get()));
  joinPath(folder.get(), "data");
  configVariables["DATADIR"] = textOf(folder.get());
}

void GlobalSettings::addBuiltinGlyphNames() {
  glyphUnicodes.reserve(builtinGlyphNameCount + texMathGlyphNameCount);
  for (int i = 0; i < builtinGlyphNameCount; ++i)
    glyphUnicodes.addStatic(builtinGlyphNames[i].name,
                            static_cast<int>(builtinGlyphNames[i].unicode));
  for (int i = 0; i < texMathGlyphNameCount; ++i) {
    const GlyphNameUnicode& tex = texMathGlyphNames[i];
    if (!glyphUnicodes.lookup(tex.name))
      glyphUnicodes.addStatic(tex.name, static_cast<int>(tex.unicode));
  }
}

// The given file, else lectiorc in $HOME, else lectiorc beside the executable.
// Without HOME the home candidate is left out: the current folder is no place to
// pick up settings from.
void GlobalSettings::readConfigFromUsualPlaces(const char* configFile) {
  std::vector<std::string> candidates;
  if (configFile && *configFile) candidates.emplace_back(configFile);
  const char* home = std::getenv("HOME");
  if (home && *home) candidates.push_back(joined(home, "lectiorc"));
  const std::string moduleFolder = narrowModuleFolder();
  if (!moduleFolder.empty()) candidates.push_back(joined(moduleFolder, "lectiorc"));
  for (const std::string& path : candidates) {
    FILE* file = openFileUtf8(path.c_str(), "r");
    if (!file) continue;
    GString name(path.c_str());
    ConfigFileReader reader(this);
    reader.readConfigFile(&name, file);
    std::fclose(file);
    return;
  }
}
