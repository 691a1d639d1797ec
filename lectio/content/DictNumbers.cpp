/*
 * Reads a fixed-length number array from a dictionary into the caller's buffer, which the caller
 * can fill with defaults first because unsuitable entries are skipped.
 */
#include "content/DictNumbers.h"

#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "content/ScopedObject.h"

bool readNumberArray(PdfDict* dict, const char* key, int count, double* values) {
  ScopedObject array;
  // The type test must come first, since getArray is only meaningful once the looked-up object is
  // an array.
  if (!dict->lookup(key, array.out())->isArray() || array->getArray()->count() != count) {
    return false;
  }
  ScopedObject element;
  for (int i = 0; i < count; ++i) {
    if (array->getArray()->get(i, element.out())->isNum()) values[i] = element->getNum();
  }
  return true;
}
