// Content streams through the interpreter onto the recording device:
// "<<resources>>\0content", or the content alone with empty resources. The
// page is set up, saved, run, ended and drawn once more with the stream run
// twice as an array, as the page display does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "content/GfxInterpreter.h"
#include "content/ScopedObject.h"
#include "content/fuzz/fuzz_objects.h"
#include "content/tests/RecordingOutputDev.h"
#include "core/MemStream.h"
#include "core/PdfArray.h"
#include "core/PdfRectangle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const char* begin = reinterpret_cast<const char*>(data);
  const char* nul = size ? static_cast<const char*>(memchr(begin, 0, size)) : nullptr;
  const std::string resourcesText = nul ? std::string(begin, nul) : "<< >>";
  const std::string content = nul ? std::string(nul + 1, begin + size) : std::string(begin, size);
  ScopedObject resources;
  contentfuzz::parseObject(resourcesText, resources.out());
  PdfObject noDict;
  noDict.initNull();
  ScopedObject stream;
  stream.out()->initStream(
      new MemStream(content.data(), 0, static_cast<unsigned>(content.size()), &noDict));
  RecordingOutputDev dev;
  dev.setKeepLines(false);
  const PdfRectangle box{0, 0, 612, 792}, crop{10, 10, 600, 780};
  for (int rotate = 0; rotate < 360; rotate += 270) {
    GfxInterpreter gfx(nullptr, nullptr, &dev, 1,
                       resources->isDict() ? resources->getDict() : nullptr, 72, 72, &box,
                       rotate ? &crop : nullptr, rotate, nullptr, nullptr);
    gfx.saveState();
    gfx.display(stream.get());
    gfx.endOfPage();
  }
  return 0;
}
