// Edits of outside files cost time and memory in proportion to the file: a page of many
// annotations, a long Kids list, a deep outline that leads to a deleted page and many
// objects in one object stream, each read, handed to Scribo's writer and written again
// (n starts where the file outweighs the reader and writer themselves).
#include <gtest/gtest.h>

#include <kel_test/CostGrowth.h>
#include <kel_test/TempFolder.h>

#include <lectio/Lectio.h>
#include <pictor/GrObjectPtr.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/tests/DocumentTestSupport.h"
#include "reader/tests/ReaderFixtures.h"
#include "RendererFixture.h"

namespace {

namespace fs = std::filesystem;

using Objects = std::vector<std::string>;
std::string Ref(size_t number) { return std::to_string(number) + " 0 R"; }

// What one edit does between opening the file and closing the edit.
using EditSteps = std::function<void(Lectio::CLectio&, CPdfRenderer&)>;

void EditFirstPage(Lectio::CLectio& reader, CPdfRenderer& renderer) {
  ASSERT_TRUE(reader.EditPage(0));
  renderer.put_BrushColor1(0xFF0000);
  ScriboTest::FillRect(renderer, 5, 5, 10, 10);
}

// The file of size n written afresh before each run (an edit appends to it), then opened
// and edited through Scribo's renderer.
kel_test::CostPreparation Edited(const fs::path& file, std::function<std::string(size_t)> bytes,
                                 EditSteps edit) {
  return [=](size_t n) {
    readertest::writeFile(file, bytes(n));
    return [=] {
      const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
      Lectio::CLectio reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
      ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
      edit(reader, *renderer);
      ASSERT_TRUE(reader.EditClose());
    };
  };
}

// One page (object 3) over n annotations (objects 4 on).
Objects PageOfAnnotations(size_t n) {
  Objects objects = doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
  std::string annots;
  for (size_t i = 0; i < n; ++i) annots += Ref(4 + i) + " ";
  objects.push_back("<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
  for (size_t i = 0; i < n; ++i)
    objects.push_back("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(i % 190) +
                      " 0 10 10] /C [1 0 0] >>");
  return objects;
}

// n pages (objects 3 on) in one Kids list.
Objects ManyPages(size_t n) {
  std::string kids;
  for (size_t i = 0; i < n; ++i) kids += Ref(3 + i) + " ";
  Objects objects = doctest::catalogAndPages("<< /Type /Pages /Kids [" + kids + "] /Count " +
                                             std::to_string(n) + " /MediaBox [0 0 200 200] >>");
  for (size_t i = 0; i < n; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  return objects;
}

// Two pages (3 and 4) and an outline (5) whose items (6 on) each hold the next as their
// only child, every one leading to page 4.
Objects DeepOutline(size_t n) {
  Objects objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>", "/Outlines 5 0 R");
  objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count " + std::to_string(n) + " >>");
  for (size_t i = 0; i < n; ++i) {
    const std::string child = i + 1 < n ? "/First " + Ref(7 + i) + " /Last " + Ref(7 + i) + " /Count 1 " : "";
    objects.push_back("<< /Title (i) /Parent " + Ref(5 + i) + " " + child +
                      "/Dest [4 0 R /Fit] >>");
  }
  return objects;
}

TEST(EditingCost, EditsCostLinearTimeAndMemory) {
  kel_test::TempFolder dir;
  const fs::path file = fs::path(dir.Path()) / "edited.pdf";
  const auto plain = [](Objects (*objects)(size_t)) {
    return [objects](size_t n) { return doctest::buildPdf(objects(n)); };
  };
  kel_test::ExpectLinearGrowth({
      {"page of many annotations", Edited(file, plain(PageOfAnnotations), EditFirstPage), 1 << 12, 1 << 13, true},
      {"long Kids list", Edited(file, plain(ManyPages), [](Lectio::CLectio& reader, CPdfRenderer& renderer) {
         EditFirstPage(reader, renderer);
         ASSERT_TRUE(reader.DeletePage(1));
       }), 1 << 12, 1 << 13, true},
      {"deep outline to a deleted page", Edited(file, plain(DeepOutline), [](Lectio::CLectio& reader, CPdfRenderer&) {
         ASSERT_TRUE(reader.DeletePage(1));
       }), 1 << 12, 1 << 13, true},
      {"many objects in one object stream", Edited(file, [](size_t n) {
         return doctest::buildPdfWithObjectStreams(PageOfAnnotations(n), n + 3);
       }, EditFirstPage), 1 << 12, 1 << 13, true},
  });
}

}  // namespace
