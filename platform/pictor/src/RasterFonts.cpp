#include "RasterFonts_p.h"

#include "RasterRunBox_p.h"
#include "RasterSmallGlyphs_p.h"
#include "SharedFreeType_p.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "fontlookup/FontLookup.h"
#include "tessel/File.h"

namespace NSPictor {
namespace {

const cairo_user_data_key_t kFtFaceKey = {};

// What tells one file from another that later took its name (font programs are written to
// temporary files whose names come round again).
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
           nanoseconds == o.nanoseconds;
  }
};

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity->device = uint64_t(info.st_dev);
  identity->inode = uint64_t(info.st_ino);
  identity->size = uint64_t(info.st_size);
  identity->seconds = int64_t(info.st_mtim.tv_sec);
  identity->nanoseconds = int64_t(info.st_mtim.tv_nsec);
  return true;
}

// A FreeType face of a file, or of bytes in memory that it keeps while it lives.
struct HeldFace {
  FT_Face face = nullptr;
  std::shared_ptr<const unsigned char> program;
};

void DoneHeldFace(void* held) {
  auto* item = static_cast<HeldFace*>(held);
  DoneSharedFace(item->face);
  delete item;
}

cairo_font_face_t* NewFace(const std::string& path, int faceIndex,
                           const std::shared_ptr<const unsigned char>& program, size_t length) {
  auto* held = new HeldFace{nullptr, program};
  // Bytes a font manager has just read are drawn with the face it made of them.
  if (program) held->face = HandedFaces::Take(program.get(), length, faceIndex);
  if (!held->face) {
    std::lock_guard<std::mutex> hold(SharedFreeTypeLock());
    FT_Library library = SharedFreeType();
    const bool made =
        library && (program ? FT_New_Memory_Face(library, program.get(), FT_Long(length),
                                                 faceIndex, &held->face)
                            : FT_New_Face(library, path.c_str(), faceIndex, &held->face)) == 0;
    if (!made) {
      delete held;
      return nullptr;
    }
  }
  cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(held->face, 0);
  if (cairo_font_face_set_user_data(made, &kFtFaceKey, held, DoneHeldFace) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(made);
    DoneHeldFace(held);
    return nullptr;
  }
  return made;
}

// The faces of the process, most recently used first, at most kKept of them. A face of a
// file is found again while the file is the same one; a face of bytes in memory, for the
// same bytes (which it holds, so no other program can take their address meanwhile).
class SharedFaces {
 public:
  // A new reference to the face of the file or of `program` (null when FreeType cannot
  // read it).
  cairo_font_face_t* Acquire(const std::string& path, int faceIndex,
                             const std::shared_ptr<const unsigned char>& program, size_t length) {
    FileIdentity identity;
    if (path.empty() || faceIndex < 0) return nullptr;
    if (program) {
      if (length == 0 || length > size_t(std::numeric_limits<FT_Long>::max())) return nullptr;
      identity.inode = uint64_t(reinterpret_cast<uintptr_t>(program.get()));
      identity.size = uint64_t(length);
    } else if (!IdentityOf(path, &identity)) {
      return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
      if (it->path != path || it->faceIndex != faceIndex || it->inMemory != bool(program))
        continue;
      if (it->identity == identity) {
        m_items.splice(m_items.begin(), m_items, it);
        return cairo_font_face_reference(it->face);
      }
      Drop(it);
      break;
    }
    cairo_font_face_t* face = NewFace(path, faceIndex, program, length);
    if (!face) return nullptr;
    m_items.push_front({path, faceIndex, identity, bool(program), face});
    if (program) m_programBytes += length;
    // The oldest go first; the face just made stays.
    for (auto it = std::prev(m_items.end());
         it != m_items.begin() && (m_items.size() > kKept || m_programBytes > kProgramBytes);) {
      const auto older = std::prev(it);
      if (m_items.size() > kKept || it->inMemory) Drop(it);
      it = older;
    }
    return cairo_font_face_reference(face);
  }

 private:
  // Faces kept, and the bytes of the programs in memory they hold (a face already handed
  // out keeps its program until cairo drops it).
  static constexpr size_t kKept = 64;
  static constexpr uint64_t kProgramBytes = uint64_t(8) << 20;
  template <typename Iterator>
  void Drop(Iterator it) {
    if (it->inMemory) m_programBytes -= it->identity.size;
    cairo_font_face_destroy(it->face);
    m_items.erase(it);
  }
  struct Item {
    std::string path;
    int faceIndex;
    FileIdentity identity;  // of a program in memory: its address and length
    bool inMemory;
    cairo_font_face_t* face;
  };
  std::mutex m_lock;
  std::list<Item> m_items;
  uint64_t m_programBytes = 0;
};

SharedFaces& Shared() {
  // Never destroyed: cairo may still hold faces when the process ends.
  static SharedFaces* faces = new SharedFaces();
  return *faces;
}

}  // namespace

CRasterFaces::CRasterFaces() = default;

CRasterFaces::~CRasterFaces() { Clear(); }

void CRasterFaces::Clear() {
  for (auto& item : m_faces)
    if (item.second.face) cairo_font_face_destroy(item.second.face);
  m_faces.clear();
}

cairo_font_face_t* CRasterFaces::Face(const std::wstring& path, int faceIndex,
                                      const std::shared_ptr<const unsigned char>& program,
                                      size_t length) {
  const auto key = std::make_pair(path, faceIndex);
  auto found = m_faces.find(key);
  if (found != m_faces.end()) {
    if (found->second.program == program.get() && found->second.length == length)
      return found->second.face;
    if (found->second.face) cairo_font_face_destroy(found->second.face);
    m_faces.erase(found);
  }
  cairo_font_face_t* face = Shared().Acquire(
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path), faceIndex, program, length);
  m_faces[key] = Held{face, program.get(), program ? length : 0};
  return face;
}

cairo_font_face_t* CRasterFaces::FaceByName(const std::wstring& name, long style) {
  const auto key = std::make_pair(name, style & 3);
  auto found = m_byName.find(key);
  if (found == m_byName.end()) {
    std::string family = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(name);
    if (family.empty()) family = "Liberation Sans";
    kel::fontlookup::InstalledFont font;
    kel::fontlookup::findFontOrSubstitute(family, (style & 1) != 0, (style & 2) != 0, &font);
    found = m_byName
                .emplace(key,
                         std::make_pair(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(font.path),
                                        font.faceIndex))
                .first;
  }
  return Face(found->second.first, found->second.second);
}

CScaledFonts::CScaledFonts() : m_options(cairo_font_options_create()) {
  cairo_font_options_set_hint_style(m_options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(m_options, CAIRO_HINT_METRICS_OFF);
}

CScaledFonts::~CScaledFonts() {
  Clear();
  cairo_font_options_destroy(m_options);
}

void CScaledFonts::Clear() {
  for (auto& item : m_fonts) cairo_scaled_font_destroy(item.second);
  m_fonts.clear();
  m_last = nullptr;
}

namespace {

// FreeType sizes a face below 2^16 pixels to the em along each of the two scales cairo takes
// from the matrix (its first column's length, and the determinant over that). cairo fails
// a larger font and keeps what it had made for it, so such fonts are not asked for.
bool FreeTypeCanSize(const cairo_matrix_t& m) {
  constexpr double kLargestEm = 65535;
  const double major = std::hypot(m.xx, m.yx);
  const double minor = major > 0 ? std::fabs(m.xx * m.yy - m.xy * m.yx) / major : 0;
  return std::isfinite(minor) && major < kLargestEm && minor < kLargestEm;
}

}  // namespace

cairo_scaled_font_t* CScaledFonts::Get(cairo_font_face_t* face, double size,
                                       const cairo_matrix_t& userToDevice) {
  cairo_matrix_t glyphToDevice, scale;
  cairo_matrix_init_scale(&scale, size, size);
  cairo_matrix_t linear = userToDevice;
  linear.x0 = linear.y0 = 0;
  cairo_matrix_multiply(&glyphToDevice, &scale, &linear);
  const Key key{face, {glyphToDevice.xx, glyphToDevice.yx, glyphToDevice.xy, glyphToDevice.yy}};
  if (m_last && key == m_lastKey) return m_last;
  auto found = m_fonts.find(key);
  if (found == m_fonts.end()) {
    if (!FreeTypeCanSize(glyphToDevice)) return nullptr;
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* font =
        cairo_scaled_font_create(face, &glyphToDevice, &identity, m_options);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(font);
      return nullptr;
    }
    found = m_fonts.emplace(key, font).first;
  }
  m_lastKey = key;
  m_last = found->second;
  return m_last;
}

namespace {

// Pixels to the em of the font's glyphs on the device (the geometric mean of the axes).
double DeviceEm(cairo_scaled_font_t* font) {
  cairo_matrix_t scale;
  cairo_scaled_font_get_scale_matrix(font, &scale);
  return std::sqrt(std::fabs(scale.xx * scale.yy - scale.xy * scale.yx));
}

}  // namespace

void FillGlyphOutlines(cairo_t* cr, const cairo_glyph_t* glyphs, int count) {
  cairo_path_t* building = cairo_copy_path(cr);
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_set_tolerance(cr, 0.01);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_glyph_path(cr, glyphs, count);
  cairo_fill(cr);
  cairo_restore(cr);
  if (building->status == CAIRO_STATUS_SUCCESS && building->num_data > 0)
    cairo_append_path(cr, building);
  cairo_path_destroy(building);
}

double GlyphReach(cairo_scaled_font_t* font) {
  // The face's box in ems (at least two each way: a face may claim too small a box).
  double ems = 2;
  if (FT_Face face = cairo_ft_scaled_font_lock_face(font)) {
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
      const FT_BBox& b = face->bbox;
      const double most = std::max({std::labs(b.xMin), std::labs(b.xMax), std::labs(b.yMin),
                                    std::labs(b.yMax)}) / double(face->units_per_EM);
      if (std::isfinite(most)) ems = std::max(ems, std::min(most, 64.0));
    }
    cairo_ft_scaled_font_unlock_face(font);
  }
  cairo_matrix_t m;
  cairo_scaled_font_get_scale_matrix(font, &m);
  return ems * (std::fabs(m.xx) + std::fabs(m.xy) + std::fabs(m.yx) + std::fabs(m.yy)) + 2;
}

int GlyphsReaching(cairo_scaled_font_t* font, const cairo_glyph_t* glyphs, int count,
                   const double box[4], std::vector<cairo_glyph_t>* out) {
  const double reach = GlyphReach(font);
  out->clear();
  for (int i = 0; i < count; ++i) {
    const double x = glyphs[i].x, y = glyphs[i].y;
    if (x >= box[0] - reach && x <= box[2] + reach && y >= box[1] - reach && y <= box[3] + reach)
      out->push_back(glyphs[i]);
  }
  return int(out->size());
}

void PaintGlyphs(cairo_t* cr, cairo_scaled_font_t* font, const cairo_glyph_t* all, int total,
                 CSmallGlyphs* small) {
  // Only glyphs that can reach the clip: the others may lie where cairo's fixed point wraps,
  // and make runs larger than cairo takes.
  double clip[4];
  cairo_clip_extents(cr, &clip[0], &clip[1], &clip[2], &clip[3]);
  std::vector<cairo_glyph_t> near;
  const int count = GlyphsReaching(font, all, total, clip, &near);
  if (count == 0) return;
  const cairo_glyph_t* glyphs = near.data();
  const double em = DeviceEm(font);
  if (em >= kOutlineEm) {
    // A glyph's box taken as two ems wide and high around its origin: enough to tell text
    // set in lines from text scattered over the page.
    CRunBox box;
    int start = 0;
    for (int i = 0; i < count; ++i) {
      const double x = glyphs[i].x, y = glyphs[i].y;
      if (!box.Takes(x - em, y - 1.5 * em, x + em, y + 0.5 * em)) {
        cairo_show_glyphs(cr, glyphs + start, i - start);
        start = i;
        box.Clear();
      }
      box.Add(x - em, y - 1.5 * em, x + em, y + 0.5 * em);
    }
    cairo_show_glyphs(cr, glyphs + start, count - start);
    return;
  }
  if (small)
    small->Paint(cr, font, glyphs, count);
  else
    FillGlyphOutlines(cr, glyphs, count);
}

}  // namespace NSPictor
