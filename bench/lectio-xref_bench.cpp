// Lectio opening a large PDF and fetching every object with all streams decoded,
// beside `mutool clean -d` and `qpdf --decode-level=all --stream-data=uncompress`
// on the same file, in one run. The file is assembled with `qpdf --empty --pages`
// from real manuals that Debian ships, in classic and object-stream form.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/FileStream.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 125;  // of each manual: 125 x (36 + 17) = 6,625 pages
const char* const kManuals[] = {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"};

fs::path workDir() {
  const fs::path dir = fs::temp_directory_path() / "lectio-xref-bench";
  fs::create_directories(dir);
  return dir;
}

bool run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The assembled file: 0 classic, 1 object streams. Made once per machine.
const fs::path& bigPdf(int layout) {
  static fs::path files[2];
  if (!files[layout].empty()) return files[layout];
  const fs::path dir = workDir();
  const fs::path classic = dir / "big-classic.pdf", objstm = dir / "big-objstm.pdf";
  if (!fs::exists(classic) || !fs::exists(objstm)) {
    // Distinct file names, so that qpdf copies every page with all it uses.
    std::string pages;
    for (int i = 0; i < kCopies; ++i)
      for (int m = 0; m < 2; ++m) {
        const fs::path copy =
            dir / ("part-" + std::to_string(i) + "-" + std::to_string(m) + ".pdf");
        if (!fs::exists(copy)) fs::copy_file(kManuals[m], copy);
        pages += " '" + copy.string() + "'";
      }
    run("qpdf --empty --object-streams=disable --pages" + pages + " -- '" + classic.string() + "'");
    run("qpdf --object-streams=generate '" + classic.string() + "' '" + objstm.string() + "'");
  }
  files[0] = classic;
  files[1] = objstm;
  return files[layout];
}

// Opens the file and fetches every object, reading each stream through its filters.
long long fetchEverything(const fs::path& file) {
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) return -1;
  long long bytes = 0;
  {
    PdfObject noDict;
    noDict.initNull();
    FileStream base(f, 0, false, 0, &noDict);
    XRefTable xref(&base, false);
    char buffer[65536];
    for (int num = 0; num < xref.getEntryCount(); ++num) {
      const XRefEntry* entry = xref.getEntry(num);
      if (entry->kind == 0 || entry->offset < 0) continue;
      PdfObject obj;
      xref.fetch(num, entry->kind == 1 ? entry->generation : 0, &obj);
      if (obj.isStream()) {
        Stream* stream = obj.getStream();
        stream->reset();
        int n;
        while ((n = stream->readBlock(buffer, sizeof buffer)) > 0) bytes += n;
        stream->close();
      }
      obj.free();
    }
  }
  fclose(f);
  return bytes;
}

void BM_LectioFetchAll(benchmark::State& state) {
  const fs::path& file = bigPdf(static_cast<int>(state.range(0)));
  long long bytes = 0;
  for (auto _ : state) bytes = fetchEverything(file);
  state.counters["decodedMB"] = static_cast<double>(bytes) / 1e6;
  state.counters["fileMB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

// A peer program on the same file, timed by the wall clock.
void timeCommand(benchmark::State& state, const std::string& prefix, const std::string& suffix) {
  const fs::path& file = bigPdf(static_cast<int>(state.range(0)));
  const std::string command = prefix + " '" + file.string() + "' '" +
                              (workDir() / "peer-out.pdf").string() + "'" + suffix +
                              " > /dev/null 2>&1";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!run(command)) state.SkipWithError(("failed: " + command).c_str());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_MutoolClean(benchmark::State& state) {
  timeCommand(state, "mutool clean -d", "");
}

void BM_QpdfUncompress(benchmark::State& state) {
  timeCommand(state, "qpdf --decode-level=all --stream-data=uncompress", "");
}

BENCHMARK(BM_LectioFetchAll)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_MutoolClean)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_QpdfUncompress)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
