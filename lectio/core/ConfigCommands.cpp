// The commands of the configuration file that fill one setting each: yes/no,
// integer, real, string and named-choice values.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tessel/LocaleFreeText.h>

#include "core/ConfigFile.h"
#include "core/GlobalSettings.h"

namespace {

// Takes exactly these two lower-case words. On false the value is left untouched.
bool parseYesNo(const std::string& text, int* value) {
  if (text == "yes") *value = 1;
  else if (text == "no") *value = 0;
  else return false;
  return true;
}

// The characters are checked first because atoi reports no errors: it would read "12x" as 12,
// which is refused here. "-5" gives -5, while "+5" and an empty text give false.
bool parseInteger(const std::string& text, int* value) {
  if (text.empty()) return false;
  // A minus sign counts only as the first character, so "5-3" is refused.
  for (size_t i = text[0] == '-' ? 1 : 0; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  *value = std::atoi(text.c_str());
  return true;
}

// Takes digits and points after an optional minus sign, so "-0.25" and "2" pass, while "1e3" and
// "+1.5" are refused.
bool parseReal(const std::string& text, double* value) {
  if (text.empty()) return false;
  for (size_t i = text[0] == '-' ? 1 : 0; i < text.size(); ++i)
    if ((text[i] < '0' || text[i] > '9') && text[i] != '.') return false;
  *value = NSLocaleFree::ParseDouble(text);
  return true;
}

// The index of text among the choices, or -1.
int choiceIndex(const std::string& text, const std::vector<const char*>& choices) {
  // The comparison is exact, letter case included. The position matters to the caller, which turns
  // it into the stored value.
  int i = 0;
  for (const char* choice : choices) {
    if (text == choice) return i;
    ++i;
  }
  return -1;
}

// One row of a command table, with Field as the type of the setting it fills: int, double or
// std::string.
template <typename Field>
struct Setting {
  // The word looked for in the file. It can differ from the name in the message: psEmbedType1Fonts
  // is reported as psEmbedType1.
  const char* command;
  const char* messageName;  // the name in "Bad '...' config file command"
  // A function rather than a pointer to a member, so that a row can reach fields inside values as
  // well as direct ones. It gets the settings at the call, which lets the static tables serve any
  // GlobalSettings object.
  Field* (*field)(GlobalSettings&);
};

}  // namespace

// Stops at the first group that knows the command; false means that none of the three did.
bool ConfigFileReader::runCommand(const std::vector<std::string>& args) {
  return runSettingCommand(args) || runFileCommand(args) || runOutputCommand(args);
}

// Searches five tables in turn, one for each kind of value, by the exact command name. True means
// that the name was known, even when its value was bad and only a report was made; the setting
// then keeps its former value. args must hold at least the command itself.
bool ConfigFileReader::runSettingCommand(const std::vector<std::string>& args) {
  using S = GlobalSettings;
  // Built once, at the first call. These settings are ints that receive 1 for yes and 0 for no. A
  // new yes/no command needs just a row here, since the loop below does the rest.
  static const Setting<int> yesNo[] = {
      {"drawAnnotations", "drawAnnotations", [](S& s) { return &s.drawAnnotations; }},
      {"drawFormFields", "drawFormFields", [](S& s) { return &s.drawFormFields; }},
      {"mapNumericCharNames", "mapNumericCharNames", [](S& s) { return &s.mapNumericCharNames; }},
      {"mapUnknownCharNames", "mapUnknownCharNames", [](S& s) { return &s.mapUnknownCharNames; }},
      {"printCommands", "printCommands", [](S& s) { return &s.printCommands; }},
      {"errQuiet", "errQuiet", [](S& s) { return &s.errQuiet; }},
      {"psCrop", "psCrop", [](S& s) { return &s.values.psCrop; }},
      {"psUseCropBoxAsPage", "psUseCropBoxAsPage", [](S& s) { return &s.values.psUseCropBoxAsPage; }},
      {"psExpandSmaller", "psExpandSmaller", [](S& s) { return &s.values.psExpandSmaller; }},
      {"psShrinkLarger", "psShrinkLarger", [](S& s) { return &s.values.psShrinkLarger; }},
      {"psCenter", "psCenter", [](S& s) { return &s.values.psCenter; }},
      {"psDuplex", "psDuplex", [](S& s) { return &s.values.psDuplex; }},
      {"psEmbedType1Fonts", "psEmbedType1", [](S& s) { return &s.values.psEmbedType1; }},
      {"psEmbedTrueTypeFonts", "psEmbedTrueType", [](S& s) { return &s.values.psEmbedTrueType; }},
      {"psEmbedCIDPostScriptFonts", "psEmbedCIDPostScript",
       [](S& s) { return &s.values.psEmbedCIDPostScript; }},
      {"psEmbedCIDTrueTypeFonts", "psEmbedCIDTrueType",
       [](S& s) { return &s.values.psEmbedCIDTrueType; }},
      {"psFontPassthrough", "psFontPassthrough", [](S& s) { return &s.values.psFontPassthrough; }},
      {"psPreload", "psPreload", [](S& s) { return &s.values.psPreload; }},
      {"psOPI", "psOPI", [](S& s) { return &s.values.psOPI; }},
      {"psASCIIHex", "psASCIIHex", [](S& s) { return &s.values.psASCIIHex; }},
      {"psLZW", "psLZW", [](S& s) { return &s.values.psLZW; }},
      {"psUncompressPreloadedImages", "psUncompressPreloadedImages",
       [](S& s) { return &s.values.psUncompressPreloadedImages; }},
      {"psRasterMono", "psRasterMono", [](S& s) { return &s.values.psRasterMono; }},
      {"psAlwaysRasterize", "psAlwaysRasterize", [](S& s) { return &s.values.psAlwaysRasterize; }},
      {"psNeverRasterize", "psNeverRasterize", [](S& s) { return &s.values.psNeverRasterize; }},
      {"textPageBreaks", "textPageBreaks", [](S& s) { return &s.values.textPageBreaks; }},
      {"textKeepTinyChars", "textKeepTinyChars", [](S& s) { return &s.values.textKeepTinyChars; }},
      {"initialToolbarState", "initialToolbarState", [](S& s) { return &s.values.initialToolbarState; }},
      {"initialSidebarState", "initialSidebarState", [](S& s) { return &s.values.initialSidebarState; }},
      {"enableFreeType", "enableFreeType", [](S& s) { return &s.values.enableFreeType; }},
      {"disableFreeTypeHinting", "disableFreeTypeHinting",
       [](S& s) { return &s.values.disableFreeTypeHinting; }},
      {"antialias", "antialias", [](S& s) { return &s.values.antialias; }},
      {"vectorAntialias", "vectorAntialias", [](S& s) { return &s.values.vectorAntialias; }},
      {"antialiasPrinting", "antialiasPrinting", [](S& s) { return &s.values.antialiasPrinting; }},
      {"enablePathSimplification", "enablePathSimplification",
       [](S& s) { return &s.values.enablePathSimplification; }},
      {"overprintPreview", "overprintPreview", [](S& s) { return &s.values.overprintPreview; }},
      {"reverseVideoInvertImages", "reverseVideoInvertImages",
       [](S& s) { return &s.values.reverseVideoInvertImages; }},
      {"mapExtTrueTypeFontsViaUnicode", "mapExtTrueTypeFontsViaUnicode",
       [](S& s) { return &s.values.mapExtTrueTypeFontsViaUnicode; }},
  };
  // The form of the number is checked but not its range, so -1 is stored as it stands.
  static const Setting<int> integers[] = {
      {"psRasterSliceSize", "psRasterSliceSize", [](S& s) { return &s.values.psRasterSliceSize; }},
      {"defaultFitZoom", "defaultFitZoom", [](S& s) { return &s.values.defaultFitZoom; }},
      {"initialSidebarWidth", "initialSidebarWidth", [](S& s) { return &s.values.initialSidebarWidth; }},
      {"maxTileWidth", "maxTileWidth", [](S& s) { return &s.values.maxTileWidth; }},
      {"maxTileHeight", "maxTileHeight", [](S& s) { return &s.values.maxTileHeight; }},
      {"tileCacheSize", "tileCacheSize", [](S& s) { return &s.values.tileCacheSize; }},
      {"workerThreads", "workerThreads", [](S& s) { return &s.values.workerThreads; }},
      {"screenSize", "screenSize", [](S& s) { return &s.values.screenSize; }},
      {"screenDotRadius", "screenDotRadius", [](S& s) { return &s.values.screenDotRadius; }},
  };
  // Whole numbers are accepted too: "minLineWidth 2" stores 2.0.
  static const Setting<double> reals[] = {
      {"psMinLineWidth", "psMinLineWidth", [](S& s) { return &s.values.psMinLineWidth; }},
      {"psRasterResolution", "psRasterResolution", [](S& s) { return &s.values.psRasterResolution; }},
      {"screenGamma", "screenGamma", [](S& s) { return &s.values.screenGamma; }},
      {"screenBlackThreshold", "screenBlackThreshold",
       [](S& s) { return &s.values.screenBlackThreshold; }},
      {"screenWhiteThreshold", "screenWhiteThreshold",
       [](S& s) { return &s.values.screenWhiteThreshold; }},
      {"minLineWidth", "minLineWidth", [](S& s) { return &s.values.minLineWidth; }},
  };
  // Stored as written, with no check of the content; a color or zoom text is not interpreted here.
  static const Setting<std::string> strings[] = {
      {"textEncoding", "textEncoding", [](S& s) { return &s.values.textEncoding; }},
      {"initialZoom", "initialZoom", [](S& s) { return &s.values.initialZoom; }},
      {"initialDisplayMode", "initialDisplayMode", [](S& s) { return &s.values.initialDisplayMode; }},
      {"initialSelectMode", "initialSelectMode", [](S& s) { return &s.values.initialSelectMode; }},
      {"paperColor", "paperColor", [](S& s) { return &s.values.paperColor; }},
      {"matteColor", "matteColor", [](S& s) { return &s.values.matteColor; }},
      {"fullScreenMatteColor", "fullScreenMatteColor",
       [](S& s) { return &s.values.fullScreenMatteColor; }},
      {"selectionColor", "selectionColor", [](S& s) { return &s.values.selectionColor; }},
      {"launchCommand", "launchCommand", [](S& s) { return &s.values.launchCommand; }},
      {"movieCommand", "movieCommand", [](S& s) { return &s.values.movieCommand; }},
      {"defaultPrinter", "defaultPrinter", [](S& s) { return &s.values.defaultPrinter; }},
      {"tabStateFile", "tabStateFile", [](S& s) { return &s.values.tabStateFile; }},
      {"debugLogFile", "debugLogFile", [](S& s) { return &s.values.debugLogFile; }},
  };
  // A setting whose value is one of a few names. It has no separate message name, so a bad value
  // is reported under the command.
  struct Choice {
    const char* command;
    // The order is part of the meaning: the stored value is firstValue plus the position, so a
    // name put in the middle would change the values of those after it.
    std::vector<const char*> names;
    // The value stored for the first name; the others count up from it.
    int firstValue;
    int* (*field)(S&);
  };
  // "level2sep" stands at position 4 and stores 4, and "cad" stores 2. screenType starts at 1, so
  // "dispersed" stores 1 and "clustered" 2.
  static const Choice choices[] = {
      {"psLevel",
       {"level1", "level1sep", "level2", "level2gray", "level2sep", "level3", "level3gray",
        "level3Sep"},
       0,
       [](S& s) { return &s.values.psLevel; }},
      {"textEOL", {"unix", "dos", "mac"}, 0, [](S& s) { return &s.values.textEOL; }},
      {"strokeAdjust", {"no", "yes", "cad"}, 0, [](S& s) { return &s.values.strokeAdjust; }},
      {"screenType", {"dispersed", "clustered", "stochasticClustered"}, 1,
       [](S& s) { return &s.values.screenType; }},
  };

  const std::string& command = args[0];
  // The command counts as an argument, so a size of 2 means exactly one value. A missing value and
  // a surplus one are both reported as bad.
  const bool oneArgument = args.size() == 2;
  for (const auto& s : yesNo) {
    if (command != s.command) continue;
    int value = 0;
    // The value goes through a local, so the setting is written only after a successful parse. A
    // command that comes twice overwrites its earlier value: the last one wins.
    if (oneArgument && parseYesNo(args[1], &value)) *s.field(*settings_) = value;
    else reportBad(s.messageName);
    // Returned after a bad value too; false would pass the command on to the other groups,
    // although its name has been recognized.
    return true;
  }
  for (const auto& s : integers) {
    if (command != s.command) continue;
    int value = 0;
    if (oneArgument && parseInteger(args[1], &value)) *s.field(*settings_) = value;
    else reportBad(s.messageName);
    return true;
  }
  for (const auto& s : reals) {
    if (command != s.command) continue;
    double value = 0;
    if (oneArgument && parseReal(args[1], &value)) *s.field(*settings_) = value;
    else reportBad(s.messageName);
    return true;
  }
  for (const auto& s : strings) {
    if (command != s.command) continue;
    // There is nothing to parse here, so a wrong number of arguments is the one way to fail.
    if (oneArgument) *s.field(*settings_) = args[1];
    else reportBad(s.messageName);
    return true;
  }
  for (const auto& c : choices) {
    if (command != c.command) continue;
    // A wrong argument count gives -1, the same as an unknown name, so both end in the one report
    // below.
    const int index = oneArgument ? choiceIndex(args[1], c.names) : -1;
    // For "screenType stochasticClustered" the index is 2 and the stored value 1 + 2 = 3.
    if (index >= 0) *c.field(*settings_) = c.firstValue + index;
    else reportBad(c.command);
    return true;
  }
  // In none of the tables: runCommand goes on to the file commands and then the output commands.
  return false;
}
