/*
 * Turns font bytes into a table directory, a list of cmap subtables and a glyph count, which later
 * queries work from. Both load and make construct the object and run parse, which locates the
 * face, reads the directory, insists on the required tables and only then reads the values inside
 * them. Positions are computed in long long or kept under limits checked beforehand, so that
 * hostile or damaged offsets cannot wrap around an int. Glyph names are left until the first
 * glyphForName, which fills mutable members from a const method.
 */
#include "content/font/FoFiTrueType.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "content/font/FoFiType1C.h"
#include "content/font/FontNameTables.h"
#include "core/FileHelpers.h"
#include "core/Memory.h"

namespace {

unsigned tagOf(const char* tag) {
  // Packs the letters big-endian to match what readU32 returns: "glyf" is 0x676c7966. The uint8_t
  // casts stop a char above 0x7f from being sign-extended.
  return (unsigned(uint8_t(tag[0])) << 24) | (unsigned(uint8_t(tag[1])) << 16) |
         (unsigned(uint8_t(tag[2])) << 8) | uint8_t(tag[3]);
}

bool endsWith(const char* s, const char* suffix) {
  const size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace

FoFiTrueType::FoFiTrueType(const unsigned char* data, int length, bool owned, bool resourceFork)
    : FoFiBase(data, length, owned), resourceFork_(resourceFork) {}

FoFiTrueType::~FoFiTrueType() = default;

FoFiTrueType* FoFiTrueType::load(const char* path, int faceIndex) {
  FILE* file = openFileUtf8(path, "rb");
  if (!file) return nullptr;
  unsigned char* data = nullptr;
  int length = -1;
  if (fileSeek(file, 0, SEEK_END) == 0) length = fileTell(file);
  if (length > 0 && fileSeek(file, 0, SEEK_SET) == 0) {
    data = static_cast<unsigned char*>(memAlloc(length));
    // A short read counts as failure, so the parser never sees bytes that were not filled in.
    if (data && std::fread(data, 1, size_t(length), file) != size_t(length)) {
      memFree(data);
      data = nullptr;
    }
  }
  std::fclose(file);
  if (!data) return nullptr;
  // The parser owns the buffer from here on, so deleting it after a failed parse frees the bytes
  // too. The suffix test is case-sensitive.
  auto* font = new FoFiTrueType(data, length, true, endsWith(path, ".dfont"));
  if (!font->parse(faceIndex)) {
    delete font;
    return nullptr;
  }
  return font;
}

FoFiTrueType* FoFiTrueType::make(const unsigned char* data, int length, int faceIndex,
                                 bool resourceFork) {
  auto* font = new FoFiTrueType(data, length, false, resourceFork);
  if (!font->parse(faceIndex)) {
    delete font;
    return nullptr;
  }
  return font;
}

// Finds where the face's table directory begins in a resource fork, a collection or a plain font.
bool FoFiTrueType::findFontStart(int faceIndex, int* start) const {
  bool ok = true;
  if (resourceFork_) {
    const long long dataOffset = readU32(0, &ok);
    const long long mapOffset = readU32(4, &ok);
    // The margin lets the reads at mapOffset + 24 and + 28 be computed as int.
    if (!ok || mapOffset > INT_MAX - 32) return false;
    const long long typeList = mapOffset + readU16(int(mapOffset) + 24, &ok);
    // The map stores the number of types less one, so a stored 0 means one type. lastFont below
    // follows the same convention, which is why faceIndex may equal it.
    const int typeCount = readU16(int(mapOffset) + 28, &ok) + 1;
    if (!ok || typeList > INT_MAX - 2 - 8LL * typeCount) return false;
    for (int i = 0; i < typeCount; ++i) {
      const int entry = int(typeList) + 2 + 8 * i;
      if (readU32(entry, &ok) != tagOf("sfnt")) {
        if (!ok) return false;
        continue;
      }
      const int lastFont = readU16(entry + 4, &ok);
      const long long refList = typeList + readU16(entry + 6, &ok);
      if (!ok || faceIndex < 0 || faceIndex > lastFont) return false;
      // References take 12 bytes each, with the data offset at byte 4: face 2 is read at refList +
      // 28.
      const long long ref = refList + 12LL * faceIndex + 4;
      if (ref > INT_MAX) return false;
      // Only the low 24 bits are the offset, as the top byte holds attributes. The final 4 skips
      // the length word in front of the resource's data.
      const long long at = dataOffset + (readU32(int(ref), &ok) & 0xffffff) + 4;
      if (!ok || at > INT_MAX) return false;
      *start = int(at);
      return true;
    }
    return false;
  }
  if (readU32(0, &ok) == tagOf("ttcf")) {
    const unsigned fonts = readU32(8, &ok);
    // The last test keeps 12 + 4 * faceIndex inside an int. Face offsets start at byte 12, so face
    // 1 is read at byte 16.
    if (!ok || faceIndex < 0 || unsigned(faceIndex) >= fonts || faceIndex > (INT_MAX - 16) / 4)
      return false;
    const unsigned at = readU32(12 + 4 * faceIndex, &ok);
    if (!ok || at > INT_MAX) return false;
    *start = int(at);
    return true;
  }
  *start = 0;
  // A plain font has one face, and faceIndex is ignored.
  return ok;
}

bool FoFiTrueType::parse(int faceIndex) {
  // Offsets inside a table add small amounts to positions below the data's end;
  // this margin keeps every such sum inside an int.
  if (length_ > INT_MAX - 0x100000) return false;
  int start;
  if (!findFontStart(faceIndex, &start) || start > length_) return false;
  // The order matters: readGlyphCount uses the results of findTable as indexes without testing for
  // -1, which is sound only after hasRequiredTables has succeeded.
  if (!readTableDirectory(start) || !hasRequiredTables() || !readCmapDirectory() ||
      !readGlyphCount())
    return false;
  return true;
}

bool FoFiTrueType::readTableDirectory(int start) {
  // Table offsets of a resource-fork font count from the font's start.
  const long long offsetBase = resourceFork_ ? start : 0;
  bool ok = true;
  openTypeCFF = readU32(start, &ok) == tagOf("OTTO");
  const int count = readU16(start + 4, &ok);
  if (!ok) return false;
  for (int i = 0; i < count; ++i) {
    // Records of 16 bytes follow a 12-byte header, so record 3 is at start + 60.
    const long long record = start + 12LL + 16LL * i;
    if (record > INT_MAX - 16) return false;
    Table t;
    t.tag = readU32(int(record), &ok);
    t.checksum = readU32(int(record) + 4, &ok);
    const long long offset = offsetBase + readU32(int(record) + 8, &ok);
    const long long length = readU32(int(record) + 12, &ok);
    if (!ok) return false;
    // A table that does not fit the data is left out instead of failing the font. If it was a
    // required one, hasRequiredTables rejects the font afterwards; an optional one just appears
    // absent.
    if (offset > INT_MAX || length > INT_MAX || !regionValid(int(offset), int(length))) continue;
    t.offset = int(offset);
    t.length = int(length);
    tables_.push_back(t);
  }
  return true;
}

bool FoFiTrueType::hasRequiredTables() const {
  const char* required[] = {"head", "hhea", "maxp", "hmtx"};
  for (const char* tag : required)
    if (findTable(tag) < 0) return false;
  return openTypeCFF ? findTable("CFF ") >= 0 : (findTable("loca") >= 0 && findTable("glyf") >= 0);
}

bool FoFiTrueType::readCmapDirectory() {
  const int cmap = findTable("cmap");
  // A font with no usable cmap still loads, with zero subtables.
  if (cmap < 0 || tables_[size_t(cmap)].length <= 3) return true;
  const Table& t = tables_[size_t(cmap)];
  bool ok = true;
  const int subtables = readU16(t.offset + 2, &ok);
  for (int i = 0; i < subtables && ok; ++i) {
    const long long record = t.offset + 4LL + 8LL * i;
    if (record > INT_MAX - 8) return false;
    Cmap c;
    c.platform = readU16(int(record), &ok);
    c.encoding = readU16(int(record) + 2, &ok);
    const unsigned offset = readU32(int(record) + 4, &ok);
    if (!ok) return false;
    // A subtable starting beyond the cmap table is skipped, so indexes into cmaps_ can differ from
    // the positions in the file.
    if (offset >= unsigned(t.length)) continue;
    c.offset = t.offset + int(offset);
    c.format = readU16(c.offset, &ok);
    // Only the older formats keep a 16-bit length here; format 12 does not, and glyphInGroups
    // relies on its own group count. glyphInByteTable is the one reader that uses this field.
    c.length = readU16(c.offset + 2, &ok);
    cmaps_.push_back(c);
  }
  return ok;
}

// The glyph count of "maxp", cut to the glyphs "loca" can locate.
bool FoFiTrueType::readGlyphCount() {
  bool ok = true;
  glyphCount_ = readU16(tables_[size_t(findTable("maxp"))].offset + 4, &ok);
  locaFormat_ = readS16(tables_[size_t(findTable("head"))].offset + 50, &ok);
  if (!ok) return false;
  // CFF outlines are not located through "loca", so the "maxp" count stands.
  if (openTypeCFF) return true;
  const int entrySize = locaFormat_ ? 4 : 2;
  const int entries = tables_[size_t(findTable("loca"))].length / entrySize;
  if (entries < 1) return false;
  // "loca" has one entry more than there are glyphs, to mark the end of the last one. A table of
  // 100 bytes with 2-byte entries has 50 entries and so locates at most 49 glyphs.
  if (entries < glyphCount_ + 1) glyphCount_ = entries - 1;
  return true;
}

void FoFiTrueType::nameGlyph(const std::string& name, int glyph) const {
  glyphNames_[name] = glyph;  // the last glyph with a name wins
}

void FoFiTrueType::readPostTable() const {
  // Set before anything can fail, so a font whose table is missing or unreadable is not tried
  // again at each lookup.
  postRead_ = true;
  const int post = findTable("post");
  if (post < 0) return;
  const int p = tables_[size_t(post)].offset;
  bool ok = true;
  const unsigned version = readU32(p, &ok);
  if (!ok) return;
  if (version == 0x00010000) {
    for (int i = 0; i < macStandardGlyphCount; ++i) nameGlyph(macStandardGlyphNames[i], i);
  } else if (version == 0x00020000) {
    const int n = readU16(p + 32, &ok);
    if (!ok) return;
    // Where each custom string starts, found in one pass: looking strings up by
    // walking from the first again for every glyph would be quadratic.
    std::vector<int> stringStarts;
    // Strings follow the 34 bytes of header and n 2-byte indexes, each led by a length byte. With
    // n = 3 the first is at p + 40, and if it has 5 characters the next is at p + 46. The cap of
    // 0x10000 loses nothing, as a 16-bit index cannot reach further.
    long long pos = p + 34LL + 2LL * n;
    while (pos < length_ && stringStarts.size() < 0x10000) {
      stringStarts.push_back(int(pos));
      pos += 1 + data_[pos];
    }
    for (int g = 0; g < glyphCount_ && g < n; ++g) {
      bool readOk = true;
      const int index = readU16(p + 34 + 2 * g, &readOk);
      if (!readOk) continue;
      if (index < macStandardGlyphCount) {
        nameGlyph(macStandardGlyphNames[index], g);
        continue;
      }
      // Indexes past the standard names count custom strings from 0.
      const size_t k = size_t(index - macStandardGlyphCount);
      if (k >= stringStarts.size()) continue;
      const int at = stringStarts[k];
      const int len = data_[at];
      // The walk checked only that the length byte is inside the data; the last string may still
      // run past the end.
      if (!regionValid(at + 1, len)) continue;
      nameGlyph(std::string(reinterpret_cast<const char*>(data_) + at + 1, size_t(len)), g);
    }
  } else if (version == 0x00028000) {
    for (int g = 0; g < glyphCount_; ++g) {
      bool readOk = true;
      const int index = readU8(p + 32 + g, &readOk);
      if (readOk) nameGlyph(macStandardGlyphNames[index], g);
    }
  }
}

int FoFiTrueType::findTable(const char* tag) const {
  const unsigned t = tagOf(tag);
  // With duplicate tags the first record wins. The result is an index into tables_, not an offset.
  for (size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].tag == t) return int(i);
  return -1;
}

int FoFiTrueType::glyphForName(const char* name) const {
  if (!postRead_) readPostTable();
  auto it = glyphNames_.find(name);
  return it == glyphNames_.end() ? 0 : it->second;
}

int* FoFiTrueType::getCIDToGIDMap(int* count) const {
  *count = 0;
  if (!openTypeCFF) return nullptr;
  const int cff = findTable("CFF ");
  if (cff < 0) return nullptr;
  const Table& t = tables_[size_t(cff)];
  if (!regionValid(t.offset, t.length)) return nullptr;
  // The CFF parser works on this font's bytes in place and is deleted before returning; the map it
  // made is the caller's to free.
  FoFiType1C* parser = FoFiType1C::make(data_ + t.offset, t.length);
  if (!parser) return nullptr;
  int* map = parser->getCIDToGIDMap(count);
  delete parser;
  return map;
}
