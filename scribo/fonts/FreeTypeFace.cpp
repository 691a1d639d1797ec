/*
 * Opens font faces through FreeType and answers lookups on them: glyph numbers, metrics, style,
 * weight and CIDs. Open reads a file and passes its bytes to OpenBytes, which hands out a face
 * only once FreeType has accepted it, so the lookups use m_pFace unchecked. The library must
 * outlive its faces. The const lookups still change FreeType's state: GetGID switches the selected
 * character map and GetMetrics refills the glyph slot.
 */
#include "fonts/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_TRUETYPE_TABLES_H

#include <tessel/File.h>

#include "fonts/FontObjects.h"

namespace Scribo {

CFreeTypeLibrary::CFreeTypeLibrary() {
  if (FT_Init_FreeType(&m_pLibrary) != 0) m_pLibrary = nullptr;
}

CFreeTypeLibrary::~CFreeTypeLibrary() {
  if (m_pLibrary) FT_Done_FreeType(m_pLibrary);
}

std::unique_ptr<CFreeTypeFace> CFreeTypeFace::Open(FT_LibraryRec_* library,
                                                   const std::wstring& path, int faceIndex) {
  std::vector<uint8_t> bytes;
  if (!library || !NSFile::CFileBinary::ReadAllBytes(path, bytes)) return nullptr;
  return OpenBytes(library, std::move(bytes), faceIndex);
}

std::unique_ptr<CFreeTypeFace> CFreeTypeFace::OpenBytes(FT_LibraryRec_* library,
                                                        std::vector<uint8_t> bytes,
                                                        int faceIndex) {
  if (!library || bytes.empty()) return nullptr;
  std::unique_ptr<CFreeTypeFace> face(new CFreeTypeFace());
  // FreeType reads from this buffer without copying it, so the bytes must stay put until
  // FT_Done_Face.
  face->m_vBytes = std::move(bytes);
  if (FT_New_Memory_Face(library, face->m_vBytes.data(), FT_Long(face->m_vBytes.size()), faceIndex,
                         &face->m_pFace) != 0) {
    // Null keeps the destructor from closing a face that never opened.
    face->m_pFace = nullptr;
    return nullptr;
  }
  return face;
}

CFreeTypeFace::~CFreeTypeFace() {
  if (m_pFace) FT_Done_Face(m_pFace);
}

int CFreeTypeFace::GetGlyphCount() const {
  return int(m_pFace->num_glyphs);
}

int CFreeTypeFace::GetUnitsPerEm() const {
  return m_pFace->units_per_EM;
}

uint32_t CFreeTypeFace::GetGID(uint32_t codePoint) const {
  uint32_t result = 0;
  for (int i = 0; i < m_pFace->num_charmaps; ++i) {
    FT_CharMap map = m_pFace->charmaps[i];
    if (FT_Set_Charmap(m_pFace, map) != 0) continue;
    const FT_Encoding encoding = map->encoding;
    // Maps in other encodings, such as Big5, would take the Unicode value for a different
    // character.
    if (encoding != FT_ENCODING_NONE && encoding != FT_ENCODING_APPLE_ROMAN &&
        encoding != FT_ENCODING_MS_SYMBOL && encoding != FT_ENCODING_UNICODE) {
      continue;
    }
    result = FT_Get_Char_Index(m_pFace, codePoint);
    // Only a Unicode hit ends the search; a glyph from another kind of map is provisional.
    if (result && encoding == FT_ENCODING_UNICODE) return result;
  }
  return result;
}

TGlyphMetrics CFreeTypeFace::GetMetrics(uint32_t glyph) const {
  TGlyphMetrics metrics;
  // NO_SCALE yields font units with no size set. PerMille then truncates: 1000 units in a
  // 2048-unit em become 488.
  if (FT_Load_Glyph(m_pFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0) return metrics;
  const int64_t em = m_pFace->units_per_EM;
  metrics.advance = PerMille(m_pFace->glyph->metrics.horiAdvance, em);
  metrics.width = PerMille(m_pFace->glyph->metrics.width, em);
  metrics.top = PerMille(m_pFace->glyph->metrics.horiBearingY, em);
  return metrics;
}

std::string CFreeTypeFace::GetStyledName() const {
  std::string name = m_pFace->family_name ? m_pFace->family_name : "";
  if (IsItalic()) name += "-Italic";
  if (IsBoldStyle()) name += "-Bold";
  return name;
}

bool CFreeTypeFace::IsItalic() const {
  return m_pFace->style_flags & FT_STYLE_FLAG_ITALIC;
}

bool CFreeTypeFace::IsBoldStyle() const {
  return m_pFace->style_flags & FT_STYLE_FLAG_BOLD;
}

int CFreeTypeFace::GetWeightClass() const {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_pFace, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF.
  return os2 && os2->version != 0xFFFF ? os2->usWeightClass : 0;
}

int CFreeTypeFace::GetSymbolMapIndex() const {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_pFace, FT_SFNT_OS2));
  if (!os2 || os2->version == 0xFFFF) return -1;
  // Bit 31 stands for the symbol character set. Other code pages without it rule the font out;
  // with no bits set at all, the map search still decides.
  if (!(os2->ulCodePageRange1 & 0x80000000u) && (os2->ulCodePageRange1 || os2->ulCodePageRange2)) {
    return -1;
  }
  for (int i = 0; i < m_pFace->num_charmaps; ++i) {
    if (m_pFace->charmaps[i]->platform_id == 3 && m_pFace->charmaps[i]->encoding_id == 0) {
      return i;
    }
  }
  return -1;
}

uint32_t CFreeTypeFace::GetCID(uint32_t glyph) const {
  FT_Bool cidKeyed = 0;
  FT_UInt cid = 0;
  // Fails or answers false for fonts that are not CID-keyed, which leaves the glyph ID as the
  // answer.
  if (FT_Get_CID_Is_Internally_CID_Keyed(m_pFace, &cidKeyed) == 0 && cidKeyed &&
      FT_Get_CID_From_Glyph_Index(m_pFace, glyph, &cid) == 0) {
    return cid;
  }
  return glyph;
}

}  // namespace Scribo
