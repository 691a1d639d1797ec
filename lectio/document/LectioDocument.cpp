/*
 * Opens a PDF from a path or from memory and answers a caller's questions about it: version, page
 * count, boxes, rotation, outline and drawing. Both open functions take a reference on the shared
 * reader settings first, build the PdfDocument, turn its status into an OpenError and wrap it only
 * on success. From then on the LectioDocument owns both the document and the settings reference,
 * and its destructor gives them back. Outline entries are flattened to page numbers through the
 * catalog, with 0 for an entry that leads to no page of this document.
 */
#include <lectio/LectioDocument.h>

#include "content/ReaderSettings.h"
#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/MemStream.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfTextString.h"
#include "document/LinkAction.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "document/PdfOutline.h"
#include "document/PdfPage.h"

namespace lectio {

namespace {

// An empty password becomes null, which stands for no password given, rather than an empty string
// to try.
std::unique_ptr<GString> passwordOrNull(const std::string& password) {
  if (password.empty()) return nullptr;
  return std::make_unique<GString>(password.data(), static_cast<int>(password.size()));
}

PageBox toPageBox(const PdfRectangle* r) { return PageBox{r->x1, r->y1, r->x2, r->y2}; }

// The 1-based page an explicit destination names, or 0.
int destinationPage(PdfCatalog* catalog, LinkDestination* dest) {
  if (!dest) return 0;
  if (!dest->isPageRef()) {
    int n = dest->getPageNum();
    // A number outside the document gives 0: with 10 pages, 10 is kept while 0 and 11 both give 0.
    return n >= 1 && n <= catalog->getNumPages() ? n : 0;
  }
  return catalog->findPage(dest->getPageRef());
}

// The page a named destination leads to: an array, or a dictionary whose "D" is one.
int namedDestinationPage(PdfCatalog* catalog, const GString* name) {
  ScopedObject found;
  catalog->findDest(name, found.out());
  if (found->isDict()) {
    ScopedObject d;
    found->getDict()->lookup("D", d.out());
    // The value of "D" takes the dictionary's place in found, so the array check below serves both
    // forms. This unwraps one level only: a "D" that is itself a dictionary ends as 0.
    found.out();
    *found.get() = d.release();
  }
  if (!found->isArray()) return 0;
  LinkDestination dest(found->getArray());
  return dest.isOk() ? destinationPage(catalog, &dest) : 0;
}

// The kind check must come before the cast, since static_cast does no check of its own. Actions of
// other kinds, such as a GoToR into another file, give 0. An explicit destination is used before a
// named one.
int outlineItemPage(PdfCatalog* catalog, LinkAction* action) {
  if (!action || action->getKind() != actionGoTo) return 0;
  auto* goTo = static_cast<LinkGoTo*>(action);
  if (goTo->getDest()) return destinationPage(catalog, goTo->getDest());
  return goTo->getNamedDest() ? namedDestinationPage(catalog, goTo->getNamedDest()) : 0;
}

// Needs the document's error codes to have the same numbers as OpenError, because the code is cast
// and not mapped. The caller's error is written on success too, as kNone, so it never keeps an old
// value.
OpenError finish(PdfDocument* doc, OpenError* error) {
  OpenError result = doc->isOk() ? OpenError::kNone : static_cast<OpenError>(doc->getErrorCode());
  if (error) *error = result;
  return result;
}

// The settings every document reads, held from before its open to its end: the
// document's object takes the reference over once it exists.
class SettingsHold {
 public:
  SettingsHold() { ReaderSettings::Take(); }
  ~SettingsHold() {
    if (held_) ReaderSettings::Drop();
  }
  SettingsHold(const SettingsHold&) = delete;
  SettingsHold& operator=(const SettingsHold&) = delete;
  void handOver() { held_ = false; }

 private:
  // True while this object still has to drop the reference; handOver clears it so that the
  // reference is not dropped twice.
  bool held_ = true;
};

}  // namespace

std::unique_ptr<LectioDocument> LectioDocument::open(const std::string& path,
                                                     const std::string& ownerPassword,
                                                     const std::string& userPassword,
                                                     OpenError* error) {
  // Declared before everything else so that it is destroyed last: on failure the document is
  // deleted while the settings are still held.
  SettingsHold settings;
  GString name(path.data(), static_cast<int>(path.size()));
  auto owner = passwordOrNull(ownerPassword);
  auto user = passwordOrNull(userPassword);
  auto* doc = new PdfDocument(&name, owner.get(), user.get());
  if (finish(doc, error) != OpenError::kNone) {
    delete doc;
    return nullptr;
  }
  std::unique_ptr<LectioDocument> document(new LectioDocument(doc));
  // Only after the LectioDocument exists, because its destructor now does the drop.
  settings.handOver();
  return document;
}

std::unique_ptr<LectioDocument> LectioDocument::openMemory(const unsigned char* bytes, size_t size,
                                                           const std::string& ownerPassword,
                                                           const std::string& userPassword,
                                                           OpenError* error) {
  // Lengths are passed on as int or unsigned, so more than 2147483647 bytes is refused before the
  // narrowing cast. No document exists yet to ask for a code, so the error is set by hand.
  if (size > 0x7fffffffu) {
    if (error) *error = OpenError::kDamaged;
    return nullptr;
  }
  SettingsHold settings;
  auto owner = passwordOrNull(ownerPassword);
  auto user = passwordOrNull(userPassword);
  // Bytes from memory have no stream dictionary, so the stream is given a null object in its
  // place.
  PdfObject noDict;
  noDict.initNull();
  auto* stream = new MemStream(reinterpret_cast<const char*>(bytes), 0,
                               static_cast<unsigned>(size), &noDict);
  auto* doc = new PdfDocument(stream, owner.get(), user.get());
  if (finish(doc, error) != OpenError::kNone) {
    delete doc;
    return nullptr;
  }
  std::unique_ptr<LectioDocument> document(new LectioDocument(doc));
  settings.handOver();
  return document;
}

LectioDocument::LectioDocument(PdfDocument* doc) : doc_(doc) {}

// The document goes before the settings it read.
LectioDocument::~LectioDocument() {
  delete doc_;
  ReaderSettings::Drop();
}

double LectioDocument::pdfVersion() const { return doc_->getPdfVersion(); }

int LectioDocument::pageCount() const { return doc_->getNumPages(); }

PageBox LectioDocument::mediaBox(int page) const {
  PdfPage* p = doc_->getCatalog()->getPage(page);
  // A page the catalog can't give yields a default PageBox instead of a failure; cropBox does the
  // same, and rotation returns 0.
  return p ? toPageBox(p->getMediaBox()) : PageBox{};
}

PageBox LectioDocument::cropBox(int page) const {
  PdfPage* p = doc_->getCatalog()->getPage(page);
  return p ? toPageBox(p->getCropBox()) : PageBox{};
}

int LectioDocument::rotation(int page) const {
  PdfPage* p = doc_->getCatalog()->getPage(page);
  return p ? p->getRotate() : 0;
}

std::vector<OutlineEntry> LectioDocument::outline() const {
  std::vector<OutlineEntry> entries;
  // Only the items this outline returns are listed; the loop doesn't descend into their children.
  for (const auto& item : doc_->getOutline()->getItems()) {
    OutlineEntry entry;
    if (item->getTitle()) {
      // toUtf8 returns a new string that this code must delete once the bytes are copied. An item
      // without a title keeps an empty one.
      GString* title = item->getTitle()->toUtf8();
      entry.title.assign(title->cstr(), static_cast<size_t>(title->length()));
      delete title;
    }
    entry.page = outlineItemPage(doc_->getCatalog(), item->getAction());
    entry.open = item->isOpen();
    entries.push_back(std::move(entry));
  }
  return entries;
}

void LectioDocument::drawPage(OutputDev* device, int page, double hDPI, double vDPI, int rotate,
                              bool printing) {
  // Pages count from 1. A null device or a page out of range draws nothing and reports nothing.
  if (!device || page < 1 || page > pageCount()) return;
  doc_->displayPage(device, page, hDPI, vDPI, rotate, false, true, printing);
}

}  // namespace lectio
