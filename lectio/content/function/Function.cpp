// Function::parse, the Domain and Range entries, and the identity function.
#include "content/function/Function.h"

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/ScopedObject.h"

// Turns a PDF function object into an evaluator and supplies what the function types share.
// Function::parse settles the dictionary, picks a subclass by FunctionType, and returns the result
// only if it built properly and its input and output counts suit the caller. Subclass constructors
// call readDomainAndRange to fill the common counts and bounds. The identity function skips the
// dictionary altogether and takes its size from the caller.
Function::Function() {
  // The arrays have no initialisers in the class, so without this the bounds getters could read
  // indeterminate values for entries that no dictionary filled.
  for (auto& pair : domain) pair[0] = pair[1] = 0;
  for (auto& pair : range) pair[0] = pair[1] = 0;
}

Function::~Function() = default;

namespace {

// The constructors can't return an error, so a non-null result may still be unusable; the caller
// has to test isOk. Only stitching takes the expected counts and the depth.
std::unique_ptr<Function> buildOfType(int type, PdfObject* funcObj, PdfDict* dict,
                                      int expectedInputs, int expectedOutputs, int recursion) {
  switch (type) {
    case 0:
      return std::make_unique<SampledFunction>(funcObj, dict);
    case 2:
      return std::make_unique<ExponentialFunction>(dict);
    case 3:
      return std::make_unique<StitchingFunction>(dict, expectedInputs, expectedOutputs,
                                                 recursion);
    case 4:
      return std::make_unique<PostScriptFunction>(funcObj, dict);
    default:
      reportError(errSyntaxError, -1, "Unimplemented function type ({0:d})", type);
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<Function> Function::parse(PdfObject* funcObj, int expectedInputs,
                                          int expectedOutputs, int recursion) {
  // Depths 0 to 8 pass and 9 is refused. A function that contains itself therefore ends here
  // instead of recursing without limit.
  if (recursion >= funcMaxDepth) {
    reportError(errSyntaxError, -1, "Loop detected in function objects");
    return nullptr;
  }
  PdfDict* dict;
  if (funcObj->isStream()) {
    dict = funcObj->getStream()->getDict();
  } else if (funcObj->isDict()) {
    dict = funcObj->getDict();
  } else if (funcObj->isName("Identity")) {
    // The upper bound matters because the IdentityFunction constructor fills one domain entry per
    // input without checking the array size.
    if (expectedInputs != expectedOutputs || expectedInputs < 0 ||
        expectedInputs > funcMaxInputs) {
      reportError(errSyntaxError, -1, "Invalid use of identity function");
      return nullptr;
    }
    return std::make_unique<IdentityFunction>(expectedInputs);
  } else {
    reportError(errSyntaxError, -1, "Expected function dictionary or stream");
    return nullptr;
  }

  ScopedObject type;
  if (!dict->lookup("FunctionType", type.out())->isInt()) {
    reportError(errSyntaxError, -1, "Function type is missing or wrong type");
    return nullptr;
  }
  std::unique_ptr<Function> func =
      buildOfType(type->getInt(), funcObj, dict, expectedInputs, expectedOutputs, recursion);
  // No report here: buildOfType has already reported an unknown type, and a failed object is
  // simply destroyed on return.
  if (!func || !func->isOk()) return nullptr;
  // A negative expectedOutputs skips only the output check; the input count must match in every
  // case.
  if (func->getInputSize() != expectedInputs ||
      (expectedOutputs >= 0 && func->getOutputSize() != expectedOutputs)) {
    reportError(errSyntaxError, -1, "Incorrect number of function inputs or outputs");
    return nullptr;
  }
  return func;
}

namespace {

// count (low, high) pairs of numbers from the array.
bool readPairs(PdfArray* arr, int count, double (*pairs)[2], const char* illegal) {
  ScopedObject element;
  for (int i = 0; i < count; ++i) {
    for (int end = 0; end < 2; ++end) {
      // For the array [0 1 -1 1], i = 1 reads elements 2 and 3, giving the pair (-1, 1).
      if (!arr->get(2 * i + end, element.out())->isNum()) {
        reportError(errSyntaxError, -1, illegal);
        return false;
      }
      pairs[i][end] = element->getNum();
    }
  }
  return true;
}

}  // namespace

// On a miss y is left untouched, so the caller must compute the outputs itself and can then store
// them.
bool Function::EvaluationCache::find(const double* x, int m, double* y, int n) const {
  for (int j = 0; j < m; ++j) {
    if (x[j] != in[j]) return false;
  }
  for (int o = 0; o < n; ++o) y[o] = out[o];
  return true;
}

void Function::EvaluationCache::store(const double* x, int m, const double* y, int n) {
  for (int j = 0; j < m; ++j) in[j] = x[j];
  for (int o = 0; o < n; ++o) out[o] = y[o];
}

bool Function::readDomainAndRange(PdfDict* dict) {
  ScopedObject array;
  if (!dict->lookup("Domain", array.out())->isArray()) {
    reportError(errSyntaxError, -1, "Function is missing domain");
    return false;
  }
  // Integer division drops an unpaired last number: five entries give two inputs.
  nInputs = array->getArray()->count() / 2;
  if (nInputs > funcMaxInputs) {
    reportError(errSyntaxError, -1, "Functions with more than {0:d} inputs are unsupported",
                funcMaxInputs);
    return false;
  }
  if (!readPairs(array->getArray(), nInputs, domain, "Illegal value in function domain array")) {
    return false;
  }

  // Without a Range, nOutputs stays 0 and the subclass has to set it, as ExponentialFunction does
  // from C0.
  hasRange = false;
  nOutputs = 0;
  if (!dict->lookup("Range", array.out())->isArray()) return true;
  hasRange = true;
  nOutputs = array->getArray()->count() / 2;
  if (nOutputs > funcMaxOutputs) {
    reportError(errSyntaxError, -1, "Functions with more than {0:d} outputs are unsupported",
                funcMaxOutputs);
    return false;
  }
  return readPairs(array->getArray(), nOutputs, range, "Illegal value in function range array");
}

// A NaN fails both comparisons and comes back as the upper bound. With domain 0 to 1, -0.5 gives 0
// and 1.5 gives 1.
double Function::clipToDomain0(double x) const {
  if (x < domain[0][0]) return domain[0][0];
  return x < domain[0][1] ? x : domain[0][1];
}

IdentityFunction::IdentityFunction(int count) {
  nInputs = nOutputs = count;
  for (int i = 0; i < count; ++i) {
    domain[i][0] = 0;
    domain[i][1] = 1;
  }
}

std::unique_ptr<Function> IdentityFunction::copy() const {
  return std::make_unique<IdentityFunction>(*this);
}

// Values pass through unclipped, even outside the 0 to 1 domain that the getters report.
void IdentityFunction::transform(const double* in, double* out) {
  for (int i = 0; i < nInputs; ++i) out[i] = in[i];
}
