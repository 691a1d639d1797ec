// ToUnicode CMap text at 8 and 16 bits, and the same bytes as a unicodeToUnicode
// file; every code of the result is looked up.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/GString.h"
#include "core/GlobalSettings.h"
#include "core/ToUnicodeMap.h"

namespace {

// Looks up the codes from 0 to the map's length, at most 65536 of them, with room for 8 values
// each. The results are dropped, as the lookups themselves are what is exercised.
void lookUpAll(const ToUnicodeMap* map) {
  unsigned out[8];
  for (unsigned code = 0; code < map->getLength() && code < (1u << 16); ++code)
    map->mapToUnicode(code, out, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  static GlobalSettings* settings = [] {
    GlobalSettings* s = new GlobalSettings;
    s->setErrQuiet(1);
    return s;
  }();
  globalSettings = settings;
  GString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (int bits : {8, 16}) {
    if (ToUnicodeMap* map = ToUnicodeMap::parseCMap(&text, bits)) {
      lookUpAll(map);
      map->decRefCount();
    }
  }
  // The process id in the name keeps fuzz processes running side by side from overwriting each
  // other's file.
  static const std::string path = "/tmp/lectio-remap-fuzz-" + std::to_string(getpid());
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    // Closing the file first writes out buffered bytes, so parseRemapFile(), which gets just the
    // name, can read the whole input.
    std::fclose(file);
    GString name(path.c_str());
    if (ToUnicodeMap* map = ToUnicodeMap::parseRemapFile(&name)) {
      lookUpAll(map);
      map->decRefCount();
    }
    std::remove(path.c_str());
  }
  globalSettings = nullptr;
  return 0;
}
