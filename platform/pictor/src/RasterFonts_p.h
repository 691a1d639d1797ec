// The raster renderer's faces: cairo font faces over FreeType faces, by file and face index.
//
// Owner: one renderer, on its thread. The FreeType library is shared by all renderers; a
// face lives until cairo drops its last reference to its font face.
#pragma once

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>
#include <utility>

namespace NSPictor {

class CRasterFaces {
 public:
  CRasterFaces();
  ~CRasterFaces();
  CRasterFaces(const CRasterFaces&) = delete;
  CRasterFaces& operator=(const CRasterFaces&) = delete;

  // The face of `path` (null when FreeType cannot read it; the answer is remembered).
  cairo_font_face_t* Face(const std::wstring& path, int faceIndex, FT_Face* ftFace);
  // The installed face fontconfig matches for a family name and style (bit 0 bold,
  // bit 1 italic); Liberation Sans when nothing matches the name.
  cairo_font_face_t* FaceByName(const std::wstring& name, long style, FT_Face* ftFace);

 private:
  struct Entry {
    cairo_font_face_t* face = nullptr;
    FT_Face ftFace = nullptr;
  };
  std::map<std::pair<std::wstring, int>, Entry> m_faces;
  std::map<std::pair<std::wstring, long>, std::pair<std::wstring, int>> m_byName;
};

}  // namespace NSPictor
