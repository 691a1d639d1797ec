// Configuration files: the input is written as a lectiorc and read by a settings
// object, with an include of itself so that the loop check runs too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/GlobalSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static const std::string path = "/tmp/lectio-config-fuzz-" + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fprintf(file, "\ninclude %s\n", path.c_str());
  std::fclose(file);
  { GlobalSettings settings(path.c_str()); }
  std::remove(path.c_str());
  return 0;
}
