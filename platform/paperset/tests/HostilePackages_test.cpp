// Packages made to stop or exhaust libgxps. libgxps's own tool xpstopng judges each case:
// a package that makes xpstopng abort opens here with its page damaged (the worker that
// met it died, not this program) while the other pages draw; one xpstopng draws draws.
#include "paperset/Paperset.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/FinishesWithin.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>
#include <kel_test/WaitUntil.h>
#include <pictor/NullRenderer.h>
#include <tessel/ZipBuffer.h>

#include "../src/PackageSurvey.h"
#include "../src/WorkerProtocol_p.h"
#include "../worker/MemoryBound.h"
#include "ClaimedPictures.h"
#include "PapersetTesting.h"

#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <dirent.h>
#include <linux/sockios.h>

#include <atomic>
#include <cerrno>
#include <cmath>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;
using namespace paperset_testing;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// xpstopng's fate on the package: true when libgxps stopped the process.
bool AbortsLibgxps(const std::string& xps, const std::string& folder) {
  const auto run = RunCommand("timeout 60 xpstopng " + xps + " " + folder +
                             "/judge >/dev/null 2>&1; echo $?");
  return run.output == std::to_string(128 + SIGABRT) + "\n";
}

const char kKeyNs[] = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key";

std::string Stroked(const std::string& data) {
  return "<Path Data=\"" + data + "\" Stroke=\"#000000\"/>";
}

// A page that libgxps draws: a black square over most of it.

// Dark pixels of the page drawn at 50 x 50; -1 when nothing comes back.
int DarkPixels(CPaperset& reader, int page) {
  unsigned char* pixels = reader.ConvertToPixels(page, 50, 50);
  if (!pixels) return -1;
  int dark = 0;
  for (int i = 0; i < 50 * 50; ++i) dark += pixels[i * 4] < 128;
  delete[] pixels;
  return dark;
}

// The page libgxps died on is damaged and blank; the clean page after it still draws.
void ExpectFirstPageDamagedOnly(CPaperset& reader) {
  ASSERT_EQ(reader.GetPagesCount(), 2);
  EXPECT_EQ(DarkPixels(reader, 0), 0);
  EXPECT_TRUE(reader.IsPageDamaged(0));
  EXPECT_GT(DarkPixels(reader, 1), 1000);
  EXPECT_FALSE(reader.IsPageDamaged(1));
}

std::string ReadFont() {
  return kel_test::ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

TEST(PapersetHostile, PagesLibgxpsAbortsOnAreDamagedAndTheRestDraws) {
  kel_test::TempFolder folder("paperset");
  const std::string font = ReadFont();
  ASSERT_FALSE(font.empty()) << "fonts-dejavu-core (scripts/deps/paperset.txt) is needed";
  const std::string dictionary =
      std::string("<ResourceDictionary xmlns=\"") + kNs + "\" xmlns:x=\"" + kKeyNs +
      "\"><PathGeometry x:Key=\"G\" Figures=\"M nan,0 L 1,1\"/></ResourceDictionary>";
  const std::string glyphs = "<Glyphs FontUri=\"/Resources/f.ttf\" FontRenderingEmSize=\"12\" "
                             "OriginX=\"10\" OriginY=\"50\" UnicodeString=\"ab\" Fill=\"#000000\"";
  const struct Case {
    const char* name;
    std::string page;
    std::map<std::string, std::string> parts;
    bool aborts;
  } cases[] = {
      {"nan", Stroked("M NaN,0 L 10,10"), {}, true},
      {"infinity", Stroked("M 0,0 L Infinity,10"), {}, true},
      {"stray letter", Stroked("M 0,0 L 1,1 x 2,2"), {}, true},
      {"lone exponent", Stroked("M 0,0 L e1,1"), {}, true},
      {"lone minus", Stroked("-"), {}, true},
      {"leading plus", Stroked("+ M 0,0 L 1,1"), {}, true},
      {"number without command", Stroked("1e999"), {}, true},
      {"glyph indices", glyphs + " Indices=\"-\"/>", {{"Resources/f.ttf", font}}, true},
      {"character reference", Stroked("M &#78;aN,0 L 10,10"), {}, true},
      {"single quotes", "<Path Data='M nan,0 L 1,1' Stroke='#000000'/>", {}, true},
      {"clip", "<Canvas Clip=\"M nan,0 L 1,1\">" + Stroked("M 0,0 L 1,1") + "</Canvas>", {}, true},
      {"figures", "<Path Stroke=\"#000000\"><Path.Data><PathGeometry Figures=\"M 0,0 L inf,1\"/>"
                  "</Path.Data></Path>", {}, true},
      {"resource part",
       "<FixedPage.Resources><ResourceDictionary Source=\"/Resources/r.dict\"/>"
       "</FixedPage.Resources>" + Stroked("{StaticResource G}"),
       {{"Resources/r.dict", dictionary}}, true},
      {"exponents and commands", Stroked("M 1e2,0 L -1.5E1,10 l .5e-1,3 H 4 V 5 C 1,2 3,4 5,6 "
                                         "Q 1,1 2,2 S 3,3 4,4 A 5,5 0 1 1 9,9 Z"), {}, false},
      {"huge coordinate", Stroked("M 1e999,0 L 1,1"), {}, false},
      {"glyphs", glyphs + "/>", {{"Resources/f.ttf", font}}, false},
      {"fill rule", Stroked("F 1 M 0,0 L 1,1 z"), {}, false},
      {"resource reference", Stroked(" {StaticResource none}"), {}, false},
      {"letters elsewhere", "<Path Data=\"M 0,0 L 9,9\" Stroke=\"#000000\" Name=\"NaN\"/>"
                            "<!-- Data=\"nan\" -->", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xps =
        MakePackage(folder.Path().string() + "/case.xps", {c.page, kCleanPage}, c.parts);
    EXPECT_EQ(AbortsLibgxps(xps, folder.Path().string()), c.aborts);
    CPaperset reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
    if (c.aborts) {
      ExpectFirstPageDamagedOnly(reader);
    } else {
      EXPECT_GE(DarkPixels(reader, 0), 0);
      EXPECT_FALSE(reader.IsPageDamaged(0));
      EXPECT_GT(DarkPixels(reader, 1), 1000);
    }
  }
}

// nan-path.xps: the 1.4 KB package whose path data once stopped the viewer and printing.
// It opens; its one page is damaged, from a file and from memory alike.
TEST(PapersetHostile, TheNanPathFixtureOpensWithItsPageDamagedFromFileAndMemory) {
  const std::string path = (kel_test::OwnTestData() / "hostile" / "nan-path.xps").string();
  std::string bytes = kel_test::ReadBytes(path);
  ASSERT_GT(bytes.size(), 100u);
  for (const bool fromMemory : {false, true}) {
    SCOPED_TRACE(fromMemory ? "memory" : "file");
    CPaperset reader(nullptr);
    ASSERT_TRUE(fromMemory ? reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                                   unsigned(bytes.size()))
                           : reader.LoadFromFile(Wide(path)));
    ASSERT_EQ(reader.GetPagesCount(), 1);
    EXPECT_FALSE(reader.IsPageDamaged(0));
    EXPECT_EQ(DarkPixels(reader, 0), 0);
    EXPECT_TRUE(reader.IsPageDamaged(0));
    // Asked again, the damaged page answers at once, with no new worker to die.
    EXPECT_EQ(DarkPixels(reader, 0), 0);
  }
}

// The package's zip archive with `entry` stored first as a local entry its central
// directory does not list: a reader going forward meets it before the listed one.
std::string PrependUnlistedEntry(const std::string& archive, const std::string& name,
                                 const std::string& body) {
  auto put16 = [](std::string& out, uint16_t v) { out.append({char(v & 0xFF), char(v >> 8)}); };
  auto put32 = [&](std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
  };
  auto get16 = [](const std::string& in, size_t at) {
    return uint16_t(uint8_t(in[at]) | uint8_t(in[at + 1]) << 8);
  };
  auto get32 = [&](const std::string& in, size_t at) {
    return uint32_t(get16(in, at)) | uint32_t(get16(in, at + 2)) << 16;
  };
  auto set32 = [](std::string& in, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) in[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  const uint32_t crc =
      uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  std::string local;
  put32(local, 0x04034b50);
  for (uint16_t v : {20, 0, 0, 0, 0}) put16(local, v);  // version, flags, stored, time, date
  put32(local, crc);
  put32(local, uint32_t(body.size()));
  put32(local, uint32_t(body.size()));
  put16(local, uint16_t(name.size()));
  put16(local, 0);
  local += name + body;
  // Every offset the directory holds moves by the bytes put in front.
  std::string moved = archive;
  const size_t end = moved.rfind("PK\x05\x06");
  EXPECT_NE(end, std::string::npos);
  const uint32_t records = get16(moved, end + 10), directory = get32(moved, end + 16);
  size_t at = directory;
  for (uint32_t i = 0; i < records; ++i) {
    EXPECT_EQ(get32(moved, at), 0x02014b50u);
    set32(moved, at + 42, get32(moved, at + 42) + uint32_t(local.size()));
    at += 46 + get16(moved, at + 28) + get16(moved, at + 30) + get16(moved, at + 32);
  }
  set32(moved, end + 16, directory + uint32_t(local.size()));
  return local + moved;
}

// Two entries of one page: a first, unlisted one with NaN path data, then the clean one
// the directory lists. libgxps draws the first it meets; the zip reader refuses the
// archive, so the reader refuses the package, never ending this program.
TEST(PapersetHostile, APageStoredTwiceIsRefused) {
  kel_test::TempFolder folder("paperset");
  const std::string clean = MakePackage(folder.Path().string() + "/clean.xps", {kCleanPage});
  const std::string twice = folder.Path().string() + "/twice.xps";
  std::ofstream(twice, std::ios::binary)
      << PrependUnlistedEntry(kel_test::ReadBytes(clean), "Documents/1/Pages/1.fpage",
                              std::string("<FixedPage Width=\"100\" Height=\"100\" xmlns=\"") +
                                  kNs + "\" xml:lang=\"en\">" + Stroked("M NaN,0 L 1,1") +
                                  "</FixedPage>");
  EXPECT_FALSE(AbortsLibgxps(clean, folder.Path().string()));
  EXPECT_TRUE(AbortsLibgxps(twice, folder.Path().string()));
  EXPECT_EQ(RunCommand("unzip -Z1 " + twice + " | grep -c fpage").output, "1\n");
  CPaperset reader(nullptr);
  EXPECT_FALSE(reader.LoadFromFile(Wide(twice)));
  EXPECT_EQ(reader.GetPagesCount(), 0);
  EXPECT_NE(reader.GetError().find(L"two ways"), std::wstring::npos);
  ASSERT_TRUE(reader.LoadFromFile(Wide(clean)));
  EXPECT_GT(DarkPixels(reader, 0), 1000);
}

// Each page that stops libgxps costs a worker; past 16 of them in one document no page
// draws, so a document of such pages costs a bounded number of starts.
TEST(PapersetHostile, WorkersEndedByPagesAreBoundedPerDocument) {
  kel_test::TempFolder folder("paperset");
  std::vector<std::string> pages(20, Stroked("-"));
  pages.insert(pages.begin() + 3, kCleanPage);
  pages.push_back(kCleanPage);
  const std::string xps = MakePackage(folder.Path().string() + "/many.xps", pages);
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  ASSERT_EQ(reader.GetPagesCount(), 22);
  kel_test::FinishesWithin(
      300, [&] {
        for (int page = 0; page < 22; ++page) delete[] reader.ConvertToPixels(page, 20, 20);
      },
      "drawing 20 pages that stop libgxps");
  for (int page = 0; page < 22; ++page) EXPECT_EQ(reader.IsPageDamaged(page), page != 3) << page;
  // A new load starts afresh.
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  EXPECT_GT(DarkPixels(reader, 21), 100);
}


// A worker ended from outside while idle (the OOM killer, a user) costs no page: the
// next page asked, for its size or drawn, gets a new worker and draws; so do the later ones.
TEST(PapersetHostile, AWorkerKilledWhileIdleCostsNoPage) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = MakePackage(folder.Path().string() + "/killed.xps",
                                      std::vector<std::string>(4, kCleanPage));
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  ASSERT_EQ(reader.GetPagesCount(), 4);
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    const std::vector<pid_t> workers = Workers();
    ASSERT_EQ(workers.size(), 1u);
    ASSERT_EQ(kill(workers[0], SIGKILL), 0);
    ASSERT_TRUE(kel_test::WaitUntil([&] { return Workers().empty(); }));
    if (page % 2) {  // asked for its size first
      double width = 0, height = 0;
      reader.GetPageInfo(page, &width, &height, nullptr, nullptr);
      EXPECT_EQ(width, 100);
    }
    EXPECT_GT(DarkPixels(reader, page), 1000);
    EXPECT_FALSE(reader.IsPageDamaged(page));
  }
}

// A page that takes libgxps minutes to draw (200,000 random stroked lines) stops soon after
// the break flag is set from another thread; it is not damaged, and the next page draws.
TEST(PapersetHostile, ABreakStopsALongDrawingAtOnce) {
  kel_test::TempFolder folder("paperset");
  std::mt19937 random(1);
  std::string data = "M 0,0";
  for (int i = 0; i < 200000; ++i)
    data += " L " + std::to_string(random() % 101) + "," + std::to_string(random() % 101);
  const std::string xps = MakePackage(
      folder.Path().string() + "/slow.xps",
      {"<Path Data=\"" + data + "\" Stroke=\"#000000\" StrokeThickness=\"3\"/>", kCleanPage});
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  bool stop = false;
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    DovoviRequestBreak(&stop);
  });
  CNullRenderer renderer;
  kel_test::FinishesWithin(
      30, [&] { reader.DrawPageOnRenderer(&renderer, 0, &stop); }, "a drawing told to stop");
  breaker.join();
  EXPECT_FALSE(reader.IsPageDamaged(0));
  EXPECT_GT(DarkPixels(reader, 1), 1000);
}

// The reader draws the bytes it opened, whatever becomes of the file: a package replaced
// after opening by one libgxps dies on still draws as it was.
TEST(PapersetHostile, AFileChangedAfterOpeningDrawsAsOpened) {
  kel_test::TempFolder folder("paperset");
  const std::string path = folder.Path().string() + "/doc.xps";
  MakePackage(path, {kCleanPage, kCleanPage});
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(path)));
  MakePackage(path, {Stroked("M NaN,0 L 1,1"), Stroked("-")});
  ASSERT_TRUE(AbortsLibgxps(path, folder.Path().string()));
  for (int page = 0; page < 2; ++page) {
    EXPECT_GT(DarkPixels(reader, page), 1000) << page;
    EXPECT_FALSE(reader.IsPageDamaged(page)) << page;
  }
}

// pages-listed-20000.xps: one heavy page listed 20,000 times without sizes. Asking every
// page's size parses the page once, not 20,000 times; a drawn page still draws.
TEST(PapersetHostile, APageListedTwentyThousandTimesAnswersItsSizesAtOnce) {
  const std::string path =
      (kel_test::OwnTestData() / "hostile" / "pages-listed-20000.xps").string();
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(path)));
  ASSERT_EQ(reader.GetPagesCount(), 20000);
  int sized = 0;
  kel_test::FinishesWithin(
      60,
      [&] {
        for (int page = 0; page < 20000; ++page) {
          double width = 0, height = 0, dpiX = 0, dpiY = 0;
          reader.GetPageInfo(page, &width, &height, &dpiX, &dpiY);
          sized += width == 100 && height == 100 && dpiX == 96 && dpiY == 96;
        }
      },
      "asking 20,000 page sizes");
  EXPECT_EQ(sized, 20000);
  unsigned char* pixels = reader.ConvertToPixels(19999, 100, 100);
  ASSERT_NE(pixels, nullptr);
  int dark = 0;
  for (int i = 0; i < 100 * 100; ++i) dark += pixels[i * 4] < 128;
  EXPECT_GT(dark, 100);
  delete[] pixels;
}

// A part whose one PageContent carries 40,000 empty Sources. With a 60,000-byte name and
// not named by the package's structure, it is never read; named as a document, its
// Sources are resolved once between them; named by a name too long to follow, the page
// lists count as too heavy to parse. The survey's work stays near the package's size and
// the package opens with its page drawing.
TEST(PapersetHostile, ThePageSurveyReadsWhatTheStructureNamesEachOnce) {
  kel_test::TempFolder folder("paperset");
  const auto name = [](size_t letters) {
    return "Documents/" + std::string(letters, 'a') + ".fdoc";
  };
  std::string flood = std::string("<FixedDocument xmlns=\"") + kNs + "\"><PageContent";
  for (int i = 0; i < 40000; ++i) flood += " Source=\"\"";
  flood += "/></FixedDocument>";
  const auto naming = [](const std::string& document) {
    return std::string("<FixedDocumentSequence xmlns=\"") + kNs +
           "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>"
           "<DocumentReference Source=\"/" + document + "\"/></FixedDocumentSequence>";
  };
  const struct Case {
    const char* name;
    std::map<std::string, std::string> parts;
    uint64_t scanned, references, mostNameBytes, mostPageBytes;
  } cases[] = {
      {"unreferenced", {{name(60000), flood}}, 3, 1, 1000, 1000},
      {"referenced", {{name(900), flood}, {"FixedDocumentSequence.fdseq", naming(name(900))}},
       4, 40001, 3000, 1u << 20},
      {"name too long",
       {{name(60000), flood}, {"FixedDocumentSequence.fdseq", naming(name(60000))}}, 3, 1, 3000,
       UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xps =
        MakePackage(folder.Path().string() + "/flood.xps", {kCleanPage}, c.parts);
    const NSPaperset::PackageSurvey survey = NSPaperset::SurveyPackage(Wide(xps));
    ASSERT_TRUE(survey.readable);
    EXPECT_EQ(survey.partsScanned, c.scanned);
    EXPECT_EQ(survey.referencesSeen, c.references);
    EXPECT_LT(survey.nameBytesResolved, c.mostNameBytes);
    EXPECT_LE(survey.listedPageBytes, c.mostPageBytes);
    EXPECT_GT(survey.listedPageBytes, 100u);
    CPaperset reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
    EXPECT_GT(DarkPixels(reader, 0), 1000);
  }
}

// Page lists and sequences that name a great many distinct parts, or are long: the survey
// keeps and decodes no more than its budgets, whatever the package says, and the lists
// then weigh too much to parse every page for its size.
TEST(PapersetHostile, ThePageSurveyKeepsAndDecodesWithinItsBudgets) {
  kel_test::TempFolder folder("paperset");
  const std::string ns = kNs;
  const std::string padding(1000, 'p');
  std::string sources = "<FixedDocument xmlns=\"" + ns + "\">";
  std::string documents = "<FixedDocumentSequence xmlns=\"" + ns + "\">"
                          "<DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>";
  std::string comments = "<FixedDocument xmlns=\"" + ns + "\">";
  for (int i = 0; i < 8000; ++i) {
    sources += "<PageContent Source=\"Pages/" + std::to_string(i) + padding + ".fpage\"/>";
    documents += "<DocumentReference Source=\"/" + std::to_string(i) + padding + ".fdoc\"/>";
  }
  for (int i = 0; i < 40000; ++i) comments += "<!--" + padding + "-->";
  sources += "</FixedDocument>";
  documents += "</FixedDocumentSequence>";
  comments += "<PageContent Source=\"Pages/1.fpage\"/></FixedDocument>";
  const struct Case {
    const char* name;
    std::map<std::string, std::string> parts;
  } cases[] = {
      {"distinct page sources", {{"Documents/1/FixedDocument.fdoc", sources}}},
      {"distinct documents", {{"FixedDocumentSequence.fdseq", documents}}},
      {"long page list", {{"Documents/1/FixedDocument.fdoc", comments}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xps =
        MakePackage(folder.Path().string() + "/budget.xps", {kCleanPage}, c.parts);
    const NSPaperset::PackageSurvey survey = NSPaperset::SurveyPackage(Wide(xps));
    ASSERT_TRUE(survey.readable);
    EXPECT_LE(survey.nameBytesKept,
              NSPaperset::kSurveyMostNameBytesKept + 2 * NSPaperset::ReferenceScanner::kLongestValue);
    EXPECT_LE(survey.bytesDecoded, NSPaperset::kSurveyMostBytesDecoded + (1u << 20));
    EXPECT_EQ(survey.listedPageBytes, UINT64_MAX);
  }
}

// Parts whose names differ only in case: the survey matches names without case, libgxps
// may not, so the two could weigh one part and open the other. The package is refused
// (unzip lists both entries); the same package without the twin opens.
TEST(PapersetHostile, PartNamesApartOnlyInCaseAreRefused) {
  kel_test::TempFolder folder("paperset");
  const std::string ns = kNs;
  const std::string small = "<FixedDocument xmlns=\"" + ns + "\"/>";
  const struct Case {
    const char* name;
    std::string twin;
    std::string body;
  } cases[] = {
      {"page list", "documents/1/fixeddocument.fdoc", small},
      {"page", "Documents/1/Pages/1.FPAGE", "<FixedPage/>"},
      {"picture nobody names", "Resources/A.png", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string twins = MakePackage(folder.Path().string() + "/twins.xps", {kCleanPage},
                                          {{c.twin, c.body}, {"Resources/a.png", "y"}});
    EXPECT_EQ(RunCommand("unzip -Z1 " + twins + " | grep -ci '^" + c.twin + "$'").output, "2\n");
    EXPECT_TRUE(NSPaperset::SurveyPackage(Wide(twins)).caseTwins);
    CPaperset reader(nullptr);
    EXPECT_FALSE(reader.LoadFromFile(Wide(twins)));
    EXPECT_NE(reader.GetError().find(L"case"), std::wstring::npos);
  }
  const std::string single = MakePackage(folder.Path().string() + "/single.xps", {kCleanPage},
                                         {{"Resources/a.png", "y"}});
  EXPECT_FALSE(NSPaperset::SurveyPackage(Wide(single)).caseTwins);
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(single)));
  EXPECT_GT(DarkPixels(reader, 0), 1000);
}

// An 8 x 8 grey (126) JPEG whose frame header declares `side` x `side` pixels.
std::string JpegDeclaring(uint16_t side) {
  static const unsigned char kGrey[] = {
      0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00,
      0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c,
      0x0a, 0x10, 0x0e, 0x0d, 0x0e, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16,
      0x18, 0x31, 0x23, 0x25, 0x1d, 0x28, 0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33, 0x38, 0x37, 0x40,
      0x48, 0x5c, 0x4e, 0x40, 0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62,
      0x67, 0x68, 0x67, 0x3e, 0x4d, 0x71, 0x79, 0x70, 0x64, 0x78, 0x5c, 0x65, 0x67, 0x63, 0xff,
      0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00,
      0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x01, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x08,
      0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x1f, 0xff, 0xd9};
  std::string jpeg(reinterpret_cast<const char*>(kGrey), sizeof kGrey);
  const size_t frame = jpeg.find("\xff\xc0");
  for (const size_t at : {frame + 5, frame + 7}) {  // height, then width
    jpeg[at] = char(side >> 8);
    jpeg[at + 1] = char(side & 0xFF);
  }
  return jpeg;
}

// An 8 x 8 grey (126) PNG whose header declares `side` x `side` pixels.
std::string PngDeclaring(uint32_t side) {
  const auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(uint32_t(data.size())) + body +
           be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string rows;
  for (int row = 0; row < 8; ++row) rows += std::string(1, '\0') + std::string(24, char(126));
  std::string packed(compressBound(uLong(rows.size())), '\0');
  uLongf packedSize = uLongf(packed.size());
  compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
           reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(side) + be32(side) + std::string{8, 2, 0, 0, 0}) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

// A page painting a JPEG or PNG that declares 20,000 x 20,000 pixels (1.6 GB to decode) stays
// within the worker's memory bound: it is damaged, says that its pictures need more memory
// than the reader allows, and the document's other page draws. The same picture declared
// 8 x 8 draws.
TEST(PapersetHostile, APictureBeyondTheWorkersMemoryDamagesOnlyItsPage) {
  kel_test::TempFolder folder("paperset");
  const struct Kind {
    const char* part;
    std::string (*declaring)(uint32_t);
  } kinds[] = {{"p.jpg", [](uint32_t side) { return JpegDeclaring(uint16_t(side)); }},
               {"p.png", PngDeclaring}};
  for (const Kind& kind : kinds) {
    const std::string painted =
        std::string("<Path Data=\"M 0,0 L 100,0 L 100,100 L 0,100 Z\"><Path.Fill><ImageBrush "
                    "ImageSource=\"/Resources/") + kind.part + "\" Viewbox=\"0,0,8,8\" "
        "ViewboxUnits=\"Absolute\" Viewport=\"0,0,100,100\" ViewportUnits=\"Absolute\"/>"
        "</Path.Fill></Path>";
    for (const uint32_t side : {20000, 8}) {
      SCOPED_TRACE(std::string(kind.part) + " " + std::to_string(side));
      const std::string xps = MakePackage(folder.Path().string() + "/picture.xps",
                                          {painted, kCleanPage},
                                          {{std::string("Resources/") + kind.part,
                                            kind.declaring(side)}});
      CPaperset reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
      unsigned char* pixels = reader.ConvertToPixels(0, 50, 50);
      ASSERT_NE(pixels, nullptr);
      EXPECT_NEAR(pixels[(25 * 50 + 25) * 4], side == 8 ? 126 : 255, 4);
      delete[] pixels;
      EXPECT_EQ(reader.IsPageDamaged(0), side > 8);
      EXPECT_EQ(reader.GetPageError(0).find(L"memory") != std::wstring::npos, side > 8);
      EXPECT_GT(DarkPixels(reader, 1), 1000);
      EXPECT_FALSE(reader.IsPageDamaged(1));
    }
  }
  // The bound leaves room for the largest page picture (2^26 pixels), drawn twice over.
  const std::string xps = MakePackage(
      folder.Path().string() + "/large.xps", {kCleanPage},
      {{"Documents/1/Pages/1.fpage",
        std::string("<FixedPage Width=\"20000\" Height=\"20000\" xml:lang=\"en\" xmlns=\"") +
            kNs + "\"><Path Data=\"M 0,0 L 20000,0 L 20000,20000 L 0,20000 Z\" "
            "Fill=\"#000000\"/></FixedPage>"}});
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  EXPECT_EQ(DarkPixels(reader, 0), 50 * 50);
  EXPECT_FALSE(reader.IsPageDamaged(0));
}

// A page of a dozen 6000 x 4000 photos (1.15 GB decoded, more than the worker's base
// bound) draws: the bound grows by the page's own pictures. mutool draws it too. Each
// shows a corner of its photo, so that drawing costs little beside decoding.
TEST(PapersetHostile, APageOfADozenLargePhotosDraws) {
  kel_test::TempFolder folder("paperset");
  const std::string jpeg = folder.Path().string() + "/photo.jpg";
  ASSERT_EQ(RunCommand("convert -size 6000x4000 xc:'#404040' -quality 50 " + jpeg).exitCode, 0);
  const std::string photo = kel_test::ReadBytes(jpeg);
  ASSERT_GT(photo.size(), 100u);
  std::map<std::string, std::string> parts;
  std::string page;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Resources/" + std::to_string(i) + ".jpg";
    parts[name] = photo;
    const int x = i % 4 * 25, y = i / 4 * 34;
    const std::string box = std::to_string(x) + "," + std::to_string(y) + ",25,34";
    page += "<Path Data=\"M " + std::to_string(x) + "," + std::to_string(y) + " l 25,0 l 0,34 "
            "l -25,0 Z\"><Path.Fill><ImageBrush ImageSource=\"/" + name + "\" Viewbox=\"0,0,8,8\" "
            "ViewboxUnits=\"Absolute\" Viewport=\"" + box + "\" ViewportUnits=\"Absolute\""
            "/></Path.Fill></Path>";
  }
  const std::string xps = MakePackage(folder.Path().string() + "/photos.xps", {page}, parts);
  EXPECT_EQ(RunCommand("mutool draw -q -r 24 -o " + folder.Path().string() + "/judge.png " + xps +
                       " && convert " + folder.Path().string() +
                       "/judge.png -colorspace gray -format '%[fx:mean<0.3]' info:")
                .output,
            "1");
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  EXPECT_GT(DarkPixels(reader, 0), 2000);
  EXPECT_FALSE(reader.IsPageDamaged(0));
  EXPECT_EQ(reader.GetPageError(0), L"");
}

// Sets an environment variable for the workers started while it lives, then puts back what
// it was.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// `depth` canvases of opacity 0.9, each inside the one before and holding a small black
// square of its own, on a page with nothing else (no picture).
std::string NestedTranslucentCanvases(int depth) {
  std::string page;
  for (int d = 0; d < depth; ++d) {
    const std::string x = std::to_string(d % 10 * 10 + 2), y = std::to_string(d / 10 * 10 + 2);
    page += "<Canvas Opacity=\"0.9\"><Path Data=\"M " + x + "," + y +
            " l 6,0 l 0,6 l -6,0 Z\" Fill=\"#000000\"/>";
  }
  for (int d = 0; d < depth; ++d) page += "</Canvas>";
  return page;
}

// Each translucent canvas is drawn through a group surface of the page's size, all of them
// open at once when nested: the worker's bound counts them as it counts pictures, so a page
// of 100 nested canvases (156 MB of groups at 625 x 625 pixels, 600 dpi) draws, as
// xpstopng draws it, within a worker whose room beyond its start is smaller than that
// (128 MB here; 1 GiB, and a 2040 x 2640 page of 80 such canvases, otherwise).
TEST(PapersetHostile, NestedTranslucentCanvasesCountAsTheirGroupsAndDraw) {
  kel_test::TempFolder folder("paperset");
  const std::string xps =
      MakePackage(folder.Path().string() + "/canvases.xps", {NestedTranslucentCanvases(100)});
  ASSERT_EQ(RunCommand("xpstopng -r 600 " + xps + " " + folder.Path().string() + "/judge").exitCode,
            0);
  const ScopedEnvironment headroom(NSPaperset::WorkerMemory::kHeadroomVariable,
                                   std::to_string(128 << 20));
  // AddressSanitizer keeps freed memory mapped (its quarantine, 256 MB), which a room this
  // small cannot hold; the sanitizer build's worker keeps none.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const ScopedEnvironment noQuarantine(
      "ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0");
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  const std::string ours = folder.Path().string() + "/ours.png";
  reader.ConvertToRaster(0, Wide(ours), 4, 625, 625);
  const std::wstring error = reader.GetPageError(0);
  EXPECT_FALSE(reader.IsPageDamaged(0)) << std::string(error.begin(), error.end());
  EXPECT_EQ(RunCommand("compare -metric AE -fuzz 2% " + ours + " " + folder.Path().string() +
                       "/judge-1.png null: 2>&1")
                .output,
            "0");
  // 2,800 of them (4.4 GB of groups) pass the bound for a page's pictures and groups: the
  // page is refused before they are drawn, and says why.
  const std::string deep =
      MakePackage(folder.Path().string() + "/deep.xps", {NestedTranslucentCanvases(2800)});
  CPaperset deepReader(nullptr);
  ASSERT_TRUE(deepReader.LoadFromFile(Wide(deep)));
  delete[] deepReader.ConvertToPixels(0, 625, 625);
  EXPECT_TRUE(deepReader.IsPageDamaged(0));
  EXPECT_NE(deepReader.GetPageError(0).find(L"memory"), std::wstring::npos);
}

// The worker lives as long as the document, not as the thread that started it: a document
// loaded on a thread that has ended draws, and so do 20 pages drawn each from a thread of
// its own that ends before the next starts (one thread at a time, as callers must).
TEST(PapersetHostile, PagesDrawWhateverBecomesOfTheThreadsThatAskedForThem) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = MakePackage(folder.Path().string() + "/threads.xps",
                                      std::vector<std::string>(20, kCleanPage));
  CPaperset reader(nullptr);
  bool loaded = false;
  std::thread([&] { loaded = reader.LoadFromFile(Wide(xps)); }).join();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(reader.GetPagesCount(), 20);
  for (int page = 0; page < 20; ++page) {
    int dark = -1;
    std::thread([&] { dark = DarkPixels(reader, page); }).join();
    EXPECT_GT(dark, 1000) << page;
    EXPECT_FALSE(reader.IsPageDamaged(page)) << page;
  }
}

// A reader's process that ends without closing its document (a crash) leaves no worker:
// the worker, orphaned to this test, ends by itself once its channel closes (no signal
// tied to the thread that started it kills it).
TEST(PapersetHostile, AWorkerEndsWithItsReadersProcess) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = MakePackage(folder.Path().string() + "/orphan.xps", {kCleanPage});
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    CPaperset opened(nullptr);
    _exit(opened.LoadFromFile(Wide(xps)) ? 0 : 1);  // no destructor: the worker is left
  }
  ASSERT_GT(reader, 0);
  int status = -1;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // It ends of itself, not killed by a signal.
  bool ended = false;
  kel_test::FinishesWithin(
      30,
      [&] {
        pid_t orphan = -1;
        do orphan = waitpid(-1, &status, 0);
        while (orphan < 0 && errno == EINTR);
        ended = orphan > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      },
      "the orphaned worker ending");
  EXPECT_TRUE(ended);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace

namespace {

// Picture parts whose headers claim sizes their few bytes do not have (pictor's test files).
const struct ClaimedPicture {
  const char* part;
  std::string (*make)(const kel_test::ClaimedSize&);
} kClaimedPictures[] = {{"p.jpg", kel_test::JpegClaiming},
                        {"p.png", kel_test::PngClaiming},
                        {"p.tif", kel_test::TiffClaiming}};

std::string PaintedWith(const std::string& part) {
  return "<Path Data=\"M 0,0 L 100,0 L 100,100 L 0,100 Z\"><Path.Fill><ImageBrush "
         "ImageSource=\"/Resources/" + part + "\" Viewbox=\"0,0,8,8\" ViewboxUnits=\"Absolute\" "
         "Viewport=\"0,0,100,100\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
}

std::string PageClaiming(const kel_test::ClaimedSize& claim) {
  return "<FixedPage Width=\"" + std::to_string(claim.width) + "\" Height=\"" +
         std::to_string(claim.height) + "\" xml:lang=\"en\" xmlns=\"" + kNs + "\">" +
         kCleanPage + "</FixedPage>";
}

// The first page as the reader answers it: its size and its drawing at 50 x 50, within a
// minute, and the clean second page drawn whole after it.
void ExpectAnsweredAndTheNextPageDraws(CPaperset& reader) {
  ASSERT_EQ(reader.GetPagesCount(), 2);
  kel_test::FinishesWithin(
      60,
      [&] {
        double width = 0, height = 0;
        reader.GetPageInfo(0, &width, &height, nullptr, nullptr);
        EXPECT_TRUE(std::isfinite(width) && std::isfinite(height));
        delete[] reader.ConvertToPixels(0, 50, 50);
      },
      "the claimed page");
  EXPECT_GT(DarkPixels(reader, 1), 1000);
}

}  // namespace

// Sizes an XPS package only claims, 65,500 x 65,500, 2^31 x 1 and 0 x 0: of a page (in its
// own markup) and of a picture a page paints (JPEG, PNG, TIFF headers with a few bytes).
// Each page draws within the page-picture bound or is damaged; nothing ends the reader.
TEST(PapersetHostile, SizesAPackageOnlyClaimsAreDrawnWithinTheBoundOrDamageTheirPage) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = folder.Path().string() + "/claims.xps";
  for (const kel_test::ClaimedSize& claim : kel_test::kClaimedSizes) {
    {
      SCOPED_TRACE(std::string("page ") + claim.name);
      MakePackage(xps, {kCleanPage, kCleanPage},
                  {{"Documents/1/Pages/1.fpage", PageClaiming(claim)}});
      CPaperset reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
      ExpectAnsweredAndTheNextPageDraws(reader);
    }
    for (const ClaimedPicture& picture : kClaimedPictures) {
      SCOPED_TRACE(std::string(picture.part) + " " + claim.name);
      MakePackage(xps, {PaintedWith(picture.part), kCleanPage},
                  {{std::string("Resources/") + picture.part, picture.make(claim)}});
      CPaperset reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
      ExpectAnsweredAndTheNextPageDraws(reader);
    }
  }
}

// Closing while the worker works. The test stands in for the worker at each step of a
// drawing: it stops the real one and takes a copy of its end of the channel, so it knows
// the reader has sent each request (it reads it) and has taken each byte written (the
// channel's queue is empty). While the reader opens a package, the worker is stopped before
// its answer (the package lists its page so often that the opening lasts). Then the view
// closes (break, wait for the load or the drawing, delete the reader) or the reader's
// process ends at that step.
namespace {

namespace W = NSPaperset::Worker;

enum class Step { kOpening, kSizeAsked, kDrawAsked, kMidPixels };

const struct StepRow {
  Step step;
  const char* name;
} kCloseSteps[] = {{Step::kOpening, "the package opening, before the worker's answer"},
                   {Step::kSizeAsked, "the page's size asked, before the answer"},
                   {Step::kDrawAsked, "the drawing asked, before the answer"},
                   {Step::kMidPixels, "half the pixels sent"}};


// The reader's one worker, stopped, and a copy of the worker's end of its channel.
struct HeldWorker {
  pid_t pid = -1;
  int channel = -1;
};

HeldWorker HoldTheWorker() {
  HeldWorker held;
  const std::vector<pid_t> workers = Workers();
  if (workers.size() != 1) return held;
  held.pid = workers[0];
  kill(held.pid, SIGSTOP);
  EXPECT_TRUE(kel_test::WaitUntil([&] { return ProcessState(held.pid) == 'T'; }));
  const int process = int(syscall(SYS_pidfd_open, held.pid, 0));
  if (process >= 0) held.channel = int(syscall(SYS_pidfd_getfd, process, W::kChannelFd, 0));
  if (process >= 0) close(process);
  return held;
}

bool ReadAll(int fd, void* data, size_t length) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (length > 0) {
    const ssize_t got = read(fd, bytes, length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= size_t(got);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (length > 0) {
    const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    length -= size_t(sent);
  }
  return true;
}


// The reader's process at `step` with its worker held there: a load under way (its end
// marked in `loaded`, the package slow to open) or a drawing of page 0 (on a thread of its own).
struct StepReached {
  HeldWorker held;
  std::thread work;
};

// Answers as the worker would until the reader waits at `step`.
void Reach(Step step, int channel) {
  if (step == Step::kOpening) return;
  W::Request request{};
  ASSERT_TRUE(ReadAll(channel, &request, sizeof request));
  ASSERT_EQ(request.op, W::kPageSize);
  if (step == Step::kSizeAsked) return;
  const W::SizeReply size{W::kDone, 0, {100, 100}};
  ASSERT_TRUE(WriteAll(channel, &size, sizeof size));
  ASSERT_TRUE(ReadAll(channel, &request, sizeof request));
  ASSERT_EQ(request.op, W::kDraw);
  if (step == Step::kDrawAsked) return;
  const W::DrawReply drawn{W::kDone, request.width, request.height, 0};
  const std::string half(size_t(request.width) * size_t(request.height) * 2, '\x40');
  ASSERT_TRUE(WriteAll(channel, &drawn, sizeof drawn));
  ASSERT_TRUE(WriteAll(channel, half.data(), half.size()));
  ASSERT_TRUE(kel_test::WaitUntil([&] {
    int queued = -1;
    return ioctl(channel, SIOCOUTQ, &queued) == 0 && queued == 0;
  }));
}

// A renderer that counts what reaches it.
class CountingRenderer : public CNullRenderer {
 public:
  long DrawImage(IGrObject*, const double&, const double&, const double&,
                 const double&) override {
    ++drawn;
    return 0;
  }
  std::atomic<int> drawn{0};
};

// The worker is gone and reaped: neither running nor a zombie of this process.
void ExpectReaped(pid_t pid) {
  EXPECT_TRUE(Workers().empty());
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace

namespace {

// The loading or drawing thread the row asks for, held at its step.
StepReached ReachStep(CPaperset& reader, const StepRow& row, const std::string& folder,
                      std::atomic<bool>& loaded, const std::function<void()>& draw) {
  StepReached reached;
  if (row.step == Step::kOpening) {
    const std::string slow = MakeSlowToOpen(folder + "/slow.xps");
    reached.work = std::thread([&reader, &loaded, slow] {
      reader.LoadFromFile(Wide(slow));
      loaded = true;
    });
    EXPECT_TRUE(kel_test::WaitUntil([] { return Workers().size() == 1; }));
    reached.held = HoldTheWorker();
    EXPECT_FALSE(loaded) << "the package opened before its worker was held";
    return reached;
  }
  EXPECT_TRUE(reader.LoadFromFile(Wide(MakePackage(folder + "/close.xps", {kCleanPage}))));
  reached.held = HoldTheWorker();
  reached.work = std::thread(draw);
  kel_test::FinishesWithin(30, [&] { Reach(row.step, reached.held.channel); }, row.name);
  return reached;
}

}  // namespace

// The view closes while the page is at each step: the load or the drawing ends at once
// after the break (not after the worker's minute), opens or draws nothing, and the worker
// is ended and reaped.
TEST(PapersetHostile, ClosingTheViewAtEachStepOfAnOpeningOrADrawingEndsItsWorker) {
  kel_test::TempFolder folder("paperset");
  for (const StepRow& row : kCloseSteps) {
    SCOPED_TRACE(row.name);
    auto reader = std::make_unique<CPaperset>(nullptr);
    CountingRenderer renderer;
    bool stop = false;
    reader->SetLoadBreak(&stop);
    std::atomic<bool> loaded{false};
    StepReached reached = ReachStep(*reader, row, folder.Path().string(), loaded,
                                    [&] { reader->DrawPageOnRenderer(&renderer, 0, &stop); });
    ASSERT_GE(reached.held.channel, 0);
    kel_test::FinishesWithin(
        20,
        [&] {
          DovoviRequestBreak(&stop);
          reached.work.join();
          if (row.step == Step::kOpening) {
            EXPECT_EQ(reader->GetPagesCount(), 0);
          }
          reader.reset();
        },
        "closing the view");
    EXPECT_EQ(renderer.drawn, 0);
    ExpectReaped(reached.held.pid);
    close(reached.held.channel);
  }
}

// The reader's process ends (the application closes) while its page is at each step: the
// worker, orphaned to this test, ends of itself.
TEST(PapersetHostile, ClosingTheApplicationAtEachStepOfAnOpeningOrADrawingEndsItsWorker) {
  kel_test::TempFolder folder("paperset");
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const StepRow& row : kCloseSteps) {
    SCOPED_TRACE(row.name);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t application = fork();
    if (application == 0) {
      CPaperset reader(nullptr);
      CNullRenderer renderer;
      std::atomic<bool> loaded{false};
      StepReached reached = ReachStep(reader, row, folder.Path().string(), loaded,
                                      [&] { reader.DrawPageOnRenderer(&renderer, 0, nullptr); });
      reached.work.detach();
      const HeldWorker held = reached.held;
      if (held.channel < 0 || ::testing::Test::HasFailure()) _exit(2);
      if (write(told[1], &held.pid, sizeof held.pid) != ssize_t(sizeof held.pid)) _exit(3);
      kill(held.pid, SIGCONT);
      _exit(0);  // no destructor runs
    }
    ASSERT_GT(application, 0);
    close(told[1]);
    pid_t worker = -1;
    const bool heard = ReadAll(told[0], &worker, sizeof worker);
    close(told[0]);
    if (!heard) worker = -1;
    kel_test::FinishesWithin(
        30,
        [&] {
          // The worker is this test's once its application has ended.
          for (const pid_t pid : {application, worker}) {
            if (pid <= 0) continue;
            int status = -1;
            pid_t ended = -1;
            do ended = waitpid(pid, &status, 0);
            while (ended < 0 && errno == EINTR);
            EXPECT_EQ(ended, pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (pid == application ? "application " : "worker ") << status;
          }
        },
        "the application and its worker ending");
    EXPECT_TRUE(heard);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}
