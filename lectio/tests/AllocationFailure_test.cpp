// libLectio when memory runs out: a small document is opened, measured, drawn and listed
// through the exported reader while the Nth allocation of the process fails, for N swept
// over the whole run. No exception may leave the library; each call answers as it may.
#include <gtest/gtest.h>

#include <kel_test/FailingAllocations.h>
#include <lectio/Lectio.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "content/tests/minimal_pdf.h"
#include "pictor/NullRenderer.h"

namespace {

// A page with a filled path, a grey picture and a line of text in a standard font.
std::string SmallPdf() {
  const std::string content =
      "0 0 1 rg 10 10 50 30 re f q 20 0 0 20 60 60 cm BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI Q "
      "BT /F1 12 Tf 10 100 Td (Hi) Tj ET";
  return contenttest::minimalPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
       " /Resources << /Font << /F1 5 0 R >> >> >>",
       contenttest::streamObject("", content),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

void Scene(std::string& pdf, CNullRenderer& renderer) {
  // Making the reader may fail as a new-expression does; that is the one std::bad_alloc a
  // caller meets.
  std::unique_ptr<Lectio::CLectio> made;
  try {
    made = std::make_unique<Lectio::CLectio>(nullptr);
  } catch (const std::bad_alloc&) {
    return;
  }
  Lectio::CLectio& reader = *made;
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())))
    return;
  double width = 0, height = 0, dpiX = 0, dpiY = 0;
  reader.GetPageInfo(0, &width, &height, &dpiX, &dpiY);
  reader.DrawPageOnRenderer(&renderer, 0, nullptr);
  reader.GetInfo();
}

}  // namespace

TEST(AllocationFailure, NoExceptionLeavesTheReaderWhateverAllocationFails) {
  std::string pdf = SmallPdf();
  CNullRenderer renderer;
  const std::vector<uint64_t> escapes =
      kel_test::EscapesWhileAllocationsFail([&] { Scene(pdf, renderer); });
  EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left the reader when allocation " << escapes.front()
                               << " failed, and at " << escapes.size() - 1 << " more";
}
