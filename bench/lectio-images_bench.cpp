// Pages whose cost is in their pictures, drawn by `lectio-render` and by `mutool draw` as whole
// processes in interleaved pairs, with mutool against itself as the control, the load average
// and both programs' peak memory beside each row. The documents are written by this program:
// a 12-megapixel photo-like JPEG drawn on a letter page (baseline and progressive), a page that is one 150 dpi photo
// drawn at 150 dpi (a baseline JPEG decoded whole and a PNG of photo content written), a
// 600 dpi one-bit scan (5100 x 6600) as a grey image and as an image mask, and a page of
// small soft-masked shapes drawn at 300 dpi; then twenty mixed pages (of two manuals Debian
// ships, these documents and a vector page) at 72 and 150 dpi, each page a process.
//
// Run: build/release/bench/lectio-images_bench [PAIRS [LECTIO-RENDER]], or --write FOLDER for
// the documents alone (another lectio-render, such as an earlier build's, in place of this
// build's).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchImages.h"
#include "ProcessPairs.h"

namespace {

namespace fs = std::filesystem;
using benchdata::OnePagePdf;
using benchdata::StreamObject;

// A baseline (or progressive) JPEG of width x height drawn over `placement` on a letter page.
std::string JpegPage(int width, int height, const std::string& placement, bool progressive = false) {
  const std::string jpeg = benchdata::jpegImage(width, height, progressive);
  return OnePagePdf("0 0 612 792", "/XObject << /I 5 0 R >>",
                    {StreamObject("", "q " + placement + " cm /I Do Q"),
                     StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                      " /Height " + std::to_string(height) +
                                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                  jpeg)});
}

// A scanned letter page at 600 dpi: lines of word-like black runs on white, one bit a pixel,
// black 0 (as a DeviceGray image) or painted (as an image mask with Decode [1 0]).
std::string ScanPage(bool mask) {
  const int width = 5100, height = 6600, rowBytes = (width + 7) / 8;
  std::string bits(size_t(rowBytes) * height, '\xff');
  std::mt19937 random(5);
  for (int line = 600; line + 60 < height - 600; line += 100) {
    for (int x = 600; x < width - 600;) {
      const int word = 40 + int(random() % 300);
      for (int y = line; y < line + 50; ++y)
        for (int i = x; i < std::min(x + word, width - 600); ++i)
          if ((i / 7 + y / 9) % 3) bits[size_t(y) * rowBytes + size_t(i / 8)] &= char(~(0x80 >> (i % 8)));
      x += word + 40;
    }
  }
  const std::string image =
      "/Type /XObject /Subtype /Image /Width 5100 /Height 6600 /Filter /FlateDecode " +
      std::string(mask ? "/ImageMask true /Decode [1 0]" : "/ColorSpace /DeviceGray /BitsPerComponent 1");
  return OnePagePdf("0 0 612 792", "/XObject << /I 5 0 R >>",
                    {StreamObject("", std::string(mask ? "0 0 0.5 rg " : "") + "q 612 0 0 792 0 0 cm /I Do Q"),
                     StreamObject(image, benchdata::zlibCompress(bits))});
}

// Twenty shapes of 60 points, each under a luminosity soft mask of its own size (a group of
// that bounding box with an axial shading).
std::string SoftMaskPage() {
  std::string content, states;
  std::vector<std::string> objects;
  objects.emplace_back();  // the content stream, made last
  for (int i = 0; i < 20; ++i) {
    const int x = 40 + (i % 5) * 110, y = 80 + (i / 5) * 160;
    const std::string box = std::to_string(x) + " " + std::to_string(y) + " " +
                            std::to_string(x + 60) + " " + std::to_string(y + 60);
    const int group = 5 + int(objects.size()) - 1;
    objects.push_back(StreamObject(
        "/Type /XObject /Subtype /Form /BBox [" + box +
            "] /Group << /S /Transparency /CS /DeviceGray >> /Resources << /Shading << /S << "
            "/ShadingType 2 /ColorSpace /DeviceGray /Coords [" +
            std::to_string(x) + " 0 " + std::to_string(x + 60) +
            " 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>",
        "/S sh"));
    states += "/G" + std::to_string(i) + " << /SMask << /S /Luminosity /G " + std::to_string(group) +
              " 0 R >> >> ";
    content += "q /G" + std::to_string(i) + " gs " + std::to_string(0.04 * i) + " 0.3 0.7 rg " +
               std::to_string(x) + " " + std::to_string(y) + " 60 60 re f Q ";
  }
  objects[0] = StreamObject("", content);
  return OnePagePdf("0 0 612 792", "/ExtGState << " + states + ">>", objects);
}

// Paths, strokes and an axial shading over the page.
std::string VectorPage() {
  std::string content = "q 36 36 540 720 re W n /S sh Q 2 w ";
  for (int i = 0; i < 60; ++i)
    content += std::to_string(0.015 * i) + " 0.2 0.5 RG " + std::to_string(40 + i * 9) + " 60 m " +
               std::to_string(300 + (i % 7) * 30) + " 700 " + std::to_string(500 - i * 3) + " 380 " +
               std::to_string(560 - i * 8) + " 740 c S ";
  return OnePagePdf("0 0 612 792",
                    "/Shading << /S << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] "
                    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0.8] /C1 [0.6 0.8 1] /N 1 >> >> >>",
                    {StreamObject("", content)});
}

struct Document {
  const char* name;
  std::string (*make)();
  const char* dpi;
};

const Document kDocuments[] = {
    {"jpeg-12mp", [] { return JpegPage(4000, 3000, "540 0 0 405 36 300"); }, "72"},
    {"jpeg-12mp-progressive", [] { return JpegPage(4000, 3000, "540 0 0 405 36 300", true); }, "72"},
    // The whole page one 150 dpi photo drawn at 150 dpi: decoding and writing the PNG.
    {"photo-page", [] { return JpegPage(1275, 1650, "612 0 0 792 0 0"); }, "150"},
    {"scan-1bit", [] { return ScanPage(false); }, "72"},
    {"scan-1bit-mask", [] { return ScanPage(true); }, "72"},
    {"soft-masks", SoftMaskPage, "300"},
};

// Manuals Debian ships (the packages of scripts/deps/lectio-parser.txt) and the pages drawn
// of each, for the mixed row beside the documents above and a vector page.
const struct {
  const char* path;
  std::vector<int> pages;
} kManualPages[] = {
    {"/usr/share/doc/libtasn1-doc/libtasn1.pdf", {1, 3, 5, 8, 12, 16, 20, 24}},
    {"/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf", {1, 3, 5, 7, 9, 11}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    for (const Document& d : kDocuments)
      std::ofstream(fs::path(argv[2]) / (std::string(d.name) + ".pdf"), std::ios::binary) << d.make();
    return 0;
  }
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path dir =
      fs::temp_directory_path() / ("lectio-images-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "time.txt";
  const std::string ours = argc > 2 ? argv[2] : LECTIO_RENDER;
  benchprocess::PrintHeader();
  bool ok = true;
  for (const Document& d : kDocuments) {
    const fs::path pdf = dir / (std::string(d.name) + ".pdf");
    std::ofstream(pdf, std::ios::binary) << d.make();
    const std::string out = (dir / "ours.png").string(), peer = (dir / "mutool.png").string();
    ok &= benchprocess::Row(std::string(d.name) + ", " + d.dpi + " dpi",
                            {ours, pdf.string(), "1", d.dpi, out},
                            {"mutool", "draw", "-q", "-r", d.dpi, "-o", peer, pdf.string(), "1"},
                            pairs, report);
  }
  // Twenty pages of text, vector and image pages, each a process of its own.
  const fs::path vector = dir / "vector.pdf";
  std::ofstream(vector, std::ios::binary) << VectorPage();
  std::vector<std::pair<std::string, int>> pages;
  for (const auto& manual : kManualPages)
    for (int page : manual.pages) pages.emplace_back(manual.path, page);
  for (const Document& d : kDocuments) pages.emplace_back((dir / (std::string(d.name) + ".pdf")).string(), 1);
  pages.emplace_back(vector.string(), 1);
  for (const char* dpi : {"72", "150"}) {
    std::vector<std::vector<std::string>> ourSet, peerSet;
    for (const auto& [file, page] : pages) {
      ourSet.push_back({ours, file, std::to_string(page), dpi, (dir / "ours.png").string()});
      peerSet.push_back({"mutool", "draw", "-q", "-r", dpi, "-o", (dir / "mutool.png").string(),
                         file, std::to_string(page)});
    }
    ok &= benchprocess::SetRow(std::to_string(pages.size()) + " mixed pages, " + dpi + " dpi",
                               ourSet, peerSet, pairs);
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
