// Lectio::CLectio: the PDF reader the suite's viewer, printing and outside callers use
// through IDovoviDrawingFile. It opens a PDF file or a PDF held in memory, answers pages,
// sizes, permissions, version and document information, dumps the object tree, and
// hands existing objects to Scribo's CPdfRenderer when a file is edited in place.
//
// Owner: the caller creates and deletes the reader. The application fonts given to the
// constructor are kept, not owned (without them the reader uses the installed fonts,
// which it finds through fontconfig and holds itself); a renderer given to EditPdf gets one added
// reference until the reader goes. Every reader holds a counted reference to the process-wide
// reader settings, so several readers may live in one process.
// Thread: one reader, its document and its devices on one thread at a time; readers on
// other threads may work meanwhile. While DrawPageOnRenderer draws, the renderer's callbacks
// may call this reader: loads, edits, image extraction and another draw are refused (false,
// or nothing drawn), Close and SetTempDirectory take effect once the draw has ended, and the
// other calls answer as usual. A callback must not delete the reader.
// Failure: loads answer false and GetError says why (PdfErrorCode); nothing throws and
// no message is shown (the reader's reports are quiet).
#pragma once

#include <lectio/Export.h>
#include <pictor/IDovoviDrawingFile.h>

#include <string>

namespace Lectio {

// GetError's answers.
enum PdfErrorCode {
  pdfErrorNone = 0,
  pdfErrorOpenFile = 1,
  pdfErrorBadCatalog = 2,
  pdfErrorDamaged = 3,
  pdfErrorEncrypted = 4,  // no password given, or not one that unlocks the file
  pdfErrorNoDocument = 12,
};

// GetPermissions' bits.
enum PdfPermissionFlags {
  pdfPermissionPrint = 4,
  pdfPermissionChange = 8,
  pdfPermissionCopy = 16,
};

class CLectioPrivate;

class LECTIO_EXPORT CLectio : public IDovoviDrawingFile {
 public:
  explicit CLectio(NSFonts::IApplicationFonts* fonts);
  ~CLectio() override;

  // The options are ignored. The loaded document replaces any earlier one.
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
  // Makes folder + "//pdftemp" (or pdftemp_1, pdftemp_2 ... when taken), removing the
  // previous one with its contents; an empty folder, or one where none can be made, leaves
  // none. The reader removes only the folder it made (not another's of the same name after
  // its own was removed), and makes it again for a draw when it has gone.
  void SetTempDirectory(const std::wstring& folder) override;
  int GetPagesCount() override;
  // Crop box size in points, exchanged for pages turned by 90 or 270 degrees; both
  // resolutions 72. A page outside 0..count-1 leaves the outputs alone.
  void GetPageInfo(int page, double* width, double* height, double* dpiX,
                   double* dpiY) override;
  // Draws the page (from 0) and its annotations and form fields onto the renderer, in
  // millimetres with y down on the page size the caller set; the break flag, when set
  // by another thread, ends the drawing early. A page outside 0..count-1 draws nothing.
  void DrawPageOnRenderer(IRenderer* renderer, int page, bool* breakFlag) override;
  // Empty when the last DrawPageOnRenderer drew its page whole (or was ended by its break
  // flag); else the report of the bound of the page's work that left part of it undrawn.
  std::string GetPageCutShort();
  // DocumentInfoJson: Title ... Producer, CreationDate, ModDate, Version, PageWidth,
  // PageHeight (points x 100), NumberOfPages, FastWebView, Tagged; empty without a document.
  std::wstring GetInfo() override;

  NSFonts::IFontManager* GetFontManager();
  // 0 while a valid document is open, else the code of the last load.
  int GetError();
  // PdfPermissionFlags; all three when the owner password opened the file.
  int GetPermissions();
  double GetVersion();
  int GetImagesCount();
  std::wstring GetPageLabel(int page);
  // Registers the folder's CMaps and maps for every reader of the process (once a folder).
  void SetCMapFolder(const wchar_t* folder);
  void SetCMapMemory();

  // Writes every image of every page to files named folder, '/' (unless the folder ends
  // in a slash or backslash), prefix, '-', a four-digit counter and the extension (jpg
  // for DCT images of one or three components, else pbm, pgm or ppm). False for an
  // empty folder or without a document.
  bool ExtractAllImages(const wchar_t* folder, const wchar_t* prefix = nullptr);

  // ObjectDumpXml of every dictionary and stream object; written as UTF-8 to path too
  // when one is given, replacing the file whole. streamText adds the data of unfiltered and
  // Flate streams. Empty when a write to path failed (the file is then as it was).
  std::wstring ToXml(const std::wstring& path, bool streamText = false);

  // Editing in place through Scribo's CPdfRenderer (get_Type 1): EditPdf starts an
  // incremental update of the loaded file, or of a copy of its bytes at another path;
  // the page calls forward to the writer; EditClose writes the update and, for the loaded
  // file, reads it again (with EditPdf's password when given none). False on any refusal.
  bool EditPdf(IRenderer* renderer, const std::wstring& path, const std::wstring& password = L"");
  bool EditPage(int page);
  bool AddPage(int page);
  bool DeletePage(int page);
  bool EditClose(const std::wstring& password = L"");

 private:
  CLectioPrivate* m_pInternal;
  int m_nError;
};

}  // namespace Lectio
