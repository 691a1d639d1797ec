// TrueType and OpenType font programs (also one face of a collection or of a
// Macintosh resource-fork file): the table directory, cmap lookups, glyph names
// from the "post" table and the CID map of CFF-based OpenType fonts. Glyph
// outlines are not read.
// Owner: whoever loads or makes the parser deletes it. Thread: one at a time.
// Failure: a file that does not parse gives no parser; lookups answer 0 on bad
// or missing data and never read outside the font's bytes.
#ifndef LECTIO_CONTENT_FONT_FOFITRUETYPE_H
#define LECTIO_CONTENT_FONT_FOFITRUETYPE_H

#include <string>
#include <unordered_map>
#include <vector>

#include "content/font/FoFiBase.h"

class FoFiTrueType : public FoFiBase {
 public:
  // Reads the whole file; faceIndex picks the face of a collection or resource fork.
  static FoFiTrueType* load(const char* path, int faceIndex);
  // Parses bytes the caller keeps alive for the parser's lifetime.
  static FoFiTrueType* make(const unsigned char* data, int length, int faceIndex,
                            bool resourceFork = false);
  ~FoFiTrueType() override;

  int getCmapCount() const { return static_cast<int>(cmaps_.size()); }
  int getCmapPlatform(int i) const { return cmaps_[size_t(i)].platform; }
  int getCmapEncoding(int i) const { return cmaps_[size_t(i)].encoding; }
  int getCmapFormat(int i) const { return cmaps_[size_t(i)].format; }
  // Glyph of code in cmap subtable i (formats 0, 2 for single bytes, 4, 6 and 12);
  // 0 when there is none.
  int mapCodeToGID(int i, int code) const;
  // Glyph named in the "post" table; 0 when the name is not there. The table is read at the
  // first call (most users of the parser ask the character maps only).
  int glyphForName(const char* name) const;
  // For a CFF-based OpenType font with a CID-keyed table: a memAlloc'd array
  // indexed by CID giving the glyph, and its length. Otherwise null and 0.
  int* getCIDToGIDMap(int* count) const;

  int getGlyphCount() const { return glyphCount_; }
  bool hasTable(const char* tag) const { return findTable(tag) >= 0; }

  bool openTypeCFF = false;  // the version tag is "OTTO"

 private:
  struct Table {
    unsigned tag;
    unsigned checksum;
    int offset;  // from the start of the data
    int length;
  };
  struct Cmap {
    int platform;
    int encoding;
    int offset;  // from the start of the data
    int length;
    int format;
  };

  FoFiTrueType(const unsigned char* data, int length, bool owned, bool resourceFork);
  bool parse(int faceIndex);
  bool findFontStart(int faceIndex, int* start) const;
  bool readTableDirectory(int start);
  bool hasRequiredTables() const;
  bool readCmapDirectory();
  bool readGlyphCount();
  void readPostTable() const;
  void nameGlyph(const std::string& name, int glyph) const;
  int findTable(const char* tag) const;
  // One reader per cmap subtable format; each answers 0 for a code it does not map.
  int glyphInByteTable(const Cmap& cmap, int code) const;
  int glyphInHighByteTable(const Cmap& cmap, int code) const;
  int glyphInSegments(const Cmap& cmap, int code) const;
  int glyphInTrimmedTable(const Cmap& cmap, int code) const;
  int glyphInGroups(const Cmap& cmap, int code) const;

  std::vector<Table> tables_;
  std::vector<Cmap> cmaps_;
  int glyphCount_ = 0;
  int locaFormat_ = 0;
  // Filled from "post" at the first glyphForName.
  mutable bool postRead_ = false;
  mutable std::unordered_map<std::string, int> glyphNames_;
  bool resourceFork_;
};

#endif  // LECTIO_CONTENT_FONT_FOFITRUETYPE_H
