// GlobalSettings: the standard-14 and system font catalogue and font-file
// lookups. The Windows fonts folder and the installed-fonts registry key are
// read through the Windows layer; whatever they leave unanswered, the fonts
// installed on this system answer (fontconfig, through kel::fontlookup).
#include <cctype>
#include <cstring>
#include <filesystem>

#include <fontlookup/FontLookup.h>
#include <win/shlobj.h>
#include <win/winreg.h>

#include <tessel/LocaleFreeText.h>

#include "core/ErrorReport.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/GStringText_p.h"
#include "core/GlobalSettings.h"

namespace {

struct StandardFontRow {
  const char* name;
  const char* trueTypeFile;  // in the Windows fonts folder, null for none
  const char* obliqueBase;   // the upright face that stands in, null for none
  double obliqueFactor;
};

// Rows may stand in any order: setupBaseFonts looks for every row's own file before it uses
// obliqueBase. Its first pass counts to 14, so the table size and that loop must change together.
const StandardFontRow standardFontTable[14] = {
    {"Courier", "cour.ttf", nullptr, 0},
    {"Courier-Bold", "courbd.ttf", nullptr, 0},
    {"Courier-BoldOblique", "courbi.ttf", "Courier-Bold", 0.212557},
    {"Courier-Oblique", "couri.ttf", "Courier", 0.212557},
    {"Helvetica", "arial.ttf", nullptr, 0},
    {"Helvetica-Bold", "arialbd.ttf", nullptr, 0},
    {"Helvetica-BoldOblique", "arialbi.ttf", "Helvetica-Bold", 0.212557},
    {"Helvetica-Oblique", "ariali.ttf", "Helvetica", 0.212557},
    {"Symbol", nullptr, nullptr, 0},
    {"Times-Bold", "timesbd.ttf", nullptr, 0},
    {"Times-BoldItalic", "timesbi.ttf", nullptr, 0},
    {"Times-Italic", "timesi.ttf", nullptr, 0},
    {"Times-Roman", "times.ttf", nullptr, 0},
    {"ZapfDingbats", nullptr, nullptr, 0},
};

const char* const fixedFontFolders[] = {"c:/windows/fonts", "c:/winnt/fonts"};
// Tried in this order within one folder, so a .pfa there is chosen before a .ttf of the same name;
// an earlier folder still beats a later one whatever the extension.
const char* const fontFileExtensions[] = {".pfa", ".pfb", ".ttf", ".ttc", ".otf"};
const char* const registryFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";

bool endsWithNoCase(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  // The length test must come first, because a text shorter than the tail would make the
  // subtraction wrap around.
  return text.size() >= n &&
         NSLocaleFree::EqualsIgnoringAsciiCase(text.c_str() + text.size() - n, tail);
}

// Backslashes of Windows paths become the core's '/'.
std::string slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Judges by the extension alone; anything other than .ttc or .otf counts as TrueType.
SystemFontKind kindOfFile(const std::string& path) {
  if (endsWithNoCase(path, ".ttc")) return systemFontTrueTypeCollection;
  if (endsWithNoCase(path, ".otf")) return systemFontOpenType;
  return systemFontTrueType;
}

// Opens the file instead of just checking that it exists, so one that cannot be read counts as
// missing and the search goes on.
bool fileOpens(const std::string& path) {
  FILE* file = openFileUtf8(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// A Windows drive folder names nothing here; joined as a relative path it would
// read fonts from the current folder.
bool usableFolder(const std::string& folder) {
  return !folder.empty() && std::filesystem::path(folder).is_absolute();
}

// Asks the shell for the fonts folder first, and builds one from the Windows directory when that
// call fails or names a per-user folder. For example, "C:\Windows" becomes "C:/Windows/Fonts".
std::string findWindowsFontFolder() {
  char buffer[MAX_PATH] = {};
  std::string folder;
  if (SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_FONTS, FALSE)) folder = buffer;
  const std::string lower = NSLocaleFree::AsciiLower(folder);
  if (lower.find("\\users\\") != std::string::npos) folder.clear();  // a per-user folder
  if (folder.empty()) {
    char windows[254] = {};
    GetSystemWindowsDirectoryA(windows, sizeof(windows));
    windows[sizeof(windows) - 1] = '\0';
    folder = windows;
    // A drive root already ends in a backslash, so one is added only where it is absent.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    folder += "Fonts";
  }
  return slashed(folder);
}

// Drops separators and case but keeps every letter: "Times New Roman,Bold" becomes
// "TIMESNEWROMANBOLD".
std::string squashedName(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != ',' && c != '-' && c != '_') out += NSLocaleFree::AsciiUpper(c);
  return out;
}

bool isNameSeparator(char c) { return c == ' ' || c == ',' || c == '-' || c == '_'; }

// Removes at most one occurrence and is case-sensitive, so callers must pass the word in the same
// case as the suffix.
void removeSuffix(std::string* word, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (word->size() >= n && word->compare(word->size() - n, n, suffix) == 0)
    word->resize(word->size() - n);
}

// Cleans each word of foundry and character-set endings before joining them in capitals:
// "TimesNewRomanPSMT" loses MT, then PS, and becomes "TIMESNEWROMAN". The endings are matched
// before upper-casing, so only their capital forms are removed.
std::string wordNormalizedFontName(const std::string& name) {
  std::string out;
  size_t pos = 0;
  while (pos < name.size()) {
    const std::string rest = name.substr(pos);
    // Drops a closing CMap name, so "Arial-Identity-H" is reduced to "ARIAL". It has to be tested
    // on the whole rest of the name, because its own hyphen would split it into two words.
    if (rest == "Identity-H" || rest == "Identity-V") break;
    // Starting one past pos guarantees progress even when the name begins with a separator.
    size_t end = pos + 1;
    while (end < name.size() && !isNameSeparator(name[end])) ++end;
    std::string word = name.substr(pos, end - pos);
    const size_t length = word.size();
    removeSuffix(&word, "MT");
    if (word.size() == length) removeSuffix(&word, "BT");
    removeSuffix(&word, "PS");
    removeSuffix(&word, "WGL4");
    out += NSLocaleFree::AsciiUpper(word);
    pos = end;
    while (pos < name.size() && isNameSeparator(name[pos])) ++pos;
  }
  return out;
}

struct StrippedName {
  std::string form;
  bool bold = false;
  bool italic = false;
};

// Expects capitals and peels endings until a round removes nothing, so their order does not
// matter: "ARIALBOLDITALIC" gives "ARIAL" with both flags set. REGULAR and ROMAN go without a
// flag, which turns "TIMESNEWROMANBOLD" into "TIMESNEW"; that is harmless to comparison because
// both names are treated alike.
StrippedName stripFontStyleSuffixes(std::string form) {
  StrippedName out;
  for (;;) {
    const size_t before = form.size();
    if (form.size() >= 4 && form.compare(form.size() - 4, 4, "BOLD") == 0) {
      form.resize(form.size() - 4);
      out.bold = true;
    } else if (form.size() >= 6 && form.compare(form.size() - 6, 6, "ITALIC") == 0) {
      form.resize(form.size() - 6);
      out.italic = true;
    } else {
      removeSuffix(&form, "REGULAR");
      if (form.size() == before) removeSuffix(&form, "ROMAN");
    }
    if (form.size() == before) break;
  }
  out.form = form;
  return out;
}

}  // namespace

int systemFontScore(const std::string& requested, const std::string& registered) {
  // Names must share their first two letters, which rejects most entries before the costlier
  // normalizing below.
  if (requested.size() < 2 || registered.size() < 2 ||
      !NSLocaleFree::EqualsIgnoringAsciiCase(requested.c_str(), registered.c_str(), 2))
    return 0;
  const std::string squashedA = squashedName(requested), squashedB = squashedName(registered);
  if (squashedA == squashedB) return 8;
  const std::string wordA = wordNormalizedFontName(requested);
  const std::string wordB = wordNormalizedFontName(registered);
  // Reached by pairs such as "ArialMT" and "Arial", which differ when squashed but are both
  // "ARIAL" as words.
  if (wordA == wordB) return 7;
  const StrippedName sa = stripFontStyleSuffixes(squashedA), sb = stripFontStyleSuffixes(squashedB);
  const StrippedName wa = stripFontStyleSuffixes(wordA), wb = stripFontStyleSuffixes(wordB);
  const bool squashedEqual = sa.form == sb.form, wordEqual = wa.form == wb.form;
  if (squashedEqual && sa.bold == sb.bold && sa.italic == sb.italic) return 6;
  if (wordEqual && wa.bold == wb.bold && wa.italic == wb.italic) return 5;
  // A wrong weight costs less than a wrong slant: against a registered "Arial", "Arial-Bold"
  // scores 4 here while "Arial-Italic" falls through to 2.
  if (squashedEqual && sa.italic == sb.italic) return 4;
  if (wordEqual && wa.italic == wb.italic) return 3;
  if (squashedEqual) return 2;
  if (wordEqual) return 1;
  return 0;
}

// Fills the standard fonts in three passes, each handling only what the earlier ones left open:
// real files in the Windows folders, sheared upright faces, then installed fonts. The registered
// fonts are appended last to their own list, so a second call would add them again.
void GlobalSettings::setupBaseFonts() {
  const std::string fontsFolder = findWindowsFontFolder();
  for (int row = 0; row < 14; ++row) addStandardFontFromFolders(row, fontsFolder);
  // A font named in fontFilesByName counts as present though it gets no entry here;
  // findBase14FontFile reaches it through findFontFile.
  auto missing = [this](const StandardFontRow& row) {
    return !standardFontFiles.count(row.name) && !fontFilesByName.count(row.name);
  };
  for (const StandardFontRow& row : standardFontTable) {
    if (!missing(row) || !row.obliqueBase) continue;
    // The base must have come from the folder pass. An upright face that only the installed fonts
    // supply is found too late to be sheared, so its oblique is looked up by its own name below.
    auto base = standardFontFiles.find(row.obliqueBase);
    if (base != standardFontFiles.end())
      standardFontFiles[row.name] = {base->second.path, base->second.fontNumber, row.obliqueFactor};
  }
  // What the Windows folders leave open, the fonts installed here answer.
  for (const StandardFontRow& row : standardFontTable) {
    if (!missing(row)) continue;
    kel::fontlookup::InstalledFont installed;
    if (kel::fontlookup::findFontByName(row.name, &installed))
      standardFontFiles[row.name] = {installed.path, installed.faceIndex, 0};
    else
      reportError(errConfig, -1, "No display font for '{0:s}'", row.name);
  }
  if (!fontsFolder.empty()) scanRegisteredFonts(fontsFolder);
}

bool GlobalSettings::addStandardFontFromFolders(int row, const std::string& fontsFolder) {
  const StandardFontRow& font = standardFontTable[row];
  if (fontFilesByName.count(font.name) || !font.trueTypeFile) return false;
  std::vector<std::string> folders = {fontsFolder};
  folders.insert(folders.end(), std::begin(fixedFontFolders), std::end(fixedFontFolders));
  for (const std::string& folder : folders) {
    if (!usableFolder(folder)) continue;
    GString path(folder.c_str());
    joinPath(&path, font.trueTypeFile);
    if (!fileOpens(textOf(&path))) continue;
    standardFontFiles[font.name] = {textOf(&path), 0, 0};
    return true;
  }
  return false;
}

void GlobalSettings::scanRegisteredFonts(const std::string& fontsFolder) {
  HKEY key = nullptr;
  // Without the key the list stays empty, and findSystemFontFile relies on the installed fonts
  // alone.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryFontsKey, 0,
                    KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS)
    return;
  for (DWORD index = 0;; ++index) {
    char name[1024] = {};
    BYTE data[1024] = {};
    // The lengths are reset each round because RegEnumValueA overwrites them. Offering 1023 of the
    // 1024 zeroed bytes leaves a terminator in place even when the stored string has none.
    DWORD nameLength = 1023, dataLength = 1023, type = 0;
    if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
        ERROR_SUCCESS)
      break;
    const std::string file = reinterpret_cast<const char*>(data);
    if (type != REG_SZ || nameLength < 1 || nameLength > 1023 || dataLength < 1 ||
        dataLength > 1023)
      continue;
    if (!endsWithNoCase(file, ".ttf") && !endsWithNoCase(file, ".ttc") &&
        !endsWithNoCase(file, ".otf"))
      continue;
    // Registry entries are often bare file names, which belong to the fonts folder; a drive path
    // or one starting with '/' is used as it stands.
    const bool absolute = (file.size() >= 3 && file[1] == ':' && file[2] == '\\') ||
                          (!file.empty() && file[0] == '/');
    const std::string path = slashed(absolute ? file : fontsFolder + "\\" + file);
    const std::string names = name;
    size_t start = 0;
    // One collection file can register several faces: "Cambria & Cambria Math (TrueType)" yields
    // "Cambria" as number 0 and "Cambria Math" as number 1, both with the same path. The position
    // in the list serves as the face index.
    for (int number = 0;; ++number) {
      const size_t amp = names.find(" & ", start);
      std::string part = names.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      // " (TrueType)" is 11 characters long, so a longer part is sure to keep some name after the
      // cut.
      if (part.size() > 11) {
        for (const char* suffix : {" (TrueType)", " (OpenType)"}) {
          if (part.size() >= std::strlen(suffix) &&
              part.compare(part.size() - std::strlen(suffix), std::strlen(suffix), suffix) == 0) {
            part.resize(part.size() - std::strlen(suffix));
            break;
          }
        }
      }
      systemFonts.push_back({part, path, kindOfFile(file), number});
      if (amp == std::string::npos) break;
      start = amp + 3;
    }
  }
  RegCloseKey(key);
}

// Threads that arrive during the setup wait in call_once until the tables are complete.
// setupBaseFonts must therefore never call a lookup that comes back here, or it would wait for
// itself.
void GlobalSettings::ensureBaseFonts() const {
  if (!baseFontsWhenAsked) return;
  // The settings object itself is never const: only the lookups that fill it on demand are.
  std::call_once(baseFontsOnce, [this] { const_cast<GlobalSettings*>(this)->setupBaseFonts(); });
}

// Tries the configured file, then each font folder with each extension, then the installed fonts.
// The configured name is matched before the slash test, so the configuration may use names that
// the test would refuse.
GString* GlobalSettings::findFontFile(const GString* fontName) const {
  ensureBaseFonts();
  auto configured = fontFilesByName.find(textOf(fontName));
  if (configured != fontFilesByName.end()) return new GString(configured->second.c_str());
  // A font name from a document must not lead out of the font folders.
  const char* name = textOf(fontName);
  if (std::strchr(name, '/') || std::strchr(name, '\\') || fontName->length() == 0) return nullptr;
  std::unique_ptr<GString> utf8(latin1ToUtf8(name));
  for (const std::string& folder : fontFolders) {
    for (const char* extension : fontFileExtensions) {
      GString* path = new GString(folder.c_str());
      joinPath(path, textOf(utf8.get()));
      path->append(extension);
      if (FILE* file = openFileUtf8(textOf(path), "rb")) {
        std::fclose(file);
        return path;
      }
      delete path;
    }
  }
  kel::fontlookup::InstalledFont installed;
  if (kel::fontlookup::findFontByName(name, &installed)) return new GString(installed.path.c_str());
  return nullptr;
}

GString* GlobalSettings::findBase14FontFile(const GString* fontName, int* fontNumber,
                                            double* oblique) const {
  ensureBaseFonts();
  // Fonts overridden in the configuration have no entry here, so they take the route through
  // findFontFile with face 0 and no shear.
  auto it = standardFontFiles.find(textOf(fontName));
  if (it != standardFontFiles.end()) {
    *fontNumber = it->second.fontNumber;
    *oblique = it->second.obliqueFactor;
    return new GString(it->second.path.c_str());
  }
  *fontNumber = 0;
  *oblique = 0;
  return findFontFile(fontName);
}

GString* GlobalSettings::findSystemFontFile(const GString* fontName, SystemFontKind* kind,
                                            int* fontNumber) const {
  ensureBaseFonts();
  const SystemFontEntry* best = nullptr;
  int bestScore = 0;
  for (const SystemFontEntry& entry : systemFonts) {
    const int score = systemFontScore(textOf(fontName), entry.name);
    // The strict comparison lets the earliest entry win a tie. Even a score of 1 is accepted
    // before the installed fonts are asked.
    if (score > bestScore) {
      bestScore = score;
      best = &entry;
    }
  }
  if (best) {
    *kind = best->kind;
    *fontNumber = best->fontNumber;
    return new GString(best->path.c_str());
  }
  kel::fontlookup::InstalledFont installed;
  if (!kel::fontlookup::findFontByName(textOf(fontName), &installed)) return nullptr;
  *kind = kindOfFile(installed.path);
  *fontNumber = installed.faceIndex;
  return new GString(installed.path.c_str());
}

GString* GlobalSettings::findCCFontFile(const GString* collection) const {
  auto it = collectionFontFiles.find(textOf(collection));
  if (it != collectionFontFiles.end()) return new GString(it->second.c_str());
  // Used only when the configuration names no file for the collection. A collection outside this
  // table gets null, as does one whose language has no installed font.
  static const struct {
    const char* collection;
    const char* language;
  } languages[] = {{"Adobe-Japan1", "ja"}, {"Adobe-GB1", "zh-cn"}, {"Adobe-CNS1", "zh-tw"},
                   {"Adobe-Korea1", "ko"}, {"Adobe-KR", "ko"}};
  for (const auto& l : languages) {
    kel::fontlookup::InstalledFont installed;
    // compare gives 0 for equal names, and testing it first limits the font search to the matching
    // language.
    if (!collection->compare(l.collection) &&
        kel::fontlookup::findFontForLanguage(l.language, &installed))
      return new GString(installed.path.c_str());
  }
  return nullptr;
}
