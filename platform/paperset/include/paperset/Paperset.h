// CPaperset: the XPS reader behind IDovoviDrawingFile, over libgxps. It opens an XPS
// document from a file or from memory, answers its pages' sizes in XPS units (1/96 inch),
// and draws a page onto any IRenderer as one picture drawn by libgxps through cairo, at the
// renderer's resolution (150 dpi for renderers under 96, at most 600; 2^26 pixels at most).
// The pages of every fixed document of the file's sequence count one after the other.
// Page sizes come from the documents' page lists; a page listed without one is parsed for
// it while the page lists name at most 32 MiB of page markup (a page listed n times
// counts n times); past that only the first page is parsed and the others answer the
// first known size until they are drawn.
//
// libgxps ends its process on some damaged input, so it never runs in the caller's: a
// load copies the package into sealed memory, checks that it reads as a zip, and starts
// one worker program (paperset-worker, see README.md) over that copy; the same worker
// parses and draws every page, the pixels coming back through a socket. A worker ended
// from outside is replaced and the page asked again; a page that ends two workers, takes
// over 60 s to parse or to draw, or whose pictures need more memory than a worker may
// take, is damaged: it draws nothing and the next page gets a new worker (16 such ends at
// most a document; after them no page draws). A package whose worker dies or runs 60 s
// while opening is refused, and so is one with two part names apart only in case.
//
// Owner: the caller creates and deletes the reader; the application fonts given to the
// constructor are kept, not owned (libgxps loads the document's own fonts). The worker
// and the copy live until Close, the next load or the destructor.
// Thread: one thread at a time.
// Failure: loads answer false for a missing, damaged or refused package, and GetError
// says why; GetPagesCount answers 0 and drawing does nothing without a document; a page
// that cannot be read leaves the outputs of GetPageInfo alone, draws nothing and answers
// true to IsPageDamaged. Nothing throws.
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

  // A flag (DovoviRequestBreak) that loads read while the worker opens the package: set,
  // it ends the load at once (false), so that a closing view need not wait for the
  // worker's opening time. Null (the default) for none; the flag must outlive the loads.
  void SetLoadBreak(const bool* breakFlag);
  // Why the last load failed; empty after a load that succeeded.
  std::wstring GetError() const;
  // The page could not be read or drawn; known once the page has been asked for.
  bool IsPageDamaged(int page) const;
  // Why the page is damaged, for the user (its pictures need more memory than the reader
  // allows, or it cannot be read or drawn); empty while it is not.
  std::wstring GetPageError(int page) const;

 private:
  std::unique_ptr<CPapersetPrivate> m_pInternal;
};
