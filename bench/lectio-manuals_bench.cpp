// Every page of the manuals the packages of scripts/deps/ install, drawn by
// lectio-render and by mutool draw as whole processes, one process a manual on each side, at
// 72 and at 150 dpi. Prints the medians, ours / mutool over interleaved pairs, mutool against
// itself and the load average (bench/ProcessPairs.h).
// Usage: lectio-manuals_bench [PAIRS] [OTHER-LECTIO-RENDER]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <kel_test/ShippedManuals.h>

#include "ProcessPairs.h"

namespace fs = std::filesystem;

namespace {

// qpdf's page count; 0 when it cannot tell.
int PageCount(const std::string& pdf) {
  return benchprocess::CommandNumber("qpdf --show-npages '" + pdf + "' 2>/dev/null");
}

struct Sets {
  std::vector<std::vector<std::string>> ours, mutool;
};

struct Manual {
  std::string copy;
  int pages;
};

// Plain copies of the manuals (two are shipped gzip-compressed) in `dir`, with their page
// counts; empty when one is missing.
std::vector<Manual> CopyManuals(const fs::path& dir) {
  std::vector<Manual> manuals;
  for (const char* manual : kel_test::kShippedManuals) {
    const std::string copy = (dir / (std::to_string(manuals.size()) + ".pdf")).string();
    const std::string command = "zcat -f '" + std::string(manual) + "' > '" + copy + "' 2>/dev/null";
    const int pages = fs::exists(manual) && std::system(command.c_str()) == 0 ? PageCount(copy) : 0;
    if (pages == 0) {
      std::fprintf(stderr, "lectio-manuals_bench: %s is missing or unreadable (scripts/install-deps)\n",
                   manual);
      return {};
    }
    manuals.push_back({copy, pages});
  }
  return manuals;
}

Sets CommandsAt(const std::string& lectioRender, const std::vector<Manual>& manuals,
                const fs::path& dir, const std::string& dpi) {
  Sets sets;
  const std::string ours = (dir / "ours-%d.png").string(), peer = (dir / "mutool-%d.png").string();
  for (const Manual& manual : manuals) {
    const std::string range = "1-" + std::to_string(manual.pages);
    sets.ours.push_back({lectioRender, manual.copy, range, dpi, ours});
    sets.mutool.push_back({"mutool", "draw", "-q", "-r", dpi, "-o", peer, manual.copy, range});
  }
  return sets;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string ours = argc > 2 ? argv[2] : LECTIO_RENDER;
  const fs::path dir = fs::temp_directory_path() / ("lectio-manuals-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::vector<Manual> manuals = CopyManuals(dir);
  int pages = 0;
  for (const Manual& manual : manuals) pages += manual.pages;
  bool ok = !manuals.empty();
  if (ok) {
    std::printf("%d pages of %zu manuals, one process a manual on each side\n", pages,
                manuals.size());
    benchprocess::PrintHeader();
  }
  for (const char* dpi : {"72", "150"}) {
    if (!ok) break;
    const Sets sets = CommandsAt(ours, manuals, dir, dpi);
    ok &= benchprocess::SetRow(std::string("manuals, ") + dpi + " dpi", sets.ours, sets.mutool, pairs);
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
