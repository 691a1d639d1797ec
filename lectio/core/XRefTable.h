// Cross-reference table of a PDF document: resolves indirect references.
//
// Only the lookup that PDF objects call is declared so far; until the table
// reading lands, a table resolves nothing and every fetch gives null.
// Ownership: owned by its document. Thread: the document's thread.
#ifndef LECTIO_CORE_XREFTABLE_H
#define LECTIO_CORE_XREFTABLE_H

class PdfObject;

class XRefTable {
 public:
  XRefTable() = default;
  XRefTable(const XRefTable&) = delete;
  XRefTable& operator=(const XRefTable&) = delete;

  // The object num/gen, or null when it cannot be had. recursion is the parser
  // nesting depth of the object's contents. Returns out.
  PdfObject* fetch(int num, int gen, PdfObject* out, int recursion = 0);
};

#endif  // LECTIO_CORE_XREFTABLE_H
