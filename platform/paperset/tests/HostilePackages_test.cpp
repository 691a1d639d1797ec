// Packages made to stop or exhaust libgxps. libgxps's own tool xpstopng judges each case:
// every package the reader refuses makes xpstopng abort, every one it takes xpstopng draws.
#include "paperset/Paperset.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/FinishesWithin.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>
#include <tessel/ZipBuffer.h>

#include <csignal>
#include <fstream>
#include <map>
#include <string>

namespace {

using kel_test::RunCommand;

const char kNs[] = "http://schemas.microsoft.com/xps/2005/06";

// A one-page package: the page's markup inside a 100 x 100 FixedPage, and more parts.
std::string MakePackage(const std::string& path, const std::string& page,
                        const std::map<std::string, std::string>& parts = {}) {
  const std::string ns = kNs;
  std::map<std::string, std::string> entries = parts;
  entries["[Content_Types].xml"] =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
      "relationships+xml\"/><Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-"
      "package.xps-fixeddocumentsequence+xml\"/><Default Extension=\"fdoc\" ContentType=\""
      "application/vnd.ms-package.xps-fixeddocument+xml\"/><Default Extension=\"fpage\" "
      "ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/></Types>";
  entries["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" "
      "Target=\"/FixedDocumentSequence.fdseq\" Id=\"R0\"/></Relationships>";
  entries["FixedDocumentSequence.fdseq"] =
      "<FixedDocumentSequence xmlns=\"" + ns +
      "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>"
      "</FixedDocumentSequence>";
  entries["Documents/1/FixedDocument.fdoc"] =
      "<FixedDocument xmlns=\"" + ns + "\"><PageContent Source=\"Pages/1.fpage\"/></FixedDocument>";
  entries["Documents/1/Pages/1.fpage"] = "<FixedPage Width=\"100\" Height=\"100\" xmlns=\"" + ns +
                                         "\" xml:lang=\"en\">" + page + "</FixedPage>";
  CZipBuffer zip;
  for (const auto& entry : entries)
    zip.addFile(entry.first, reinterpret_cast<const unsigned char*>(entry.second.data()),
                unsigned(entry.second.size()));
  EXPECT_TRUE(zip.saveToFile(std::wstring(path.begin(), path.end())));
  return path;
}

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

TEST(PapersetHostile, PathDataLibgxpsAbortsOnIsRefusedAndTheRestDraws) {
  kel_test::TempFolder folder("paperset");
  const std::string dictionary =
      std::string("<ResourceDictionary xmlns=\"") + kNs + "\" xmlns:x=\"" + kKeyNs +
      "\"><PathGeometry x:Key=\"G\" Figures=\"M nan,0 L 1,1\"/></ResourceDictionary>";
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
      {"fill rule", Stroked("F 1 M 0,0 L 1,1 z"), {}, false},
      {"resource reference", Stroked(" {StaticResource none}"), {}, false},
      {"letters elsewhere", "<Path Data=\"M 0,0 L 9,9\" Stroke=\"#000000\" Name=\"NaN\"/>"
                            "<!-- Data=\"nan\" -->", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xps = MakePackage(folder.Path().string() + "/case.xps", c.page, c.parts);
    EXPECT_EQ(AbortsLibgxps(xps, folder.Path().string()), c.aborts);
    CPaperset reader(nullptr);
    EXPECT_EQ(reader.LoadFromFile(Wide(xps)), !c.aborts);
    if (!c.aborts) delete[] reader.ConvertToPixels(0, 50, 50);
  }
}

// nan-path.xps: the 1.4 KB package whose path data once stopped the viewer and printing.
TEST(PapersetHostile, TheNanPathFixtureIsRefusedFromFileAndMemory) {
  const std::string path = (kel_test::OwnTestData() / "hostile" / "nan-path.xps").string();
  CPaperset reader(nullptr);
  EXPECT_FALSE(reader.LoadFromFile(Wide(path)));
  std::string bytes = kel_test::ReadBytes(path);
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_FALSE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                     unsigned(bytes.size())));
  EXPECT_EQ(reader.GetPagesCount(), 0);
}

// The page stored twice: first a local entry that libgxps aborts on and the directory does
// not list, then the clean page the directory lists. libgxps reads forward and meets the
// first; the reader refuses the archive instead of checking only the second.
TEST(PapersetHostile, APageStoredTwiceBeforeItsListedEntryIsRefused) {
  kel_test::TempFolder folder("paperset");
  const std::string base = folder.Path().string();
  const std::string clean = MakePackage(base + "/clean.xps", Stroked("M 0,0 L 10,10"));
  std::ofstream(base + "/prepend.py") << R"(
import struct, sys, zlib
name, page = b"Documents/1/Pages/1.fpage", sys.argv[2].encode()
data = open(sys.argv[1], "rb").read()
hidden = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0, zlib.crc32(page), len(page),
                     len(page), len(name), 0) + name + page
out, shift = bytearray(hidden + data), len(hidden)
end = out.rindex(b"PK\x05\x06")
start = struct.unpack_from("<I", out, end + 16)[0] + shift
struct.pack_into("<I", out, end + 16, start)
at = start
while out[at:at + 4] == b"PK\x01\x02":
    struct.pack_into("<I", out, at + 42, struct.unpack_from("<I", out, at + 42)[0] + shift)
    at += 46 + sum(struct.unpack_from("<HHH", out, at + 28))
open(sys.argv[3], "wb").write(out)
)";
  const std::string page = "<FixedPage Width=\"100\" Height=\"100\" xmlns=\"" + std::string(kNs) +
                           "\" xml:lang=\"en\">" + Stroked("M NaN,0 L 10,10") + "</FixedPage>";
  const std::string twice = base + "/twice.xps";
  const auto made = RunCommand("/usr/bin/python3 " + base + "/prepend.py " + clean + " '" + page +
                               "' " + twice + " 2>&1");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_FALSE(AbortsLibgxps(clean, base));
  EXPECT_TRUE(AbortsLibgxps(twice, base));
  CPaperset reader(nullptr);
  EXPECT_TRUE(reader.LoadFromFile(Wide(clean)));
  CPaperset refused(nullptr);
  EXPECT_FALSE(refused.LoadFromFile(Wide(twice)));
  EXPECT_EQ(refused.GetPagesCount(), 0);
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

}  // namespace
