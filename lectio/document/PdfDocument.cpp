/*
 * Opens a PDF from a file or a given stream, builds the structures that read it and draws single
 * pages. Both constructors and reopenForUpdate lead to setUp, which finds the header, then has
 * buildStructure make the cross-reference table, unlock encryption and make the catalog, in that
 * order because each stage reads through the one before. A damaged table or bad catalog gets one
 * second pass in repair mode. The outcome is left in ok_ and errorCode_, and dropStructure tears
 * everything down in reverse.
 */
#include "document/PdfDocument.h"

#include <tessel/DecimalNumber.h>

#include <cctype>
#include <cstring>

#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/FileHelpers.h"
#include "core/FileStream.h"
#include "core/GString.h"
#include "core/GlobalSettings.h"
#include "core/PdfDict.h"
#include "core/SecurityHandler.h"
#include "core/XRefTable.h"
#include "document/OptionalContentConfig.h"
#include "document/PdfCatalog.h"
#include "document/PdfOutline.h"
#include "document/PdfPage.h"

namespace {

constexpr int kHeaderSearchBytes = 1024;
// Read-only, untranslated bytes, not inherited by child processes.
constexpr const char* kReadMode = "rbe";
constexpr const char* kUpdateMode = "rb+e";

// The whole file from start on, without a stream dictionary.
BaseStream* newFileStream(FILE* file, int start) {
  PdfObject noDict;
  noDict.initNull();
  return new FileStream(file, start, false, 0, &noDict);
}

}  // namespace

// A failed open returns with ok_ unset by setUp and every structure pointer still null, which the
// page queries and the destructor accept.
PdfDocument::PdfDocument(const GString* fileName, const GString* ownerPassword,
                         const GString* userPassword, void* passwordSource)
    : fileName_(fileName->copy()), passwordSource_(passwordSource) {
  ErrorReportBudget::Scope reports(&errorBudget_);
  if (!openFile(kReadMode)) return;
  baseStream_ = newFileStream(file_, 0);
  ok_ = setUp(ownerPassword, userPassword);
}

// Takes ownership of the stream, which dropStructure deletes. file_ stays null, so reopenForUpdate
// refuses a document made this way.
PdfDocument::PdfDocument(BaseStream* stream, const GString* ownerPassword,
                         const GString* userPassword, void* passwordSource)
    : baseStream_(stream), passwordSource_(passwordSource) {
  ErrorReportBudget::Scope reports(&errorBudget_);
  if (stream->getFileName()) fileName_ = stream->getFileName()->copy();
  ok_ = setUp(ownerPassword, userPassword);
}

PdfDocument::~PdfDocument() {
  ErrorReportBudget::Scope reports(&errorBudget_);
  // The stream reads through file_, so it goes before the file is closed.
  dropStructure();
  if (file_) fclose(file_);
  delete fileName_;
}

// Users are deleted before what they use: the catalog before the table, the table before the
// stream. The pointers are nulled because reopenForUpdate keeps using the object and can return
// before rebuilding them.
void PdfDocument::dropStructure() {
  delete optionalContent_;
  delete outline_;
  delete catalog_;
  delete xref_;
  delete baseStream_;
  optionalContent_ = nullptr;
  outline_ = nullptr;
  catalog_ = nullptr;
  xref_ = nullptr;
  baseStream_ = nullptr;
}

bool PdfDocument::openFile(const char* mode) {
  file_ = openFileUtf8(fileName_->cstr(), mode);
  if (file_) return true;
  reportError(errIO, -1, "Couldn't open file '{0:t}'", fileName_);
  errorCode_ = pdfErrorOpenFile;
  return false;
}

int PdfDocument::getNumPages() const { return catalog_ ? catalog_->getNumPages() : 0; }

bool PdfDocument::hasPage(int n) const { return catalog_ && catalog_->hasPage(n); }

bool PdfDocument::setUp(const GString* ownerPassword, const GString* userPassword) {
  baseStream_->reset();
  readHeader();
  if (!buildStructure(ownerPassword, userPassword, false)) {
    // Only damage is worth a rebuild. A wrong password or unsupported encryption would fail the
    // same way again, so its error code is kept.
    if (errorCode_ != pdfErrorBadCatalog && errorCode_ != pdfErrorDamaged) return false;
    reportError(errSyntaxWarning, -1, "PDF file is damaged - attempting to reconstruct xref table...");
    errorCode_ = pdfErrorNone;
    if (!buildStructure(ownerPassword, userPassword, true)) return false;
  }
  // Made only once a pass has succeeded, since both need a catalog that a failed pass has already
  // deleted.
  outline_ = new PdfOutline(catalog_->getOutlines(), xref_);
  optionalContent_ = new OptionalContentConfig(this);
  return true;
}

void PdfDocument::readHeader() {
  pdfVersion_ = 0;
  // The extra zero byte ends the version scan below even when the read fills the buffer.
  char header[kHeaderSearchBytes + 1] = {0};
  int got = baseStream_->readBlock(header, kHeaderSearchBytes);
  if (got < 0) got = 0;
  int at = -1;
  for (int i = 0; i + 5 <= got; ++i) {
    if (!memcmp(header + i, "%PDF-", 5)) {
      at = i;
      break;
    }
  }
  if (at < 0) {
    reportError(errSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
    return;
  }
  // File offsets count from the header, so leading junk is skipped: with 10 bytes before "%PDF-",
  // at is 10 and offset 0 now means byte 10.
  baseStream_->moveStart(at);
  const char* version = header + at + 5;
  int length = 0;
  while (version[length] && !strchr(" \t\n\r", version[length])) ++length;
  if (length == 0) {
    reportError(errSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
    return;
  }
  // For "%PDF-1.7" and a line end, length is 3 and the token is "1.7". The small margin over 2.0
  // absorbs rounding; 2.1 warns but still opens.
  GString token(version, length);
  pdfVersion_ = NSLocaleFree::ParseDecimalNumber(token.cstr());
  if (!isdigit(static_cast<unsigned char>(version[0])) || pdfVersion_ > 2.0001) {
    reportError(errSyntaxWarning, -1,
                "PDF version {0:s} -- lectio supports version {1:s} (continuing anyway)",
                token.cstr(), "2.0");
  }
}

// Each failure deletes what this pass made and nulls the pointers, so the repair pass starts
// afresh on the same stream.
bool PdfDocument::buildStructure(const GString* ownerPassword, const GString* userPassword,
                                 bool repair) {
  xref_ = new XRefTable(baseStream_, repair);
  if (!xref_->isOk()) {
    reportError(errSyntaxError, -1, "Couldn't read xref table");
    errorCode_ = xref_->getErrorCode();
    delete xref_;
    xref_ = nullptr;
    return false;
  }
  // Must precede the catalog, whose strings and streams may need the file key.
  if (!unlockEncryption(ownerPassword, userPassword)) {
    errorCode_ = pdfErrorEncrypted;
    delete xref_;
    xref_ = nullptr;
    return false;
  }
  catalog_ = new PdfCatalog(this);
  if (!catalog_->isOk()) {
    reportError(errSyntaxError, -1, "Couldn't read page catalog");
    errorCode_ = pdfErrorBadCatalog;
    delete catalog_;
    catalog_ = nullptr;
    delete xref_;
    xref_ = nullptr;
    return false;
  }
  return true;
}

bool PdfDocument::unlockEncryption(const GString* ownerPassword, const GString* userPassword) {
  ScopedObject encrypt;
  xref_->getTrailerDict()->getDict()->lookup("Encrypt", encrypt.out());
  // No encryption dictionary counts as success; a dictionary for which no handler can be made
  // counts as failure.
  if (!encrypt->isDict()) return true;
  SecurityHandler* handler = SecurityHandler::create(xref_, encrypt.get());
  if (!handler) return false;
  bool ok = true;
  if (!handler->isNotEncrypted()) {
    ok = handler->unlock(ownerPassword, userPassword);
    if (ok) {
      xref_->setEncryption(handler->permissionBits(), handler->ownerPasswordMatched(),
                           handler->fileKeyBytes(), handler->fileKeySize(),
                           handler->cipherVersion(), handler->cipherKind());
    }
  }
  delete handler;
  return ok;
}

void PdfDocument::displayPage(OutputDev* out, int pageNum, double hDPI, double vDPI, int rotate,
                              bool useMediaBox, bool crop, bool printing,
                              AbortCheckCallback abortCheck, void* abortCheckData) {
  ErrorReportBudget::Scope reports(&errorBudget_);
  if (globalSettings && globalSettings->getPrintCommands()) {
    printf("***** page %d *****\n", pageNum);
  }
  // A number outside the document's pages gives null, and nothing is drawn.
  PdfPage* page = catalog_ ? catalog_->getPage(pageNum) : nullptr;
  if (page) {
    page->draw(out, hDPI, vDPI, rotate, useMediaBox, crop, printing, abortCheck, abortCheckData);
  }
}

// The return value tells whether the requested mode was obtained, not whether the document parsed;
// ok_ tells that. If opening for update fails, the file is reopened for reading and the result is
// false, though the document may still be usable.
bool PdfDocument::reopenForUpdate(bool writable, const GString* ownerPassword,
                                  const GString* userPassword) {
  ErrorReportBudget::Scope reports(&errorBudget_);
  if (!file_ || !baseStream_) return false;
  // Read before dropStructure deletes the stream. It keeps the earlier header shift, so the new
  // stream begins at the same byte.
  unsigned start = baseStream_->getStart();
  dropStructure();
  fclose(file_);
  file_ = nullptr;
  ok_ = false;
  errorCode_ = pdfErrorNone;
  passwordSource_ = nullptr;
  bool result = false;
  if (writable) {
    file_ = openFileUtf8(fileName_->cstr(), kUpdateMode);
    result = file_ != nullptr;
  }
  if (!file_) {
    if (!openFile(kReadMode)) return false;
    result = !writable;
  }
  baseStream_ = newFileStream(file_, static_cast<int>(start));
  ok_ = setUp(ownerPassword, userPassword);
  return result;
}
