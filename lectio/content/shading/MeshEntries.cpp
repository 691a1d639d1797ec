// The dictionary entries that the mesh shadings share: bit widths and the
// Decode array.
#include "content/shading/MeshEntries_p.h"

#include <cmath>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "content/ScopedObject.h"

// The value is stored before the range check, so after a failure *value may hold the rejected
// number; use it only when the result is true.
bool readMeshInteger(PdfDict* dict, const char* key, int low, int high, int* value) {
  ScopedObject obj;
  if (!dict->lookup(key, obj.out())->isInt()) {
    reportError(errSyntaxError, -1, "Missing or invalid {0:s} in shading dictionary", key);
    return false;
  }
  *value = obj->getInt();
  if (*value < low || *value > high) {
    reportError(errSyntaxError, -1, "Invalid {0:s} in shading dictionary", key);
    return false;
  }
  return true;
}

bool readMeshDecodeArray(PdfDict* dict, MeshDecode* decode) {
  ScopedObject array;
  // Six numbers are the minimum: two coordinate ranges and one colour pair.
  if (!dict->lookup("Decode", array.out())->isArray() || array->getArray()->count() < 6) {
    reportError(errSyntaxError, -1, "Missing or invalid Decode array in shading dictionary");
    return false;
  }
  PdfArray* arr = array->getArray();
  ScopedObject element;
  const auto number = [&](int i) {
    arr->get(i, element.out());
    return element->isNum() ? element->getNum() : 0.0;
  };
  decode->xMin = number(0);
  decode->xMax = number(1);
  decode->yMin = number(2);
  decode->yMax = number(3);
  // bitsPerComponent must already be at least 1, as 0 would make this divisor 0. Computing in
  // double also covers 32 bits.
  const double maxComponent = std::ldexp(1.0, decode->bitsPerComponent) - 1;
  decode->nComps = 0;
  // An odd number left at the end is ignored, and the cap keeps cMin and cMul within bounds. With
  // 8 bits and the pair 0 1, cMul is 1/255, so a raw 255 decodes to 1.
  for (int i = 4; i + 1 < arr->count() && decode->nComps < gfxColorMaxComps; i += 2) {
    const double low = number(i);
    const double high = number(i + 1);
    decode->cMin[decode->nComps] = low;
    decode->cMul[decode->nComps] = (high - low) / maxComponent;
    ++decode->nComps;
  }
  return true;
}
