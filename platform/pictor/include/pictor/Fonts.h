// Fonts of the drawing layer: the installed fonts (fontconfig, through fontlookup), the faces
// of font folders an application adds to them, and font managers that load font files with
// FreeType.
//
// Owner: NSFonts::NSApplicationFontsWorker::Create and IApplicationFonts::GenerateFontManager
// hand the caller an object with one reference (IGrObject); the last Release frees it.
// Thread: one object per thread at a time. Failure: false, null or an empty answer.
//
// Not done yet: font streams held in memory (the cache keeps its settings only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictor/IGrObject.h"

namespace NSFonts {

class IApplicationFonts;
class IFontsCache;

// What a caller asks for when it names a font.
struct CFontSelectFormat {
  std::wstring wsName;
  bool bBold = false;
  bool bItalic = false;
  // Metrics a document states for the font it names, in glyph units; unset when it states
  // none. The installed fonts are matched by name and style only (fontconfig's rules), so
  // these are carried for callers that weigh them.
  std::optional<int16_t> shAscent, shLineGap, shCapHeight, shXHeight, shDescent, shAvgWidth;
};

// The font files a selection resolves to.
struct CFontInfo {
  std::wstring m_wsFontPath;
  int m_lIndex = 0;
};

// One step of a glyph outline in points at the loaded size, y upwards from the glyph's
// origin: 'M' move and 'L' line to (x1, y1), 'C' cubic through (x1, y1), (x2, y2) to
// (x3, y3), 'Z' close of the contour. Quadratic pieces arrive as their exact cubics.
struct CGlyphOutlineStep {
  char type = 'M';
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
};

class IFontManager : public IGrObject {
 public:
  // Makes the file's face the current font at `size` points for the given resolution.
  virtual bool LoadFontFromFile(const std::wstring& path, int faceIndex, double size,
                                double dpiX, double dpiY) = 0;
  // The same, from the bytes the file at `path` holds, read from memory (the manager keeps
  // a reference on them while they are its current font); `path` may name no file at all.
  // A later LoadFontFromFile of the same unchanged file, or LoadFontFromBytes of the same
  // bytes, keeps that face. By default the file itself is loaded.
  virtual bool LoadFontFromBytes(const std::wstring& path, std::shared_ptr<const unsigned char> bytes,
                                 size_t length, int faceIndex, double size, double dpiX,
                                 double dpiY) {
    (void)bytes;
    (void)length;
    return LoadFontFromFile(path, faceIndex, size, dpiX, dpiY);
  }
  // "TrueType", "OpenType", "CFF", "Type 1", "CID Type 1" or another FreeType format name;
  // empty without a current font.
  virtual std::wstring GetFontType() const = 0;
  // The glyph of a Unicode value in the current font, 0 when it has none.
  virtual unsigned int GetGIDByUnicode(unsigned int code) = 0;
  // The advance of a glyph in font units of the current font, and that font's units per em.
  virtual int GetGlyphAdvance(unsigned int gid) = 0;
  virtual int GetUnitsPerEm() const = 0;
  // The best font for the selection: a face of the application fonts' own folders by its
  // family, else an installed one; false when none resolves.
  virtual bool GetFontInfoByParams(const CFontSelectFormat& format, CFontInfo* info) = 0;
  virtual void SetOwnerCache(IFontsCache* cache) = 0;

  // The glyph of a glyph name ("A", "Zhe-cy", "uni0416") in the current font; 0 when the
  // font names no such glyph (or has no names).
  virtual unsigned int GetNameIndex(const std::wstring& name) = 0;
  // The best installed face for the name and style (1 bold, 2 italic) becomes the current
  // font; false when none resolves (unless the default font is in use) or it does not load.
  virtual bool LoadFontByName(const std::wstring& name, double size, int style, double dpiX,
                              double dpiY) = 0;
  // With it on (off at first), a name no installed face resolves loads the installed face
  // fontconfig picks for Latin text instead, so that such text is still drawn.
  virtual void SetUseDefaultFont(bool use) = 0;
  virtual bool GetUseDefaultFont() const = 0;
  // Extra space after each glyph of outlined text, in millimetres (0 at first).
  virtual void SetCharSpacing(double spacing) = 0;
  virtual double GetCharSpacing() const = 0;
  // The matrix (a b c d e f, points) outlined glyphs are transformed by; identity at first.
  virtual void SetTextMatrix(double a, double b, double c, double d, double e, double f) = 0;
  virtual void GetTextMatrix(double matrix[6]) const = 0;
  // The outline of a glyph of the current font at its loaded size; false (and no steps)
  // without a current font or for a glyph that does not load. An empty glyph answers true.
  virtual bool GetGlyphOutline(unsigned int gid, std::vector<CGlyphOutlineStep>* steps) = 0;
  // The advance of a glyph in points at the loaded size.
  virtual double GetGlyphAdvancePoints(unsigned int gid) = 0;
  // The application fonts that made this manager (borrowed: valid while the manager lives);
  // null for a manager no application fonts made.
  virtual IApplicationFonts* GetApplicationFonts() = 0;
  // When the current font was read from bytes (LoadFontFromBytes), gives its parsed face to
  // the raster renderers of the process: the first to be given the same bytes
  // (IPictorRenderer::put_FontProgram) draws with it instead of parsing them again. The
  // manager is then without a current font. A face no renderer takes is freed once two more
  // are given. By default nothing is given and the current font stays.
  virtual void GiveFaceToRenderer() {}
};

// Font streams shared by the managers of one application; kept by reference only.
class IFontStreams {
 public:
  virtual ~IFontStreams() = default;
};

class IFontsCache : public IGrObject {
 public:
  virtual void SetStreams(IFontStreams* streams) = 0;
  virtual void SetCacheSize(int size) = 0;
};

namespace NSFontCache {
IFontsCache* Create();
}

class IApplicationFonts : public IGrObject {
 public:
  virtual IFontManager* GenerateFontManager() = 0;
  virtual IFontStreams* GetStreams() = 0;
  // An installed font file that maps the Unicode value, empty when none does.
  virtual std::wstring GetFontBySymbol(int code) = 0;
};

namespace NSApplicationFontsWorker {
// The fonts fontconfig knows.
IApplicationFonts* Create();
// The same, and the faces of the folders (read once, here), which a family name finds
// before any installed face.
IApplicationFonts* Create(const std::vector<std::wstring>& folders);
}

}  // namespace NSFonts
