/*
 * Tests whole documents from creation to the saved file. Many tests save into a scratch folder and
 * let qpdf, mutool and xmllint judge the result, so these tools must be installed; others look at
 * the raw bytes or at the objects in memory. The save tests also check what happens to a file
 * already at the target when writing fails, is blocked by another process or goes through a
 * symbolic link.
 */
#include "document/Document.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include <HeldFile.h>
#include <kel_test/SaverChecks.h>

#include "TestSupport.h"
#include "TestClock.h"
#include "document/Annotation.h"
#include "document/Catalog.h"
#include "document/GraphicsState.h"
#include "document/Info.h"
#include "document/Pages.h"
#include "document/Pattern.h"
#include "objects/Stream.h"

using namespace Scribo;
using ScriboTest::RunTool;

namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

struct NewDocumentCase {
  int pages;
  bool streamForm;
  bool pdfa;
};

// Gives names such as "1PagesXrefStream" or "200PagesXrefStreamPdfA"; googletest needs them unique
// and free of punctuation.
std::string CaseName(const ::testing::TestParamInfo<NewDocumentCase>& info) {
  return std::to_string(info.param.pages) + "Pages" +
         (info.param.streamForm ? "XrefStream" : "XrefTable") + (info.param.pdfa ? "PdfA" : "");
}

// Fixes the clock for each case, so that the dates in the file can be compared as text, and puts
// the real one back afterwards.
class NewDocument : public ::testing::TestWithParam<NewDocumentCase> {
 protected:
  void SetUp() override { SetInfoClockForTests(&ScriboTest::FixedClock); }
  void TearDown() override { SetInfoClockForTests(nullptr); }
};

}  // namespace

TEST_P(NewDocument, PassesTheJudgesAndShowsWhatWasSet) {
  const NewDocumentCase& param = GetParam();
  ScriboTest::ScratchDir dir;
  const std::string pdf = (dir / "new.pdf").string();

  CDocument doc;
  // The mode is set before CreateNew, so that it is known when the document's first objects are
  // made.
  doc.SetPDFA(param.pdfa);
  ASSERT_TRUE(doc.CreateNew());
  doc.SetCompressionMode(15);
  doc.SetCrossReferenceStream(param.streamForm);
  if (param.pdfa) doc.SetDocumentID(L"doc-\u00e9-42");
  for (int i = 0; i < param.pages; ++i) {
    CPage* page = doc.AddPage();
    ASSERT_NE(page, nullptr);
    page->GetStream()->WriteStr("0 0 m 100 100 l S\n");
  }
  // With a single page, the first and the last page are the same one, which then gets width 300,
  // the rotation and height 500.
  if (param.pages > 0) {
    doc.GetPage(0)->SetWidth(300);
    doc.GetPage(0)->SetRotate(90);
    doc.GetPage(param.pages - 1)->SetHeight(500);
  }
  ASSERT_EQ(doc.GetPagesCount(), param.pages);
  ASSERT_TRUE(doc.SaveToFile(std::filesystem::path(pdf).wstring()));

  const auto check = RunTool("qpdf --check " + pdf);
  EXPECT_EQ(check.exitCode, 0) << check.output;

  const std::string bytes = ScriboTest::ReadFile(pdf);
  // The first 15 bytes are the 8-character version, a carriage return, a percent sign, four bytes
  // above 127 that mark the file as binary, and another carriage return.
  EXPECT_EQ(bytes.substr(0, 15),
            std::string(param.pdfa ? "%PDF-1.4" : "%PDF-1.7") + "\r%\xCD\xCA\xD2\xA9\r");
  // The document ID is written as UTF-8, so U+00E9 becomes the bytes C3 A9, directly before the
  // first object.
  const std::string idLine = "%DocumentID doc-\xC3\xA9-42\r1 0 obj\n";
  if (param.pdfa) {
    EXPECT_EQ(bytes.substr(15, idLine.size()), idLine);
  }

  const auto root = RunTool("mutool show " + pdf + " trailer/Root");
  EXPECT_NE(root.output.find("/Type /Catalog"), std::string::npos) << root.output;
  EXPECT_NE(root.output.find("/PageMode /UseNone"), std::string::npos);
  EXPECT_NE(root.output.find("/PageLayout /OneColumn"), std::string::npos);
  EXPECT_NE(root.output.find("/Metadata"), std::string::npos);
  // Each of these keys must be present in PDF/A mode and absent otherwise, so the test fails in
  // both directions.
  for (const char* key : {"/MarkInfo", "/StructTreeRoot", "/OutputIntents"})
    EXPECT_EQ(root.output.find(key) != std::string::npos, param.pdfa) << key;

  const auto trailer = RunTool("mutool show " + pdf + " trailer");
  EXPECT_EQ(trailer.output.find("/ID [") != std::string::npos, param.pdfa) << trailer.output;
  const auto info = RunTool("mutool show " + pdf + " trailer/Info");
  // The fixed time must appear exactly twice in the Info dictionary.
  EXPECT_EQ(Occurrences(info.output, "(D:20240305070809+00'00')"), 2u) << info.output;
  // FEFF is the byte order mark of a UTF-16BE text string, here in hex form.
  EXPECT_NE(info.output.find("/Producer <FEFF"), std::string::npos);

  const auto count = RunTool("mutool info " + pdf);
  EXPECT_NE(count.output.find("Pages: " + std::to_string(param.pages) + "\n"), std::string::npos)
      << count.output;
  if (param.pages > 0) {
    const auto pages = RunTool("mutool pages " + pdf);
    // Page 1 keeps the default height of 841.89 unless it is also the last page, whose height was
    // set to 500.
    EXPECT_NE(pages.output.find("<page pagenum=\"1\">\n<MediaBox l=\"0\" b=\"0\" r=\"300\" t=\"" +
                                std::string(param.pages == 1 ? "500" : "841.89") +
                                "\" />\n<Rotate v=\"90\" />"),
              std::string::npos)
        << pages.output;
    // The last page keeps the default width, since only its height was changed.
    if (param.pages > 1) {
      EXPECT_NE(pages.output.find("r=\"595.276\" t=\"500\""), std::string::npos);
    }
  }

  // The metadata stream is extracted as raw bytes, so that xmllint can check that it is
  // well-formed XML.
  const std::string xmp = (dir / "xmp.xml").string();
  ASSERT_EQ(RunTool("mutool show -b " + pdf + " trailer/Root/Metadata > " + xmp).exitCode, 0);
  const auto lint = RunTool("xmllint --noout " + xmp);
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
  const std::string packet = ScriboTest::ReadFile(xmp);
  // The same instant as in the Info dictionary, in the date form that XMP uses.
  EXPECT_NE(packet.find("<xmp:CreateDate>2024-03-05T07:08:09+00:00</xmp:CreateDate>"),
            std::string::npos);
  EXPECT_EQ(packet.find("<pdfaid:conformance>B</pdfaid:conformance>") != std::string::npos,
            param.pdfa);
}

// Without PDF/A, both cross-reference forms run with 0, 1 and 200 pages; PDF/A runs with 0 and 1
// page on the table form and 200 on the stream form.
INSTANTIATE_TEST_SUITE_P(
    Forms, NewDocument,
    ::testing::Values(NewDocumentCase{0, false, false}, NewDocumentCase{1, false, false},
                      NewDocumentCase{200, false, false}, NewDocumentCase{0, true, false},
                      NewDocumentCase{1, true, false}, NewDocumentCase{200, true, false},
                      NewDocumentCase{0, false, true}, NewDocumentCase{1, false, true},
                      NewDocumentCase{200, true, true}),
    CaseName);

TEST(Document, AFailedSaveAnswersFalseAndKeepsTheCallersFile) {
  ScriboTest::ScratchDir dir;
  const auto target = dir / "keep.pdf";
  ScriboTest::WriteFile(target, "original bytes");
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  // Fifty pages make the file larger than the size limits set below, so that the save fails
  // partway.
  for (int i = 0; i < 50; ++i) doc.AddPage()->GetStream()->WriteStr(std::string(1000, ' '));

  // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns an
  // error that the save can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
  // again.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved_ok = doc.SaveToFile(target.wstring());
  // The limit and the signal action hold for the whole process, so both are restored before
  // anything is checked.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(ScriboTest::ReadFile(target), "original bytes");
  // Counts the entries of the folder: only keep.pdf may be there after the failed save.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";

  // Appending (an update of an existing file) is cut back to the original bytes.
  small.rlim_cur = 8192;
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Passing false appends to the file instead of replacing it. The limit of 8192 leaves room after
  // the 14 original bytes, so the append can begin before it fails.
  const bool appended = doc.SaveToFile(target.wstring(), false);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(appended);
  EXPECT_EQ(ScriboTest::ReadFile(target), "original bytes");

  // A missing folder fails as well, and the last save shows that the same document can still be
  // written after three failures.
  EXPECT_FALSE(doc.SaveToFile((dir / "missing" / "out.pdf").wstring()));
  EXPECT_TRUE(doc.SaveToFile(target.wstring()));
  EXPECT_EQ(ScriboTest::ReadFile(target).substr(0, 8), "%PDF-1.7");
}

// An append to a file another process holds to change it in place fails and changes nothing.
TEST(Document, AnAppendWaitsForAnotherProcessChangingTheFile) {
  ScriboTest::ScratchDir dir;
  const auto target = dir / "held.pdf";
  ScriboTest::WriteFile(target, "original bytes");
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  doc.AddPage();
  {
    // The other process shares the file for reading only, so the append is refused while the test
    // can still read the content. The hold ends with this block.
    KelFileHeldByOtherProcess other(target.wstring(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ);
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(doc.SaveToFile(target.wstring(), false));
    EXPECT_EQ(ScriboTest::ReadFile(target), "original bytes");
  }
  EXPECT_TRUE(doc.SaveToFile(target.wstring(), false));
  // The new data follows the 14 original bytes, which stay unchanged.
  EXPECT_EQ(ScriboTest::ReadFile(target).substr(0, 14), "original bytes");
  EXPECT_GT(ScriboTest::ReadFile(target).size(), 14u);
}

TEST(Document, SavingThroughASymbolicLinkReplacesItsTarget) {
  ScriboTest::ScratchDir dir;
  std::filesystem::create_directory(dir / "real");
  ScriboTest::WriteFile(dir / "real" / "doc.pdf", "old");
  std::filesystem::create_symlink(dir / "real" / "doc.pdf", dir / "link.pdf");
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  ASSERT_TRUE(doc.SaveToFile((dir / "link.pdf").wstring()));
  // The link must survive: a save that renamed its new file over the given path would have
  // replaced the link and left the old target as it was.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.pdf"));
  EXPECT_EQ(ScriboTest::ReadFile(dir / "real" / "doc.pdf").substr(0, 8), "%PDF-1.7");
}

TEST(Document, SaveFollowsALinkKeepingPermissionsAndRefusesAReadOnlyFolder) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  const auto save = [&doc](const std::string& target) {
    return doc.SaveToFile(std::filesystem::path(target).wstring());
  };
  // The helper gets the save as a callback and passes the saved content to the second one, which
  // only checks that a PDF was written.
  kel_test::ExpectSaveFollowsLink("doc.pdf", save, [](const std::string& saved) {
    EXPECT_EQ(saved.substr(0, 8), "%PDF-1.7");
  });
  kel_test::ExpectSaveRefusedInReadOnlyFolder("doc.pdf", save);
}

// A request reuses a state whose alpha is close enough: 0.5004 still finds the one for 0.5, while
// 0.502 gets its own. Fill and stroke states are kept apart even at equal alpha.
TEST(Document, SharesAlphaStatesWithinATolerance) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CExtGrState* half = doc.GetFillAlpha(0.5);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(doc.GetFillAlpha(0.5), half);
  EXPECT_EQ(doc.GetFillAlpha(0.5004), half);
  EXPECT_NE(doc.GetFillAlpha(0.502), half);
  EXPECT_NE(doc.GetStrokeAlpha(0.5), half);
  // Alpha is clamped to the range 0 to 1.
  EXPECT_EQ(doc.GetFillAlpha(1.3)->GetFillAlpha(), 1.0);
  EXPECT_EQ(doc.GetStrokeAlpha(-0.2)->GetStrokeAlpha(), 0.0);

  CDocument pdfa;
  pdfa.SetPDFA(true);
  ASSERT_TRUE(pdfa.CreateNew());
  // In PDF/A mode no alpha state is made, so callers must expect null.
  EXPECT_EQ(pdfa.GetFillAlpha(0.5), nullptr);
  EXPECT_EQ(pdfa.GetStrokeAlpha(0.5), nullptr);
}

// The first letter changes fastest, and the count starts at B, not at A.
TEST(Document, SubsetTagsCountLikeAnOdometer) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  EXPECT_STREQ(doc.GetTTFontTag(), "BAAAAA+");
  EXPECT_STREQ(doc.GetTTFontTag(), "CAAAAA+");
  // These 22 calls use up the tags from D to Y. The next call gives Z, and the one after wraps the
  // first letter to A and moves the second to B.
  for (int i = 3; i < 25; ++i) doc.GetTTFontTag();
  EXPECT_STREQ(doc.GetTTFontTag(), "ZAAAAA+");
  EXPECT_STREQ(doc.GetTTFontTag(), "ABAAAA+");
  // Close starts the count again.
  doc.Close();
  EXPECT_STREQ(doc.GetTTFontTag(), "BAAAAA+");
}

// One object is used for two documents in turn; settings of the first must not show up in the
// second.
TEST(Document, CloseForgetsTheDocumentIdAndTheCrossReferenceForm) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  doc.SetDocumentID(L"first");
  doc.SetCrossReferenceStream(true);
  doc.Close();
  ASSERT_TRUE(doc.CreateNew());
  CMemoryStream out;
  doc.SaveToStream(&out);
  const std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()),
                          static_cast<size_t>(out.Size()));
  // The second file must have no ID comment and no cross-reference stream, but the classic table,
  // whose section starts at object 0.
  EXPECT_EQ(bytes.find("%DocumentID"), std::string::npos);
  EXPECT_EQ(bytes.find("/Type /XRef"), std::string::npos);
  EXPECT_NE(bytes.find("\nxref\n0 "), std::string::npos);
}

TEST(Document, LinksAndDestinationsReachTheirPages) {
  ScriboTest::ScratchDir dir;
  const std::string pdf = (dir / "links.pdf").string();
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* first = doc.AddPage();
  doc.AddPage();
  // Page indexes count from 0, so with two pages index 2 is out of range.
  EXPECT_EQ(doc.CreateDestination(2), nullptr);
  CDestination* destination = doc.CreateDestination(1);
  ASSERT_NE(destination, nullptr);
  // Left -3 and zoom 40 are both outside their ranges and are written as 0, which gives "/XYZ 0
  // 700 0" below.
  destination->SetXYZ(-3, 700, 40);
  TRect rect{10, 300, 110, 200};
  ASSERT_NE(doc.CreateLinkAnnot(first, rect, destination), nullptr);
  ASSERT_NE(doc.CreateUriLinkAnnot(first, rect, "https://example.org/a(b)"), nullptr);
  EXPECT_EQ(doc.GetPageRef(1).first, doc.GetPage(1)->GetObjId());
  // An index without a page answers the pair 0, 0.
  EXPECT_EQ(doc.GetPageRef(5), std::make_pair(0u, 0u));
  ASSERT_TRUE(doc.SaveToFile(std::filesystem::path(pdf).wstring()));

  EXPECT_EQ(RunTool("qpdf --check " + pdf).exitCode, 0);
  // Array positions in a mutool path count from 1, so Kids/1 is the first page and Annots/1 and
  // Annots/2 are its two links.
  const std::string annots = " trailer/Root/Pages/Kids/1/Annots/";
  const auto links =
      RunTool("mutool show " + pdf + annots + "1; mutool show " + pdf + annots + "2");
  const std::string second = std::to_string(doc.GetPage(1)->GetObjId()) + " 0 R";
  const auto dest = RunTool("mutool show " + pdf + annots + "1/Dest");
  EXPECT_NE(dest.output.find("[ " + second + " /XYZ 0 700 0 ]"), std::string::npos) << dest.output;
  // Both links got the same rectangle with its top first, and both are written with the lower edge
  // first.
  EXPECT_EQ(Occurrences(links.output, "/Rect [ 10 200 110 300 ]"), 2u);
  EXPECT_EQ(Occurrences(links.output, "/BS <<\n    /W 0\n  >>"), 2u);
  // Parentheses delimit PDF literal strings, so those inside the address are escaped with
  // backslashes.
  EXPECT_NE(links.output.find("/URI (https://example.org/a\\(b\\))"), std::string::npos);
}

TEST(Document, InsertedPagesTakeTheirPlace) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* a = doc.AddPage();
  CPage* c = doc.AddPage();
  // Inserting at index 1 moves c to index 2. Index 10 lies past the end, so that page is appended.
  CPage* b = doc.AddPage(1);
  CPage* d = doc.AddPage(10);
  ASSERT_TRUE(b && d);
  EXPECT_EQ(doc.GetPagesCount(), 4);
  EXPECT_EQ(doc.GetPage(0), a);
  EXPECT_EQ(doc.GetPage(1), b);
  EXPECT_EQ(doc.GetPage(2), c);
  EXPECT_EQ(doc.GetPage(3), d);
  // The page added last becomes the current one.
  EXPECT_EQ(doc.GetCurPage(), d);
  EXPECT_EQ(doc.GetPage(4), nullptr);
}

TEST(Document, HatchPatternsPaintTheNamedBitmapInBothColours) {
  ScriboTest::ScratchDir dir;
  const std::string pdf = (dir / "hatch.pdf").string();
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* page = doc.AddPage();
  page->SetWidth(24);
  page->SetHeight(24);
  // The first colour is opaque red, the second blue with alpha 128, which is why the tile image
  // needs a soft mask.
  CImageTilePattern* pattern =
      doc.CreateHatchPattern(6, 6, 255, 0, 0, 255, 0, 0, 255, 128, L"dkHorz");
  ASSERT_NE(pattern, nullptr);
  const std::string name = page->GetPatternName(pattern);
  // Selects the pattern colour space and the pattern by its resource name, then fills the whole 24
  // x 24 page.
  page->GetStream()->WriteStr("/Pattern cs /" + name + " scn 0 0 24 24 re f\n");
  ASSERT_TRUE(doc.SaveToFile(std::filesystem::path(pdf).wstring()));
  const auto check = RunTool("qpdf --check " + pdf);
  EXPECT_EQ(check.exitCode, 0) << check.output;

  const auto image =
      RunTool("mutool show " + pdf + " trailer/Root/Pages/Kids/1/Resources/Pattern/" + name +
              "/Resources/XObject/X1");
  EXPECT_NE(image.output.find("/SMask"), std::string::npos) << image.output;
  EXPECT_NE(image.output.find("/Width 8"), std::string::npos);

  // Rendered, the tile shows opaque red lines and half-transparent blue over white.
  const std::string pnm = (dir / "hatch.pnm").string();
  // At 288 dpi a point covers 4 x 4 pixels, so the page becomes 96 x 96, 9216 pixels in all.
  ASSERT_EQ(RunTool("mutool draw -q -r 288 -c rgb -F pnm -o " + pnm + " " + pdf + " 1").exitCode,
            0);
  const std::string pixels = ScriboTest::ReadFile(pnm);
  ASSERT_EQ(pixels.substr(0, 2), "P6");
  size_t red = 0, lightBlue = 0;
  // The pixel data is a multiple of three bytes long, so the remainder of the file size gives an
  // offset aligned with the pixels. The few header bytes read as pixels are ASCII and too small to
  // match either colour.
  for (size_t i = pixels.size() % 3; i + 2 < pixels.size(); i += 3) {
    const auto r = static_cast<uint8_t>(pixels[i]), g = static_cast<uint8_t>(pixels[i + 1]),
               b = static_cast<uint8_t>(pixels[i + 2]);
    if (r > 240 && g < 15 && b < 15) ++red;
    // Blue at alpha 128 over white leaves red and green near 127 and blue at 255; the bounds allow
    // for rounding.
    if (r > 110 && r < 145 && g > 110 && g < 145 && b > 240) ++lightBlue;
  }
  EXPECT_GT(red, 1000u);
  EXPECT_GT(lightBlue, 1000u);

  CDocument pdfa;
  pdfa.SetPDFA(true);
  ASSERT_TRUE(pdfa.CreateNew());
  // The first colour has alpha 10, yet in PDF/A mode the tile image carries no soft mask.
  CImageTilePattern* plain = pdfa.CreateHatchPattern(6, 6, 0, 0, 0, 10, 9, 9, 9, 255, L"x");
  ASSERT_NE(plain, nullptr);
  const auto* resources = static_cast<CDictObject*>(plain->Get("Resources"));
  const auto* xobjects = static_cast<CDictObject*>(resources->Get("XObject"));
  EXPECT_EQ(static_cast<CDictObject*>(xobjects->Get("X1"))->Get("SMask"), nullptr);
}
