// Embedded CMap streams: the input is parsed as a CMap and every code prefix of
// it is looked up.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/CMap.h"
#include "core/GString.h"
#include "core/GlobalSettings.h"
#include "core/MemStream.h"
#include "core/PdfObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  // The settings are built on the first input and reused by later ones; the global pointer to them
  // is cleared again at the end of each run.
  static GlobalSettings* settings = [] {
    GlobalSettings* s = new GlobalSettings;
    s->setErrQuiet(1);
    return s;
  }();
  globalSettings = settings;
  PdfObject dict;
  dict.initNull();
  const char* bytes = reinterpret_cast<const char*>(data);
  std::unique_ptr<MemStream> stream(new MemStream(bytes, 0, static_cast<unsigned>(size), &dict));
  GString collection("Adobe-Japan1");
  CMap* cmap = CMap::parseStream(&collection, stream.get());
  // Each lookup starts one byte further on and is offered all the remaining bytes. The cap of 4096
  // starts bounds the time spent on large inputs.
  for (size_t i = 0; i < size && i < 4096; ++i) {
    unsigned code = 0;
    int used = 0;
    cmap->getCID(bytes + i, static_cast<int>(size - i), &code, &used);
  }
  cmap->decRefCount();
  globalSettings = nullptr;
  return 0;
}
