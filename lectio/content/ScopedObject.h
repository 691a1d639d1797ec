// A PdfObject that frees itself when it goes out of scope, for the lookups of
// the content interpreter. Not copyable; release() hands the value on.
#ifndef LECTIO_CONTENT_SCOPEDOBJECT_H
#define LECTIO_CONTENT_SCOPEDOBJECT_H

#include "core/PdfObject.h"

class ScopedObject {
 public:
  ScopedObject() = default;
  ~ScopedObject() { value_.free(); }
  ScopedObject(const ScopedObject&) = delete;
  ScopedObject& operator=(const ScopedObject&) = delete;

  // The slot for operations that fill a value in place (lookup, get, fetch);
  // whatever it held is freed first.
  PdfObject* out() {
    value_.free();
    return &value_;
  }
  PdfObject* get() { return &value_; }
  const PdfObject* get() const { return &value_; }
  PdfObject* operator->() { return &value_; }
  const PdfObject* operator->() const { return &value_; }
  // Gives the value away; this object becomes "none".
  PdfObject release() {
    PdfObject taken = value_;
    value_ = PdfObject();
    return taken;
  }

 private:
  PdfObject value_;
};

#endif  // LECTIO_CONTENT_SCOPEDOBJECT_H
