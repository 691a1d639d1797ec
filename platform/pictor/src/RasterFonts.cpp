#include "RasterFonts_p.h"

#include <mutex>
#include <string>

#include "fontlookup/FontLookup.h"
#include "tessel/File.h"

namespace NSPictor {
namespace {

const cairo_user_data_key_t kFtFaceKey = {};

// One FreeType library for every renderer: cairo may free a face after its renderer is
// gone. Faces are made and freed under the library's lock; drawing with a face needs none,
// since each face belongs to one renderer's thread.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  return library;
}

void DoneFace(void* face) {
  std::lock_guard<std::mutex> hold(LibraryLock());
  FT_Done_Face(static_cast<FT_Face>(face));
}

}  // namespace

CRasterFaces::CRasterFaces() = default;

CRasterFaces::~CRasterFaces() {
  for (auto& item : m_faces)
    if (item.second.face) cairo_font_face_destroy(item.second.face);
}

cairo_font_face_t* CRasterFaces::Face(const std::wstring& path, int faceIndex, FT_Face* ftFace) {
  const auto key = std::make_pair(path, faceIndex);
  auto found = m_faces.find(key);
  if (found != m_faces.end()) {
    *ftFace = found->second.ftFace;
    return found->second.face;
  }
  Entry entry;
  const std::string narrow = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path);
  FT_Face face = nullptr;
  bool made = false;
  {
    std::lock_guard<std::mutex> hold(LibraryLock());
    made = Library() && !narrow.empty() && faceIndex >= 0 &&
           FT_New_Face(Library(), narrow.c_str(), faceIndex, &face) == 0;
  }
  if (made) {
    cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(cface, &kFtFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cface);
      DoneFace(face);
    } else {
      entry.face = cface;
      entry.ftFace = face;
    }
  }
  m_faces[key] = entry;
  *ftFace = entry.ftFace;
  return entry.face;
}

cairo_font_face_t* CRasterFaces::FaceByName(const std::wstring& name, long style, FT_Face* ftFace) {
  const auto key = std::make_pair(name, style & 3);
  auto found = m_byName.find(key);
  if (found == m_byName.end()) {
    std::string query = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(name);
    if (query.empty()) query = "Liberation Sans";
    if (style & 3) query += std::string(",") + ((style & 1) ? "Bold" : "") + ((style & 2) ? "Italic" : "");
    kel::fontlookup::InstalledFont font;
    if (!kel::fontlookup::findFontByName(query, &font))
      kel::fontlookup::findFontByName("Liberation Sans", &font);
    found = m_byName.emplace(key, std::make_pair(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(font.path),
                                                 font.faceIndex))
                .first;
  }
  return Face(found->second.first, found->second.second, ftFace);
}

}  // namespace NSPictor
