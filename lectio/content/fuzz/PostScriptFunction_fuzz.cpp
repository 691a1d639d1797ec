// Calculator programs: compiled and run over two inputs with four outputs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "content/ScopedObject.h"
#include "content/function/Function.h"
#include "content/fuzz/fuzz_objects.h"

// Treats the input as the program of a type 4 function whose dictionary is fixed, and evaluates it
// at four points inside the domain.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string text = "<</FunctionType 4 /Domain [-1 1 -1 1] /Range [-9 9 -9 9 -9 9 -9 9]>>";
  std::string program(reinterpret_cast<const char*>(data), size);
  std::string input = text;
  // The first NUL separates dictionary from stream, so any NUL within the program stays part of
  // the stream.
  input.push_back('\0');
  input += program;
  std::string dictText, bytes;
  ScopedObject obj;
  contentfuzz::objectFromInput(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                               &dictText, &bytes, obj.out());
  std::unique_ptr<Function> func = Function::parse(obj.get(), 2, 4);
  if (!func) return 0;
  const double points[][2] = {{0, 0}, {1, -1}, {-0.5, 0.25}, {-1, 1}};
  // One slot for each of the four pairs in /Range.
  double out[4];
  for (const auto& point : points) func->transform(point, out);
  return 0;
}
