// Fonts of the drawing layer: the installed fonts (fontconfig, through fontlookup) and font
// managers that load font files with FreeType.
//
// Owner: NSFonts::NSApplicationFontsWorker::Create and IApplicationFonts::GenerateFontManager
// hand the caller an object with one reference (IGrObject); the last Release frees it.
// Thread: one object per thread at a time. Failure: false, null or an empty answer.
//
// Not done yet: glyph outlines and metrics beyond the advance, and font streams held in
// memory (the cache keeps its settings only).
#pragma once

#include <string>

#include "pictor/IGrObject.h"

namespace NSFonts {

class IFontsCache;

// What a caller asks for when it names a font.
struct CFontSelectFormat {
  std::wstring wsName;
  bool bBold = false;
  bool bItalic = false;
};

// The font files a selection resolves to.
struct CFontInfo {
  std::wstring m_wsFontPath;
  int m_lIndex = 0;
};

class IFontManager : public IGrObject {
 public:
  // Makes the file's face the current font at `size` points for the given resolution.
  virtual bool LoadFontFromFile(const std::wstring& path, int faceIndex, double size,
                                double dpiX, double dpiY) = 0;
  // "TrueType", "OpenType", "CFF", "Type 1", "CID Type 1" or another FreeType format name;
  // empty without a current font.
  virtual std::wstring GetFontType() const = 0;
  // The glyph of a Unicode value in the current font, 0 when it has none.
  virtual unsigned int GetGIDByUnicode(unsigned int code) = 0;
  // The advance of a glyph in font units of the current font, and that font's units per em.
  virtual int GetGlyphAdvance(unsigned int gid) = 0;
  virtual int GetUnitsPerEm() const = 0;
  // The best installed font for the selection; false when none resolves.
  virtual bool GetFontInfoByParams(const CFontSelectFormat& format, CFontInfo* info) = 0;
  virtual void SetOwnerCache(IFontsCache* cache) = 0;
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
}

}  // namespace NSFonts
