// A TrueType or OpenType font file (or one face of a collection) held in memory: its table
// directory, the metrics a font descriptor needs, and the writer of the font program that
// goes into a PDF file.
//
// The writer keeps every glyph slot but empties the glyphs a subset does not use (components
// of used composite glyphs count as used, at any depth), replaces the character map by one
// map of the codes in use, writes the empty slots compactly in a subset (short loca when
// glyf allows it, horizontal metrics only up to the last used glyph whose advance differs
// from the last used one's, post without glyph names), drops the tables PDF rendering does not need
// and repairs what would make the font unusable (unsorted or tiny loca entries, short character
// maps, short horizontal metrics, missing name/post/OS/2 tables). It never changes outlines or
// instructions. CFF-outline fonts are written whole; a face of a collection always comes out
// as one standalone font.
//
// Owner: the font dictionary that loaded it. One thread at a time. Hostile files are refused
// by the loader or, inside the writer, read as zeros wherever a table points outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Scribo {

class CStream;

// The bytes of a font file; the base of the font-file parsers.
class CFontFileBase {
 public:
  explicit CFontFileBase(std::vector<uint8_t> bytes) : m_vFile(std::move(bytes)) {}
  CFontFileBase(const CFontFileBase&) = delete;
  CFontFileBase& operator=(const CFontFileBase&) = delete;
  virtual ~CFontFileBase() = default;

  const std::vector<uint8_t>& GetBytes() const { return m_vFile; }

 protected:
  std::vector<uint8_t> m_vFile;
};

// What a Type 0 font asks of the writer: one glyph ID per code in code order, and one flag
// byte per glyph ID (1 = used). Flags whose count differs from the font's glyph count are
// ignored: every glyph is kept. With `renumber` the kept glyphs (.notdef, the used ones and
// their components) take the numbers 0, 1, 2, ... in their old order, so that the program's
// size follows the glyphs used, not the font's glyph count; the caller then maps its codes
// through the new numbers WriteTTF answers.
struct TFontSubset {
  std::vector<uint16_t> codeToGID;
  std::vector<uint8_t> usedGlyphs;
  bool renumber = false;
};

class CFontFileTrueType : public CFontFileBase {
 public:
  // The most codes the subset's character map describes: its 16-bit length must hold
  // 32 + 2 bytes per code.
  static constexpr size_t MAX_CMAP_CODES = 32751;

  // Reads and parses the file; null when it cannot be read or does not parse.
  static std::unique_ptr<CFontFileTrueType> LoadFromFile(const std::wstring& path, int faceIndex);
  // Parses bytes already in memory; null when they do not parse.
  static std::unique_ptr<CFontFileTrueType> LoadFromBytes(std::vector<uint8_t> bytes,
                                                          int faceIndex);

  // Font units: xMin, yMin, xMax, yMax of the head table.
  const int16_t* GetBBox() const { return m_arrBBox; }
  int GetAscent() const { return m_nAscent; }
  int GetDescent() const { return m_nDescent; }
  int GetCapHeight() const { return m_nCapHeight; }
  // Whether the OS/2 table states sCapHeight (version 2 on); GetCapHeight is a guess else.
  bool HasCapHeight() const { return m_bCapHeight; }
  // OS/2 usWeightClass; 400 without an OS/2 table.
  int GetWeight() const { return m_nWeight; }
  // head unitsPerEm; 0 when the font states none.
  int GetUnitsPerEm() const { return m_nUnitsPerEm; }
  int GetGlyphCount() const { return m_nGlyphs; }
  // The font has CFF outlines (sfnt version "OTTO"): its program is OpenType, not TrueType.
  bool IsOpenTypeCFF() const { return m_bCFF; }
  // OS/2 fsType (embedding permissions); 0 without an OS/2 table.
  uint16_t GetFsType() const { return m_unFsType; }
  // False when the licence forbids embedding: restricted (usage bits 2) or preview and
  // print only (usage bits 4).
  bool IsEmbeddable() const {
    return (m_unFsType & 0x000F) != 0x0002 && (m_unFsType & 0x000C) != 0x0004;
  }

  // Writes the font program; with a subset request, the subset of it (see the file comment).
  // The stream's size afterwards is the program's length. For a renumbered subset, answers
  // each old glyph's new number (0 for a glyph not kept); else empty, the numbers are kept.
  std::vector<uint16_t> WriteTTF(CStream* stream, const TFontSubset* subset) const;

 private:
  struct TTable {
    uint32_t tag = 0;
    uint32_t checksum = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
  };

  explicit CFontFileTrueType(std::vector<uint8_t> bytes, int faceIndex)
      : CFontFileBase(std::move(bytes)), m_nFaceIndex(faceIndex) {}
  bool Parse();
  bool ReadTableDirectory(uint64_t start);
  bool HasRequiredTables() const;
  void ReadHead();
  bool CheckLoca();
  void ReadOS2();

  // Bounds-checked big-endian reads: 0 where the value would leave the file.
  uint32_t U8(uint64_t pos) const;
  uint32_t U16(uint64_t pos) const;
  int32_t S16(uint64_t pos) const { return static_cast<int16_t>(U16(pos)); }
  uint32_t U32(uint64_t pos) const;
  bool Inside(uint64_t pos, uint64_t length) const {
    return pos <= m_vFile.size() && length <= m_vFile.size() - pos;
  }

  const TTable* Find(uint32_t tag) const;
  // The standard table checksum over file bytes (zeros outside the file).
  uint32_t Checksum(uint64_t pos, uint64_t length) const;
  // Start offsets of the glyph slots 0..glyph count inside glyf, as loca gives them.
  std::vector<uint32_t> ReadLoca() const;
  // Lengths of the glyph slots: the distance to the next start in start order.
  std::vector<uint32_t> GlyphLengths(const std::vector<uint32_t>& starts) const;
  // A composite glyph's components: where each component's glyph number stands, and the
  // number. Empty for a simple or empty glyph.
  std::vector<std::pair<uint64_t, uint32_t>> Components(uint64_t begin, uint32_t length) const;
  // Marks every component of the used composite glyphs as used, at any depth.
  void AddComponents(const std::vector<uint32_t>& starts, const std::vector<uint32_t>& lengths,
                     std::vector<uint8_t>& used) const;

  // hmtx of a subset: the used glyphs' metrics, zeros elsewhere, long metrics only as far
  // as the advances of the used glyphs need; sets *longMetrics to their count.
  std::vector<uint8_t> SubsetMetrics(const std::vector<uint8_t>& used, uint32_t metrics,
                                     uint32_t* longMetrics) const;
  // post of a subset: the original header as version 3, without glyph names.
  std::vector<uint8_t> SubsetPost() const;

  struct TOutTable;
  struct TTrueTypePlan;
  void WriteOpenTypeFace(CStream* stream) const;
  std::vector<uint16_t> WriteTrueType(CStream* stream, const TFontSubset* subset) const;
  // The steps of WriteTrueType: what the file lacks or needs mended, the rebuilt glyf
  // with its new slot starts, and each kept input table as it is written.
  TTrueTypePlan PlanTrueType() const;
  uint64_t CmapExtent(const TTable& cmap) const;
  // Sets the plan's new slot starts, used glyphs and (renumbered) new numbers.
  TOutTable RebuildGlyf(TTrueTypePlan& plan, const TFontSubset* subset) const;
  // The kept glyphs' new numbers, in their old order with .notdef first.
  static std::vector<uint16_t> Renumbering(std::vector<uint8_t>& used);
  // A composite glyph's bytes with its components' numbers renumbered.
  std::vector<uint8_t> RenumberedComposite(uint64_t begin, uint32_t length,
                                           const std::vector<uint16_t>& numbers) const;
  // hmtx and maxp of a renumbered subset: a long metric per kept glyph, the kept count.
  std::vector<uint8_t> RenumberedMetrics(const std::vector<uint8_t>& used, uint32_t metrics) const;
  std::vector<uint8_t> RenumberedMaxp(const TTable& input, uint32_t glyphs) const;
  std::vector<uint8_t> ExtendedHmtx(const TTable& input, uint32_t metrics) const;
  std::vector<uint8_t> PlannedHead(const TTable& input, const TTrueTypePlan& plan) const;
  std::vector<uint8_t> PlannedHhea(const TTable& input, const TTrueTypePlan& plan) const;
  void AddTrueTypeTable(const TTable& input, TTrueTypePlan& plan, const TFontSubset* subset,
                        std::vector<TOutTable>& tables) const;
  // Offset table, directory and tables, with checkSumAdjustment set in head.
  void WriteFont(CStream* stream, uint32_t sfntVersion, std::vector<TOutTable>& tables) const;
  void WriteFileBytes(CStream* stream, uint64_t pos, uint64_t length) const;

  int m_nFaceIndex = 0;
  bool m_bCollection = false;
  std::vector<TTable> m_vTables;
  int m_nGlyphs = 0;
  int m_nLocaFormat = 0;
  int16_t m_arrBBox[4] = {};
  int m_nUnitsPerEm = 0;
  bool m_bCFF = false;
  int m_nAscent = 1000;
  int m_nDescent = -500;
  int m_nCapHeight = 800;
  bool m_bCapHeight = false;
  int m_nWeight = 400;
  uint16_t m_unFsType = 0;
};

}  // namespace Scribo
