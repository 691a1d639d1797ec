// A whole file opened as a document from memory: header, table and repair,
// catalog with every page and its annotations' generated appearances, page labels and embedded files, the outline with its
// actions, and the optional-content visibility of every group.
#include <cstddef>
#include <cstdint>

#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "document/OptionalContentConfig.h"
#include "document/PdfAnnotation.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "document/PdfOutline.h"
#include "document/PdfPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  PdfObject noDict;
  noDict.initNull();
  auto* stream = new MemStream(reinterpret_cast<const char*>(data), 0, static_cast<unsigned>(size), &noDict);
  PdfDocument doc(stream, nullptr, nullptr);
  if (!doc.isOk()) return 0;
  PdfCatalog* catalog = doc.getCatalog();
  for (int n = 1; n <= catalog->getNumPages() && n <= 2000; ++n) {
    PdfPage* page = catalog->getPage(n);
    PdfObject contents, annots;
    page->getContents(&contents);
    contents.free();
    AnnotationList annotations(&doc, page->getAnnots(&annots));
    annotations.generateMissingAppearances();
    annots.free();
  }
  doc.getOutline()->getItems();
  for (const auto& group : doc.getOptionalContent()->getGroups()) {
    PdfObject ref;
    ref.initRef(group->getRef().num, group->getRef().gen);
    bool visible = true;
    doc.getOptionalContent()->evaluateVisibility(&ref, &visible);
  }
  return 0;
}
