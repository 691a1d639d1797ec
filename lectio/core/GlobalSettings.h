// GlobalSettings: the one process-wide settings object of the PDF reader. It
// holds the switches the reader consults, where font files, CMap files and
// character-collection maps are found, the standard-14 and system font catalogue,
// the values of the optional configuration file "lectiorc", and three
// four-slot caches of CMaps and ToUnicode maps.
//
// Ownership: the reader front creates the object, stores it in globalSettings,
// and clears the pointer after deleting it; every user reads the pointer at the
// moment of use. Paths handed out are new GStrings the caller deletes; maps are
// new references the caller releases; files are open C files the caller closes.
// Thread: any. What the configuration file and the constructor fill stays as it is
// afterwards. What the reader front may change while other readers draw (the CMap
// folders with their glyph names and collection files, the last reader's temporary folder
// and font manager) is guarded by foldersLock, readers sharing it; the
// three map caches, which move on every lookup, by mapCacheLock (recursive: reading a CMap
// reads the CMaps it uses through the cache). Lock order: mapCacheLock, then foldersLock;
// nothing else is taken or called out to (no file is read) under foldersLock.
// The maps handed out may be used on any thread (their reference counts are atomic).
// Failure: lookups answer null or 0; the configuration file's problems are
// reported (Config Error) and skipped.
#ifndef LECTIO_CORE_GLOBALSETTINGS_H
#define LECTIO_CORE_GLOBALSETTINGS_H

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/CMap.h"
#include "core/ConfigValues.h"
#include "core/GlyphNameMap.h"
#include "core/ToUnicodeMap.h"

class GString;

struct StandardFontFile {
  std::string path;
  int fontNumber = 0;        // face index inside a collection file
  double obliqueFactor = 0;  // horizontal shear for an upright stand-in, else 0
};

enum SystemFontKind { systemFontTrueType = 2, systemFontTrueTypeCollection = 3, systemFontOpenType = 4 };

struct SystemFontEntry {
  std::string name;  // registry name without " (TrueType)" / " (OpenType)"
  std::string path;
  SystemFontKind kind;
  int fontNumber;
};

class GlobalSettings {
 public:
  // configFile: the configuration file to read first; null or empty for the
  // usual places ($HOME/lectiorc, then lectiorc beside the executable).
  explicit GlobalSettings(const char* configFile = nullptr);
  ~GlobalSettings();
  GlobalSettings(const GlobalSettings&) = delete;
  GlobalSettings& operator=(const GlobalSettings&) = delete;

  // Switches.
  int getDrawAnnotations() const { return drawAnnotations; }
  int getDrawFormFields() const { return drawFormFields; }
  int getErrQuiet() const { return errQuiet; }
  void setErrQuiet(int quiet) { errQuiet = quiet; }
  int getPrintCommands() const { return printCommands; }
  int getMapNumericCharNames() const { return mapNumericCharNames; }
  int getMapUnknownCharNames() const { return mapUnknownCharNames; }

  // Glyph names: 0 when the name is unknown.
  int getMacRomanCharCode(const char* glyphName) const;
  unsigned mapNameToUnicode(const char* glyphName) const;

  // Fonts: new paths owned by the caller, null when nothing is found.
  GString* findFontFile(const GString* fontName) const;
  GString* findBase14FontFile(const GString* fontName, int* fontNumber, double* oblique) const;
  // kind and fontNumber are written only when a font is found.
  GString* findSystemFontFile(const GString* fontName, SystemFontKind* kind, int* fontNumber) const;
  GString* findCCFontFile(const GString* collection) const;
  bool isDroppedFont(const char* fontName) const;
  void setupBaseFonts();
  // The same, done by the first of the three font lookups above that is asked (once, on
  // whichever thread asks first), so that a reader that never needs them does not pay.
  void setupBaseFontsWhenAsked() { baseFontsWhenAsked = true; }

  // Character maps.
  FILE* findCMapFile(const GString* collection, const GString* cMapName) const;
  FILE* findToUnicodeFile(const GString* name) const;
  CMap* getCMap(const GString* collection, const GString* cMapName);
  ToUnicodeMap* getCidToUnicode(const GString* collection);
  ToUnicodeMap* getUnicodeToUnicode(const GString* fontName);

  // PostScript output settings (only the configuration file fills them).
  int getPSEmbedType1() const { return values.psEmbedType1; }
  int getPSEmbedTrueType() const { return values.psEmbedTrueType; }
  int getPSEmbedCIDPostScript() const { return values.psEmbedCIDPostScript; }
  int getPSEmbedCIDTrueType() const { return values.psEmbedCIDTrueType; }
  int getPSFontPassthrough() const { return values.psFontPassthrough; }
  GString* getPSResidentFont(const GString* fontName) const;
  // Borrowed; null when none is configured.
  const PSResidentFont16* getPSResidentFont16(const GString* fontName, int wMode) const;
  const PSResidentFont16* getPSResidentFontCC(const GString* collection, int wMode) const;
  // Every value the configuration file accepts, consulted or not.
  const ConfigValues& getConfigValues() const { return values; }

  // For the reader front. A folder registered once is not registered again.
  void setCMapFolder(std::wstring folder);
  void setCMapMemory();
  // The last reader's values (each reader passes its own to its devices).
  void setReaderValues(const std::wstring& tempFolder, void* fontManager);
  std::wstring getTempFolder() const;
  void* getFontManager() const;

 private:
  friend class ConfigFileReader;

  void setDataDirVariable();
  void addBuiltinGlyphNames();
  void readConfigFromUsualPlaces(const char* configFile);
  void scanRegisteredFonts(const std::string& fontsFolder);
  bool addStandardFontFromFolders(int row, const std::string& fontsFolder);
  void ensureBaseFonts() const;

  GlyphNameMap macRomanCodes;
  std::map<std::string, std::string> configVariables;
  GlyphNameMap glyphUnicodes;
  std::map<std::string, std::string> collectionUnicodeFiles;
  std::map<std::string, std::string> fontUnicodeRemaps;
  std::map<std::string, std::vector<std::string>> collectionCMapFolders;
  std::vector<std::string> toUnicodeFolders;
  std::map<std::string, std::string> fontFilesByName;
  std::vector<std::string> fontFolders;
  std::map<std::string, std::string> collectionFontFiles;
  std::map<std::string, StandardFontFile> standardFontFiles;
  bool baseFontsWhenAsked = false;
  mutable std::once_flag baseFontsOnce;
  std::vector<SystemFontEntry> systemFonts;
  int drawAnnotations = 1;
  int drawFormFields = 1;
  int mapNumericCharNames = 1;
  int mapUnknownCharNames = 0;
  std::map<std::string, int> droppedFonts;
  int printCommands = 0;
  int errQuiet = 0;
  ConfigValues values;
  RecentToUnicodeMaps collectionMapCache{4};
  RecentToUnicodeMaps remapMapCache{4};
  RecentCMaps cmapCache;
  std::recursive_mutex mapCacheLock;  // guards the three caches
  // Guards glyphUnicodes, collectionUnicodeFiles, collectionCMapFolders, toUnicodeFolders,
  // cmapFolders, tempFolder and fontManager.
  mutable std::shared_mutex foldersLock;
  std::set<std::string> cmapFolders;  // registered by setCMapFolder
  std::wstring tempFolder;
  void* fontManager = nullptr;
};

extern GlobalSettings* globalSettings;

// How well a registered system font name matches a requested one: 8 for the same
// letters, 7 for the same words, down to 1 for the same words after style
// suffixes are set aside, 0 for no match.
int systemFontScore(const std::string& requested, const std::string& registered);

#endif  // LECTIO_CORE_GLOBALSETTINGS_H
