// Building and freeing the reader settings. They live with the content interpreter
// because building them fills its standard-font tables and glyph-name maps.
#include "core/GlobalSettings.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <win/processenv.h>

#include "core/ConfigFile.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/GStringText_p.h"
#include "core/GlyphNameTable.h"
#include "content/BuiltinEncodings.h"
#include "content/StandardFontTables.h"

namespace {

// Longest program path asked for: far beyond what Linux (4,096 bytes) or Windows (32,767
// units) pass on; a longer answer is no path at all.
constexpr size_t maxModulePathUnits = 65536;

// The program's path through a module-name call of the Windows layer, which fills a buffer
// and answers its size when the path did not fit: asked again with a larger buffer until it
// fits, so a path is never cut. Empty on failure.
template <typename Char, typename Call>
std::basic_string<Char> modulePath(Call call) {
  for (size_t size = 512; size <= maxModulePathUnits; size *= 2) {
    std::basic_string<Char> path(size, Char(0));
    const DWORD n = call(path.data(), static_cast<DWORD>(size));
    if (n == 0) break;
    if (n < size) return path.substr(0, n);
  }
  return std::basic_string<Char>();
}

// The executable's path from the wide module name, as UTF-8; empty on failure.
GString* widePath() {
  const std::wstring wide =
      modulePath<wchar_t>([](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); });
  std::vector<unsigned short> units;
  units.reserve(2 * wide.size() + 1);
  for (const wchar_t unit : wide) {
    const unsigned c = static_cast<unsigned>(unit);
    if (c >= 0x10000) {
      units.push_back(static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<unsigned short>(c));
    }
  }
  units.push_back(0);
  return utf16ToUtf8(units.data());
}

// The executable's folder from the narrow module name; empty on failure.
std::string narrowModuleFolder() {
  const std::string path =
      modulePath<char>([](char* b, DWORD n) { return GetModuleFileNameA(nullptr, b, n); });
  if (path.empty()) return std::string();
  GString full(path.c_str());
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
