// Type 3 functions: subfunctions over the intervals that "Bounds" cuts the
// domain into.
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "content/ScopedObject.h"
#include "content/function/Function.h"

// Builds a one-input function out of k subfunctions and evaluates it by passing the input to the
// subfunction whose interval holds it. The constructor fills funcs first, then bounds with k + 1
// edges, encode with 2k numbers and scale with k slopes; transform indexes all four by interval
// and relies on those lengths. A failed check returns early, and ok becomes true only once the
// last vector is complete.
StitchingFunction::StitchingFunction(PdfDict* dict, int expectedInputs, int expectedOutputs,
                                     int recursion) {
  if (!readDomainAndRange(dict)) return;
  if (nInputs != 1) {
    reportError(errSyntaxError, -1, "Stitching function with more than one input");
    return;
  }
  ScopedObject array;
  if (!dict->lookup("Functions", array.out())->isArray() || array->getArray()->count() < 1) {
    reportError(errSyntaxError, -1, "Missing 'Functions' entry in stitching function");
    return;
  }
  const int k = array->getArray()->count();
  ScopedObject element;
  for (int i = 0; i < k; ++i) {
    array->getArray()->get(i, element.out());
    std::unique_ptr<Function> func =
        Function::parse(element.get(), expectedInputs, expectedOutputs, recursion + 1);
    if (!func) return;
    funcs.push_back(std::move(func));
  }
  nOutputs = funcs[0]->getOutputSize();
  for (const auto& func : funcs) {
    if (func->getInputSize() != 1 || func->getOutputSize() != nOutputs) {
      reportError(errSyntaxError, -1, "Incompatible subfunctions in stitching function");
      return;
    }
  }

  // The domain's ends frame the k - 1 inner bounds, so interval i runs from bounds[i] to bounds[i
  // + 1]. With k = 1, "Bounds" must still be present, as an empty array.
  bounds.push_back(domain[0][0]);
  if (!readNumbers(dict, "Bounds", k - 1, &bounds,
                   "Missing or invalid 'Bounds' entry in stitching function",
                   "Invalid type in 'Bounds' array in stitching function")) {
    return;
  }
  bounds.push_back(domain[0][1]);
  if (!readNumbers(dict, "Encode", 2 * k, &encode,
                   "Missing or invalid 'Encode' entry in stitching function",
                   "Invalid type in 'Encode' array in stitching function")) {
    return;
  }
  for (int i = 0; i < k; ++i) {
    // An interval of zero width gets slope 0 instead of a division by zero, so it maps to the
    // first of its two encode values.
    const double width = bounds[i + 1] - bounds[i];
    scale.push_back(width == 0 ? 0 : (encode[2 * i + 1] - encode[2 * i]) / width);
  }
  ok = true;
}

StitchingFunction::StitchingFunction(const StitchingFunction& other)
    : Function(other),
      bounds(other.bounds),
      encode(other.encode),
      scale(other.scale),
      ok(other.ok) {
  // The subfunctions are held by unique_ptr, so each is cloned through its own copy().
  for (const auto& func : other.funcs) funcs.push_back(func->copy());
}

// Appends to *into, which lets the constructor put the domain minimum in front of the bounds.
// Numbers read before a bad element stay there.
bool StitchingFunction::readNumbers(PdfDict* dict, const char* key, int count,
                                    std::vector<double>* into, const char* missing,
                                    const char* badType) {
  ScopedObject array;
  if (!dict->lookup(key, array.out())->isArray() || array->getArray()->count() != count) {
    reportError(errSyntaxError, -1, missing);
    return false;
  }
  ScopedObject element;
  for (int i = 0; i < count; ++i) {
    if (!array->getArray()->get(i, element.out())->isNum()) {
      reportError(errSyntaxError, -1, badType);
      return false;
    }
    into->push_back(element->getNum());
  }
  return true;
}

std::unique_ptr<Function> StitchingFunction::copy() const {
  return std::make_unique<StitchingFunction>(*this);
}

void StitchingFunction::transform(const double* in, double* out) {
  const double x = clipToDomain0(in[0]);
  const int k = static_cast<int>(funcs.size());
  int i = 0;
  while (i < k - 1 && !(x < bounds[i + 1])) ++i;
  const double t = (x - bounds[i]) * scale[i] + encode[2 * i];
  funcs[i]->transform(&t, out);
}
