// libScribo when memory runs out: the exported renderer is driven through a small document
// (paths, a picture, a save) while the Nth allocation of the process fails, for N swept
// over the whole run. No exception may leave the library; each call answers as it may.
#include <gtest/gtest.h>

#include <kel_test/FailingAllocations.h>
#include <kel_test/TempFolder.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pictor/Image.h"
#include "scribo/PdfRenderer.h"

namespace {

void Scene(const std::wstring& path, Aggplus::CImage& picture) {
  // Making the renderer may fail as a new-expression does (its members are strings); that
  // is the one std::bad_alloc a caller meets, and it leaves nothing behind.
  std::unique_ptr<CPdfRenderer> made;
  try {
    made = std::make_unique<CPdfRenderer>(nullptr);
  } catch (const std::bad_alloc&) {
    return;
  }
  CPdfRenderer& renderer = *made;
  renderer.NewPage();
  renderer.put_Width(100);
  renderer.put_Height(80);
  renderer.put_BrushColor1(0x2020E0);
  renderer.PathCommandMoveTo(10, 10);
  renderer.PathCommandLineTo(50, 10);
  renderer.PathCommandLineTo(50, 40);
  renderer.PathCommandClose();
  renderer.DrawPath(c_nWindingFillMode);
  renderer.PathCommandEnd();
  renderer.DrawImage(&picture, 20, 20, 10, 10);
  renderer.SaveToFile(path);
}

}  // namespace

TEST(AllocationFailure, NoExceptionLeavesTheRendererWhateverAllocationFails) {
  kel_test::TempFolder folder("scribo-allocation");
  const std::wstring path = (folder / "out.pdf").wstring();
  Aggplus::CImage picture;
  picture.Create(new uint8_t[16]{0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 255, 9, 9, 9, 0}, 2,
                 2, 8);
  const std::vector<uint64_t> escapes =
      kel_test::EscapesWhileAllocationsFail([&] { Scene(path, picture); });
  EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left the renderer when allocation " << escapes.front()
                               << " failed, and at " << escapes.size() - 1 << " more";
}
