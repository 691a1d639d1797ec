// CScanleaf: the DjVu reader behind IDovoviDrawingFile, over libdjvulibre's decoder.
// It opens a single-page or bundled DjVu document from a file or from memory, answers its
// pages' sizes in pixels with their resolutions, and draws a page onto any IRenderer as
// one picture at the page's own resolution (shrunk to 2^26 pixels for larger pages).
//
// Owner: the caller creates and deletes the reader; the application fonts given to the
// constructor are kept, not owned (DjVu pages carry no fonts). Bytes given to
// LoadFromMemory are copied.
// Thread: one thread at a time; the decoder runs threads of its own, which the reader
// waits for inside each call.
// Failure: loads answer false for a missing, damaged or indirect (multi-file) document;
// GetPagesCount answers 0 and drawing does nothing without a document; a page whose data
// is damaged answers a size of 0 and draws nothing. Nothing throws.
#pragma once

#include <pictor/IDovoviDrawingFile.h>

#include <memory>
#include <string>

class CScanleafPrivate;

class CScanleaf : public IDovoviDrawingFile {
 public:
  explicit CScanleaf(NSFonts::IApplicationFonts* fonts);
  ~CScanleaf() override;

  // Options and passwords are ignored: DjVu has neither. A new load replaces the document.
  bool LoadFromFile(const std::wstring& path, const std::wstring& options = L"",
                    const std::wstring& ownerPassword = L"",
                    const std::wstring& userPassword = L"") override;
  bool LoadFromMemory(unsigned char* data, unsigned int length,
                      const std::wstring& options = L"", const std::wstring& ownerPassword = L"",
                      const std::wstring& userPassword = L"") override;
  void Close() override;
  NSFonts::IApplicationFonts* GetFonts() override;
  DovoviDrawingFileType GetType() override;
  // The folder is only remembered: the reader writes no files.
  std::wstring GetTempDirectory() override;
  void SetTempDirectory(const std::wstring& folder) override;
  int GetPagesCount() override;
  // Width and height in the page's pixels as shown (exchanged for pages turned a quarter),
  // both resolutions the page's dots per inch. A page outside 0..count-1 or one that
  // cannot be read leaves the outputs alone.
  void GetPageInfo(int page, double* width, double* height, double* dpiX,
                   double* dpiY) override;
  // The page in colour, stretched over the renderer's page.
  void DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) override;
  // Empty: DjVu documents carry no document information the suite shows.
  std::wstring GetInfo() override;

 private:
  std::unique_ptr<CScanleafPrivate> m_pInternal;
};
