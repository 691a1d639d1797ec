// Pages whose cost is in the document around their content, drawn by `lectio-render` and by
// `mutool draw` as whole processes in interleaved pairs, with mutool against itself as the
// control, the load average and both programs' peak memory beside each row, by the wall clock
// and by processor time (bench/ProcessPairs.h `PeerRow`):
// - page 1 of a file encrypted by qpdf with AES-256 and with AES-128 (empty user password):
//   a 2000 x 1500 Flate photo and 1,000 strings of Helvetica, at 72 and 150 dpi;
// - 2,000 text-field widgets without appearance streams on one page, their form's default
//   resources holding one Helvetica font, at 72 dpi.
//
// Run: taskset -c N build/release/bench/lectio-documents_bench [PAIRS [LECTIO-RENDER]], or
// --write FOLDER for the documents alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "PageDocuments.h"
#include "ProcessPairs.h"

namespace {

namespace fs = std::filesystem;
using benchdata::OnePagePdf;
using benchdata::StreamObject;

// A 2000 x 1500 photo (Flate) over the upper page and 1,000 strings of Helvetica below it.
std::string PhotoAndTextPage() {
  const std::vector<unsigned char> pixels = benchdata::photoPixels(2000, 1500);
  std::string content = "q 540 0 0 405 36 360 cm /I Do Q BT /F1 7 Tf 0 g ";
  std::mt19937 random(3);
  for (int i = 0; i < 1000; ++i) {
    std::string word;
    for (int n = 4 + int(random() % 8); n > 0; --n) word += char('a' + random() % 26);
    content += "1 0 0 1 " + std::to_string(36 + (i % 10) * 54) + " " +
               std::to_string(340 - (i / 10) * 3.3) + " Tm (" + word + ") Tj\n";
  }
  content += "ET";
  return OnePagePdf(
      "0 0 612 792", "/XObject << /I 5 0 R >> /Font << /F1 6 0 R >>",
      {StreamObject("/Filter /FlateDecode", benchdata::zlibCompress(content)),
       StreamObject("/Type /XObject /Subtype /Image /Width 2000 /Height 1500 "
                    "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                    benchdata::zlibCompress(std::string(pixels.begin(), pixels.end()))),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// `plain` encrypted by qpdf with an empty user password and `bits` (128: AES-128, 256:
// AES-256); empty when qpdf fails.
std::string Encrypted(const std::string& plain, const char* bits, const fs::path& dir) {
  const fs::path in = dir / "plain.pdf", out = dir / "encrypted.pdf";
  std::ofstream(in, std::ios::binary) << plain;
  const std::string aes = std::string(bits) == "128" ? " --use-aes=y" : "";
  const std::string command = "qpdf --encrypt '' owner " + std::string(bits) + aes + " -- '" +
                              in.string() + "' '" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return benchdata::ReadFile(out);
}

// 2,000 text fields in 25 columns of 80 on a letter page, each with a value and a default
// appearance in the form's Helvetica, none with an appearance stream.
std::string WidgetsPage() {
  constexpr int kFields = 2000, kColumns = 25;
  std::string kids;
  std::vector<std::string> objects = {StreamObject("", "")};
  std::vector<std::string> widgets;
  const int first = 4 + 2;  // after the content stream and the font
  for (int i = 0; i < kFields; ++i) {
    const double x = 10 + (i % kColumns) * 23.6, y = 10 + (i / kColumns) * 9.6;
    char rect[96];
    std::snprintf(rect, sizeof rect, "%.1f %.1f %.1f %.1f", x, y, x + 22.6, y + 8.8);
    widgets.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) +
                      ") /V (v" + std::to_string(i) + ") /DA (/Helv 6 Tf 0 g) /Rect [" + rect +
                      "] /F 4 /P 3 0 R >>");
    kids += std::to_string(first + i) + " 0 R ";
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                    "/Encoding /WinAnsiEncoding >>");
  objects.insert(objects.end(), widgets.begin(), widgets.end());
  // The page and the catalog name the annotations and the form through objects after them.
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + kids +
          "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + kids +
          "] /Resources << >> >>"};
  all.insert(all.end(), objects.begin(), objects.end());
  return benchdata::ClassicPdf(all);
}

}  // namespace

int main(int argc, char** argv) {
  const benchprocess::DocumentBench bench =
      benchprocess::ParseDocumentBench(argc, argv, "lectio-documents-bench", LECTIO_RENDER);
  const fs::path& dir = bench.dir;
  const std::string photoPage = PhotoAndTextPage();
  const std::vector<benchprocess::PageDocument> documents = {
      {"aes256-photo-text", Encrypted(photoPage, "256", dir), {"72", "150"}},
      {"aes128-photo-text", Encrypted(photoPage, "128", dir), {"72", "150"}},
      {"widgets-2000-no-ap", WidgetsPage(), {"72"}},
  };
  bool ok = benchprocess::WriteDocuments(bench, documents, "qpdf failed or is missing");
  if (bench.writeOnly) return ok ? 0 : 1;
  benchprocess::PrintPeerHeader("mutool");
  ok &= benchprocess::DrawDocuments(bench, documents, true);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
