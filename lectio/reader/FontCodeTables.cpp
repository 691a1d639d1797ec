#include "reader/FontCodeTables.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "content/font/FoFiTrueType.h"
#include "content/font/FontFileIdentify.h"
#include "core/Memory.h"
#include "core/ToUnicodeMap.h"
#include "pictor/Fonts.h"
#include "tessel/File.h"

namespace Lectio {
namespace {

// A ToUnicode map may name any code of four bytes; tables stop at 16-bit codes.
constexpr unsigned kMaxTableLength = 65536;

std::string Utf8(const std::wstring& path) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path);
}

// The font's map with one reference, released by the holder.
struct HeldToUnicode {
  explicit HeldToUnicode(GfxFont* font)
      : map(font->isCIDFont() ? static_cast<GfxCIDFont*>(font)->getToUnicode()
                              : static_cast<Gfx8BitFont*>(font)->getToUnicode()) {}
  ~HeldToUnicode() {
    if (map) map->decRefCount();
  }
  HeldToUnicode(const HeldToUnicode&) = delete;
  HeldToUnicode& operator=(const HeldToUnicode&) = delete;
  ToUnicodeMap* map;
};

bool FirstUnicode(const ToUnicodeMap& map, unsigned code, unsigned* value) {
  unsigned units[ToUnicodeMap::maxUnits];
  if (map.mapToUnicode(code, units, ToUnicodeMap::maxUnits) <= 0) return false;
  *value = units[0];
  return true;
}

std::unique_ptr<FoFiTrueType> ParseTrueType(const LoadedFontFile& file) {
  if (file.bytes && file.length <= size_t(std::numeric_limits<int>::max()))
    return std::unique_ptr<FoFiTrueType>(
        FoFiTrueType::make(file.bytes.get(), int(file.length), file.faceIndex, false));
  return std::unique_ptr<FoFiTrueType>(FoFiTrueType::load(Utf8(file.path).c_str(), file.faceIndex));
}

// The file's face made the manager's current font: from the bytes in hand when they are
// held (the path may then name no file), else from the file.
bool LoadInManager(NSFonts::IFontManager* manager, const LoadedFontFile& file, double size) {
  if (!manager) return false;
  return file.bytes ? manager->LoadFontFromBytes(file.path, file.bytes, file.length,
                                                 file.faceIndex, size, 72, 72)
                    : manager->LoadFontFromFile(file.path, file.faceIndex, size, 72, 72);
}

// The program's kind, read from the bytes in hand when they are held.
FontFileKind IdentifyLoadedFile(const LoadedFontFile& file) {
  return file.bytes ? identifyFontBytes(file.bytes.get(), file.length)
                    : identifyFontFile(Utf8(file.path).c_str());
}

// Simple font codes through a TrueType program's character maps (256 entries).
std::vector<int> ByCharacterMaps(const Gfx8BitFont& font, const LoadedFontFile& file) {
  std::vector<int> table;
  std::unique_ptr<FoFiTrueType> program = ParseTrueType(file);
  if (!program) return table;
  int* map = font.getCodeToGIDMap(program.get());
  if (!map) return table;
  table.assign(map, map + 256);
  memFree(map);
  for (int& gid : table) gid = std::max(gid, 0);
  return table;
}

// Glyph indices by name in a stored program's list, as a font manager answers them: the
// first glyph of the name, 0 for a name the program lacks.
class NamedGlyphs {
 public:
  explicit NamedGlyphs(const std::vector<std::string>& order) {
    for (size_t gid = order.size(); gid-- > 0;) byName_[order[gid]] = unsigned(gid);
  }
  unsigned Find(const std::string& name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? 0 : found->second;
  }

 private:
  std::unordered_map<std::string, unsigned> byName_;
};

// Simple font codes through the glyph names of their encoding, looked up in the loaded
// file (a stored program's names without the manager); a code whose name the file lacks
// takes the glyph of its Unicode value, which the manager answers.
std::vector<int> ByGlyphNames(const Gfx8BitFont& font, const LoadedFontFile& file,
                              NSFonts::IFontManager* manager,
                              const std::vector<uint16_t>& codeToUnicode) {
  std::vector<int> table;
  int managerReady = -1;  // not asked yet
  auto loaded = [&] {
    if (managerReady < 0)
      managerReady = LoadInManager(manager, file, 1.0);
    return managerReady == 1;
  };
  const bool named = !file.glyphOrder.empty();
  if (!named && !loaded()) return table;
  const NamedGlyphs stored(file.glyphOrder);
  table.assign(256, 0);
  for (int code = 0; code < 256; ++code) {
    unsigned gid = 0;
    if (const char* name = font.glyphNames[code]) {
      // The manager's own way with the name: through wide text and back to UTF-8.
      const std::wstring wide =
          NSFile::CUtf8Converter::GetUnicodeFromCharPtr(name, long(std::strlen(name)));
      gid = named ? stored.Find(Utf8(wide)) : manager->GetNameIndex(wide);
    }
    const int unicode = size_t(code) < codeToUnicode.size() ? codeToUnicode[size_t(code)] : 0;
    if (gid == 0 && unicode > 0x20 && loaded()) gid = manager->GetGIDByUnicode(unsigned(unicode));
    table[size_t(code)] = int(gid);
  }
  return table;
}

// Simple font codes as character codes of the loaded file's own map (256 entries).
std::vector<int> ByManagerCodes(const LoadedFontFile& file, NSFonts::IFontManager* manager) {
  std::vector<int> table;
  if (!LoadInManager(manager, file, 10.0)) return table;
  table.assign(256, 0);
  for (unsigned code = 0; code < 256; ++code) table[code] = int(manager->GetGIDByUnicode(code));
  return table;
}

// Programs whose glyphs carry names of their own (Type 1, CFF inside OpenType).
bool HasGlyphNames(FontFileKind kind) {
  return kind == fontFileType1Segmented || kind == fontFileType1Text ||
         kind == fontFileOpenTypeCFF8Bit;
}

bool IsTrueTypeFile(FontFileKind kind) {
  return kind == fontFileTrueType || kind == fontFileTrueTypeCollection;
}

// Types 1 to 3: a TrueType file through its character maps, any other through names.
std::vector<int> Type1Table(const Gfx8BitFont& font, const LoadedFontFile& file,
                            FontFileKind kind, NSFonts::IFontManager* manager,
                            const std::vector<uint16_t>& codeToUnicode) {
  if (IsTrueTypeFile(kind)) return ByCharacterMaps(font, file);
  return ByGlyphNames(font, file, manager, codeToUnicode);
}

// Types 5 and 6: a named-glyph program through names, else the character maps, else the
// manager's own map.
std::vector<int> TrueTypeTable(const Gfx8BitFont& font, const LoadedFontFile& file,
                               FontFileKind kind, NSFonts::IFontManager* manager,
                               const std::vector<uint16_t>& codeToUnicode) {
  if (HasGlyphNames(kind)) return ByGlyphNames(font, file, manager, codeToUnicode);
  if (ParseTrueType(file)) return ByCharacterMaps(font, file);
  return ByManagerCodes(file, manager);
}

// Type 9: the CID map of the OpenType program's CFF table.
std::vector<int> OpenTypeCidTable(const LoadedFontFile& file) {
  std::vector<int> table;
  std::unique_ptr<FoFiTrueType> program = ParseTrueType(file);
  if (!program || !program->hasTable("CFF ")) return table;
  int count = 0;
  int* map = program->getCIDToGIDMap(&count);
  if (map && count > 0) table.assign(map, map + count);
  memFree(map);
  return table;
}

// Types 10 and 11 in an installed face: each code's first Unicode value through the face's
// Unicode character maps (platform 3 encoding 1, or platform 0), in file order.
std::vector<int> InstalledCidTable(GfxCIDFont* font, const LoadedFontFile& file) {
  std::vector<int> table;
  HeldToUnicode toUnicode(font);
  std::unique_ptr<FoFiTrueType> program = toUnicode.map ? ParseTrueType(file) : nullptr;
  if (!program) return table;
  std::vector<int> chosen;
  for (int i = 0; i < program->getCmapCount(); ++i) {
    const int platform = program->getCmapPlatform(i), encoding = program->getCmapEncoding(i);
    if ((platform == 3 && encoding == 1) || platform == 0) chosen.push_back(i);
  }
  if (chosen.empty()) return table;
  table.assign(std::min(toUnicode.map->getLength(), kMaxTableLength), 0);
  for (unsigned code = 0; code < table.size(); ++code) {
    unsigned unicode = 0;
    if (!FirstUnicode(*toUnicode.map, code, &unicode)) continue;
    for (int cmap : chosen) {
      const int gid = program->mapCodeToGID(cmap, int(unicode));
      if (gid != 0) {
        table[code] = gid;
        break;
      }
    }
  }
  return table;
}

CodeToGIDResult CompositeTable(GfxCIDFont* font, const LoadedFontFile& file) {
  CodeToGIDResult result;
  const bool ownMap = !font->cidToGlyph.empty();
  switch (file.type) {
    case fontCIDType0COT:
      if (file.systemFont || !ownMap)
        result.codeToGID = OpenTypeCidTable(file);
      else
        result.codeToGID = font->cidToGlyph;
      break;
    case fontCIDType2:
    case fontCIDType2OT:
      if (file.systemFont)
        result.codeToGID = InstalledCidTable(font, file);
      else if (ownMap)
        result.codeToGID = font->cidToGlyph;
      break;
    default:  // CID Type 0 and 0C: CIDs select glyphs
      break;
  }
  // An embedded program without a table is addressed by CID.
  result.identityGIDs = result.codeToGID.empty() && !file.systemFont;
  return result;
}

}  // namespace

std::vector<uint16_t> CodeToUnicodeTable(GfxFont* font) {
  std::vector<uint16_t> table;
  HeldToUnicode toUnicode(font);
  if (!toUnicode.map) return table;
  table.resize(std::min(toUnicode.map->getLength(), kMaxTableLength));
  for (unsigned code = 0; code < table.size(); ++code) {
    unsigned unicode = 0;
    if (FirstUnicode(*toUnicode.map, code, &unicode))
      table[code] = uint16_t(unicode & 0xFFFF);
    else
      table[code] = font->isCIDFont() ? 0 : uint16_t(code);
  }
  return table;
}

CodeToGIDResult CodeToGIDTable(GfxFont* font, const LoadedFontFile& file,
                               NSFonts::IFontManager* manager,
                               const std::vector<uint16_t>& codeToUnicode) {
  CodeToGIDResult result;
  const bool composite = font->isCIDFont();
  switch (file.type) {
    case fontType1:
    case fontType1C:
    case fontType1COT:
    case fontTrueType:
    case fontTrueTypeOT: {
      // A composite font re-typed as a simple kind has no simple table to build.
      if (composite) return result;
      const auto& simple = *static_cast<Gfx8BitFont*>(font);
      const FontFileKind kind = IdentifyLoadedFile(file);
      result.codeToGID = file.type == fontTrueType || file.type == fontTrueTypeOT
                             ? TrueTypeTable(simple, file, kind, manager, codeToUnicode)
                             : Type1Table(simple, file, kind, manager, codeToUnicode);
      return result;
    }
    case fontCIDType0:
    case fontCIDType0C:
    case fontCIDType0COT:
    case fontCIDType2:
    case fontCIDType2OT:
      if (composite) return CompositeTable(static_cast<GfxCIDFont*>(font), file);
      if (file.type == fontCIDType0COT) result.codeToGID = OpenTypeCidTable(file);
      return result;
    default:
      result.usable = false;
      return result;
  }
}

}  // namespace Lectio
