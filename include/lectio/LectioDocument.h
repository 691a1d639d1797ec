// A PDF document opened by Lectio: page count, page boxes and rotation, the
// outline's top level, and drawing pages on an output device.
//
// Ownership: open and openMemory hand a new document to the caller; a memory
// document reads the caller's bytes, which must outlive it.
// Thread: one document belongs to one thread at a time; documents and readers (CLectio) on
// other threads may come and go meanwhile, as each holds the process-wide reader settings.
// Errors: nothing throws; a document that cannot be opened gives null and the reason in
// *error; no message is shown (the settings keep the reports quiet, as for CLectio).
#pragma once

#include <lectio/Export.h>
#include <lectio/OutputDev.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class PdfDocument;

namespace lectio {

enum class OpenError : int {
  kNone = 0,
  kCannotOpenFile = 1,
  kBadCatalog = 2,
  kDamaged = 3,  // the cross-reference data is damaged beyond repair
  kEncrypted = 4,  // the passwords do not unlock it
};

// A page box in PDF units (points), with x1 <= x2 and y1 <= y2.
struct PageBox {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

struct OutlineEntry {
  std::string title;  // UTF-8
  int page = 0;       // 1-based target page, 0 when the item names none that resolves
  bool open = false;  // shown expanded at first
};

class LECTIO_EXPORT LectioDocument {
 public:
  // path is UTF-8; empty passwords stand for none.
  static std::unique_ptr<LectioDocument> open(const std::string& path,
                                              const std::string& ownerPassword,
                                              const std::string& userPassword, OpenError* error);
  static std::unique_ptr<LectioDocument> openMemory(const unsigned char* bytes, size_t size,
                                                    const std::string& ownerPassword,
                                                    const std::string& userPassword,
                                                    OpenError* error);
  ~LectioDocument();
  LectioDocument(const LectioDocument&) = delete;
  LectioDocument& operator=(const LectioDocument&) = delete;

  double pdfVersion() const;
  int pageCount() const;
  // Pages count from 1; a number outside 1..pageCount gives an empty box and 0.
  PageBox mediaBox(int page) const;
  PageBox cropBox(int page) const;
  int rotation(int page) const;  // 0, 90, 180 or 270
  std::vector<OutlineEntry> outline() const;

  // Draws the page at the given resolution, turned by rotate degrees beyond its
  // own rotation, clipped to its crop box.
  void drawPage(OutputDev* device, int page, double hDPI = 72, double vDPI = 72, int rotate = 0,
                bool printing = false);

 private:
  explicit LectioDocument(PdfDocument* doc);

  PdfDocument* doc_;
};

}  // namespace lectio
