// Type 2 functions: exponential interpolation between C0 and C1.
#include <cmath>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "content/ScopedObject.h"
#include "content/function/Function.h"

// Builds a one-input function from its dictionary and evaluates it by raising the clipped input to
// a power and blending between two coefficient arrays. Construction runs in a fixed order: domain
// and range first, then C0, then C1, then N, since each coefficient read relies on the output
// count left by the step before. Any failure returns early with ok still false, which is how
// Function::parse learns to drop the object.
ExponentialFunction::ExponentialFunction(PdfDict* dict) {
  if (!readDomainAndRange(dict)) return;
  if (nInputs != 1) {
    reportError(errSyntaxError, -1, "Exponential function with more than one input");
    return;
  }
  if (!readCoefficients(dict, "C0", c0, 0, "Function's C0 array is wrong length",
                        "Illegal value in function C0 array") ||
      !readCoefficients(dict, "C1", c1, 1, "Function's C1 array is wrong length",
                        "Illegal value in function C1 array")) {
    return;
  }
  ScopedObject n;
  if (!dict->lookup("N", n.out())->isNum()) {
    reportError(errSyntaxError, -1, "Function has missing or invalid N");
    return;
  }
  e = n->getNum();
  ok = true;
}

// C0 fixes the output count (checked against Range); C1 must then agree with it.
bool ExponentialFunction::readCoefficients(PdfDict* dict, const char* key, double* c,
                                           double fallback, const char* wrongLength,
                                           const char* illegal) {
  // The destination pointer tells which array is being read. For C0, nOutputs holds the Range
  // count, or 0 when there is no Range; for C1 it is already settled.
  const bool first = c == c0;
  ScopedObject array;
  if (!dict->lookup(key, array.out())->isArray()) {
    // A missing array stands for a single number, so it fits only a one-output function. With a
    // three-element C0, for instance, C1 can't be left out.
    if ((first && hasRange && nOutputs != 1) || (!first && nOutputs != 1)) {
      reportError(errSyntaxError, -1, wrongLength);
      return false;
    }
    nOutputs = 1;
    c[0] = fallback;
    return true;
  }
  const int count = array->getArray()->count();
  if ((first && hasRange && count != nOutputs) || (!first && count != nOutputs)) {
    reportError(errSyntaxError, -1, wrongLength);
    return false;
  }
  // Must precede the loop, because c has room for funcMaxOutputs values. Only C0 without a Range
  // can get here with a larger count; otherwise count equals an nOutputs that was already bounded.
  if (count > funcMaxOutputs) {
    reportError(errSyntaxError, -1, "Functions with more than {0:d} outputs are unsupported",
                funcMaxOutputs);
    return false;
  }
  nOutputs = count;
  ScopedObject element;
  for (int i = 0; i < count; ++i) {
    if (!array->getArray()->get(i, element.out())->isNum()) {
      reportError(errSyntaxError, -1, illegal);
      return false;
    }
    c[i] = element->getNum();
  }
  return true;
}

std::unique_ptr<Function> ExponentialFunction::copy() const {
  return std::make_unique<ExponentialFunction>(*this);
}

void ExponentialFunction::transform(const double* in, double* out) {
  const double x = clipToDomain0(in[0]);
  const double power = std::pow(x, e);
  for (int i = 0; i < nOutputs; ++i) {
    // With C0 0.2, C1 0.8, N 2 and x 0.5, power is 0.25 and the output 0.2 + 0.25 * 0.6 = 0.35.
    out[i] = c0[i] + power * (c1[i] - c0[i]);
    if (hasRange) {
      if (out[i] < range[i][0]) {
        out[i] = range[i][0];
      } else if (out[i] > range[i][1]) {
        out[i] = range[i][1];
      }
    }
  }
}
