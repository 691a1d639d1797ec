// The commands of the configuration file that name files, folders and fonts,
// and the PostScript, key-binding and menu commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/CMapToken_p.h"
#include "core/ConfigFile.h"
#include "core/ErrorReport.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/GlobalSettings.h"

namespace {

// Highest code point a remapping line may name.
constexpr unsigned maxRemapCode = 0x10FFFF;

std::vector<std::string> lineTokens(char* line) {
  std::vector<std::string> tokens;
  char* save = nullptr;
  for (char* t = strtok_r(line, " \t\r\n", &save); t; t = strtok_r(nullptr, " \t\r\n", &save))
    tokens.emplace_back(t);
  return tokens;
}

}  // namespace

bool ConfigFileReader::runFileCommand(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  const size_t n = args.size();
  GlobalSettings& s = *settings_;
  auto expect = [&](size_t count) {
    if (n == count) return true;
    reportBad(command.c_str());
    return false;
  };
  if (command == "include") {
    if (expect(2)) include(args[1]);
  } else if (command == "nameToUnicode") {
    if (expect(2)) readNameToUnicode(args[1]);
  } else if (command == "cidToUnicode") {
    if (expect(3)) s.collectionUnicodeFiles[args[1]] = args[2];
  } else if (command == "unicodeToUnicode") {
    if (expect(3)) s.fontUnicodeRemaps[args[1]] = args[2];
  } else if (command == "unicodeMap") {
    if (expect(3)) s.values.unicodeMaps[args[1]] = args[2];
  } else if (command == "cMapDir") {
    if (expect(3)) s.collectionCMapFolders[args[1]].push_back(args[2]);
  } else if (command == "toUnicodeDir") {
    if (expect(2)) s.toUnicodeFolders.push_back(args[1]);
  } else if (command == "fontFile") {
    if (expect(3)) s.fontFilesByName[args[1]] = args[2];
  } else if (command == "fontDir") {
    if (expect(2)) s.fontFolders.push_back(args[1]);
  } else if (command == "fontFileCC") {
    if (expect(3)) s.collectionFontFiles[args[1]] = args[2];
  } else if (command == "dropFont") {
    if (expect(2)) s.droppedFonts[args[1]] = 1;
  } else if (command == "unicodeRemapping") {
    if (expect(2)) readUnicodeRemapping(args[1]);
  } else {
    return false;
  }
  return true;
}

bool ConfigFileReader::runOutputCommand(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  const size_t n = args.size();
  ConfigValues& v = settings_->values;
  if (command == "psPaperSize") {
    int width = 0, height = 0;
    const std::string size = n == 2 ? args[1] : "";
    if (n == 3) {
      width = std::atoi(args[1].c_str());
      height = std::atoi(args[2].c_str());
    } else if (size == "match") {
      width = height = -1;
    } else if (size == "letter") {
      width = 612, height = 792;
    } else if (size == "legal") {
      width = 612, height = 1008;
    } else if (size == "A4") {
      width = 595, height = 842;
    } else if (size == "A3") {
      width = 842, height = 1190;
    } else {
      reportBad("psPaperSize");
      return true;
    }
    v.psPaperWidth = width;
    v.psPaperHeight = height;
    const int area[4] = {0, 0, width, height};
    std::copy(area, area + 4, v.psImageableArea);
  } else if (command == "psImageableArea") {
    if (n != 5) {
      reportBad("psImageableArea");
      return true;
    }
    for (int i = 0; i < 4; ++i) v.psImageableArea[i] = std::atoi(args[i + 1].c_str());
  } else if (command == "psResidentFont") {
    if (n == 3) v.psResidentFonts[args[1]] = args[2];
    else reportBad("psResidentFont");
  } else if (command == "psResidentFont16" || command == "psResidentFontCC") {
    if (n != 5) {
      reportBad(command.c_str());
    } else if (args[2] != "H" && args[2] != "V") {
      reportError(errConfig, -1, command == "psResidentFont16"
                                     ? "Bad wMode in psResidentFont16 config file command ({0:t}:{1:d})"
                                     : "Bad wMode in psResidentFontCC config file command ({0:t}:{1:d})",
                  fileName_, lineNumber_);
    } else {
      auto& list = command == "psResidentFont16" ? v.psResidentFonts16 : v.psResidentFontsCC;
      list.push_back({args[1], args[2] == "V" ? 1 : 0, args[3], args[4]});
    }
  } else if (command == "bind") {
    if (n < 4) reportBad("bind");
    else bind(args, true);
  } else if (command == "unbind") {
    if (n != 3) reportBad("unbind");
    else bind(args, false);
  } else if (command == "popupMenuCmd") {
    if (n < 3) reportBad("popupMenuCmd");
    else v.popupMenuCommands.push_back({args[1], std::vector<std::string>(args.begin() + 2, args.end())});
  } else {
    return false;
  }
  return true;
}

void ConfigFileReader::bind(const std::vector<std::string>& args, bool add) {
  const char* name = add ? "bind" : "unbind";
  int code = 0, modifiers = 0, context = 0;
  if (!parseKeyBinding(args[1], &code, &modifiers)) {
    reportError(errConfig, -1, "Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})",
                name, fileName_, lineNumber_);
    return;
  }
  if (!parseKeyContexts(args[2], &context)) {
    reportError(errConfig, -1, "Bad context in '{0:s}' config file command ({1:t}:{2:d})", name,
                fileName_, lineNumber_);
    return;
  }
  auto& bindings = settings_->values.keyBindings;
  for (auto it = bindings.begin(); it != bindings.end(); ++it) {
    if (it->code == code && it->modifiers == modifiers && it->context == context) {
      bindings.erase(it);
      break;
    }
  }
  if (add)
    bindings.push_back({code, modifiers, context, std::vector<std::string>(args.begin() + 3, args.end())});
}

void ConfigFileReader::readNameToUnicode(const std::string& path) {
  GString name(path.c_str());
  FILE* file = openFileUtf8(path.c_str(), "r");
  if (!file) {
    reportError(errConfig, -1, "Couldn't open 'nameToUnicode' file '{0:t}'", &name);
    return;
  }
  char line[256];
  for (int lineNumber = 1; readLine(line, sizeof(line), file); ++lineNumber) {
    const std::vector<std::string> tokens = lineTokens(line);
    unsigned code = 0;
    // A first token without hex digits has no code: the line counts as bad.
    if (tokens.size() < 2 || std::sscanf(tokens[0].c_str(), "%x", &code) != 1) {
      reportError(errConfig, -1, "Bad line in 'nameToUnicode' file ({0:t}:{1:d})", &name,
                  lineNumber);
      continue;
    }
    settings_->glyphUnicodes.add(tokens[1].c_str(), static_cast<int>(code));
  }
  std::fclose(file);
}

void ConfigFileReader::readUnicodeRemapping(const std::string& path) {
  GString name(path.c_str());
  FILE* file = openFileUtf8(path.c_str(), "r");
  if (!file) {
    reportError(errSyntaxError, -1, "Couldn't open unicodeRemapping file '{0:t}'", &name);
    return;
  }
  char line[256];
  for (int lineNumber = 1; readLine(line, sizeof(line), file); ++lineNumber) {
    const std::vector<std::string> tokens = lineTokens(line);
    unsigned code = 0;
    if (tokens.empty() || !hexNumber(tokens[0].c_str(), static_cast<int>(tokens[0].size()), &code) || code > maxRemapCode) {
      reportError(errSyntaxWarning, -1, "Bad line ({0:d}) in unicodeRemapping file '{1:t}'",
                  lineNumber, &name);
      continue;
    }
    std::vector<unsigned> units;
    for (size_t i = 1; i < tokens.size() && units.size() < 8; ++i) {
      unsigned unit = 0;
      if (!hexNumber(tokens[i].c_str(), static_cast<int>(tokens[i].size()), &unit)) {
        reportError(errSyntaxWarning, -1, "Bad line ({0:d}) in unicodeRemapping file '{1:t}'",
                    lineNumber, &name);
        break;
      }
      units.push_back(unit);
    }
    settings_->values.unicodeRemapping[code] = units;
  }
  std::fclose(file);
}
