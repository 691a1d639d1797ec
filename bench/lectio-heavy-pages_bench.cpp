// Pages whose cost is memory or a costly colour, drawn by `lectio-render` and by
// `mutool draw` as whole processes in interleaved pairs, with mutool against itself as the
// control, the load average and both programs' peak memory beside each row: an A4 scan at
// 300 dpi (2480 x 3508, one bit a sample) as a CCITT G4 picture (pnmtotiff and tiffcp -c g4,
// of netpbm and libtiff-tools) and as a JBIG2 generic region (the tests' JBIG2 writer); one
// filled path of 1,000,000 line segments; a 2000 x 2000 DeviceN picture whose tint
// transform is a type 4 function; a 2000 x 2000 photo-like picture of three inks over a CMYK
// alternate (a type 4 tint) on a 576 point page, from 18 to 300 dpi; a page-wide tiling
// pattern of 1.5 point cells; and 2,000
// circles at alpha 0.7 cycling the sixteen blend modes.
//
// Run: build/release/bench/lectio-heavy-pages_bench [PAIRS [LECTIO-RENDER]], or --write
// FOLDER for the documents alone (another lectio-render, such as an earlier build's, in
// place of this build's).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "Jbig2BenchData.h"
#include "PageDocuments.h"
#include "ProcessPairs.h"
#include "tiff_strip.h"

namespace {

namespace fs = std::filesystem;
using benchdata::OnePagePdf;
using benchdata::StreamObject;

const char kA4[] = "0 0 595.276 841.89";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An A4 page that is one 2480 x 3508 one-bit picture (1 = black) under `filter`.
std::string ScanPdf(const std::string& filter, const std::string& data) {
  return OnePagePdf(kA4, "/XObject << /I 5 0 R >>",
                    {StreamObject("", "q 595.276 0 0 841.89 0 0 cm /I Do Q"),
                     StreamObject("/Type /XObject /Subtype /Image /Width 2480 /Height 3508 "
                                  "/ColorSpace /DeviceGray /BitsPerComponent 1 " + filter,
                                  data)});
}

// The JBIG2 bench's scanned page as CCITT G4 data; empty when the tools fail.
std::string GroupFourPage(const fs::path& dir) {
  const jbig2test::Image page = jbig2test::pageImage(jbig2bench::kWidth, jbig2bench::kHeight, 7);
  const fs::path pbm = dir / "scan.pbm", raw = dir / "scan.tif", g4 = dir / "g4.tif";
  std::ofstream(pbm, std::ios::binary) << "P4\n" << page.width << " " << page.height << "\n"
                                       << page.packed();
  const std::string command = "pnmtotiff -none -miniswhite '" + pbm.string() + "' > '" +
                              raw.string() + "' 2>/dev/null && tiffcp -c g4 -r 100000 '" +
                              raw.string() + "' '" + g4.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  const std::string strip = tifftest::firstStrip(ReadFile(g4));
  if (strip.empty()) return {};
  return ScanPdf("/Decode [1 0] /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 2480 "
                 "/Rows 3508 >>",
                 strip);
}

std::string Jbig2Page() {
  const jbig2bench::Data& data = jbig2bench::genericData();
  // The embedded form: no file header, the page's segments alone.
  return ScanPdf("/Decode [1 0] /Filter /JBIG2Decode", data.page);
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// One filled path of a million line segments: a closed wavy ring around the page's middle.
std::string LongPathPage() {
  constexpr int kSegments = 1000000;
  std::string content = "0 0 0.6 rg ";
  content.reserve(size_t(kSegments) * 16);
  for (int i = 0; i <= kSegments; ++i) {
    const double t = 2 * M_PI * i / kSegments;
    const double r = 220 + 40 * std::sin(t * 997) + 20 * std::sin(t * 13);
    content += Number(306 + r * std::cos(t)) + " " + Number(396 + r * std::sin(t)) +
               (i ? " l\n" : " m\n");
  }
  content += "h f";
  return OnePagePdf("0 0 612 792", "",
                    {StreamObject("/Filter /FlateDecode", benchdata::zlibCompress(content))});
}

// A 2000 x 2000 picture of two tints whose transform to RGB is a type 4 function.
std::string DeviceNPage() {
  constexpr int kSide = 2000;
  std::string samples(size_t(kSide) * kSide * 2, '\0');
  std::mt19937 random(9);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      char* p = &samples[(size_t(y) * kSide + size_t(x)) * 2];
      p[0] = char((x * 255 / kSide + random() % 16) & 0xff);
      p[1] = char(((x / 50 + y / 50) % 2 ? 200 : 30) + random() % 16);
    }
  const std::string function =
      "{ 2 copy mul 3 1 roll dup 0.5 mul 3 1 roll exch 1 exch sub exch 1 exch sub mul 1 exch sub "
      "exch }";
  return OnePagePdf(
      "0 0 612 792", "/XObject << /I 5 0 R >>",
      {StreamObject("", "q 540 0 0 540 36 126 cm /I Do Q"),
       StreamObject("/Type /XObject /Subtype /Image /Width 2000 /Height 2000 /BitsPerComponent 8 "
                    "/ColorSpace [/DeviceN [/Cyanish /Shade] /DeviceRGB 6 0 R] "
                    "/Filter /FlateDecode",
                    benchdata::zlibCompress(samples)),
       StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", function)});
}

// A 576 point square page filled by a 2000 x 2000 picture of three inks (the photo-like
// samples, millions of distinct colours) over a CMYK alternate whose tint transform is a
// type 4 function.
std::string ThreeInkPhotoPage() {
  const std::vector<unsigned char> pixels = benchdata::photoPixels(2000, 2000);
  const std::string function = "{ 3 copy mul mul 0.5 mul }";
  return OnePagePdf(
      "0 0 576 576", "/XObject << /I 5 0 R >>",
      {StreamObject("", "q 576 0 0 576 0 0 cm /I Do Q"),
       StreamObject("/Type /XObject /Subtype /Image /Width 2000 /Height 2000 /BitsPerComponent 8 "
                    "/ColorSpace [/DeviceN [/Teal /Rose /Ochre] /DeviceCMYK 6 0 R] "
                    "/Filter /FlateDecode",
                    benchdata::zlibCompress(std::string(pixels.begin(), pixels.end()))),
       StreamObject("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                    function)});
}

// A letter page filled by one tiling pattern of 1.5 point cells: a dot and a thin bar.
std::string FineTilingPage() {
  return OnePagePdf(
      "0 0 612 792", "/Pattern << /P 5 0 R >>",
      {StreamObject("", "/Pattern cs /P scn 0 0 612 792 re f"),
       StreamObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                    "/BBox [0 0 1.5 1.5] /XStep 1.5 /YStep 1.5 /Resources << >>",
                    "0.8 0.1 0.1 rg 0.2 0.2 0.6 0.6 re f 0 0.3 0.6 rg 0 1.2 1.5 0.2 re f")});
}

// 2,000 circles of 10 to 40 points at alpha 0.7, each in the next of the sixteen blend modes.
std::string BlendModesPage() {
  static const char* const kModes[] = {"Normal",    "Multiply",   "Screen",     "Overlay",
                                       "Darken",    "Lighten",    "ColorDodge", "ColorBurn",
                                       "HardLight", "SoftLight",  "Difference", "Exclusion",
                                       "Hue",       "Saturation", "Color",      "Luminosity"};
  std::string states, content;
  for (int m = 0; m < 16; ++m)
    states += "/G" + std::to_string(m) + " << /Type /ExtGState /ca 0.7 /CA 0.7 /BM /" +
              kModes[m] + " >> ";
  std::mt19937 random(13);
  auto unit = [&random] { return double(random() % 1000) / 1000; };
  const double k = 0.5523;
  for (int i = 0; i < 2000; ++i) {
    const double r = 10 + 30 * unit(), x = 40 + 532 * unit(), y = 40 + 712 * unit();
    const double c = r * k;
    content += "/G" + std::to_string(i % 16) + " gs " + Number(unit()) + " " + Number(unit()) +
               " " + Number(unit()) + " rg " + Number(x + r) + " " + Number(y) + " m " +
               Number(x + r) + " " + Number(y + c) + " " + Number(x + c) + " " + Number(y + r) +
               " " + Number(x) + " " + Number(y + r) + " c " + Number(x - c) + " " +
               Number(y + r) + " " + Number(x - r) + " " + Number(y + c) + " " + Number(x - r) +
               " " + Number(y) + " c " + Number(x - r) + " " + Number(y - c) + " " +
               Number(x - c) + " " + Number(y - r) + " " + Number(x) + " " + Number(y - r) +
               " c " + Number(x + c) + " " + Number(y - r) + " " + Number(x + r) + " " +
               Number(y - c) + " " + Number(x + r) + " " + Number(y) + " c f\n";
  }
  return OnePagePdf("0 0 612 792", "/ExtGState << " + states + ">>", {StreamObject("", content)});
}

}  // namespace

int main(int argc, char** argv) {
  const benchprocess::DocumentBench bench =
      benchprocess::ParseDocumentBench(argc, argv, "lectio-heavy-pages-bench", LECTIO_RENDER);
  const fs::path& dir = bench.dir;
  const std::vector<benchprocess::PageDocument> documents = {
      {"ccitt-g4-a4", GroupFourPage(dir), {"150"}},
      {"jbig2-a4", Jbig2Page(), {"150"}},
      {"path-1m-segments", LongPathPage(), {"72"}},
      {"devicen-type4", DeviceNPage(), {"72", "150"}},
      {"devicen-3-inks-photo", ThreeInkPhotoPage(), {"18", "36", "72", "150", "300"}},
      {"tiling-1.5pt", FineTilingPage(), {"72", "150"}},
      {"blend-modes", BlendModesPage(), {"72"}},
  };
  bool ok = benchprocess::WriteDocuments(
      bench, documents, "pnmtotiff or tiffcp (netpbm, libtiff-tools) failed or is missing");
  if (bench.writeOnly) return ok ? 0 : 1;
  benchprocess::PrintPeerHeader("mutool");
  ok &= benchprocess::DrawDocuments(bench, documents, true);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
