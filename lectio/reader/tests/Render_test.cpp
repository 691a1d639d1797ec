// Pages drawn to pixels through the reader and the raster renderer, judged against
// `mutool draw` of the same file.
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <pictor/BgraFrame.h>
#include <pictor/Fonts.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/tests/DocumentTestSupport.h"
#include "reader/StandardFontFiles.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;
using Lectio::CLectio;
using readertest::readFile;
using readertest::writeFile;

constexpr int kSide = 200;  // the test pages are 200 x 200 points

std::string streamObject(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A 200 x 200 page: object 3 the page, 4 its content, then `extra` objects from 5 on.
std::string page(const std::string& content, const std::string& resources,
                 const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objects =
      doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " +
                    resources + " >> /Contents 4 0 R >>");
  objects.push_back(streamObject("", content));
  objects.insert(objects.end(), extra.begin(), extra.end());
  return doctest::buildPdf(objects);
}

struct Fonts {
  NSFonts::IApplicationFonts* p = NSFonts::NSApplicationFontsWorker::Create();
  ~Fonts() { p->Release(); }
};

// Our picture of page 1 as a PNG at `path`.
bool drawOurs(const fs::path& pdf, const fs::path& png) {
  Fonts fonts;
  CLectio reader(fonts.p);
  if (!reader.LoadFromFile(pdf.wstring())) return false;
  reader.ConvertToRaster(0, png.wstring(), 4, kSide, kSide);
  return fs::exists(png);
}

// Pixels that differ by more than 10 % after both pictures are shrunk four times (so
// anti-aliasing differences of one pixel wash out), in percent of the shrunk picture.
double differsFromMutool(const fs::path& folder, const std::string& pdf) {
  const fs::path file = folder / "page.pdf", ours = folder / "ours.png",
                 theirs = folder / "mutool.png";
  fs::remove(ours);
  writeFile(file, pdf);
  if (!drawOurs(file, ours)) return 100;
  readertest::run("mutool draw -q -r 72 -A 8 -o " + theirs.string() + " " + file.string() +
                  " 1 2>/dev/null");
  const std::string shrink = " -background white -alpha remove -filter box -resize 25% ";
  readertest::run("convert " + ours.string() + shrink + (folder / "a.png").string());
  readertest::run("convert " + theirs.string() + shrink + (folder / "b.png").string());
  const kel_test::CommandResult compared = kel_test::RunCommand(
      "compare -metric AE -fuzz 10% " + (folder / "a.png").string() + " " +
      (folder / "b.png").string() + " null: 2>&1");
  if (const char* keep = std::getenv("KEEP_RENDER")) {
    static int n = 0;
    ++n;
    fs::copy_file(file, fs::path(keep) / (std::to_string(n) + ".pdf"), fs::copy_options::overwrite_existing);
    fs::copy_file(ours, fs::path(keep) / (std::to_string(n) + ".ours.png"), fs::copy_options::overwrite_existing);
    fs::copy_file(theirs, fs::path(keep) / (std::to_string(n) + ".mutool.png"), fs::copy_options::overwrite_existing);
  }
  return std::atof(compared.output.c_str()) * 100 / double((kSide / 4) * (kSide / 4));
}

// Dark pixels of our picture of the page, counted straight from the frame.
int darkPixels(const std::string& pdf) {
  Fonts fonts;
  CLectio reader(fonts.p);
  std::string bytes = pdf;
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                             unsigned(bytes.size())))
    return -1;
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, kSide, kSide));
  if (!pixels) return -1;
  int dark = 0;
  for (int i = 0; i < kSide * kSide; ++i) dark += pixels[size_t(i) * 4 + 1] < 128;
  return dark;
}

// The 'CFF ' table of an OpenType file: a bare CFF program.
std::string cffTable(const std::string& otf) {
  auto u16 = [&](size_t at) { return unsigned(uint8_t(otf[at])) << 8 | uint8_t(otf[at + 1]); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (otf.size() < 12) return "";
  const unsigned tables = u16(4);
  for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= otf.size(); ++i) {
    const size_t entry = 12 + 16 * i;
    if (otf.compare(entry, 4, "CFF ") == 0) return otf.substr(u32(entry + 8), u32(entry + 12));
  }
  return "";
}

std::string installed(const char* family) {
  return kel_test::RunCommand(std::string("fc-match -f '%{file}' '") + family + "'").output;
}

const char kText[] = "BT /F1 28 Tf 10 150 Td (Hamburg) Tj 0 -40 Td (fjord WAVE) Tj ET";

struct Case {
  const char* name;
  std::string pdf;
};

std::vector<Case> cases() {
  const std::string ttf = readFile(installed("Liberation Serif"));
  const std::string otf = readFile(installed("Nimbus Sans"));
  const std::string t1 = readFile("/usr/share/fonts/type1/urw-base35/NimbusRoman-Bold.t1");
  const std::string cff = cffTable(otf);
  const std::string fontWith = "/F1 5 0 R";
  auto simpleFont = [](const std::string& subtype, const std::string& base) {
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + base +
           " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /FontDescriptor 6 0 R >>";
  };
  // Without Widths the advances are the standard metrics the flags choose (serif: Times,
  // bold too: Times-Bold), which the fonts embedded here share.
  auto descriptor = [](const std::string& key, int flags = 32) {
    return "<< /Type /FontDescriptor /FontName /Embedded /Flags " + std::to_string(flags) + " /FontBBox [-200 -300 1200 "
           "1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" +
           key + " 7 0 R >>";
  };
  std::vector<Case> out = {
      {"paths, fill rules, dashes, caps and clips",
       page("1 0 0 RG 0 0 1 rg 20 20 m 180 20 l 100 180 l h 60 60 m 140 60 l 100 140 l h f* "
            "0 1 0 rg 20 120 60 60 re 30 130 40 40 re f "
            "q 150 100 m 190 100 l 190 190 l h W n 0 0 0 rg 100 100 100 100 re f Q "
            "6 w 1 J [10 8] 0 d 0 0 0 RG 20 10 m 180 10 l S",
            "")},
      {"standard fonts not embedded",
       page("BT /F1 24 Tf 10 160 Td (Helvetica) Tj /F2 24 Tf 0 -40 Td (Times Bold) Tj "
            "/F3 24 Tf 0 -40 Td (Courier) Tj /F4 24 Tf 0 -40 Td (abc) Tj ET",
            "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"})},
      {"embedded TrueType",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("TrueType", "LiberationSerif"), descriptor("FontFile2", 34),
             streamObject("", ttf)})},
      {"embedded OpenType CFF",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("Type1", "NimbusSans-Regular"), descriptor("FontFile3"),
             streamObject("/Subtype /OpenType", otf)})},
      {"embedded bare CFF",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("Type1", "NimbusSans-Regular"), descriptor("FontFile3"),
             streamObject("/Subtype /Type1C", cff)})},
      {"embedded Type 1",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("Type1", "NimbusRoman-Bold"), descriptor("FontFile", 34 | 1 << 18),
             streamObject("/Length1 " + std::to_string(t1.size()) + " /Length2 0 /Length3 0", t1)})},
      {"Type 3 glyph procedures",
       page("BT /F1 40 Tf 20 80 Td (abab) Tj ET", "/Font << /F1 5 0 R >>",
            {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
             "0.001 0 0] /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [97 /a "
             "/b] >> /FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << >> >>",
             streamObject("", "1000 0 0 0 1000 1000 d1 100 0 800 1000 re f"),
             streamObject("", "1000 0 d0 500 500 m 900 500 l 500 900 l f")})},
      {"images, masks and soft masks",
       page("q 80 0 0 80 10 110 cm /I1 Do Q q 1 0 0 rg 80 0 0 80 110 110 cm /M1 Do Q "
            "q 80 0 0 80 10 10 cm /I2 Do Q",
            "/XObject << /I1 5 0 R /M1 6 0 R /I2 7 0 R >>",
            {streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace "
                          "/DeviceRGB /BitsPerComponent 8",
                          std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12)),
             streamObject("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true",
                          std::string("\x0f\x0f\x0f\x0f\xf0\xf0\xf0\xf0", 8)),
             streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8 /SMask 8 0 R",
                          std::string("\x00\x80", 2)),
             streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8",
                          std::string("\xff\x40", 2))})},
      {"axial, radial and function shadings",
       page("q 10 110 80 80 re W n /Sh1 sh Q q 110 110 80 80 re W n /Sh2 sh Q "
            "q 10 10 80 80 re W n /Sh3 sh Q",
            "/Shading << /Sh1 5 0 R /Sh2 6 0 R /Sh3 7 0 R >>",
            {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 0] /Function << "
             "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true "
             "true] >>",
             "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 150 0 150 150 40] "
             "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> "
             "/Extend [false true] >>",
             "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [80 0 0 80 "
             "10 10] /Function 8 0 R >>",
             streamObject("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] "
                          "/BitsPerSample 8",
                          std::string("\x00\xff\x80\x20", 4))})},
      {"triangle and patch meshes",
       page("/Sh1 sh /Sh2 sh", "/Shading << /Sh1 5 0 R /Sh2 6 0 R >>",
            {streamObject("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                          "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                          std::string("\x00\x0a\x0a\xff\x00\x00\x00\x5a\x0a\x00\xff\x00\x00\x32\x5a\x00\x00\xff", 18)),
             streamObject("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                          "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                          std::string("\x00"
                                      "\x6e\x6e" "\x6e\x8c" "\x6e\xaa" "\x6e\xbe"
                                      "\x8c\xbe" "\xaa\xbe" "\xbe\xbe" "\xbe\xaa"
                                      "\xbe\x8c" "\xbe\x6e" "\xaa\x6e" "\x8c\x6e"
                                      "\xff\x00\x00" "\x00\xff\x00" "\x00\x00\xff" "\xff\xff\x00",
                                      37))})},
  };
  return out;
}

TEST(RenderAgainstMutool, PagesAgreePixelForPixelAfterShrinking) {
  kel_test::TempFolder dir;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const double percent = differsFromMutool(dir.Path(), c.pdf);
    EXPECT_LT(percent, 2.5);
  }
}

TEST(RenderText, TheFourteenStandardFontsHaveInstalledPrograms) {
  const wchar_t* names[] = {L"Courier", L"Courier-Bold", L"Courier-BoldOblique",
                            L"Courier-Oblique", L"Helvetica", L"Helvetica-Bold",
                            L"Helvetica-BoldOblique", L"Helvetica-Oblique", L"Symbol",
                            L"Times-Bold", L"Times-BoldItalic", L"Times-Italic", L"Times-Roman",
                            L"ZapfDingbats"};
  for (const wchar_t* name : names) {
    const unsigned char* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(Lectio::FindStandardFontFile(name, &data, &size));
    // An OpenType, TrueType or Type 1 program.
    const std::string head(reinterpret_cast<const char*>(data), 4);
    EXPECT_TRUE(head == "OTTO" || head == std::string("\0\1\0\0", 4) || head.compare(0, 2, "%!") == 0)
        << size;
  }
  for (const wchar_t* other : {L"helvetica", L"Arial", L"Times", L""}) {
    const unsigned char* data = nullptr;
    unsigned size = 7;
    EXPECT_FALSE(Lectio::FindStandardFontFile(other, &data, &size));
    EXPECT_EQ(size, 7u);
  }
}

TEST(RenderText, AMissingFontFallsBackToLiberationSans) {
  const std::string text = page("BT /F1 30 Tf 10 100 Td (Missing) Tj ET", "/Font << /F1 5 0 R >>",
                                {"<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFace-Xyz "
                                 "/FirstChar 32 /LastChar 126 >>"});
  const std::string empty = page("", "");
  EXPECT_EQ(darkPixels(empty), 0);
  EXPECT_GT(darkPixels(text), 200);
}

// A reader made without application fonts has no font manager: text pages still draw.
TEST(RenderText, AReaderWithoutFontsDrawsTextPages) {
  kel_test::TempFolder folder;
  const fs::path file = folder.Path() / "text.pdf", png = folder.Path() / "text.png";
  writeFile(file, page("BT /F1 24 Tf 10 100 Td (Helvetica) Tj ET", "/Font << /F1 5 0 R >>",
                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
  reader.ConvertToRaster(0, png.wstring(), 4, kSide, kSide);
  EXPECT_TRUE(fs::exists(png));
}

TEST(RenderLimits, RastersBeyondTheBoundAreRefused) {
  Fonts fonts;
  CLectio reader(fonts.p);
  std::string pdf = page("0 0 1 rg 0 0 200 200 re f", "");
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  const struct {
    int width, height;
  } refused[] = {{0, 10}, {-5, 10}, {70000, 1}, {20000, 20000}};
  for (const auto& size : refused)
    EXPECT_EQ(reader.ConvertToPixels(0, size.width, size.height), nullptr) << size.width;
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, 10, 10));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 255);  // blue
  EXPECT_EQ(pixels[2], 0);    // red
}

TEST(RenderLimits, ImageSizesFromTheFileAreCheckedBeforeAllocation) {
  // 100000 x 100000 pixels claimed over a few bytes: skipped, the rest of the page drawn.
  const std::string pdf =
      page("q 200 0 0 200 0 0 cm /I1 Do Q 0 0 0 rg 0 0 100 200 re f", "/XObject << /I1 5 0 R >>",
           {streamObject("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 "
                         "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                         "abc")});
  EXPECT_EQ(darkPixels(pdf), kSide * kSide / 2);
}

TEST(RenderThreads, TwoDocumentsDrawOnTwoThreadsWithoutBlocking) {
  const std::vector<Case> all = cases();
  const std::string first = all[2].pdf, second = all[4].pdf;
  auto draw = [](std::string pdf, int rounds, std::vector<int>* counts) {
    for (int i = 0; i < rounds; ++i) counts->push_back(darkPixels(pdf));
  };
  std::vector<int> alone1, alone2, together1, together2;
  draw(first, 1, &alone1);
  draw(second, 1, &alone2);
  std::thread a(draw, first, 4, &together1);
  std::thread b(draw, second, 4, &together2);
  a.join();
  b.join();
  ASSERT_GT(alone1[0], 100);
  ASSERT_GT(alone2[0], 100);
  for (int n : together1) EXPECT_EQ(n, alone1[0]);
  for (int n : together2) EXPECT_EQ(n, alone2[0]);
}

TEST(RenderThreads, OneReaderDrawsItsFontsOnceForManyPages) {
  Fonts fonts;
  CLectio reader(fonts.p);
  std::string pdf = cases()[2].pdf;
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  auto fontFiles = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(reader.GetTempDirectory())))
      n += entry.path().extension() == ".ttf";
    return n;
  };
  std::unique_ptr<unsigned char[]> once(reader.ConvertToPixels(0, 50, 50));
  std::unique_ptr<unsigned char[]> twice(reader.ConvertToPixels(0, 50, 50));
  ASSERT_TRUE(once && twice);
  EXPECT_EQ(std::memcmp(once.get(), twice.get(), 50 * 50 * 4), 0);
  if (!reader.GetTempDirectory().empty() && fs::exists(reader.GetTempDirectory())) {
    EXPECT_LE(fontFiles(), 1);
  }
}

// lectio-render's exit status: 0 only with the page drawn; damaged copies of the test pages
// and of a manual never crash it or make it hang.
TEST(LectioRender, ExitStatusAndHostilePages) {
  kel_test::TempFolder dir;
  const std::string tool = LECTIO_RENDER_PROGRAM;
  const fs::path good = dir.Path() / "good.pdf", out = dir.Path() / "out.png";
  writeFile(good, cases()[0].pdf);
  auto status = [&](const std::string& args) {
    return kel_test::RunCommand("timeout 120 " + tool + " " + args + " >/dev/null 2>&1; echo $?")
        .output;
  };
  EXPECT_EQ(status(good.string() + " 1 72 " + out.string()), "0\n");
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(status(good.string() + " 2 72 " + out.string()), "1\n");
  EXPECT_EQ(status(good.string() + " 0 72 " + out.string()), "2\n");
  EXPECT_EQ(status((dir.Path() / "none.pdf").string() + " 1 72 " + out.string()), "1\n");

  std::vector<std::string> sources;
  for (const Case& c : cases()) sources.push_back(c.pdf);
  const auto manuals = readertest::debianManuals(dir.Path());
  if (!manuals.empty()) sources.push_back(readFile(manuals.front()));
  std::mt19937 random(64);
  int runs = 0;
  for (const std::string& source : sources) {
    for (int copy = 0; copy < 3; ++copy) {
      std::string bytes = source;
      for (int n = 0; n < 20; ++n) bytes[random() % bytes.size()] = char(random());
      const fs::path mutated = dir.Path() / "mutated.pdf";
      writeFile(mutated, bytes);
      const std::string code = status(mutated.string() + " 1 72 " + out.string());
      EXPECT_TRUE(code == "0\n" || code == "1\n") << "exit " << code << " copy " << runs;
      ++runs;
    }
  }
  // The qpdf-made copies (encrypted ones without their password are refused cleanly).
  for (const auto& fixture : readertest::qpdfFixtures(dir.Path(), cases()[7].pdf)) {
    const std::string code = status(fixture.path.string() + " 1 72 " + out.string());
    EXPECT_TRUE(code == "0\n" || code == "1\n") << fixture.name;
  }
}

}  // namespace
