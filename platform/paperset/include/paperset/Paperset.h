// CPaperset: the XPS reader behind IDovoviDrawingFile, over libgxps. It opens an XPS
// document from a file or from memory, answers its pages' sizes in XPS units (1/96 inch),
// and draws a page onto any IRenderer as one picture drawn by libgxps through cairo, at the
// renderer's resolution (150 dpi for renderers under 96, at most 600; 2^26 pixels at most).
// The pages of every fixed document of the file's sequence count one after the other.
// Page sizes come from the documents' page lists; a page listed without one is parsed for
// it while the page lists name at most 32 MiB of page markup (a page listed n times
// counts n times); past that only the first page is parsed and the others answer the
// first known size until they are drawn. A package whose path data would stop the
// process inside libgxps (a letter such as "NaN" in a path's Data, Clip or Figures) is
// refused before libgxps reads it.
//
// Owner: the caller creates and deletes the reader; the application fonts given to the
// constructor are kept, not owned (libgxps loads the document's own fonts).
// LoadFromMemory copies the bytes into a file of the temporary folder (the system's when
// none is set), removed by Close and by the destructor.
// Thread: one thread at a time.
// Failure: loads answer false for a missing, damaged or refused package; GetPagesCount answers 0
// and drawing does nothing without a document; a page libgxps cannot read leaves the
// outputs of GetPageInfo alone and draws nothing. Nothing throws.
#pragma once

#include <pictor/IDovoviDrawingFile.h>

#include <memory>
#include <string>

class CPapersetPrivate;

class CPaperset : public IDovoviDrawingFile {
 public:
  explicit CPaperset(NSFonts::IApplicationFonts* fonts);
  ~CPaperset() override;

  // Options and passwords are ignored: XPS has neither. A new load replaces the document.
  bool LoadFromFile(const std::wstring& path, const std::wstring& options = L"",
                    const std::wstring& ownerPassword = L"",
                    const std::wstring& userPassword = L"") override;
  bool LoadFromMemory(unsigned char* data, unsigned int length,
                      const std::wstring& options = L"", const std::wstring& ownerPassword = L"",
                      const std::wstring& userPassword = L"") override;
  void Close() override;
  NSFonts::IApplicationFonts* GetFonts() override;
  DovoviDrawingFileType GetType() override;
  std::wstring GetTempDirectory() override;
  void SetTempDirectory(const std::wstring& folder) override;
  int GetPagesCount() override;
  // Width and height in XPS units, both resolutions 96.
  void GetPageInfo(int page, double* width, double* height, double* dpiX,
                   double* dpiY) override;
  void DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) override;
  // Empty: the suite shows no document information of XPS files.
  std::wstring GetInfo() override;

 private:
  std::unique_ptr<CPapersetPrivate> m_pInternal;
};
