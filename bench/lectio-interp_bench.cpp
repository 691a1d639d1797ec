// Lectio's content interpreter drawing every page of a large Debian manual onto
// a device that does nothing, beside `mutool trace` of the same file to
// /dev/null, in one run. BM_LectioInterpret also times mutool once after its
// own iterations and reports pages per second of both and their ratio
// (mutoolSeconds / lectioSeconds: above 1 means Lectio is faster).
// Text is shown glyph by glyph, images are handed over and form XObjects are
// run, as mutool's trace does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ManualBench.h"
#include "core/GString.h"
#include "core/GlobalSettings.h"
#include "document/PdfDocument.h"

namespace {

namespace fs = std::filesystem;

const char kManual[] = "/usr/share/doc/valgrind/valgrind_manual.pdf.gz";

// Takes every call and does nothing; text comes glyph by glyph.
class NullOutputDev : public OutputDev {
 public:
  bool isUpsideDown() override { return true; }
  bool usesDrawChar() override { return true; }
  bool interpretsType3Chars() override { return false; }
};

// Fonts read their encodings and metrics through the reader settings, which
// the reader front installs for its documents.
struct InstalledSettings {
  GlobalSettings settings;
  InstalledSettings() { globalSettings = &settings; }
  ~InstalledSettings() { globalSettings = nullptr; }
};

const fs::path& manual() {
  static const fs::path file = manualbench::Decompressed(kManual, "lectio-interp-bench");
  return file;
}

int interpretAll(PdfDocument* doc) {
  NullOutputDev dev;
  const int pages = doc->getNumPages();
  for (int page = 1; page <= pages; ++page) {
    doc->displayPage(&dev, page, 72, 72, 0, false, true, false);
  }
  return pages;
}

double mutoolSeconds() {
  return manualbench::CommandSeconds("mutool trace '" + manual().string() + "' > /dev/null 2>&1");
}

void BM_LectioInterpret(benchmark::State& state) {
  if (!fs::exists(kManual)) {
    state.SkipWithError("valgrind's manual is not installed");
    return;
  }
  InstalledSettings settings;
  GString name(manual().c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  if (!doc.isOk()) {
    state.SkipWithError("the manual does not open");
    return;
  }
  int pages = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pages = interpretAll(&doc);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  manualbench::Report(state, pages, seconds / static_cast<double>(state.iterations()),
                      mutoolSeconds());
}

void BM_MutoolTrace(benchmark::State& state) {
  manualbench::TimeMutool(state, mutoolSeconds, "mutool trace failed");
}

BENCHMARK(BM_LectioInterpret)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutoolTrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
