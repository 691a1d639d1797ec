// Function dictionaries and streams of every type, parsed and evaluated at the
// domain's corners and centre.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "content/ScopedObject.h"
#include "content/function/Function.h"
#include "content/fuzz/fuzz_objects.h"

// Parses one object as a function of one, two and three inputs in turn, and evaluates both the
// function and its copy at four points of the domain.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::string text, bytes;
  ScopedObject obj;
  contentfuzz::objectFromInput(data, size, &text, &bytes, obj.out());
  for (int inputs = 1; inputs <= 3; ++inputs) {
    std::unique_ptr<Function> func = Function::parse(obj.get(), inputs, -1);
    if (!func) continue;
    std::unique_ptr<Function> copy = func->copy();
    double in[funcMaxInputs];
    double out[funcMaxOutputs];
    for (int point = 0; point < 4; ++point) {
      for (int j = 0; j < inputs; ++j) {
        const double low = func->getDomainMin(j), high = func->getDomainMax(j);
        // Point 0 takes every minimum and point 3 every midpoint. Point 1 takes the maximum for
        // inputs 0 and 2 and the minimum for input 1; point 2 does the reverse.
        in[j] = point == 3 ? (low + high) / 2 : ((point >> (j & 1)) & 1) ? high : low;
      }
      func->transform(in, out);
      copy->transform(in, out);
    }
  }
  return 0;
}
