// Every process-wide thing of the reader driven from two threads at once: the settings'
// CMap folders with their glyph names, the last reader's temporary folder and font manager,
// the counted settings themselves (with the standard-font tables they build), the map
// caches, the standard fonts' programs and the installed-font lookup. Each row runs two
// threads released together by a gate; the sanitizers (AddressSanitizer in CI,
// ThreadSanitizer in the thread sanitizer run) report what the rows do not see.
#include <lectio/Lectio.h>
#include <lectio/LectioDocument.h>
#include <lectio/OutputDev.h>

#include <gtest/gtest.h>

#include <kel_test/Gate.h>
#include <kel_test/HeapInUse.h>
#include <kel_test/TempFolder.h>

#include <pictor/NullRenderer.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/GlobalSettings.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;
using Lectio::CLectio;

// Ghostscript's predefined CMaps (Debian package ghostscript) live in its CMap folder.
const char kGhostscriptFolder[] = "/var/lib/ghostscript";

// Text in a standard font whose glyph names are looked up (Differences), and in a composite
// font whose predefined CMap comes from the CMap folder.
std::string namesAndCMapPage() {
  return readertest::squarePage(
      "BT /F1 20 Tf 10 150 Td (ABC) Tj /F2 20 Tf 10 100 Td <82a082a2> Tj ET",
      "/Font << /F1 5 0 R /F2 6 0 R >>",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
       "[65 /Omega /Euro /afii10017] >> >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /90ms-RKSJ-H "
       "/DescendantFonts [7 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /CIDSystemInfo << /Registry "
       "(Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 8 0 R >>",
       "<< /Type /FontDescriptor /FontName /Mincho /Flags 4 /FontBBox [0 -200 1000 900] "
       "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"});
}

struct TextRenderer : CNullRenderer {
  std::wstring text;
  long CommandDrawTextEx(const std::wstring& unit, const uint32_t*, uint32_t, const double&,
                         const double&, const double&, const double&) override {
    text += unit;
    return 0;
  }
};

// A reader holding the page, for one thread.
struct PageReader {
  std::string pdf = namesAndCMapPage();
  CLectio reader{nullptr};
  PageReader() {
    reader.SetCMapFolder(fs::path(kGhostscriptFolder).wstring().c_str());
    EXPECT_TRUE(
        reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())));
  }
  std::wstring Draw() {
    TextRenderer renderer;
    reader.DrawPageOnRenderer(&renderer, 0, nullptr);
    return renderer.text;
  }
  // The page's pixels through the raster renderer, which takes the fonts' programs in memory.
  std::string Pixels() {
    constexpr int kSide = 100;
    const std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, kSide, kSide));
    return pixels ? std::string(reinterpret_cast<const char*>(pixels.get()), 4 * kSide * kSide)
                  : std::string();
  }
};

// Runs both bodies on threads of their own, released together.
void RunTogether(const std::function<void()>& first, const std::function<void()>& second) {
  kel_test::Gate start;
  std::thread a([&] {
    start.Pass();
    first();
  });
  std::thread b([&] {
    start.Pass();
    second();
  });
  start.Open();
  a.join();
  b.join();
}

constexpr int kCalls = 200;

// A folder of the scratch folder per call: the first calls register new folders (and
// their glyph names), the later ones the same again.
std::wstring CMapFolder(const fs::path& root, int thread, int call) {
  return (root / ("cmaps-" + std::to_string(thread) + "-" + std::to_string(call % 50))).wstring();
}

TEST(LectioThreads, ProcessWideThingsTakeCallsFromTwoThreads) {
  kel_test::TempFolder scratch;
  const fs::path root(scratch.Path());
  for (int thread = 0; thread < 4; ++thread)
    for (int call = 0; call < 50; ++call)
      readertest::writeFile(fs::path(CMapFolder(root, thread, call)) / "Greek.nameToUnicode",
                            "03A9 Omega\n");
  const std::wstring expected = PageReader().Draw();
  ASSERT_FALSE(expected.empty());
  const std::string expectedPixels = PageReader().Pixels();
  ASSERT_FALSE(expectedPixels.empty());
  // A reader throughout, so that the rows share one settings object.
  const CLectio holder(nullptr);
  // A row's body: thread 0 draws the page while thread 1 makes the calls on a reader of its own.
  const auto whileTheOtherDraws = [&](std::function<void(CLectio&, int call)> call) {
    return [&expected, call](int thread) {
      if (thread == 0) {
        PageReader page;
        for (int n = 0; n < 10; ++n) EXPECT_EQ(page.Draw(), expected);
        return;
      }
      CLectio reader(nullptr);
      for (int n = 0; n < kCalls; ++n) call(reader, n);
    };
  };
  const struct {
    const char* thing;
    std::function<void(int thread)> body;
  } rows[] = {
      {"SetCMapFolder on two readers",
       [&](int thread) {
         CLectio reader(nullptr);
         for (int call = 0; call < kCalls; ++call)
           reader.SetCMapFolder(CMapFolder(root, thread, call).c_str());
       }},
      {"SetCMapFolder while the other reader draws (glyph names, CMap files)",
       whileTheOtherDraws([&](CLectio& reader, int call) {
         reader.SetCMapFolder(CMapFolder(root, 2 + call % 2, call).c_str());
       })},
      {"SetCMapMemory while the other reader draws (collection maps)",
       whileTheOtherDraws([](CLectio& reader, int) { reader.SetCMapMemory(); })},
      {"SetTempDirectory on two readers (the last reader's folder)",
       [&](int thread) {
         CLectio reader(nullptr);
         const fs::path parent = root / ("temp-" + std::to_string(thread));
         fs::create_directories(parent);
         for (int call = 0; call < kCalls; ++call)
           reader.SetTempDirectory(call % 2 ? L"" : parent.wstring());
       }},
      {"LoadFromMemory on two readers (the last reader's font manager)",
       [&](int) {
         std::string pdf = readertest::onePage("");
         CLectio reader(nullptr);
         for (int call = 0; call < kCalls / 4; ++call)
           EXPECT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                             unsigned(pdf.size())));
       }},
      {"two readers drawing (map caches, standard fonts, installed fonts)",
       [&](int) {
         for (int call = 0; call < 2; ++call) EXPECT_EQ(PageReader().Draw(), expected);
       }},
      {"two readers drawing pixels (programs in memory, the raster renderer's fonts)",
       [&](int) { EXPECT_TRUE(PageReader().Pixels() == expectedPixels); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.thing);
    RunTogether([&] { row.body(0); }, [&] { row.body(1); });
  }
}

// The settings come and go with the first and the last holder, readers and documents alike:
// a document drawn on one thread keeps them (and the standard fonts' metrics they built)
// while readers on another are made and deleted.
TEST(LectioThreads, SettingsComeAndGoWhileADocumentDrawsOnAnotherThread) {
  ASSERT_EQ(globalSettings, nullptr);
  // Helvetica's widths come from the metrics the settings build.
  const std::string pdf = readertest::squarePage(
      "BT /F1 20 Tf 10 150 Td (ABC) Tj ET", "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
       "[65 /Omega /Euro /afii10017] >> >>"});
  struct Counting : OutputDev {
    bool isUpsideDown() override { return true; }
    bool usesDrawChar() override { return true; }
    bool interpretsType3Chars() override { return false; }
    void drawChar(GfxState*, double, double, double dx, double, double, double, unsigned, int,
                  const unsigned*, int) override {
      advance += dx;
    }
    double advance = 0;
  };
  double expected = 0;
  {
    auto doc = lectio::LectioDocument::openMemory(
        reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size(), "", "", nullptr);
    ASSERT_TRUE(doc);
    Counting device;
    doc->drawPage(&device, 1);
    expected = device.advance;
  }
  ASSERT_GT(expected, 0);
  RunTogether(
      [&] {
        for (int call = 0; call < 20; ++call) {
          auto doc = lectio::LectioDocument::openMemory(
              reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size(), "", "", nullptr);
          ASSERT_TRUE(doc);
          Counting device;
          doc->drawPage(&device, 1);
          EXPECT_EQ(device.advance, expected);
        }
      },
      [&] {
        for (int call = 0; call < 50; ++call) CLectio reader(nullptr);
      });
  EXPECT_EQ(globalSettings, nullptr);
}

// The same CMap folder registered again adds nothing: 20,000 calls keep the heap where the
// first left it.
TEST(LectioSettings, TheSameCMapFolderAgainAddsNothing) {
  CLectio reader(nullptr);
  const std::wstring folder = fs::path(kGhostscriptFolder).wstring();
  reader.SetCMapFolder(folder.c_str());
  const size_t before = kel_test::HeapInUse();
  for (int call = 0; call < 20000; ++call) reader.SetCMapFolder(folder.c_str());
  EXPECT_LT(kel_test::HeapInUse(), before + 64 * 1024);
}

}  // namespace
