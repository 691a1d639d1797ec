// FreeType faces as Scribo's fonts use them: the library handle the document shares, a face
// over font bytes it owns, and the lookups both font kinds make (glyph of a code point,
// unscaled metrics, style, embedding permission).
//
// Owner: a face belongs to the font that opened it and must be closed before the library the
// document releases after its fonts. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Scribo {

// One FreeType library; released on destruction.
class CFreeTypeLibrary {
 public:
  CFreeTypeLibrary();
  ~CFreeTypeLibrary();
  CFreeTypeLibrary(const CFreeTypeLibrary&) = delete;
  CFreeTypeLibrary& operator=(const CFreeTypeLibrary&) = delete;
  // Null when FreeType could not start.
  FT_LibraryRec_* Get() const { return m_pLibrary; }

 private:
  FT_LibraryRec_* m_pLibrary = nullptr;
};

// Advance and box width of a glyph in 1/1000 em (font units when the font states no em).
struct TGlyphMetrics {
  int32_t advance = 0;
  int32_t width = 0;
  int32_t top = 0;  // the box's highest point above the baseline
};

class CFreeTypeFace {
 public:
  // Reads the whole file and opens the face; null when either fails.
  static std::unique_ptr<CFreeTypeFace> Open(FT_LibraryRec_* library, const std::wstring& path,
                                             int faceIndex);
  // Opens the face over a copy of bytes read before (a font's file as it was when the font was
  // made, whatever the path holds now); null when they hold no such face.
  static std::unique_ptr<CFreeTypeFace> OpenBytes(FT_LibraryRec_* library,
                                                  std::vector<uint8_t> bytes, int faceIndex);
  ~CFreeTypeFace();
  CFreeTypeFace(const CFreeTypeFace&) = delete;
  CFreeTypeFace& operator=(const CFreeTypeFace&) = delete;

  int GetGlyphCount() const;
  int GetUnitsPerEm() const;
  // The glyph of a code point: the first Unicode map that has it, else the last answer of the
  // symbol, Apple Roman or encoding-less maps; 0 when none has it.
  uint32_t GetGID(uint32_t codePoint) const;
  // Unscaled metrics, without recursing into composites; zeros when the glyph does not load.
  TGlyphMetrics GetMetrics(uint32_t glyph) const;
  // The family name with "-Italic" and then "-Bold" as FreeType's style flags say.
  std::string GetStyledName() const;
  bool IsItalic() const;
  bool IsBoldStyle() const;
  // OS/2 usWeightClass, 0 without an OS/2 table.
  int GetWeightClass() const;
  // A symbol font (no code page but the symbol set) answers its (3, 0) map, else -1.
  int GetSymbolMapIndex() const;
  // The CID of a glyph of a CID-keyed CFF font; the glyph ID itself for any other font.
  uint32_t GetCID(uint32_t glyph) const;

 private:
  CFreeTypeFace() = default;
  std::vector<uint8_t> m_vBytes;
  FT_FaceRec_* m_pFace = nullptr;
};

}  // namespace Scribo
