// Dictionary of PDF objects keyed by name bytes, in insertion order, shared by
// reference count between the objects that hold it.
//
// Ownership: owns its keys (memAlloc bytes) and values. Thread: one thread at a
// time. Failure: absent keys give null objects; nothing is reported except a
// refused growth.
#ifndef LECTIO_CORE_PDFDICT_H
#define LECTIO_CORE_PDFDICT_H

#include "core/PdfObject.h"

class PdfDict {
 public:
  explicit PdfDict(XRefTable* xref);
  ~PdfDict();
  PdfDict(const PdfDict&) = delete;
  PdfDict& operator=(const PdfDict&) = delete;

  // Takes both the key bytes (from memAlloc) and the value's payload. An existing
  // key keeps its position and gets the new value; the passed key is freed. A
  // null key (a refused copy) drops the value.
  void add(char* key, PdfObject* value);
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  int bucketCount() const { return 2 * capacity_ - 1; }

  // References resolved through the table; absent gives null. Returns out.
  PdfObject* lookup(const char* key, PdfObject* out, int recursion = 0) const;
  // As stored; absent gives null. Returns out.
  PdfObject* lookupRaw(const char* key, PdfObject* out) const;

  // By insertion order; index must lie in 0..count-1. The key is borrowed.
  char* getKey(int index) const;
  PdfObject* getValue(int index, PdfObject* out) const;
  PdfObject* getValueRaw(int index, PdfObject* out) const;

  // True when "Type" is a name equal to type.
  bool is(const char* type) const;
  XRefTable* getXRef() const { return xref_; }
  void setXRef(XRefTable* xref) { xref_ = xref; }

  int incRef() { return ++refCount_; }
  int decRef() { return --refCount_; }

 private:
  struct Entry {
    char* key;
    PdfObject value;
    Entry* chainNext;
  };

  const Entry* find(const char* key) const;
  bool grow();
  void link(Entry* entry);

  XRefTable* xref_;
  Entry* entries_ = nullptr;
  Entry** buckets_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  int refCount_ = 1;
};

#endif  // LECTIO_CORE_PDFDICT_H
