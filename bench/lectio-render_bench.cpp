// Every page of the valgrind manual drawn at 72 dpi by the reader and the raster renderer
// into a discarded raster, beside `mutool draw -r 72 -o /dev/null -F ppm` of the same file,
// in one run. BM_LectioRender also times mutool once after its own iterations and reports
// pages per second of both and their ratio (mutoolSeconds / lectioSeconds: above 1 means
// Lectio is faster).
#include <benchmark/benchmark.h>

#include "ManualBench.h"

#include <lectio/Lectio.h>
#include <pictor/Fonts.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kManual[] = "/usr/share/doc/valgrind/valgrind_manual.pdf.gz";

const fs::path& manual() {
  static const fs::path file = manualbench::Decompressed(kManual, "lectio-render-bench");
  return file;
}

int drawAll(Lectio::CLectio* reader) {
  const int pages = reader->GetPagesCount();
  for (int page = 0; page < pages; ++page) {
    double width = 0, height = 0, dpiX = 72, dpiY = 72;
    reader->GetPageInfo(page, &width, &height, &dpiX, &dpiY);
    std::unique_ptr<unsigned char[]> pixels(reader->ConvertToPixels(
        page, int(std::ceil(width / dpiX * 72 - 0.01)), int(std::ceil(height / dpiY * 72 - 0.01))));
    benchmark::DoNotOptimize(pixels.get());
  }
  return pages;
}

double mutoolSeconds() {
  return manualbench::CommandSeconds("mutool draw -q -r 72 -o /dev/null -F ppm '" +
                                     manual().string() + "' > /dev/null 2>&1");
}

void BM_LectioRender(benchmark::State& state) {
  if (!fs::exists(kManual)) {
    state.SkipWithError("valgrind's manual is not installed");
    return;
  }
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  {
    Lectio::CLectio reader(fonts);
    if (!reader.LoadFromFile(manual().wstring())) {
      state.SkipWithError("the manual does not open");
    } else {
      int pages = 0;
      double seconds = 0;
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pages = drawAll(&reader);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      manualbench::Report(state, pages, seconds / static_cast<double>(state.iterations()),
                          mutoolSeconds());
    }
  }
  fonts->Release();
}

void BM_MutoolDraw(benchmark::State& state) {
  manualbench::TimeMutool(state, mutoolSeconds, "mutool draw failed");
}

BENCHMARK(BM_LectioRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutoolDraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
