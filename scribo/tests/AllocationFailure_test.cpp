// libScribo when memory runs out: the exported renderer is driven through a small document
// (paths, a picture, a save) while the Nth allocation of the process fails, for N swept
// over the whole run. No exception may leave the library; each call answers as it may.
#include <gtest/gtest.h>

#include <kel_test/FailingAllocations.h>
#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "scribo/PdfRenderer.h"

namespace {

// A renderer on its first 100 x 80 page, or null. Making the renderer may fail as a
// new-expression does (its members are strings); that is the one std::bad_alloc a caller
// meets, and it leaves nothing behind.
std::unique_ptr<CPdfRenderer> NewRenderer(NSFonts::IApplicationFonts* fonts) {
  std::unique_ptr<CPdfRenderer> made;
  try {
    made = std::make_unique<CPdfRenderer>(fonts);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  made->NewPage();
  made->put_Width(100);
  made->put_Height(80);
  return made;
}

void Scene(const std::wstring& path, Aggplus::CImage& picture) {
  const std::unique_ptr<CPdfRenderer> made = NewRenderer(nullptr);
  if (!made) return;
  CPdfRenderer& renderer = *made;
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

// The seed fonts, a TrueType one and a CFF one, named beforehand: what the scene allocates
// itself would fail too.
std::vector<std::wstring> SeedFonts() {
  std::vector<std::wstring> paths;
  for (const char* font : {"dejavu-two-letters.ttf", "noto-cff-one-glyph.otf"}) {
    const std::string path = std::string(KEL_SOURCE_DIR) + "/scribo/fonts/fuzz/corpus/" + font;
    paths.emplace_back(path.begin(), path.end());
  }
  return paths;
}

// Made before any run: a text the scene built itself would take its allocation from the
// renderer's, and its failure would be the scene's own.
const std::wstring kSceneText = L"AB ab";

// Text in each font, saved: the fonts are parsed, measured, subset and embedded while
// allocations fail.
void TextScene(const std::wstring& path, NSFonts::IApplicationFonts* fonts,
               const std::vector<std::wstring>& fontPaths) {
  const std::unique_ptr<CPdfRenderer> made = NewRenderer(fonts);
  if (!made) return;
  CPdfRenderer& renderer = *made;
  for (const std::wstring& font : fontPaths) {
    renderer.put_FontPath(font);
    renderer.put_FontSize(12);
    renderer.CommandDrawText(kSceneText, 10, 20, 0, 0);
    renderer.CommandDrawTextCHAR('A', 10, 40, 0, 0);
  }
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

TEST(AllocationFailure, NoExceptionLeavesTheRendererDrawingTextInEmbeddedFonts) {
  kel_test::TempFolder folder("scribo-allocation");
  const std::wstring path = (folder / "text.pdf").wstring();
  // The fonts of the application are made beforehand: a renderer borrows them.
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const std::vector<std::wstring> fontPaths = SeedFonts();
  // Without them the renderer draws no text, but must fail as quietly.
  for (NSFonts::IApplicationFonts* given : {fonts.get(), static_cast<NSFonts::IApplicationFonts*>(nullptr)}) {
    SCOPED_TRACE(given ? "with the application's fonts" : "without fonts");
    const std::vector<uint64_t> escapes =
        kel_test::EscapesWhileAllocationsFail([&] { TextScene(path, given, fontPaths); });
    EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left the renderer when allocation "
                                 << escapes.front() << " failed, and at " << escapes.size() - 1
                                 << " more";
  }
  // The scene drew text in both fonts when nothing failed.
  TextScene(path, fonts.get(), fontPaths);
  const std::string pdf = kel_test::ReadBytes(folder / "text.pdf");
  EXPECT_NE(pdf.find("/FontFile2"), std::string::npos);
  EXPECT_NE(pdf.find("/FontFile3"), std::string::npos);
}
