// A Type 0 font with Identity-H codes over one TrueType or OpenType face: all text Scribo
// draws goes through one. Codes are given out as glyphs are first used; the font records each
// code's glyph, Unicode text and width, and when the document is written embeds a subset of
// the font file with the widths, the code-to-glyph map and a ToUnicode CMap.
//
// TrueType outlines give a CIDFontType2 whose codes count up from 0 and reach their glyphs
// through CIDToGIDMap. CFF outlines give a CIDFontType0 with the face as an OpenType program
// (FontFile3); its codes are the glyphs' CIDs, which a CFF font selects glyphs by.
//
// Text the face has no glyph for draws the missing glyph (glyph 0), but each distinct such
// text gets a code of its own, so that its ToUnicode entry gives the text back. TrueType: a
// new CID, which CIDToGIDMap sends to glyph 0 and W gives the missing glyph's width. CFF: a
// code that is no CID of the face (so no glyph can claim it later), with that width in W;
// a CID without a glyph draws CID 0 (ghostscript does; mutool draws nothing there). An
// embedded CMap sending such codes to CID 0 would make mutool, which keys ToUnicode by CID,
// read them all as one text, and a CFF program with added CIDs is not written. When
// no such code is left (65,535 codes in all; a CID-keyed CFF font may use nearly every
// CID) the text gets none.
//
// Owner: the document's cross-reference section. The font file is read once, when the font is
// made; the FreeType face opens over those bytes on demand and may be closed by the document's
// open-face limit; it reopens over the same bytes when needed. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/FontDict.h"

namespace Scribo {

class CFontFileTrueType;
class CFreeTypeFace;

class CFontCidTrueType : public CFontDict {
 public:
  // The most codes a font gives out; later glyphs get code 0.
  static constexpr size_t MAX_CODES = 0xFFFF;

  CFontCidTrueType(CXref* xref, CDocument* document, const std::wstring& path, int faceIndex);
  ~CFontCidTrueType() override;

  int GetFontType() const override { return fontType_CIDTRUETYPE; }
  void BeforeWrite() override;

  // The code of a glyph standing for the Unicode text; none when the face cannot be opened
  // or the font has no code left for it. Glyph 0 (also a glyph the face lacks) standing for
  // text other than U+0000 gets the text's own code.
  std::optional<uint16_t> EncodeGID(uint32_t glyph, const uint32_t* unicodes, size_t count);
  // The code of a code point's glyph, as EncodeGID; none when it cannot be given.
  std::optional<uint16_t> EncodeUnicode(uint32_t codePoint);
  // Advance of a code in 1/1000 em; 0 for an unknown code.
  int32_t GetWidth(uint16_t code) const;
  // Width of the code's glyph box in 1/1000 em; 0 for an unknown code.
  int32_t GetGlyphBoxWidth(uint16_t code) const;
  // True when the face opens and maps the code point to a glyph other than 0.
  bool HasGlyph(uint32_t codePoint);
  bool IsBold();
  bool IsItalic();

  bool OpenFontFace();
  void CloseFontFace();

  const std::wstring& GetPath() const { return m_wsPath; }
  int GetFaceIndex() const { return m_nFaceIndex; }
  size_t GetCodeCount() const { return m_vCodes.size(); }
  bool IsFaceOpen() const { return m_pFace != nullptr; }

 private:
  struct TCode {
    uint16_t code = 0;
    uint32_t glyph = 0;
    std::vector<uint32_t> unicodes;
    int32_t advance = 0;
    int32_t boxWidth = 0;
  };

  const TCode* Find(uint16_t code) const;
  void AddCode(uint16_t code, uint32_t glyph, const uint32_t* unicodes, size_t count);
  std::optional<uint16_t> EncodeMissing(const uint32_t* unicodes, size_t count);
  std::optional<uint16_t> FreeCode();
  void WriteToUnicode(const std::vector<const TCode*>& sorted);
  void WriteCidSet(const std::vector<const TCode*>& sorted);
  void WriteWidths(const std::vector<const TCode*>& sorted);

  std::wstring m_wsPath;
  int m_nFaceIndex = 0;
  std::unique_ptr<CFontFileTrueType> m_pParsed;  // null when the file did not parse
  std::vector<uint8_t> m_vFaceBytes;  // the file as read when it did not parse; else empty
  bool m_bCFF = false;

  CDictObject* m_pDescendant = nullptr;
  CDictObject* m_pDescriptor = nullptr;
  CDictObject* m_pProgram = nullptr;   // FontFile2 or FontFile3; null when not embedded
  CDictObject* m_pCidToGid = nullptr;  // null for CFF outlines
  CDictObject* m_pToUnicode = nullptr;
  CDictObject* m_pCidSet = nullptr;  // PDF/A only

  std::vector<TCode> m_vCodes;                 // in the order given out
  std::map<uint32_t, size_t> m_mGlyphToIndex;  // glyph -> index in m_vCodes
  std::map<uint16_t, size_t> m_mCodeToIndex;   // code -> index in m_vCodes
  std::map<uint32_t, uint16_t> m_mUnicodeToCode;
  std::map<std::vector<uint32_t>, uint16_t> m_mMissingToCode;  // text drawn as glyph 0
  std::vector<bool> m_vFontCids;   // CFF: the CIDs of the face's glyphs, filled on first need
  int32_t m_nFreeCursor = 0xFFFF;  // CFF: codes above it are taken or CIDs of the font

  std::unique_ptr<CFreeTypeFace> m_pFace;
  int m_nSymbolMap = -1;
  bool m_bNamePending = true;
};

}  // namespace Scribo
