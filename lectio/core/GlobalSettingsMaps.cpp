// GlobalSettings: where CMaps, ToUnicode CMaps and character-collection maps are
// found, and their caches.
#include <cstring>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/GStringText_p.h"
#include "core/GlobalSettings.h"
#include "core/WStringToGString.h"

namespace {

// setCMapFolder and setCMapMemory register one collectionUnicodeFiles entry under each of these
// names, and getCidToUnicode answers null for a name without an entry.
const char* const collections[] = {"Adobe-GB1", "Adobe-Korea1", "Adobe-KR", "Adobe-Japan1"};

// Map names come from documents: one that names a path (a separator, a drive, or a
// step up) would open files outside the folders, devices that never end included.
bool isPlainFileName(const std::string& name) {
  // Refusing a colon as well as both slashes also stops a drive form such as "C:x", which has no
  // separator.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

// A copy of the folders, taken under the lock: the files are opened without it.
std::vector<std::string> foldersOf(std::shared_mutex& lock,
                                   const std::vector<std::string>& folders) {
  const std::shared_lock<std::shared_mutex> hold(lock);
  return folders;
}

// Tries the folders in their stored order, so the first one holding the name wins. An open file
// belongs to the caller, who must close it; null means the name was refused or no folder has it.
FILE* openInFolders(const std::vector<std::string>& folders, const GString* name) {
  if (!isPlainFileName(textOf(name))) return nullptr;
  for (const std::string& folder : folders) {
    GString path(folder.c_str());
    joinPath(&path, textOf(name));
    if (FILE* file = openFileUtf8(textOf(&path), "r")) return file;
  }
  return nullptr;
}

// The glyph names of a name-to-Unicode file ("code name" lines, the code in hex), added to
// `names`; nothing when the file cannot be read.
void readGlyphUnicodeFile(const std::string& path,
                          std::vector<std::pair<std::string, int>>* names) {
  FILE* file = openFileUtf8(path.c_str(), "r");
  if (!file) return;
  char line[256];
  while (readLine(line, sizeof(line), file)) {
    char* save = nullptr;
    // strtok_r cuts the line in place and keeps its position in `save`, so the second call
    // continues after the code. The line "0410 afii10017" gives the pair ("afii10017", 1040).
    const char* code = strtok_r(line, " \t\r\n", &save);
    const char* name = code ? strtok_r(nullptr, " \t\r\n", &save) : nullptr;
    unsigned value = 0;
    // A line with fewer than two words, or whose first word does not start as a hex number, is
    // skipped without ending the read.
    if (name && std::sscanf(code, "%x", &value) == 1)
      names->emplace_back(name, static_cast<int>(value));
  }
  std::fclose(file);
}

}  // namespace

FILE* GlobalSettings::findCMapFile(const GString* collection, const GString* cMapName) const {
  std::vector<std::string> folders;
  {
    // Lookup and copy share one hold of the lock, since setCMapFolder may change both the map and
    // the vector; foldersOf would only cover the copy.
    const std::shared_lock<std::shared_mutex> hold(foldersLock);
    auto it = collectionCMapFolders.find(textOf(collection));
    if (it == collectionCMapFolders.end()) return nullptr;
    folders = it->second;
  }
  return openInFolders(folders, cMapName);
}

FILE* GlobalSettings::findToUnicodeFile(const GString* name) const {
  return openInFolders(foldersOf(foldersLock, toUnicodeFolders), name);
}

CMap* GlobalSettings::getCMap(const GString* collection, const GString* cMapName) {
  const std::lock_guard<std::recursive_mutex> lock(mapCacheLock);
  return cmapCache.get(collection, cMapName);
}

// mapCacheLock stays held from the cache check to the add, so two threads asking for the same
// collection cannot both load it. A failed load is not cached, and the next call tries again.
ToUnicodeMap* GlobalSettings::getCidToUnicode(const GString* collection) {
  const std::lock_guard<std::recursive_mutex> lock(mapCacheLock);
  if (ToUnicodeMap* map = collectionMapCache.get(collection)) return map;
  {
    // foldersLock is taken inside mapCacheLock here; code holding foldersLock must not then wait
    // for mapCacheLock, or two threads could block each other. The block ends this hold before the
    // map is loaded.
    const std::shared_lock<std::shared_mutex> hold(foldersLock);
    if (!collectionUnicodeFiles.count(textOf(collection))) return nullptr;
  }
  ToUnicodeMap* map = ToUnicodeMap::fromCollection(collection);
  if (map) collectionMapCache.add(map);
  return map;
}

ToUnicodeMap* GlobalSettings::getUnicodeToUnicode(const GString* fontName) {
  const std::string name = textOf(fontName);
  const std::string* file = nullptr;
  // The first entry whose key occurs anywhere in the font name wins, so a more specific key has to
  // stand before a shorter one that it contains.
  for (const auto& remap : fontUnicodeRemaps) {
    if (name.find(remap.first) != std::string::npos) {
      file = &remap.second;
      break;
    }
  }
  if (!file) return nullptr;
  GString fileName(file->c_str());
  const std::lock_guard<std::recursive_mutex> lock(mapCacheLock);
  // The cache is keyed by the remap file, not the font, so fonts that match the same file share
  // one map.
  if (ToUnicodeMap* map = remapMapCache.get(&fileName)) return map;
  ToUnicodeMap* map = ToUnicodeMap::parseRemapFile(&fileName);
  if (map) remapMapCache.add(map);
  return map;
}

// Registers a folder once. The glyph name files are read between the two lock holds, so file
// access never keeps readers of the settings waiting; the second check, at the insert, decides
// which thread registers.
void GlobalSettings::setCMapFolder(std::wstring folder) {
  std::unique_ptr<GString> utf8(WStringToGString(folder));
  const std::string f = textOf(utf8.get());
  {
    const std::shared_lock<std::shared_mutex> hold(foldersLock);
    if (cmapFolders.count(f)) return;
  }
  std::vector<std::pair<std::string, int>> names;
  for (const char* script : {"Bulgarian", "Greek", "Thai"})
    readGlyphUnicodeFile(f + "/" + script + ".nameToUnicode", &names);
  const std::unique_lock<std::shared_mutex> hold(foldersLock);
  // Another thread may have registered it meanwhile.
  if (!cmapFolders.insert(f).second) return;
  // A folder registered later replaces these paths, while the CMap folders below accumulate and
  // are searched oldest first.
  for (const char* collection : collections)
    collectionUnicodeFiles[collection] = f + "/" + collection + ".cidToUnicode";
  // A name that is already in the table takes the code added last.
  for (const auto& name : names) glyphUnicodes.add(name.first.c_str(), name.second);
  for (const char* collection : {"Adobe-GB1", "Adobe-Japan1", "Adobe-Korea1", "Adobe-KR"})
    collectionCMapFolders[collection].push_back(f + "/CMap");
  toUnicodeFolders.push_back(f + "/CMap");
}

void GlobalSettings::setCMapMemory() {
  const std::unique_lock<std::shared_mutex> hold(foldersLock);
  for (const char* collection : collections) collectionUnicodeFiles[collection] = "";
}

void GlobalSettings::setReaderValues(const std::wstring& folder, void* manager) {
  // One exclusive hold covers both assignments, so no reader can get in between them.
  const std::unique_lock<std::shared_mutex> hold(foldersLock);
  tempFolder = folder;
  fontManager = manager;
}

std::wstring GlobalSettings::getTempFolder() const {
  const std::shared_lock<std::shared_mutex> hold(foldersLock);
  return tempFolder;
}

void* GlobalSettings::getFontManager() const {
  // The lock guards the pointer only, not what is later done with the object behind it.
  const std::shared_lock<std::shared_mutex> hold(foldersLock);
  return fontManager;
}
