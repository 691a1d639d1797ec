// Array of PDF objects, shared by reference count between the objects that hold it.
//
// Ownership: the array owns its elements; it is destroyed when the last holder
// frees it (PdfObject::free). Thread: one thread at a time. Failure: out-of-range
// indexes give null objects; nothing is reported.
#ifndef LECTIO_CORE_PDFARRAY_H
#define LECTIO_CORE_PDFARRAY_H

#include "core/PdfObject.h"

class PdfArray {
 public:
  explicit PdfArray(XRefTable* xref);
  ~PdfArray();
  PdfArray(const PdfArray&) = delete;
  PdfArray& operator=(const PdfArray&) = delete;

  // Takes the object's payload; the caller's object must not be freed afterwards.
  // When the array cannot grow the object is freed and an error is reported.
  void add(PdfObject* object);
  int count() const { return count_; }
  int capacity() const { return capacity_; }

  // References resolved through the array's table; out of range gives null. Returns out.
  PdfObject* get(int index, PdfObject* out, int recursion = 0) const;
  // As stored: references stay references. Returns out.
  PdfObject* getRaw(int index, PdfObject* out) const;

  int incRef() { return ++refCount_; }
  int decRef() { return --refCount_; }

 private:
  XRefTable* xref_;
  PdfObject* elements_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  int refCount_ = 1;
};

#endif  // LECTIO_CORE_PDFARRAY_H
