// Every page of the valgrind manual drawn at 72 dpi by the reader and the raster renderer
// into a discarded raster, beside `mutool draw -r 72 -o /dev/null -F ppm` of the same file,
// in one run. BM_PairsVsMutool alternates the two (so both see the same load of a shared
// machine) and reports the medians and the ratio of each pair, mutool's seconds over
// Lectio's (above 1: Lectio draws more pages per second), as its median, lowest and highest.
// The same ratio of CPU seconds (mutool's as a finished child, with its shell) is reported
// too: on a loaded machine it moves less than wall time. BM_LectioRender times Lectio alone
// (one reader, pages drawn again).
#include <benchmark/benchmark.h>

#include "ManualBench.h"
#include "PairTiming.h"

#include <lectio/Lectio.h>
#include <pictor/Fonts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

void BM_PairsVsMutool(benchmark::State& state) {
  if (!fs::exists(kManual)) {
    state.SkipWithError("valgrind's manual is not installed");
    return;
  }
  constexpr int kPairs = 11;
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  std::vector<double> ours, peer, ratio, cpuRatio;
  int pages = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      // A fresh reader each time: its fonts are loaded again, as mutool's are.
      const double cpuStart = pairtiming::ThreadSeconds();
      const auto start = std::chrono::steady_clock::now();
      {
        Lectio::CLectio reader(fonts);
        if (!reader.LoadFromFile(manual().wstring())) {
          state.SkipWithError("the manual does not open");
          break;
        }
        pages = drawAll(&reader);
      }
      ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      const double ourCpu = pairtiming::ThreadSeconds() - cpuStart;
      const double childStart = pairtiming::ChildrenSeconds();
      peer.push_back(mutoolSeconds());
      if (peer.back() < 0) {
        state.SkipWithError("mutool draw failed");
        break;
      }
      ratio.push_back(peer.back() / ours.back());
      cpuRatio.push_back((pairtiming::ChildrenSeconds() - childStart) / ourCpu);
    }
  }
  fonts->Release();
  if (ratio.empty()) return;
  const double low = *std::min_element(ratio.begin(), ratio.end());
  const double high = *std::max_element(ratio.begin(), ratio.end());
  state.counters["pages"] = pages;
  state.counters["lectioPagesPerSecond"] = pages / pairtiming::Median(ours);
  state.counters["mutoolPagesPerSecond"] = pages / pairtiming::Median(peer);
  state.counters["mutoolOverLectio"] = pairtiming::Median(ratio);
  state.counters["mutoolOverLectio_min"] = low;
  state.counters["mutoolOverLectio_max"] = high;
  state.counters["mutoolOverLectio_cpu"] = pairtiming::Median(cpuRatio);
  std::printf("%zu pairs, %d pages: lectio %.0f pages/s, mutool draw %.0f pages/s (wall medians); "
              "mutool/lectio wall %.2f (%.2f-%.2f), CPU %.2f (%.2f-%.2f)\n",
              ratio.size(), pages, pages / pairtiming::Median(ours),
              pages / pairtiming::Median(peer), pairtiming::Median(ratio), low, high,
              pairtiming::Median(cpuRatio), *std::min_element(cpuRatio.begin(), cpuRatio.end()),
              *std::max_element(cpuRatio.begin(), cpuRatio.end()));
}

void BM_MutoolDraw(benchmark::State& state) {
  manualbench::TimeMutool(state, mutoolSeconds, "mutool draw failed");
}

BENCHMARK(BM_PairsVsMutool)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LectioRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutoolDraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
