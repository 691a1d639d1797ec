// The native viewer through a page's script calls, with the real readers: PDF pages
// match lectio-render's pixels (ImageMagick's compare judges), DjVu and XPS documents
// made by c44 and Ghostscript open and draw, and a protected PDF asks for its password
// with the file's digest as openssl computes it.
#include "EditorPageFixture.h"
#include "PictureFixtures.h"

#include "bridge/NativeViewer.h"

#include <PapersetTesting.h>

#include <kel_test/FinishesWithin.h>
#include <kel_test/Gate.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>
#include <kel_test/WaitUntil.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kel_test::RunCommand;

// Two letter-size pages of text, made by Ghostscript.
const char kPostScript[] =
    "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
    "72 700 moveto (Native viewer page one) show 0 0 1 setrgbcolor 100 100 200 300 rectfill "
    "showpage\n72 700 moveto (Second page) show showpage\n";

class NativeViewerTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    fs::create_directories(work / "media");
    WriteTestFile(scratch.Path() / "doc.ps", kPostScript);
    ASSERT_EQ(RunCommand("gs -q -sDEVICE=pdfwrite -sPAPERSIZE=letter -o '" + Pdf() + "' '" +
                         (scratch.Path() / "doc.ps").string() + "'")
                  .exitCode,
              0);
    Open("file:///opt/kel/editors/index.html", false);
    Eval(main, "window.failures = []; window.NativeFileOpen_error = function(r, h, i) { "
               "failures.push([r, h, i].join('|')); };");
  }
  std::string Pdf() const { return (scratch.Path() / "doc.pdf").string(); }

  void OpenDocument(const std::string& path) {
    SetGlobal(main, "DOC", path);
    SetGlobal(main, "WORK", work.string());
    Eval(main, "KelWorkbench.NativeViewerOpen(DOC, '/fonts', WORK)");
  }
  // Runs the page's timers (its poll of the outcome) until a message or a failure comes.
  std::vector<std::string> WaitForOutcome() {
    std::vector<std::string> messages;
    kel_test::WaitUntil([&] {
      CefAdvanceClockForTests(page, 100);
      for (const std::string& m : Take()) messages.push_back(m);
      return !messages.empty() || Eval(main, "failures.length") != "0";
    });
    return messages;
  }
  // Takes the finished work into the page's lists "images" (url|page|width|height) and
  // "texts" ([text, page, four counts]).
  void Collect() {
    Eval(main, "(function(){ window.images = window.images || []; window.texts = window.texts "
               "|| []; var t = KelWorkbench.NativeViewerGetCompleteTasks(), i = 2, k; "
               "for (k = 0; k < t[0]; ++k, i += 4) images.push(t.slice(i, i + 4).join('|')); "
               "for (k = 0; k < t[1]; ++k, i += 6) texts.push(t.slice(i, i + 6)); })()");
  }
  // Asks for a page picture until it is drawn; its result.
  std::string DrawnPage(int pageIndex, int width, int height) {
    const std::string call = "KelWorkbench.NativeViewerGetPageUrl(" + std::to_string(pageIndex) +
                             ", " + std::to_string(width) + ", " + std::to_string(height) + ", 0, 9)";
    EXPECT_EQ(Eval(main, call), "");
    kel_test::WaitUntil([&] {
      Collect();
      return Eval(main, "images.length") != "0";
    });
    return Eval(main, "images.shift()");
  }

  // Draws the page at width x height and answers what ImageMagick's `format` says of the
  // picture served for it.
  std::string DrawnPicture(int pageIndex, int width, int height, const std::string& format) {
    const std::string drawn = DrawnPage(pageIndex, width, height);
    EXPECT_EQ(drawn.substr(drawn.find('|')), "|" + std::to_string(pageIndex) + "|" +
                                                 std::to_string(width) + "|" +
                                                 std::to_string(height));
    const std::string picture = drawn.substr(7, drawn.find('|') - 7);  // after "file://"
    return RunCommand("convert '" + picture + "' -format '" + format + "' info:").output;
  }

  kel_test::TempFolder scratch{"kel-native-viewer"};
  const fs::path work = scratch.Path() / "work";
};

// The page table: 2 pages of 215.9 x 279.4 mm in ten-thousandths, as little-endian
// 32-bit integers behind their byte length.
std::string LetterPageTable() {
  const std::string base64 =
      RunCommand("python3 -c 'import struct,base64,sys; sys.stdout.write(base64.b64encode("
                 "struct.pack(\"<5i\", 2, 2159000, 2794000, 2159000, 2794000)).decode())'")
          .output;
  return "20;" + base64;
}

TEST_F(NativeViewerTest, APdfOpensAndItsPagesMatchLectioRender) {
  EXPECT_EQ(Eval(main, "KelWorkbench.IsNativeViewer()"), "false");
  OpenDocument(Pdf());
  EXPECT_EQ(Eval(main, "KelWorkbench.IsNativeViewer()"), "true");
  EXPECT_EQ(WaitForOutcome(),
            std::vector<std::string>{"native_viewer_onopened('" + LetterPageTable() + "','')"});
  EXPECT_EQ(Eval(main, "failures.length"), "0");

  const fs::path reference = scratch.Path() / "reference.png";
  ASSERT_EQ(RunCommand(std::string(LECTIO_RENDER) + " '" + Pdf() + "' 1 50 '" +
                       reference.string() + "'")
                .exitCode,
            0);
  const std::string size = RunCommand("identify -format '%w %h' '" + reference.string() + "'").output;
  const int width = std::stoi(size), height = std::stoi(size.substr(size.find(' ')));
  const std::string picture = (work / "media" / ("page0_" + std::to_string(width) + "x" +
                                                 std::to_string(height) + ".png")).string();
  EXPECT_EQ(DrawnPage(0, width, height), "file://" + picture + "|0|" + std::to_string(width) +
                                             "|" + std::to_string(height));
  EXPECT_EQ(RunCommand("compare -metric AE '" + picture + "' '" + reference.string() +
                       "' null: 2>&1")
                .output,
            "0");
  // Drawn once: the next request answers the file with the picture generation.
  EXPECT_EQ(Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, " + std::to_string(width) + ", " +
                           std::to_string(height) + ", 0, 1)"),
            picture + "?kel_native_viewer=0");

  // Larger than 4000 on one side: drawn at 4000 x 1000, named as asked.
  DrawnPage(1, 8000, 2000);
  EXPECT_EQ(RunCommand("identify -format '%wx%h' '" + (work / "media" / "page1_8000x2000.png").string() + "'").output,
            "4000x1000");
  // Dark mode empties the pictures and changes the generation.
  EXPECT_EQ(Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, 10, 10, 0, 1, true)"), "");
  EXPECT_FALSE(fs::exists(picture));
  DrawnPage(0, 10, 10);
  EXPECT_EQ(RunCommand("convert '" + (work / "media" / "page0_10x10.png").string() +
                       "' -format '%[pixel:p{0,0}]' info:")
                .output,
            "srgba(58,58,58,1)");
  EXPECT_EQ(Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, 10, 10, 0, 1, true)"),
            (work / "media" / "page0_10x10.png").string() + "?kel_native_viewer=1");
  // The dark page is lectio-render's page with every colour's lightness turned over into
  // [58, 255] (ImageMagick's HSL does the turning): black text white, the blue square
  // lighter. Only edge pixels, where the blend of two colours is turned, may differ.
  const fs::path dark = work / "media" / ("page0_" + std::to_string(width) + "x" +
                                          std::to_string(height) + ".png");
  DrawnPage(0, width, height);
  const fs::path judge = scratch.Path() / "turned.png";
  ASSERT_EQ(RunCommand("convert '" + reference.string() + "' -colorspace HSL -channel B "
                       "-fx '0.227451+(1-u)*0.772549' +channel -colorspace sRGB '" +
                       judge.string() + "'").exitCode,
            0);
  const std::string differing =
      RunCommand("compare -metric AE -fuzz 3% '" + dark.string() + "' '" + judge.string() +
                 "' null: 2>&1").output;
  EXPECT_LT(std::stod(differing), width * height / 200.0) << differing;
  EXPECT_EQ(RunCommand("convert '" + dark.string() + "' -format '%[pixel:p{" +
                       std::to_string(width * 200 / 612) + "," + std::to_string(height - height * 250 / 792) +
                       "}]' info:").output,
            "srgba(58,58,255,1)");
  Eval(main, "KelWorkbench.NativeViewerClose()");
}

// The corner pixel of a page picture as ImageMagick reads it.
std::string CornerPixel(const fs::path& picture) {
  return RunCommand("convert '" + picture.string() + "' -format '%[pixel:p{0,0}]' info:").output;
}

// Dark mode is switched while a light picture of the page waits to be stored: the name
// then asks for the dark picture, and never answers the light one.
TEST_F(NativeViewerTest, APictureDrawnBeforeTheModeChangedIsNotServedForTheNewMode) {
  OpenDocument(Pdf());
  ASSERT_EQ(WaitForOutcome().size(), 1u);
  kel_test::Gate drawn;
  SetNativeViewerStoreHookForTests([&drawn] { drawn.Pass(); });
  EXPECT_EQ(Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, 10, 10, 0, 1)"), "");
  ASSERT_TRUE(kel_test::WaitUntil([&] { return drawn.entered.load(); }));
  EXPECT_EQ(Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, 10, 10, 0, 1, true)"), "");
  SetNativeViewerStoreHookForTests(nullptr);
  drawn.Open();
  ASSERT_TRUE(kel_test::WaitUntil([&] {
    Collect();
    return Eval(main, "images.length") != "0";
  }));
  const fs::path picture = work / "media" / "page0_10x10.png";
  if (fs::exists(picture)) {
    EXPECT_EQ(CornerPixel(picture), "srgba(58,58,58,1)");
  }
  std::string url;
  ASSERT_TRUE(kel_test::WaitUntil([&] {
    url = Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, 10, 10, 0, 1, true)");
    return !url.empty();
  }));
  EXPECT_EQ(url, picture.string() + "?kel_native_viewer=1");
  EXPECT_EQ(CornerPixel(picture), "srgba(58,58,58,1)");
  Eval(main, "KelWorkbench.NativeViewerClose()");
}

// Every page's text comes once, in page order; it reads as mutool draw -F txt reads
// the page, white space aside.
TEST_F(NativeViewerTest, PageTextsMatchMutool) {
  OpenDocument(Pdf());
  ASSERT_EQ(WaitForOutcome().size(), 1u);
  kel_test::WaitUntil([&] {
    Collect();
    return Eval(main, "texts.length") == "2";
  });
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const std::string theirs =
        RunCommand("mutool draw -q -F txt -o - '" + Pdf() + "' " + std::to_string(page + 1) +
                   " 2>/dev/null | tr -s ' \\n\\t\\f' ' ' | sed 's/^ //; s/ $//'")
            .output;
    EXPECT_EQ(Eval(main, "texts[" + std::to_string(page) + "][1]"), std::to_string(page));
    EXPECT_EQ(Eval(main, "texts[" + std::to_string(page) +
                             "][0].replace(/\\s+/g, ' ').trim()"),
              theirs);
    EXPECT_FALSE(theirs.empty());
  }
}

TEST_F(NativeViewerTest, DjvuAndXpsDocumentsOpenAndDraw) {
  const fs::path picture = scratch.Path() / "page.ppm";
  MakePicture(picture, "300x200");
  const std::string djvu = (scratch.Path() / "doc.djvu").string();
  ASSERT_EQ(RunCommand("c44 -dpi 100 '" + picture.string() + "' '" + djvu + "'").exitCode, 0);
  const std::string xps = (scratch.Path() / "doc.xps").string();
  ASSERT_EQ(RunCommand("gs -q -sDEVICE=xpswrite -sPAPERSIZE=letter -o '" + xps + "' '" +
                       (scratch.Path() / "doc.ps").string() + "'")
                .exitCode,
            0);
  const struct {
    std::string path;
    const char* pages;
  } documents[] = {{djvu, "1"}, {xps, "2"}};
  for (const auto& d : documents) {
    SCOPED_TRACE(d.path);
    OpenDocument(d.path);
    const std::vector<std::string> messages = WaitForOutcome();
    ASSERT_EQ(messages.size(), 1u) << Eval(main, "failures.join()");
    const std::string& opened = messages[0];
    EXPECT_EQ(opened.find("native_viewer_onopened('"), 0u) << opened;
    const std::string table = opened.substr(opened.find(';') + 1, opened.find("','") - opened.find(';') - 1);
    const std::string count =
        RunCommand("python3 -c 'import struct,base64,sys; print(struct.unpack_from(\"<i\", "
                   "base64.b64decode(sys.argv[1]))[0])' '" + table + "'")
            .output;
    EXPECT_EQ(count, std::string(d.pages) + "\n");
    const std::string tasks = DrawnPage(0, 150, 100);
    EXPECT_EQ(tasks.find("file://"), 0u) << tasks;
    EXPECT_EQ(RunCommand("identify -format '%wx%h' '" + (work / "media" / "page0_150x100.png").string() + "'").output,
              "150x100");
    if (d.path == djvu) {  // a DjVu page is a picture: one empty text for the last page
      kel_test::WaitUntil([&] {
        Collect();
        return Eval(main, "texts.length") != "0";
      });
      EXPECT_EQ(Eval(main, "texts.map(function(t) { return t.join('|'); }).join(';;')"),
                "0;|0|0|0|0|0");
    }
    Eval(main, "texts = []");
    fs::remove(work / "media" / "page0_150x100.png");
    Eval(main, "KelWorkbench.NativeViewerClose()");
  }
}

TEST_F(NativeViewerTest, AProtectedPdfAsksForItsPasswordAndOpensWithIt) {
  const std::string locked = (scratch.Path() / "locked.pdf").string();
  ASSERT_EQ(RunCommand("qpdf --encrypt user owner 256 -- '" + Pdf() + "' '" + locked + "'").exitCode, 0);
  OpenDocument(locked);
  EXPECT_TRUE(WaitForOutcome().empty());
  const std::string digest =
      RunCommand("openssl dgst -sha256 -binary '" + locked + "' | base64 -w0").output;
  EXPECT_EQ(Eval(main, "failures.join()"), "password|" + digest + "|");
  Eval(main, "failures = []; KelWorkbench.NativeViewerOpen('wrong')");
  EXPECT_TRUE(WaitForOutcome().empty());
  EXPECT_EQ(Eval(main, "failures.join()"), "password|" + digest + "|");
  Eval(main, "failures = []; KelWorkbench.NativeViewerOpen('user')");
  EXPECT_EQ(WaitForOutcome(),
            std::vector<std::string>{"native_viewer_onopened('" + LetterPageTable() + "','user')"});
}

// The document id comes from the file: a quote in it stays data in the page's call.
TEST_F(NativeViewerTest, AHostileDocumentIdReachesThePageAsData) {
  const std::string locked = (scratch.Path() / "locked.pdf").string();
  const std::string hostile = (scratch.Path() / "hostile.pdf").string();
  ASSERT_EQ(RunCommand("qpdf --encrypt user owner 256 -- '" + Pdf() + "' '" + locked + "'").exitCode, 0);
  // A comment line after the header, where the format detector reads the id.
  ASSERT_EQ(RunCommand("python3 -c \"import sys; d = open(sys.argv[1], 'rb').read(); "
                       "i = d.index(b'\\n') + 1; open(sys.argv[2], 'wb').write(d[:i] + "
                       "b'%DocumentID \\\");window.pwned=1;(\\\"\\n' + d[i:])\" '" +
                       locked + "' '" + hostile + "'")
                .exitCode,
            0);
  OpenDocument(hostile);
  EXPECT_TRUE(WaitForOutcome().empty());
  EXPECT_EQ(Eval(main, "typeof window.pwned"), "undefined");
  const std::string failure = Eval(main, "failures.join()");
  EXPECT_EQ(failure.substr(0, 9), "password|");
  EXPECT_EQ(failure.substr(failure.rfind('|')), "|\");window.pwned=1;(\"");
}

// The hostile fixtures: the XPS whose path data once stopped the process opens and its
// page comes back as bare paper; a page of 2^40 forms being drawn (for its picture and its
// text) does not hold NativeViewerClose.
TEST_F(NativeViewerTest, HostileDocumentsNeitherStopTheProcessNorHoldClose) {
  const fs::path hostile = kel_test::OwnTestData() / "hostile";
  OpenDocument((hostile / "nan-path.xps").string());
  ASSERT_EQ(WaitForOutcome().size(), 1u) << Eval(main, "failures.join()");
  EXPECT_EQ(Eval(main, "failures.length"), "0");
  EXPECT_EQ(DrawnPicture(0, 60, 60, "%[fx:minima.intensity]"), "1");
  Eval(main, "KelWorkbench.NativeViewerClose()");
  OpenDocument((hostile / "forms-2-to-40.pdf").string());
  ASSERT_EQ(WaitForOutcome().size(), 1u) << Eval(main, "failures.join()");
  EXPECT_EQ(Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, 400, 400, 0, 0)"), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the drawing is under way
  kel_test::FinishesWithin(
      10, [&] { Eval(main, "KelWorkbench.NativeViewerClose()"); }, "closing the viewer");
}

// A second document opened in the same working folder out of the usual order (open, draw,
// close, open): while a page of the first is still being drawn, and after pictures of the
// first were stored. The opening ends the drawing at once, and the second document's pages
// are drawn anew, never answered by the first one's pictures of the same page and size.
TEST_F(NativeViewerTest, ASecondDocumentOpensAtOnceAndItsPagesAreItsOwn) {
  const fs::path hostile = kel_test::OwnTestData() / "hostile";
  OpenDocument((hostile / "forms-2-to-40.pdf").string());
  ASSERT_EQ(WaitForOutcome().size(), 1u) << Eval(main, "failures.join()");
  EXPECT_EQ(Eval(main, "KelWorkbench.NativeViewerGetPageUrl(0, 400, 400, 0, 0)"), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the drawing is under way
  kel_test::FinishesWithin(
      10, [&] { OpenDocument(Pdf()); }, "opening a second document");
  ASSERT_EQ(WaitForOutcome(),
            std::vector<std::string>{"native_viewer_onopened('" + LetterPageTable() + "','')"});
  const std::string first = DrawnPage(0, 60, 60);
  const fs::path picture = work / "media" / "page0_60x60.png";
  EXPECT_EQ(first, "file://" + picture.string() + "|0|60|60");

  // A red page of the same size, in the same folder.
  WriteTestFile(scratch.Path() / "red.ps",
                "%!PS\n1 0 0 setrgbcolor 0 0 612 792 rectfill showpage\n");
  const std::string red = (scratch.Path() / "red.pdf").string();
  ASSERT_EQ(RunCommand("gs -q -sDEVICE=pdfwrite -sPAPERSIZE=letter -o '" + red + "' '" +
                       (scratch.Path() / "red.ps").string() + "'")
                .exitCode,
            0);
  Eval(main, "KelWorkbench.NativeViewerClose()");
  Collect();
  Eval(main, "images = []; texts = [];");
  OpenDocument(red);
  ASSERT_EQ(WaitForOutcome().size(), 1u) << Eval(main, "failures.join()");
  EXPECT_EQ(DrawnPicture(0, 60, 60, "%[pixel:p{30,30}]"), "srgba(255,0,0,1)");
  Eval(main, "KelWorkbench.NativeViewerClose()");
}

// A file that is no document fails with "error"; a portal cannot open the viewer.
TEST_F(NativeViewerTest, OnlyLocalPagesOpenAndAnUnknownFileFails) {
  CefRefPtr<CefFrame> portal = NewFrame("https://portal.example/web-apps/index.html", "portal");
  SetGlobal(portal, "DOC", Pdf());
  Eval(portal, "KelWorkbench.NativeViewerOpen(DOC, '', '/tmp')");
  EXPECT_EQ(Eval(portal, "KelWorkbench.IsNativeViewer()"), "false");
  EXPECT_EQ(Eval(portal, "KelWorkbench.NativeViewerGetPageUrl(0, 10, 10, 0, 1)"), "");
  EXPECT_EQ(Eval(portal, "KelWorkbench.NativeViewerGetCompleteTasks().join('|')"), "0|0");

  WriteTestFile(scratch.Path() / "plain.txt", "just text");
  OpenDocument((scratch.Path() / "plain.txt").string());
  EXPECT_TRUE(WaitForOutcome().empty());
  EXPECT_EQ(Eval(main, "failures.join()"), "error||");
}

// The page closes the viewer while its reader's worker opens an XPS package (held stopped
// before its answer): the close ends the opening at once, rather than after the worker's
// minute, and the worker is ended and reaped.
TEST(NativeViewerClose, ClosingWhileAnXpsPackageOpensEndsItsWorker) {
  kel_test::TempFolder scratch("kel-native-viewer");
  const fs::path slow = paperset_testing::MakeSlowToOpen((scratch.Path() / "slow.xps").string());
  fs::create_directories(scratch.Path() / "work" / "media");
  CNativeViewer viewer;
  viewer.Init((scratch.Path() / "work").wstring(), L"/fonts", slow.wstring(), nullptr);
  ASSERT_TRUE(kel_test::WaitUntil([] { return paperset_testing::Workers().size() == 1; }));
  const pid_t worker = paperset_testing::Workers()[0];
  kill(worker, SIGSTOP);
  EXPECT_TRUE(kel_test::WaitUntil([&] { return paperset_testing::ProcessState(worker) == 'T'; }));
  ASSERT_EQ(viewer.GetOpenResult(), "") << "the package opened before its worker was held";
  kel_test::FinishesWithin(20, [&] { viewer.Close(); }, "closing the viewer");
  EXPECT_TRUE(paperset_testing::Workers().empty());
  EXPECT_EQ(paperset_testing::ProcessState(worker), 0);
}

}  // namespace
