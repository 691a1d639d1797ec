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

// strtok_r writes null characters into the line, so the caller's buffer is no longer whole
// afterwards. Runs of blanks count as one separator, so no token is empty, and a blank line gives
// no tokens.
std::vector<std::string> lineTokens(char* line) {
  std::vector<std::string> tokens;
  char* save = nullptr;
  for (char* t = strtok_r(line, " \t\r\n", &save); t; t = strtok_r(nullptr, " \t\r\n", &save))
    tokens.emplace_back(t);
  return tokens;
}

}  // namespace

// Looks the name up in a table, checks the exact word count and runs the entry. A wrong count also
// returns true, since false is kept for a name that is not in the table.
bool ConfigFileReader::runFileCommand(const std::vector<std::string>& args) {
  using Args = std::vector<std::string>;
  // Each command with its word count (its name included).
  struct Command {
    const char* name;
    size_t words;
    // Lambdas without captures convert to plain function pointers, so the table can be static;
    // reader and settings are passed at each call. Being written inside a member function, the
    // lambdas may call the private readers.
    void (*run)(ConfigFileReader* reader, GlobalSettings& s, const Args& a);
  };
  static const Command kCommands[] = {
      {"include", 2, [](ConfigFileReader* r, GlobalSettings&, const Args& a) { r->include(a[1]); }},
      {"nameToUnicode", 2,
       [](ConfigFileReader* r, GlobalSettings&, const Args& a) { r->readNameToUnicode(a[1]); }},
      {"cidToUnicode", 3,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) {
         s.collectionUnicodeFiles[a[1]] = a[2];
       }},
      {"unicodeToUnicode", 3,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) {
         s.fontUnicodeRemaps[a[1]] = a[2];
       }},
      {"unicodeMap", 3,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) {
         // Assigned by key: a later line for the same encoding name replaces the earlier one.
         s.values.unicodeMaps[a[1]] = a[2];
       }},
      {"cMapDir", 3,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) {
         // Folders add up instead of replacing each other: a second cMapDir line for a collection
         // is put after the first.
         s.collectionCMapFolders[a[1]].push_back(a[2]);
       }},
      {"toUnicodeDir", 2,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) {
         s.toUnicodeFolders.push_back(a[1]);
       }},
      {"fontFile", 3,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) { s.fontFilesByName[a[1]] = a[2]; }},
      {"fontDir", 2,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) { s.fontFolders.push_back(a[1]); }},
      {"fontFileCC", 3,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) {
         s.collectionFontFiles[a[1]] = a[2];
       }},
      {"dropFont", 2,
       [](ConfigFileReader*, GlobalSettings& s, const Args& a) { s.droppedFonts[a[1]] = 1; }},
      {"unicodeRemapping", 2,
       [](ConfigFileReader* r, GlobalSettings&, const Args& a) { r->readUnicodeRemapping(a[1]); }},
  };
  for (const Command& command : kCommands) {
    if (args[0] != command.name) continue;
    if (args.size() == command.words)
      command.run(this, *settings_, args);
    else
      reportBad(command.name);
    return true;
  }
  return false;
}

// Tests the names one after another because the word counts differ in kind: some are exact, while
// bind and popupMenuCmd take any number of words above a minimum. True means that the name was
// recognised, even if the line was then reported as bad.
bool ConfigFileReader::runOutputCommand(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  const size_t n = args.size();
  ConfigValues& v = settings_->values;
  if (command == "psPaperSize") {
    setPaperSize(args);
  } else if (command == "psImageableArea") {
    if (n != 5) {
      reportBad("psImageableArea");
      return true;
    }
    // The command name is word 0, so word 1 goes to element 0 and word 4 to element 3.
    for (int i = 0; i < 4; ++i) v.psImageableArea[i] = std::atoi(args[i + 1].c_str());
  } else if (command == "psResidentFont") {
    if (n == 3) v.psResidentFonts[args[1]] = args[2];
    else reportBad("psResidentFont");
  } else if (command == "psResidentFont16" || command == "psResidentFontCC") {
    addResidentFont16(args);
  } else if (command == "bind") {
    // Four words at least: the name, the key, the contexts and one command. unbind has no commands
    // and so takes exactly three.
    if (n < 4) reportBad("bind");
    else bind(args, true);
  } else if (command == "unbind") {
    if (n != 3) reportBad("unbind");
    else bind(args, false);
  } else if (command == "popupMenuCmd") {
    // Word 1 is the label and all the words from 2 on are commands, so an entry has at least one
    // command.
    if (n < 3) reportBad("popupMenuCmd");
    else v.popupMenuCommands.push_back({args[1], std::vector<std::string>(args.begin() + 2, args.end())});
  } else {
    return false;
  }
  return true;
}

// "psPaperSize width height", or a named size; the imageable area becomes the paper.
void ConfigFileReader::setPaperSize(const std::vector<std::string>& args) {
  struct NamedSize {
    const char* name;
    int width, height;
  };
  // Width and height in points, 72 to the inch: letter is 8.5 by 11 inches, hence 612 by 792. The
  // entry "match" stores -1 for both.
  static const NamedSize kSizes[] = {
      {"match", -1, -1}, {"letter", 612, 792}, {"legal", 612, 1008},
      {"A4", 595, 842},  {"A3", 842, 1190},
  };
  int width = 0, height = 0;
  // Three words are a width and a height, two words a name from the table.
  if (args.size() == 3) {
    width = std::atoi(args[1].c_str());
    height = std::atoi(args[2].c_str());
  } else {
    const std::string size = args.size() == 2 ? args[1] : "";
    const NamedSize* found = std::find_if(std::begin(kSizes), std::end(kSizes),
                                          [&](const NamedSize& s) { return size == s.name; });
    if (found == std::end(kSizes)) {
      reportBad("psPaperSize");
      return;
    }
    width = found->width;
    height = found->height;
  }
  // Nothing is stored until a size has been found, so a line rejected above leaves the earlier
  // paper and area in force.
  ConfigValues& v = settings_->values;
  v.psPaperWidth = width;
  v.psPaperHeight = height;
  // All four values are overwritten, so a psImageableArea line has to come after psPaperSize to
  // last. For "psPaperSize A4" the area becomes {0, 0, 595, 842}.
  const int area[4] = {0, 0, width, height};
  std::copy(area, area + 4, v.psImageableArea);
}

// "psResidentFont16" and "psResidentFontCC": name, writing mode (H or V), font, encoding.
void ConfigFileReader::addResidentFont16(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  if (args.size() != 5) {
    reportBad(command.c_str());
    return;
  }
  // Both commands have the same five words; the flag picks the message and the list that the entry
  // goes to.
  const bool sixteen = command == "psResidentFont16";
  if (args[2] != "H" && args[2] != "V") {
    reportError(errConfig, -1,
                sixteen ? "Bad wMode in psResidentFont16 config file command ({0:t}:{1:d})"
                        : "Bad wMode in psResidentFontCC config file command ({0:t}:{1:d})",
                fileName_, lineNumber_);
    return;
  }
  ConfigValues& v = settings_->values;
  auto& list = sixteen ? v.psResidentFonts16 : v.psResidentFontsCC;
  // Entries are appended, not keyed by name, so two lines for one name are both kept, in file
  // order.
  list.push_back({args[1], args[2] == "V" ? 1 : 0, args[3], args[4]});
}

// Handles both commands: an equal binding is removed first, and bind then appends the new one, so
// a later bind replaces an earlier one. Key and contexts are both parsed before the list changes,
// so a bad line leaves it as it was. Unbinding what is not bound does nothing and gives no
// message.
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
    // The contexts must be equal as a whole: a binding for "window,outline" (66) is not removed by
    // an unbind for "window" (2).
    if (it->code == code && it->modifiers == modifiers && it->context == context) {
      // Erasing makes the iterator invalid, so the loop has to be left at once.
      bindings.erase(it);
      break;
    }
  }
  if (add)
    bindings.push_back({code, modifiers, context, std::vector<std::string>(args.begin() + 3, args.end())});
}

// Reads lines made of a hexadecimal code and a glyph name. A bad line is reported with its number
// and skipped, and reading goes on with the next.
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
    // The code stands first on the line but is the second argument here: "0041 A" adds the name A
    // with code 65. Further words are ignored.
    settings_->glyphUnicodes.add(tokens[1].c_str(), static_cast<int>(code));
  }
  std::fclose(file);
}

// Each line gives a code and then the codes that stand for it, all in hexadecimal. A bad first
// word skips the line.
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
    // Starts after the code itself. At most eight units are kept, and words beyond them are not
    // looked at.
    for (size_t i = 1; i < tokens.size() && units.size() < 8; ++i) {
      unsigned unit = 0;
      if (!hexNumber(tokens[i].c_str(), static_cast<int>(tokens[i].size()), &unit)) {
        reportError(errSyntaxWarning, -1, "Bad line ({0:d}) in unicodeRemapping file '{1:t}'",
                    lineNumber, &name);
        // Leaves just the inner loop: the units read before the bad word are still stored below.
        break;
      }
      units.push_back(unit);
    }
    // A code with nothing after it stores an empty list. A second line for the same code replaces
    // the first.
    settings_->values.unicodeRemapping[code] = units;
  }
  std::fclose(file);
}
