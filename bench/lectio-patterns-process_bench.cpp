// A page filled by tiling patterns (one pattern over the page; twelve, each over a part of
// it) drawn by `lectio-render` and by `mutool draw` as whole processes in interleaved
// pairs, with mutool against itself as the control, by the wall clock and by processor
// time, with the load average and both programs' peak memory beside each ratio. The
// documents are written by this program: letter pages whose patterns have cells of curves,
// lines and rectangles, steps of 6 to 17 points, some turned or skewed, coloured and
// uncoloured.
//
// Run: taskset -c N build/bench/bench/lectio-patterns-process_bench [PAIRS [LECTIO-RENDER]]
// (pinned, the processor-time ratios are the ones to read), or --write FOLDER for the
// documents alone.
#include "BenchPdf.h"
#include "ProcessPairs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// Pattern i of twelve: its dictionary's entries (without the stream's length) and cell.
std::string PatternObject(int i) {
  static const char* const kMatrices[] = {"1 0 0 1 0 0", "0.866 0.5 -0.5 0.866 0 0",
                                          "1 0 0.4 1 0 0", "0.7 0 0 0.7 3 2"};
  const int step = 6 + i % 12;
  const std::string s = std::to_string(step);
  const bool uncoloured = i % 3 == 2;
  const std::string cell =
      std::string(uncoloured ? "" : "0.9 0.3 0.1 rg ") + "0 0 " + std::to_string(step / 2) +
      " " + std::to_string(step / 2) + " re f " + (uncoloured ? "" : "0.1 0.3 0.8 rg ") +
      "1 w " + std::to_string(step / 2) + " " + std::to_string(step * 3 / 4) +
      " m " + s + " " + s + " " + std::to_string(step / 4) + " " + s + " " +
      std::to_string(step / 2) + " " + std::to_string(step / 2) + " c f " +
      (uncoloured ? "" : "0 0.5 0 RG ") + "0 " + s + " m " + s + " 0 l S";
  return Stream("/PatternType 1 /PaintType " + std::string(uncoloured ? "2" : "1") +
                    " /TilingType 1 /BBox [0 0 " + s + " " + s + "] /XStep " + s + " /YStep " +
                    s + " /Matrix [" + kMatrices[i % 4] + "] /Resources << >>",
                cell);
}

// A letter page filled by `count` patterns: one over the page, or twelve in a 3 x 4 grid.
std::string PatternPage(int count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
  std::string patterns, content;
  for (int i = 0; i < count; ++i) {
    patterns += "/P" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    const bool whole = count == 1;
    const int x = whole ? 0 : i % 3 * 204, y = whole ? 0 : i / 3 * 198;
    const int w = whole ? 612 : 204, h = whole ? 792 : 198;
    content += (i % 3 == 2 ? "/PU cs 0.2 0.6 0.3 scn " : "/Pattern cs ") + std::string("/P") +
               std::to_string(i) + " scn " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(w) + " " + std::to_string(h) + " re f\n";
    objects.push_back(PatternObject(i));
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /ColorSpace << /PU [/Pattern /DeviceRGB] >> /Pattern << " +
               patterns + ">> >> >>";
  objects[3] = Stream("", content);
  return benchdata::ClassicPdf(objects);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    for (int count : {1, 12})
      std::ofstream(fs::path(argv[2]) / ("patterns-" + std::to_string(count) + ".pdf"),
                    std::ios::binary)
          << PatternPage(count);
    return 0;
  }
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string ours = argc > 2 ? argv[2] : LECTIO_RENDER;
  const fs::path dir =
      fs::temp_directory_path() / ("lectio-patterns-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "time.txt";
  benchprocess::PrintPeerHeader("mutool");
  bool ok = true;
  for (int count : {1, 12}) {
    const fs::path pdf = dir / ("patterns-" + std::to_string(count) + ".pdf");
    std::ofstream(pdf, std::ios::binary) << PatternPage(count);
    for (const char* dpi : {"72", "150"}) {
      const std::string out = (dir / "ours.png").string(), peer = (dir / "mutool.png").string();
      ok &= benchprocess::PeerRow(
          std::to_string(count) + (count == 1 ? " pattern, " : " patterns, ") + dpi + " dpi",
          {ours, pdf.string(), "1", dpi, out},
          {"mutool", "draw", "-q", "-r", dpi, "-o", peer, pdf.string(), "1"}, pairs, report);
    }
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
