// Forms, soft masks, annotation appearances, patterns and shadings through the
// interpreter of a whole document. The input is object bodies separated by NUL
// bytes, numbered from 4: object 4 is the page's resources, 5 its content, 6 its
// annotation. The page is drawn twice: once on a device that leaves tiling and
// shadings to the interpreter (cells run, shadings decomposed), once on one
// that takes them whole. The device keeps nothing, so that a page of many
// pieces costs the interpreter's time only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/OutputDev.h"
#include "content/tests/minimal_pdf.h"
#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "document/PdfDocument.h"

namespace {

class BareDevice : public OutputDev {
 public:
  explicit BareDevice(bool whole) : whole_(whole) {}
  bool isUpsideDown() override { return true; }
  bool usesDrawChar() override { return true; }
  bool interpretsType3Chars() override { return true; }
  bool usesTilingPatternFill() override { return whole_; }
  bool shadedFill(GfxState*, GfxShading*) override { return whole_; }

 private:
  bool whole_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<std::string> objects = {
      "<</Type /Catalog /Pages 2 0 R>>",
      "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R "
      "/Annots [6 0 R]>>",
  };
  const char* begin = reinterpret_cast<const char*>(data);
  std::string piece;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || begin[i] == '\0') {
      objects.push_back(piece);
      piece.clear();
    } else {
      piece += begin[i];
    }
  }
  const std::string pdf = contenttest::minimalPdf(objects);
  PdfObject noDict;
  noDict.initNull();
  auto* stream = new MemStream(pdf.data(), 0, static_cast<unsigned>(pdf.size()), &noDict);
  PdfDocument doc(stream, nullptr, nullptr);
  if (!doc.isOk() || doc.getNumPages() < 1) return 0;
  for (bool whole : {false, true}) {
    BareDevice dev(whole);
    doc.displayPage(&dev, 1, 72, 72, 0, false, true, false);
  }
  return 0;
}
