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

class IRenderer;
namespace NSFonts {
class IApplicationFonts;
class IFontManager;
}  // namespace NSFonts

enum DovoviDrawingFileType {
  dftPdf = 0,
  dftDjVu = 1,
  dftXps = 2,
};

class IDovoviDrawingFile {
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
  // The caller has set the renderer's page size. breakFlag may ask to stop early.
  virtual void DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) = 0;
  // A page as rows of BGRA pixels (a new[] block the caller frees), and a page written
  // to a picture file. Not built yet: the drawing layer has no raster renderer, so the
  // first answers null and the second writes nothing.
  virtual unsigned char* ConvertToPixels(int /*page*/, int /*width*/, int /*height*/,
                                         bool /*flip*/ = false,
                                         NSFonts::IFontManager* /*fonts*/ = nullptr,
                                         int /*backgroundColour*/ = 0xFFFFFF,
                                         bool /*withAlpha*/ = false) {
    return nullptr;
  }
  virtual void ConvertToRaster(int /*page*/, const std::wstring& /*path*/, int /*format*/,
                               int /*width*/ = -1, int /*height*/ = -1, bool /*flip*/ = false,
                               NSFonts::IFontManager* /*fonts*/ = nullptr,
                               int /*backgroundColour*/ = 0xFFFFFF, bool /*withAlpha*/ = false) {}
  // Reader-specific information as JSON, empty when there is none.
  virtual std::wstring GetInfo() = 0;
};
