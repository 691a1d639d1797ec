/*
 * Grows a flat block of PdfObject values and hands them out by index, either resolved through
 * xref_ or as stored. Elements move within the block as plain bit copies, so growing it needs no
 * work per element.
 */
#include "core/PdfArray.h"

#include "core/ErrorReport.h"
#include "core/Memory.h"

PdfArray::PdfArray(XRefTable* xref) : xref_(xref) {}

PdfArray::~PdfArray() {
  // Freeing an array or dictionary element only drops one reference, so it may outlive this array.
  for (int i = 0; i < count_; ++i) elements_[i].free();
  memFree(elements_);
}

void PdfArray::add(PdfObject* object) {
  if (count_ == capacity_) {
    const int newCapacity = capacity_ == 0 ? 8 : 2 * capacity_;
    void* grown = memReallocN(elements_, newCapacity, static_cast<int>(sizeof(PdfObject)));
    if (!grown) {
      // The element is dropped; the array keeps what it had.
      object->free();
      return;
    }
    elements_ = static_cast<PdfObject*>(grown);
    capacity_ = newCapacity;
  }
  elements_[count_++] = *object;
}

PdfObject* PdfArray::get(int index, PdfObject* out, int recursion) const {
  if (index < 0 || index >= count_) return out->initNull();
  return elements_[index].fetch(xref_, out, recursion);
}

PdfObject* PdfArray::getRaw(int index, PdfObject* out) const {
  if (index < 0 || index >= count_) return out->initNull();
  return elements_[index].copy(out);
}
