// One open PDF: a file or a block of memory, its cross-reference table, security
// set-up, catalog, outline and optional-content configuration, and the drawing
// of its pages.
//
// Ownership: the creator deletes the document; it owns everything it builds and
// the base stream it reads (a memory document's bytes stay the caller's and must
// outlive it). Passwords are only read during construction.
// Thread: one thread at a time. Failure: isOk false with getErrorCode one of
// PdfErrorCode; the creator deletes a failed document. What its calls report is
// bounded per document (ErrorReportBudget); the count of the rest comes at its end.
#ifndef LECTIO_DOCUMENT_PDFDOCUMENT_H
#define LECTIO_DOCUMENT_PDFDOCUMENT_H

#include <cstdio>

#include "content/OutputDev.h"
#include "core/ErrorReport.h"

class BaseStream;
class GString;
class OptionalContentConfig;
class PdfCatalog;
class PdfOutline;
class XRefTable;

enum PdfErrorCode {
  pdfErrorNone = 0,
  pdfErrorOpenFile = 1,
  pdfErrorBadCatalog = 2,
  pdfErrorDamaged = 3,
  pdfErrorEncrypted = 4,
};

class PdfDocument {
 public:
  // fileName is UTF-8; a name longer than the platform allows is refused, never
  // cut. Either password may be null.
  PdfDocument(const GString* fileName, const GString* ownerPassword, const GString* userPassword,
              void* passwordSource = nullptr);
  // Takes stream.
  PdfDocument(BaseStream* stream, const GString* ownerPassword, const GString* userPassword,
              void* passwordSource = nullptr);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool isOk() const { return ok_; }
  int getErrorCode() const { return errorCode_; }
  GString* getFileName() const { return fileName_; }
  XRefTable* getXRef() const { return xref_; }
  PdfCatalog* getCatalog() const { return catalog_; }
  BaseStream* getBaseStream() const { return baseStream_; }
  double getPdfVersion() const { return pdfVersion_; }
  PdfOutline* getOutline() const { return outline_; }
  OptionalContentConfig* getOptionalContent() const { return optionalContent_; }
  void* getPasswordSource() const { return passwordSource_; }
  int getNumPages() const;
  // Whether page n (1-based) exists; an untrusted page count is made only as far as n.
  bool hasPage(int n) const;

  // pageNum is 1-based and must lie within the page count.
  void displayPage(OutputDev* out, int pageNum, double hDPI, double vDPI, int rotate,
                   bool useMediaBox, bool crop, bool printing,
                   AbortCheckCallback abortCheck = nullptr, void* abortCheckData = nullptr);

  // Drops the structure and opens the same file again, read-write when writable,
  // then sets it up again (read isOk for that). True only when the file is open
  // in the asked mode; false for a memory document, which stays unchanged.
  bool reopenForUpdate(bool writable, const GString* ownerPassword, const GString* userPassword);

 private:
  bool openFile(const char* mode);
  bool setUp(const GString* ownerPassword, const GString* userPassword);
  void readHeader();
  bool buildStructure(const GString* ownerPassword, const GString* userPassword, bool repair);
  bool unlockEncryption(const GString* ownerPassword, const GString* userPassword);
  void dropStructure();

  // First, so that it ends last: its count of unshown reports comes after all of them.
  ErrorReportBudget errorBudget_;
  GString* fileName_ = nullptr;
  FILE* file_ = nullptr;
  BaseStream* baseStream_ = nullptr;
  void* passwordSource_ = nullptr;
  double pdfVersion_ = 0;
  XRefTable* xref_ = nullptr;
  PdfCatalog* catalog_ = nullptr;
  PdfOutline* outline_ = nullptr;
  OptionalContentConfig* optionalContent_ = nullptr;
  bool ok_ = false;
  int errorCode_ = pdfErrorNone;
};

#endif  // LECTIO_DOCUMENT_PDFDOCUMENT_H
