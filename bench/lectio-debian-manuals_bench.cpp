// Single pages of Debian manuals the project does not ship (bench/DebianManuals.h, installed
// by `scripts/install-deps --bench-documents`), each drawn by `lectio-render FILE N DPI OUT.png`
// and by `mutool draw -q -r DPI -o OUT.png FILE N` as whole processes, every process pinned to
// one core: R's reference manual at its first, middle and last page at 72 dpi, then 20 fixed
// pages of manuals from other producers at 72 and at 150 dpi, a row a page and a total row a
// dpi (the sums of each interleaved pair). Each row: wall and processor time, ours / mutool
// and mutool / mutool, both peak memories and the load (bench/ProcessPairs.h). A manual that
// is missing is named with its package and its rows are skipped.
// Usage: lectio-debian-manuals_bench [PAIRS [OTHER-LECTIO-RENDER]]
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DebianManuals.h"
#include "ProcessPairs.h"

namespace fs = std::filesystem;

namespace {

// The pages drawn of each of benchdocs::kOtherManuals, in its order: 20 in all, spread over
// each manual.
const std::vector<std::vector<int>> kOtherPages = {
    {1, 56}, {1, 155}, {1, 32}, {1, 27, 55, 83}, {1, 33, 67, 100}, {1, 47}, {1, 8}, {1, 13}};

// Pins this process, and so every process it starts, to the last core it may run on; that
// core's number, or -1 when it could not.
int PinToOneCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
  }
  return -1;
}

// mutool's page count of the file; 0 when it cannot tell.
int PageCount(const std::string& pdf) {
  return benchprocess::CommandNumber("mutool show '" + pdf +
                                     "' trailer/Root/Pages/Count 2>/dev/null");
}

// A plain copy of the manual in `dir` (some are shipped gzip-compressed); empty, with the
// package to install named, when it is missing.
std::string PlainCopy(const benchdocs::DebianManual& manual, const fs::path& dir, int index) {
  const std::string copy = (dir / (std::to_string(index) + ".pdf")).string();
  const std::string command =
      "zcat -f '" + std::string(manual.path) + "' > '" + copy + "' 2>/dev/null";
  if (!fs::exists(manual.path) || std::system(command.c_str()) != 0) {
    std::printf(
        "%s is missing: install %s (scripts/install-deps --bench-documents); its rows "
        "are skipped\n",
        manual.path, manual.package);
    return "";
  }
  return copy;
}

struct Runner {
  std::string lectioRender;
  fs::path dir;
  int pairs;

  bool Page(const std::string& what, const std::string& pdf, int page, const std::string& dpi,
            benchprocess::PeerFigures* total) const {
    const std::string n = std::to_string(page);
    const std::vector<std::string> ours = {lectioRender, pdf, n, dpi, (dir / "ours.png").string()};
    const std::vector<std::string> mutool = {
        "mutool", "draw", "-q", "-r", dpi, "-o", (dir / "mutool.png").string(), pdf, n};
    benchprocess::PeerFigures figures;
    if (!benchprocess::MeasurePeer(ours, mutool, pairs, dir / "peak.txt", &figures)) {
      std::printf("%-28s a command failed\n", what.c_str());
      return false;
    }
    benchprocess::PrintPeerFigures(what, figures);
    if (total) benchprocess::AddPeerFigures(total, figures);
    return true;
  }
};

bool ReferenceManualRows(const Runner& run) {
  const std::string pdf = PlainCopy(benchdocs::kRReferenceManual, run.dir, 100);
  if (pdf.empty()) return true;
  const int pages = PageCount(pdf);
  if (pages < 1) {
    std::printf("mutool could not count the pages of %s\n", pdf.c_str());
    return false;
  }
  bool ok = true;
  for (int page : {1, (pages + 1) / 2, pages})
    ok &= run.Page(
        std::string(benchdocs::kRReferenceManual.label) + " p" + std::to_string(page) + ", 72 dpi",
        pdf, page, "72", nullptr);
  return ok;
}

bool OtherManualRows(const Runner& run, const std::string& dpi) {
  benchprocess::PeerFigures total;
  bool ok = true;
  int drawn = 0;
  const int manuals = int(sizeof benchdocs::kOtherManuals / sizeof benchdocs::kOtherManuals[0]);
  for (int i = 0; i < manuals; ++i) {
    const benchdocs::DebianManual& manual = benchdocs::kOtherManuals[i];
    const std::string pdf = PlainCopy(manual, run.dir, i);
    if (pdf.empty()) continue;
    for (int page : kOtherPages[size_t(i)]) {
      ok &= run.Page(std::string(manual.label) + " p" + std::to_string(page) + ", " + dpi + " dpi",
                     pdf, page, dpi, &total);
      ++drawn;
    }
  }
  if (drawn > 0)
    benchprocess::PrintPeerFigures(std::to_string(drawn) + " pages, " + dpi + " dpi", total);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Runner run;
  run.pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  run.lectioRender = argc > 2 ? argv[2] : LECTIO_RENDER;
  run.dir = fs::temp_directory_path() / ("lectio-debian-manuals-" + std::to_string(getpid()));
  fs::create_directories(run.dir);
  const int cpu = PinToOneCore();
  std::printf("every process pinned to core %d; %d interleaved pairs a row; times are medians\n",
              cpu, run.pairs);
  benchprocess::PrintPeerHeader("mutool");
  bool ok = ReferenceManualRows(run);
  for (const char* dpi : {"72", "150"}) ok &= OtherManualRows(run, dpi);
  fs::remove_all(run.dir);
  return ok ? 0 : 1;
}
