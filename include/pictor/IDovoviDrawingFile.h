// The multi-page drawing document of the suite: a PDF, XPS or DjVu reader that opens a
// file or a block of memory, answers its pages and sizes, and draws a page onto any
// IRenderer. The native viewer and printing use every reader through it.
//
// The order of the virtual operations is fixed: other shared libraries call them through
// the table. Pages count from 0; sizes are in points, resolutions in dots per inch.
// Owner: the caller creates a reader and deletes it. Thread: one thread at a time.
// Failure: the loads answer false; the other operations answer 0, an empty string or
// leave their outputs alone, and never throw.
#pragma once

#include <string>

#include "pictor/InterfaceExport.h"

class IRenderer;
namespace NSFonts {
class IApplicationFonts;
class IFontManager;
}  // namespace NSFonts

class IDovoviDrawingFile;

// The base conversions' bodies, in the drawing layer (platform/pictor), over its raster
// renderer; a drawing file links that layer, and a shared library that carries a drawing
// file exports them.
PICTOR_INTERFACE unsigned char* DovoviConvertToPixels(IDovoviDrawingFile* file, int page, int width, int height,
                                     bool flip, int backgroundColour, bool withAlpha);
PICTOR_INTERFACE void DovoviConvertToRaster(IDovoviDrawingFile* file, int page, const std::wstring& path,
                           int format, int width, int height, bool flip, int backgroundColour,
                           bool withAlpha);

// The break flag of DrawPageOnRenderer is set on another thread (a viewer's Close) while a
// page draws: both sides go through these two, never through a plain read or write.
inline bool DovoviBreakRequested(const bool* flag) {
  return flag && __atomic_load_n(flag, __ATOMIC_ACQUIRE);
}
inline void DovoviRequestBreak(bool* flag, bool value = true) {
  __atomic_store_n(flag, value, __ATOMIC_RELEASE);
}

enum DovoviDrawingFileType {
  dftPdf = 0,
  dftDjVu = 1,
  dftXps = 2,
};

class PICTOR_INTERFACE IDovoviDrawingFile {
 public:
  IDovoviDrawingFile() = default;
  IDovoviDrawingFile(const IDovoviDrawingFile&) = delete;
  IDovoviDrawingFile& operator=(const IDovoviDrawingFile&) = delete;
  virtual ~IDovoviDrawingFile() = default;

  // options: reader-specific, empty for the defaults. Empty passwords stand for none.
  virtual bool LoadFromFile(const std::wstring& path, const std::wstring& options = L"",
                            const std::wstring& ownerPassword = L"",
                            const std::wstring& userPassword = L"") = 0;
  // The bytes stay the caller's and must outlive the document.
  virtual bool LoadFromMemory(unsigned char* data, unsigned int length,
                              const std::wstring& options = L"",
                              const std::wstring& ownerPassword = L"",
                              const std::wstring& userPassword = L"") = 0;
  virtual void Close() = 0;
  virtual NSFonts::IApplicationFonts* GetFonts() = 0;
  virtual DovoviDrawingFileType GetType() = 0;
  virtual std::wstring GetTempDirectory() = 0;
  virtual void SetTempDirectory(const std::wstring& folder) = 0;
  virtual int GetPagesCount() = 0;
  virtual void GetPageInfo(int page, double* width, double* height, double* dpiX,
                           double* dpiY) = 0;
  // The caller has set the renderer's page size. breakFlag (may be null) asks to stop early:
  // set from another thread through DovoviRequestBreak, the drawing ends soon after.
  virtual void DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) = 0;
  // The page drawn by pictor's raster renderer into a new[] buffer of width x height
  // blue-green-red-alpha pixels (top row first; bottom row first with flip) over the
  // background colour (R | G << 8 | B << 16; transparent with withAlpha). Null when the size
  // is beyond the raster bound (2^28 pixels, 2^16 a side) or the page cannot be drawn.
  virtual unsigned char* ConvertToPixels(int page, int width, int height, bool flip = false,
                                         NSFonts::IFontManager* fonts = nullptr,
                                         int backgroundColour = 0xFFFFFF,
                                         bool withAlpha = false) {
    (void)fonts;
    return DovoviConvertToPixels(this, page, width, height, flip, backgroundColour, withAlpha);
  }
  // The same picture written to `path` in the frame writer's format `format` (4 PNG, 3 JPEG,
  // ...); a size of -1 takes the page's size at its own resolution, rounded up to whole
  // pixels (with both sizes -1 the page keeps its scale, the rest of a last row or column
  // left to the background). Nothing is written on failure.
  virtual void ConvertToRaster(int page, const std::wstring& path, int format, int width = -1,
                               int height = -1, bool flip = false,
                               NSFonts::IFontManager* fonts = nullptr,
                               int backgroundColour = 0xFFFFFF, bool withAlpha = false) {
    (void)fonts;
    DovoviConvertToRaster(this, page, path, format, width, height, flip, backgroundColour,
                          withAlpha);
  }
  virtual std::wstring GetInfo() = 0;
};
