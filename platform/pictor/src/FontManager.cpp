// The font manager over FreeType, the cache and the installed fonts over fontlookup.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FolderFaces_p.h"
#include "FontOutline_p.h"
#include "SharedFreeType_p.h"
#include "fontlookup/FontLookup.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "tessel/File.h"

namespace NSFonts {
namespace {

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

std::wstring Wide(const std::string& text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text);
}

// The installed face fontconfig picks for a character, empty when none has it.
std::wstring InstalledFontWith(int code) {
  // The null configuration below is fontconfig's current one. Both substitution calls have to come
  // before FcFontMatch, which expects a completed pattern.
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, static_cast<FcChar32>(code));
  FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::wstring path;
  FcCharSet* covered = nullptr;
  FcChar8* file = nullptr;
  // FcFontMatch answers with the nearest font even when that font lacks the character, so the
  // coverage is checked again here. The file string belongs to the match and is copied before the
  // match is destroyed.
  if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &covered) == FcResultMatch &&
      FcCharSetHasChar(covered, static_cast<FcChar32>(code)) &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    path = Wide(reinterpret_cast<const char*>(file));
  }
  if (match) FcPatternDestroy(match);
  // The pattern holds its own reference to the set, so this one is released separately.
  FcCharSetDestroy(set);
  FcPatternDestroy(pattern);
  return path;
}

// The same file, unchanged since it was looked at.
bool SameFile(const struct stat& a, const struct stat& b) {
  // A file replaced by renaming another over it shows a new inode; one rewritten in place shows a
  // new size or time.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The folder faces are fixed at construction, so a pointer from FolderFace stays valid as long as
// this object does.
class CApplicationFonts : public IApplicationFonts {
 public:
  explicit CApplicationFonts(std::vector<CFolderFace> faces) : m_faces(std::move(faces)) {}

  IFontManager* GenerateFontManager() override;
  IFontStreams* GetStreams() override { return &m_streams; }

  std::wstring GetFontBySymbol(int code) override { return InstalledFontWith(code); }

  const CFolderFace* FolderFace(const CFontSelectFormat& format) const {
    return BestFolderFace(m_faces, format.wsName, format.bBold, format.bItalic);
  }

 private:
  IFontStreams m_streams;
  const std::vector<CFolderFace> m_faces;
};

// Holds one current face at a time: the load functions replace or reuse it, and the glyph and type
// queries answer from it. Without a face those queries give zero, false or an empty string.
class CFontManager : public IFontManager {
 public:
  // The process's one FreeType library, so that a face read from bytes can be handed to the
  // raster renderers (GiveFaceToRenderer).
  explicit CFontManager(CApplicationFonts* fonts)
      : m_fonts(NSPictor::GrObjectShare(fonts)), m_library(NSPictor::SharedFreeType()) {}
  ~CFontManager() override { NSPictor::DoneSharedFace(m_face); }

  bool LoadFontFromFile(const std::wstring& path, int faceIndex, double size, double dpiX,
                        double dpiY) override {
    // FreeType takes a negative index as a question about the file and not as a face to load, so
    // it is refused here.
    if (!m_library || faceIndex < 0) return false;
    const std::string file = Utf8(path);
    struct stat identity {};
    // A failed stat does not stop the load; it only keeps the face from being reused later.
    const bool known = ::stat(file.c_str(), &identity) == 0;
    // Callers often ask for the face just loaded (to learn its kind, then its glyphs): the
    // same unchanged file keeps its face instead of being parsed again.
    if (m_face && known && size > 0 && faceIndex == m_faceIndex && file == m_facePath &&
        SameFile(identity, m_faceFile)) {
      SetSize(m_face, size, dpiX, dpiY);
      return true;
    }
    FT_Face face = nullptr;
    // When the new face cannot be made, the earlier one stays current with its size.
    if (!NewFace(file.c_str(), nullptr, 0, faceIndex, &face)) return false;
    // The identity was read before the file was opened. If the file changes in between, the next
    // stat differs from the stored one and the face is parsed anew.
    Take(face, nullptr, known ? file : std::string(), faceIndex, identity);
    SetSize(face, size, dpiX, dpiY);
    return true;
  }

  bool LoadFontFromBytes(const std::wstring& path, std::shared_ptr<const unsigned char> bytes,
                         size_t length, int faceIndex, double size, double dpiX,
                         double dpiY) override {
    if (!m_library || faceIndex < 0 || !bytes || length == 0 ||
        length > size_t(std::numeric_limits<FT_Long>::max()))
      return false;
    // The same bytes asked for again (their kind, then their glyphs) keep their face.
    if (m_face && size > 0 && m_faceBytes == bytes && m_faceLength == length &&
        faceIndex == m_faceIndex) {
      // The buffers are compared by address, not by content. The held share keeps the old buffer
      // alive, so its address cannot meanwhile belong to other bytes.
      SetSize(m_face, size, dpiX, dpiY);
      return true;
    }
    const std::string file = Utf8(path);
    struct stat identity {};
    // Only a file that holds these bytes may later be answered with this face.
    const bool known = ::stat(file.c_str(), &identity) == 0 && size_t(identity.st_size) == length;
    FT_Face face = nullptr;
    if (!NewFace(nullptr, bytes.get(), length, faceIndex, &face)) return false;
    Take(face, std::move(bytes), known ? file : std::string(), faceIndex, identity);
    // Take resets the length to zero, so it is set afterwards; set earlier, it would be lost and
    // the same bytes would never match again.
    m_faceLength = length;
    SetSize(face, size, dpiX, dpiY);
    return true;
  }

  std::wstring GetFontType() const override {
    if (!m_face) return std::wstring();
    // FreeType names the format, such as "TrueType" or "CFF"; a bare CFF font keeps that last
    // name.
    const char* format = FT_Get_Font_Format(m_face);
    if (!format) return std::wstring();
    const std::string name = format;
    // CFF outlines in an SFNT wrapper are an OpenType font.
    if (name == "CFF" && FT_IS_SFNT(m_face)) return L"OpenType";
    return Wide(name);
  }

  unsigned int GetGIDByUnicode(unsigned int code) override {
    // Zero is also the glyph for missing characters, so having no face and having no such
    // character look alike to the caller.
    return m_face ? FT_Get_Char_Index(m_face, code) : 0;
  }

  int GetGlyphAdvance(unsigned int gid) override {
    // Unscaled loading gives the advance in font units, whatever size is set. It also replaces the
    // glyph held in the face's slot.
    if (!m_face || FT_Load_Glyph(m_face, gid, FT_LOAD_NO_SCALE) != 0) return 0;
    return static_cast<int>(m_face->glyph->metrics.horiAdvance);
  }

  int GetUnitsPerEm() const override { return m_face ? m_face->units_per_EM : 0; }

  bool GetFontInfoByParams(const CFontSelectFormat& format, CFontInfo* info) override {
    // A folder face goes before the installed fonts even when its style differs from the one
    // asked, since only an unknown family gives null here.
    if (const CFolderFace* face = m_fonts->FolderFace(format)) {
      info->m_wsFontPath = face->path;
      info->m_lIndex = face->index;
      return true;
    }
    std::string name = Utf8(format.wsName);
    // The style follows a comma: "Arial" with both flags becomes "Arial,BoldItalic", and with
    // neither it stays "Arial".
    if (format.bBold || format.bItalic) {
      name += ",";
      if (format.bBold) name += "Bold";
      if (format.bItalic) name += "Italic";
    }
    kel::fontlookup::InstalledFont font;
    if (!kel::fontlookup::findFontByName(name, &font)) return false;
    info->m_wsFontPath = Wide(font.path);
    info->m_lIndex = font.faceIndex;
    return true;
  }

  void SetOwnerCache(IFontsCache* cache) override { m_cache.reset(cache); }

  unsigned int GetNameIndex(const std::wstring& name) override {
    if (!m_face || !FT_HAS_GLYPH_NAMES(m_face)) return 0;
    std::string narrow = Utf8(name);
    return FT_Get_Name_Index(m_face, narrow.data());
  }

  bool LoadFontByName(const std::wstring& name, double size, int style, double dpiX,
                      double dpiY) override {
    CFontSelectFormat format;
    format.wsName = name;
    // Bit 1 of the style is bold and bit 2 italic, so 3 asks for both.
    format.bBold = (style & 1) != 0;
    format.bItalic = (style & 2) != 0;
    CFontInfo info;
    // Once a name is resolved, the result of loading that file is final; the default font is tried
    // only for names that nothing matches.
    if (GetFontInfoByParams(format, &info))
      return LoadFontFromFile(info.m_wsFontPath, info.m_lIndex, size, dpiX, dpiY);
    if (!m_bUseDefaultFont) return false;
    // The fallback is an installed font that covers the letter A. Its first face is loaded, and
    // the bold and italic wishes are dropped.
    const std::wstring fallback = InstalledFontWith('A');
    return !fallback.empty() && LoadFontFromFile(fallback, 0, size, dpiX, dpiY);
  }

  void SetUseDefaultFont(bool use) override { m_bUseDefaultFont = use; }
  bool GetUseDefaultFont() const override { return m_bUseDefaultFont; }

  void SetCharSpacing(double spacing) override { m_dCharSpacing = spacing; }
  double GetCharSpacing() const override { return m_dCharSpacing; }

  // The matrix is stored and handed back as given; the outline and advance functions below work
  // without it.
  void SetTextMatrix(double a, double b, double c, double d, double e, double f) override {
    const double matrix[6] = {a, b, c, d, e, f};
    std::copy(matrix, matrix + 6, m_dTextMatrix);
  }
  void GetTextMatrix(double matrix[6]) const override {
    std::copy(m_dTextMatrix, m_dTextMatrix + 6, matrix);
  }

  bool GetGlyphOutline(unsigned int gid, std::vector<CGlyphOutlineStep>* steps) override {
    return steps && GlyphOutline(m_face, gid, m_dSize, steps);
  }

  double GetGlyphAdvancePoints(unsigned int gid) override {
    const int em = GetUnitsPerEm();
    // An advance of 1024 units in an em of 2048 at 12 points gives 6 points. The test for zero
    // avoids a division by zero when there is no face or the face states no em.
    return em ? GetGlyphAdvance(gid) * m_dSize / em : 0;
  }

  IApplicationFonts* GetApplicationFonts() override { return m_fonts.get(); }

  void GiveFaceToRenderer() override {
    // Only a face made from bytes can be handed over, because its bytes go along with it.
    if (!m_face || !m_faceBytes) return;
    NSPictor::HandedFaces::Hand(m_face, std::move(m_faceBytes), m_faceLength, m_faceIndex);
    // Cleared before Take, which would otherwise release the face that was just handed over.
    m_face = nullptr;
    // This resets the reuse keys as well; index -1 matches no later request, since the load
    // functions refuse negative indexes.
    Take(nullptr, nullptr, std::string(), -1, {});
  }

 private:
  // A face of the file (`path`) or of the bytes, made under the shared library's lock.
  bool NewFace(const char* path, const unsigned char* bytes, size_t length, int faceIndex,
               FT_Face* face) {
    // FreeType does not allow faces to be created on one library from several threads at once,
    // hence the lock around the call.
    std::lock_guard<std::mutex> hold(NSPictor::SharedFreeTypeLock());
    return (bytes ? FT_New_Memory_Face(m_library, bytes, FT_Long(length), faceIndex, face)
                  : FT_New_Face(m_library, path, faceIndex, face)) == 0;
  }

  // The face becomes the current one; the bytes of a memory face outlive it.
  void Take(FT_Face face, std::shared_ptr<const unsigned char> bytes, std::string path,
            int faceIndex, const struct stat& identity) {
    // The old face goes before its bytes: FreeType reads a memory face from the caller's buffer
    // without copying it, so the buffer must last until the face is done.
    NSPictor::DoneSharedFace(m_face);
    m_face = face;
    m_faceBytes = std::move(bytes);
    m_faceLength = 0;
    m_facePath = std::move(path);
    m_faceIndex = faceIndex;
    m_faceFile = identity;
  }

  void SetSize(FT_Face face, double size, double dpiX, double dpiY) {
    // A size of zero or less is stored as 0, which also makes later point advances 0 and collapses
    // outlines to the origin.
    m_dSize = size > 0 ? size : 0;
    if (size > 0 && dpiX > 0 && dpiY > 0 && FT_IS_SCALABLE(face)) {
      // FreeType takes sizes in 64ths of a point, so 12 points are passed as 768. The width of 0
      // means the same as the height.
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64),
                       static_cast<FT_UInt>(dpiX), static_cast<FT_UInt>(dpiY));
    }
  }

  const NSPictor::GrObjectPtr<CApplicationFonts> m_fonts;
  const FT_Library m_library;  // shared, never freed
  FT_Face m_face = nullptr;
  std::shared_ptr<const unsigned char> m_faceBytes;  // a memory face's bytes, else null
  size_t m_faceLength = 0;
  std::string m_facePath;  // empty when the face may not be reused
  int m_faceIndex = -1;
  // Means something only while m_facePath is not empty.
  struct stat m_faceFile {};
  NSPictor::GrObjectPtr<IFontsCache> m_cache;
  double m_dSize = 0;
  double m_dCharSpacing = 0;
  double m_dTextMatrix[6] = {1, 0, 0, 1, 0, 0};
  bool m_bUseDefaultFont = false;
};

// Keeps the streams pointer and the size it is given; it does not delete the streams.
class CFontsCache : public IFontsCache {
 public:
  void SetStreams(IFontStreams* streams) override { m_streams = streams; }
  void SetCacheSize(int size) override { m_size = size; }

 private:
  IFontStreams* m_streams = nullptr;
  int m_size = 0;
};

// Defined down here because it needs the complete CFontManager. The manager takes a share in this
// object, through which it looks up folder faces.
IFontManager* CApplicationFonts::GenerateFontManager() {
  return new CFontManager(this);
}

}  // namespace

IFontsCache* NSFontCache::Create() {
  return new CFontsCache();
}

IApplicationFonts* NSApplicationFontsWorker::Create() {
  // With no folder faces, every family name goes to the installed fonts.
  return new CApplicationFonts({});
}

IApplicationFonts* NSApplicationFontsWorker::Create(const std::vector<std::wstring>& folders) {
  // The folders are scanned once, at this call; fonts added to them later are not noticed.
  return new CApplicationFonts(ScanFolderFaces(folders));
}

}  // namespace NSFonts
