// The DjVu reader against djvulibre's own tools: c44 and djvm make the documents, djvudump
// says their page sizes and resolutions, ddjvu draws the reference pictures.
#include "scanleaf/Scanleaf.h"

#include "DrawingFileOrder.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;

struct PageSpec {
  int width, height, dpi;
};

// A colour picture with gradients and a checker, as a binary PPM.
void WritePpm(const std::string& path, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const char sample[3] = {char((x * 2) & 255), char((y * 3) & 255),
                              char(((x / 10 + y / 10) % 2) ? 200 : 30)};
      out.write(sample, 3);
    }
}

// One page per spec, encoded by c44 and bundled by djvm when there are several.
std::string MakeDjvu(const std::string& folder, const std::vector<PageSpec>& pages) {
  std::string bundle = folder + "/doc.djvu", pageFiles;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string base = folder + "/p" + std::to_string(i);
    WritePpm(base + ".ppm", pages[i].width, pages[i].height);
    const std::string command = "c44 -dpi " + std::to_string(pages[i].dpi) + " " + base +
                                ".ppm " + base + ".djvu";
    EXPECT_EQ(RunCommand(command).exitCode, 0) << command;
    pageFiles += " " + base + ".djvu";
  }
  if (pages.size() == 1) return folder + "/p0.djvu";
  EXPECT_EQ(RunCommand("djvm -c " + bundle + pageFiles).exitCode, 0);
  return bundle;
}

// djvudump's INFO lines: width, height and dpi of each page, in order.
std::vector<PageSpec> DumpedPages(const std::string& path) {
  const std::string dump = RunCommand("djvudump " + path).output;
  std::vector<PageSpec> pages;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("DjVu ");
    PageSpec page{};
    if (line.find("INFO [") != std::string::npos && at != std::string::npos &&
        std::sscanf(line.c_str() + at, "DjVu %dx%d, v%*d, %d dpi", &page.width, &page.height,
                    &page.dpi) == 3)
      pages.push_back(page);
  }
  return pages;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(Scanleaf, PageCountsSizesAndResolutionsAgreeWithDjvudump) {
  kel_test::TempFolder folder("scanleaf");
  const std::vector<std::vector<PageSpec>> documents = {
      {{120, 80, 150}},
      {{120, 80, 150}, {64, 200, 300}, {33, 17, 72}},
  };
  for (const auto& pages : documents) {
    SCOPED_TRACE(pages.size());
    const std::string path = MakeDjvu(folder.Path().string(), pages);
    const std::vector<PageSpec> dumped = DumpedPages(path);
    ASSERT_EQ(dumped.size(), pages.size());
    CScanleaf reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(Wide(path)));
    EXPECT_EQ(reader.GetType(), dftDjVu);
    ASSERT_EQ(reader.GetPagesCount(), int(dumped.size()));
    for (size_t i = 0; i < dumped.size(); ++i) {
      double width = 0, height = 0, dpiX = 0, dpiY = 0;
      reader.GetPageInfo(int(i), &width, &height, &dpiX, &dpiY);
      EXPECT_EQ(width, dumped[i].width) << "page " << i;
      EXPECT_EQ(height, dumped[i].height) << "page " << i;
      EXPECT_EQ(dpiX, dumped[i].dpi) << "page " << i;
      EXPECT_EQ(dpiY, dumped[i].dpi) << "page " << i;
    }
    double untouched = -1;
    reader.GetPageInfo(int(pages.size()), &untouched, &untouched, &untouched, &untouched);
    reader.GetPageInfo(-1, &untouched, &untouched, &untouched, &untouched);
    EXPECT_EQ(untouched, -1);
  }
}

// Each page drawn through pictor's raster renderer at its own size is ddjvu's picture.
TEST(Scanleaf, DrawnPagesAreTheOnesDdjvuDraws) {
  kel_test::TempFolder folder("scanleaf");
  const std::vector<PageSpec> pages = {{120, 80, 150}, {64, 200, 300}};
  const std::string path = MakeDjvu(folder.Path().string(), pages);
  CScanleaf reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(path)));
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string ours = folder.Path().string() + "/ours" + std::to_string(i) + ".png";
    const std::string theirs = folder.Path().string() + "/ddjvu" + std::to_string(i) + ".ppm";
    reader.ConvertToRaster(int(i), Wide(ours), 4);
    ASSERT_EQ(RunCommand("ddjvu -format=ppm -page=" + std::to_string(i + 1) + " " + path +
                         " " + theirs).exitCode, 0);
    EXPECT_EQ(RunCommand("identify -format '%wx%h' " + ours).output,
              std::to_string(pages[i].width) + "x" + std::to_string(pages[i].height));
    // Allows one sample step of rounding between the two converters.
    const auto diff =
        RunCommand("compare -metric AE -fuzz 1% " + ours + " " + theirs + " null: 2>&1");
    EXPECT_EQ(diff.output, "0");
  }
}

// A page taller than a page picture may be: its picture (shrunk to the most rows one holds)
// shrunk again to the size asked for shows the page, a ramp from black at the top to white
// at the bottom, as ddjvu draws it at that size (its last rows were left blank).
TEST(Scanleaf, TallPagesDrawnShrunkShowTheWholePage) {
  kel_test::TempFolder folder("scanleaf");
  const int width = 64, height = 40000, outWidth = 16, outHeight = 1000;
  const std::string pgm = folder.Path().string() + "/tall.pgm",
                    path = folder.Path().string() + "/tall.djvu",
                    theirs = folder.Path().string() + "/ddjvu.pgm";
  {
    std::ofstream out(pgm, std::ios::binary);
    out << "P5\n" << width << ' ' << height << "\n255\n";
    for (int y = 0; y < height; ++y)
      out << std::string(size_t(width), char(y * 255 / (height - 1)));
  }
  ASSERT_EQ(RunCommand("c44 -dpi 300 " + pgm + " " + path).exitCode, 0);
  const std::string size = std::to_string(outWidth) + "x" + std::to_string(outHeight);
  ASSERT_EQ(
      RunCommand("ddjvu -format=pgm -aspect=no -size=" + size + " " + path + " " + theirs).exitCode,
      0);
  const std::string reference = kel_test::ReadBytes(theirs);
  const std::string header = "P5\n" + size + "\n255\n";
  ASSERT_EQ(reference.size(), header.size() + size_t(outWidth) * outHeight);
  CScanleaf reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(Wide(path)));
  std::unique_ptr<unsigned char[]> ours(reader.ConvertToPixels(0, outWidth, outHeight));
  ASSERT_NE(ours, nullptr);
  int differ = 0;
  for (int y = 0; y < outHeight; ++y) {
    const size_t i = size_t(y) * outWidth + outWidth / 2;
    differ += std::abs(int(ours[i * 4 + 1]) - int(uint8_t(reference[header.size() + i]))) > 6;
  }
  EXPECT_LT(differ, outHeight / 100);
}

TEST(Scanleaf, MemoryLoadsAgreeWithFileLoads) {
  kel_test::TempFolder folder("scanleaf");
  const std::string path = MakeDjvu(folder.Path().string(), {{50, 40, 100}, {90, 30, 200}});
  std::string bytes = kel_test::ReadBytes(path);
  CScanleaf reader(nullptr);
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                    unsigned(bytes.size())));
  ASSERT_EQ(reader.GetPagesCount(), 2);
  double width = 0, height = 0, dpiX = 0, dpiY = 0;
  reader.GetPageInfo(1, &width, &height, &dpiX, &dpiY);
  EXPECT_EQ(width, 90);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(dpiX, 200);
  unsigned char* pixels = reader.ConvertToPixels(0, 50, 40);
  ASSERT_NE(pixels, nullptr);
  // The checker's dark blue corner (30 blue, 0 green, 0 red) comes through IW44's loss.
  EXPECT_NEAR(pixels[0], 30, 20);
  EXPECT_NEAR(pixels[1], 0, 20);
  EXPECT_NEAR(pixels[2], 0, 20);
  delete[] pixels;
  reader.Close();
  EXPECT_EQ(reader.GetPagesCount(), 0);
}

// Damaged documents are refused or draw nothing; none crashes or hangs the reader.
TEST(Scanleaf, DamagedDocumentsAreRefusedOrDrawNothing) {
  kel_test::TempFolder folder("scanleaf");
  const std::string path = MakeDjvu(folder.Path().string(), {{50, 40, 100}, {90, 30, 200}});
  const std::string whole = kel_test::ReadBytes(path);
  CScanleaf reader(nullptr);
  EXPECT_FALSE(reader.LoadFromFile(Wide(folder.Path().string() + "/missing.djvu")));
  EXPECT_FALSE(reader.LoadFromMemory(nullptr, 0));
  std::string garbage = "AT&TFORM\xff\xff\xff\xff" "DJVMDIRM garbage";
  EXPECT_FALSE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(garbage.data()),
                                     unsigned(garbage.size())));
  EXPECT_EQ(reader.GetPagesCount(), 0);
  for (size_t cut : {size_t(8), size_t(40), whole.size() / 3, whole.size() / 2,
                     whole.size() - 20}) {
    SCOPED_TRACE(cut);
    std::string part = whole.substr(0, cut);
    if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(part.data()),
                               unsigned(part.size())))
      continue;
    for (int page = 0; page < reader.GetPagesCount(); ++page) {
      delete[] reader.ConvertToPixels(page, 40, 40);
    }
  }
  // A flipped byte inside each page's picture data.
  for (size_t at : {whole.size() / 4, whole.size() * 3 / 4}) {
    std::string damaged = whole;
    damaged[at] = char(damaged[at] ^ 0x5A);
    if (reader.LoadFromMemory(reinterpret_cast<unsigned char*>(damaged.data()),
                              unsigned(damaged.size())))
      for (int page = 0; page < reader.GetPagesCount(); ++page)
        delete[] reader.ConvertToPixels(page, 40, 40);
  }
}

// The reader driven out of order (DrawingFileOrder.h): a two-page document 50 pixels wide
// and a one-page one 70 wide.
TEST(Scanleaf, CallsOutOfOrderAnswerAsTheDocumentStands) {
  kel_test::TempFolder folder("scanleaf");
  drawing_file_order::Documents documents;
  const std::string path = MakeDjvu(folder.Path().string(), {{50, 40, 100}, {90, 30, 200}});
  documents.path = Wide(path);
  documents.bytes = kel_test::ReadBytes(path);
  const std::string other = folder.Path().string() + "/other";
  ASSERT_EQ(RunCommand("mkdir " + other).exitCode, 0);
  documents.other = kel_test::ReadBytes(MakeDjvu(other, {{70, 60, 100}}));
  EXPECT_EQ(drawing_file_order::Mismatches([] { return std::make_unique<CScanleaf>(nullptr); },
                                           documents, {2, 50, 1, 70}),
            "");
}

}  // namespace
