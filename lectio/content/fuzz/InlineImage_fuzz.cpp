// The inline-image reader: the input follows "BI" in a content stream (the
// dictionary, ID, the data, EI and more content), run through the interpreter
// onto the recording device, whose image operations consume the data as the
// base device does; a second run reads the same content in two streams, so
// that image data may cross from one stream of a page's contents to the next.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/GfxInterpreter.h"
#include "content/ScopedObject.h"
#include "content/fuzz/fuzz_objects.h"
#include "content/tests/RecordingOutputDev.h"
#include "core/MemStream.h"
#include "core/PdfArray.h"
#include "core/PdfRectangle.h"

namespace {

void runOnce(PdfObject* contents, PdfObject* resources) {
  RecordingOutputDev dev;
  dev.setKeepLines(false);
  const PdfRectangle box{0, 0, 612, 792};
  GfxInterpreter gfx(nullptr, nullptr, &dev, 1, resources->getDict(), 72, 72, &box, nullptr, 0,
                     nullptr, nullptr);
  gfx.saveState();
  gfx.display(contents);
  gfx.endOfPage();
}

void addStream(PdfArray* array, const std::string& bytes) {
  PdfObject noDict, element;
  noDict.initNull();
  element.initStream(new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &noDict));
  array->add(&element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string content = "q 10 0 0 10 5 5 cm BI " +
                              std::string(reinterpret_cast<const char*>(data), size) +
                              " Q 0 0 1 1 re f";
  ScopedObject resources;
  contentfuzz::parseObject(
      "<< /ColorSpace << /Ix [/Indexed /DeviceRGB 1 <000000FFFFFF>] /P [/Pattern] >> >>",
      resources.out());

  PdfObject noDict;
  noDict.initNull();
  ScopedObject whole;
  whole.out()->initStream(
      new MemStream(content.data(), 0, static_cast<unsigned>(content.size()), &noDict));
  runOnce(whole.get(), resources.get());

  const std::string first = content.substr(0, content.size() / 2);
  const std::string second = content.substr(content.size() / 2);
  ScopedObject halves;
  halves.out()->initArray(nullptr);
  addStream(halves->getArray(), first);
  addStream(halves->getArray(), second);
  runOnce(halves.get(), resources.get());
  return 0;
}
