// The XPS reader against libgxps's own tool and the package itself: ghostscript's xpswrite
// makes the documents, the pages' FixedPage attributes (read with unzip) give their sizes,
// xpstopng draws the reference pictures.
#include "paperset/Paperset.h"

#include "DrawingFileOrder.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;

// Two pages of 300 x 200 and 200 x 400 points: coloured boxes and a word.
const char kPostScript[] =
    "%!PS\n"
    "<< /PageSize [300 200] >> setpagedevice\n"
    "1 0 0 setrgbcolor 20 20 100 60 rectfill\n"
    "0 0 1 setrgbcolor 150 100 120 80 rectfill\n"
    "/Helvetica findfont 24 scalefont setfont 20 150 moveto (Kel) show showpage\n"
    "<< /PageSize [200 400] >> setpagedevice\n"
    "0 0.6 0 setrgbcolor 10 10 50 300 rectfill showpage\n";

std::string MakeXps(const std::string& folder) {
  const std::string ps = folder + "/doc.ps", xps = folder + "/doc.xps";
  std::ofstream(ps) << kPostScript;
  EXPECT_EQ(RunCommand("gs -q -sDEVICE=xpswrite -o " + xps + " " + ps).exitCode, 0);
  return xps;
}

struct Size {
  double width, height;
};

// Width and Height of each FixedPage, in the package's page order.
std::vector<Size> PackagePageSizes(const std::string& xps) {
  std::vector<Size> sizes;
  for (int n = 1;; ++n) {
    const std::string text =
        RunCommand("unzip -p " + xps + " Documents/1/Pages/" + std::to_string(n) + ".fpage")
            .output;
    const size_t at = text.find("<FixedPage Width=\"");
    Size size{};
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "<FixedPage Width=\"%lf\" Height=\"%lf\"", &size.width,
                    &size.height) != 2)
      break;
    sizes.push_back(size);
  }
  return sizes;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(Paperset, PageCountsAndSizesAgreeWithThePackage) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = MakeXps(folder.Path().string());
  const std::vector<Size> expected = PackagePageSizes(xps);
  ASSERT_EQ(expected.size(), 2u);
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  EXPECT_EQ(reader.GetType(), dftXps);
  ASSERT_EQ(reader.GetPagesCount(), 2);
  for (int i = 0; i < 2; ++i) {
    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    reader.GetPageInfo(i, &width, &height, &dpiX, &dpiY);
    EXPECT_EQ(width, expected[size_t(i)].width) << i;
    EXPECT_EQ(height, expected[size_t(i)].height) << i;
    EXPECT_EQ(dpiX, 96);
    EXPECT_EQ(dpiY, 96);
  }
  double untouched = -1;
  reader.GetPageInfo(2, &untouched, &untouched, &untouched, &untouched);
  EXPECT_EQ(untouched, -1);
}

// Each page through pictor's raster renderer at 96 dpi is xpstopng's picture at 96 dpi.
TEST(Paperset, DrawnPagesAreTheOnesXpstopngDraws) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = MakeXps(folder.Path().string());
  ASSERT_EQ(RunCommand("xpstopng -r 96 " + xps + " " + folder.Path().string() + "/ref").exitCode, 0);
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::string ours = folder.Path().string() + "/ours" + std::to_string(i) + ".png";
    const std::string theirs = folder.Path().string() + "/ref-" + std::to_string(i + 1) + ".png";
    reader.ConvertToRaster(i, Wide(ours), 4);
    const std::string size = RunCommand("identify -format '%wx%h' " + theirs).output;
    EXPECT_EQ(RunCommand("identify -format '%wx%h' " + ours).output, size);
    const auto diff =
        RunCommand("compare -metric AE -fuzz 1% " + ours + " " + theirs + " null: 2>&1");
    EXPECT_EQ(diff.output, "0");
  }
  // The red box of page 1 really is drawn (not only the white paper).
  unsigned char* pixels = reader.ConvertToPixels(0, 400, 266);
  ASSERT_NE(pixels, nullptr);
  const unsigned char* red = pixels + (200 * 400 + 90) * 4;
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 255);
  delete[] pixels;
}

// A page 32,767 pixels tall at 96 dpi, a gradient from red to blue, agrees with mutool's
// picture of it: the worker's surface and the page picture stay below the side on which
// cairo paints gradients and pictures not at all.
TEST(Paperset, APageAsTallAsACairoSurfaceIsDrawnWhole) {
  kel_test::TempFolder folder("paperset");
  const std::string dir = folder.Path().string(), xps = dir + "/doc.xps";
  MakeXps(dir);
  std::filesystem::create_directories(dir + "/Documents/1/Pages");
  std::ofstream(dir + "/Documents/1/Pages/1.fpage")
      << "<FixedPage Width=\"20\" Height=\"32767\" "
         "xmlns=\"http://schemas.microsoft.com/xps/2005/06\" xml:lang=\"en-US\">"
         "<Path Data=\"M 0,0 L 20,0 L 20,32767 L 0,32767 Z\"><Path.Fill>"
         "<LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0,0\" "
         "EndPoint=\"0,32767\"><LinearGradientBrush.GradientStops>"
         "<GradientStop Color=\"#FF0000\" Offset=\"0\"/>"
         "<GradientStop Color=\"#0000FF\" Offset=\"1\"/>"
         "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>"
         "</FixedPage>";
  ASSERT_EQ(RunCommand("cd " + dir + " && zip -q " + xps + " Documents/1/Pages/1.fpage").exitCode,
            0);
  ASSERT_EQ(RunCommand("mutool draw -q -r 96 -o " + dir + "/mutool.ppm " + xps + " 1 2>/dev/null")
                .exitCode,
            0);
  const std::string theirs = kel_test::ReadBytes(dir + "/mutool.ppm");
  const std::string header = "P6\n20 32767\n255\n";
  ASSERT_EQ(theirs.compare(0, header.size(), header), 0);
  CPaperset reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  std::unique_ptr<unsigned char[]> ours(reader.ConvertToPixels(0, 20, 32767));
  ASSERT_NE(ours, nullptr);
  for (int row : {0, 8000, 16383, 30000, 32760, 32766}) {
    SCOPED_TRACE(row);
    const size_t at = size_t(row) * 20 + 10;
    const unsigned char* mine = ours.get() + at * 4;
    const unsigned char* judge =
        reinterpret_cast<const unsigned char*>(theirs.data()) + header.size() + at * 3;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mine[2 - c], judge[c], 3) << c;
  }
}

TEST(Paperset, MemoryLoadsAgreeWithFileLoadsAndLeaveNoFile) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = MakeXps(folder.Path().string());
  std::string bytes = kel_test::ReadBytes(xps);
  const std::string scratch = folder.Path().string() + "/scratch";
  ASSERT_EQ(RunCommand("mkdir " + scratch).exitCode, 0);
  {
    CPaperset reader(nullptr);
    reader.SetTempDirectory(Wide(scratch));
    ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                      unsigned(bytes.size())));
    EXPECT_EQ(reader.GetPagesCount(), 2);
    double width = 0, height = 0;
    reader.GetPageInfo(1, &width, &height, nullptr, nullptr);
    EXPECT_EQ(width, 266);
    EXPECT_EQ(height, 533);
    // The reader's copy lives in memory, not in the temporary folder.
    EXPECT_EQ(RunCommand("ls " + scratch + " | wc -l").output, "0\n");
  }
  EXPECT_EQ(RunCommand("ls " + scratch + " | wc -l").output, "0\n");
}

TEST(Paperset, DamagedPackagesAreRefusedOrDrawNothing) {
  kel_test::TempFolder folder("paperset");
  const std::string xps = MakeXps(folder.Path().string());
  const std::string whole = kel_test::ReadBytes(xps);
  CPaperset reader(nullptr);
  EXPECT_FALSE(reader.LoadFromFile(Wide(folder.Path().string() + "/missing.xps")));
  EXPECT_FALSE(reader.GetError().empty());
  EXPECT_FALSE(reader.LoadFromMemory(nullptr, 0));
  std::string garbage = "PK\x03\x04 not a package";
  EXPECT_FALSE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(garbage.data()),
                                     unsigned(garbage.size())));
  EXPECT_FALSE(reader.GetError().empty());
  EXPECT_EQ(reader.GetPagesCount(), 0);
  // A pipe or a device named as the package is refused at once, not read from.
  const std::string pipe = folder.Path().string() + "/pipe.xps";
  ASSERT_EQ(RunCommand("mkfifo " + pipe).exitCode, 0);
  EXPECT_FALSE(reader.LoadFromFile(Wide(pipe)));
  EXPECT_FALSE(reader.LoadFromFile(L"/dev/zero"));
  // A zip that is no XPS package: its worker finds no document in it.
  const std::string plain = folder.Path().string() + "/plain.zip";
  ASSERT_EQ(RunCommand("cd " + folder.Path().string() + " && zip -q plain.zip doc.ps").exitCode, 0);
  EXPECT_FALSE(reader.LoadFromFile(Wide(plain)));
  EXPECT_FALSE(reader.GetError().empty());
  ASSERT_TRUE(reader.LoadFromFile(Wide(xps)));
  EXPECT_TRUE(reader.GetError().empty());
  // A page whose markup is not XML: the package opens, the page draws nothing.
  const std::string broken = folder.Path().string() + "/broken.xps";
  ASSERT_EQ(RunCommand("cp " + xps + " " + broken + " && cd " + folder.Path().string() +
                       " && mkdir -p Documents/1/Pages && printf '<FixedPage Width=\"9' > "
                       "Documents/1/Pages/2.fpage && zip -q " + broken +
                       " Documents/1/Pages/2.fpage").exitCode, 0);
  if (reader.LoadFromFile(Wide(broken))) {
    double width = -1;
    reader.GetPageInfo(1, &width, nullptr, nullptr, nullptr);
    EXPECT_EQ(width, -1);
    delete[] reader.ConvertToPixels(1, 50, 50);
  }
  for (size_t cut : {whole.size() / 2, whole.size() - 30}) {
    std::string part = whole.substr(0, cut);
    if (reader.LoadFromMemory(reinterpret_cast<unsigned char*>(part.data()),
                              unsigned(part.size())))
      for (int page = 0; page < reader.GetPagesCount(); ++page)
        delete[] reader.ConvertToPixels(page, 40, 40);
  }
}

// The reader driven out of order (DrawingFileOrder.h): a two-page document of 400 units and a
// one-page one of 200.
TEST(Paperset, CallsOutOfOrderAnswerAsTheDocumentStands) {
  kel_test::TempFolder folder("paperset");
  drawing_file_order::Documents documents;
  const std::string xps = MakeXps(folder.Path().string());
  documents.path = Wide(xps);
  documents.bytes = kel_test::ReadBytes(xps);
  const std::string other = folder.Path().string() + "/other";
  std::filesystem::create_directory(other);
  std::ofstream(other + "/doc.ps") << "%!PS\n<< /PageSize [150 100] >> setpagedevice\n"
                                      "0 0 1 setrgbcolor 10 10 50 50 rectfill showpage\n";
  ASSERT_EQ(
      RunCommand("gs -q -sDEVICE=xpswrite -o " + other + "/doc.xps " + other + "/doc.ps").exitCode,
      0);
  documents.other = kel_test::ReadBytes(other + "/doc.xps");
  EXPECT_EQ(drawing_file_order::Mismatches([] { return std::make_unique<CPaperset>(nullptr); },
                                           documents, {2, 400, 1, 200}),
            "");
}

}  // namespace
