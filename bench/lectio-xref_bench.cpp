// Lectio opening a large PDF, loading every page and fetching every object with
// all streams decoded, beside `mutool clean -d` and `qpdf --decode-level=all --stream-data=uncompress`
// on the same file, in one run. The file is assembled with `qpdf --empty --pages`
// from real manuals that Debian ships, in classic and object-stream form. The floor is
// zlib's inflate alone over the same Flate data, held in memory. The whole-process
// comparison, nothing subtracted, is lectio-xref-process_bench.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "XrefBenchFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace xrefbench;

void BM_InflateFloor(benchmark::State& state) {
  const std::vector<std::string> payloads = flatePayloads(bigPdf(static_cast<int>(state.range(0))));
  long long bytes = 0;
  for (auto _ : state) bytes = inflateAll(payloads);
  state.counters["streams"] = static_cast<double>(payloads.size());
  state.counters["inflatedMB"] = static_cast<double>(bytes) / 1e6;
}

void BM_LectioFetchAll(benchmark::State& state) {
  const fs::path& file = bigPdf(static_cast<int>(state.range(0)));
  long long bytes = 0;
  for (auto _ : state) bytes = fetchEverything(file);
  state.counters["decodedMB"] = static_cast<double>(bytes) / 1e6;
  state.counters["fileMB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

std::string peerCommand(const std::string& prefix, const fs::path& file) {
  return prefix + " '" + file.string() + "' '" + (workDir() / "peer-out.pdf").string() +
         "' > /dev/null 2>&1";
}

// A peer program on the same file, timed by the wall clock.
void timeCommand(benchmark::State& state, const std::string& prefix) {
  const std::string command = peerCommand(prefix, bigPdf(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!run(command)) state.SkipWithError(("failed: " + command).c_str());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

template <typename Work>
double cpuSecondsOf(Work work) {
  const double start = pairtiming::ThreadSeconds();
  work();
  return pairtiming::ThreadSeconds() - start;
}


// Lectio and `mutool clean -d` in interleaved pairs on the same file, so that
// both see the same load, by CPU time (Lectio's thread, mutool's process): medians
// of each, and the ratio Lectio / mutool of each pair (median, lowest, highest);
// the same for zlib's inflate floor. Also printed as one line.
void BM_PairsVsMutool(benchmark::State& state) {
  const int layout = static_cast<int>(state.range(0));
  const fs::path& file = bigPdf(layout);
  const std::string mutool = peerCommand("mutool clean -d", file);
  constexpr int kPairs = 7;
  const std::vector<std::string> payloads = flatePayloads(file);
  std::vector<double> ours, peer, floor, ratio, overFloor, wallRatio;
  auto wallNow = [] { return std::chrono::steady_clock::now(); };
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      const auto oursStart = wallNow();
      ours.push_back(cpuSecondsOf([&] { benchmark::DoNotOptimize(fetchEverything(file)); }));
      const auto peerStart = wallNow();
      const double before = pairtiming::ChildrenSeconds();
      if (!run(mutool)) state.SkipWithError(("failed: " + mutool).c_str());
      peer.push_back(pairtiming::ChildrenSeconds() - before);
      wallRatio.push_back(std::chrono::duration<double>(peerStart - oursStart).count() /
                          std::chrono::duration<double>(wallNow() - peerStart).count());
      floor.push_back(cpuSecondsOf([&] { benchmark::DoNotOptimize(inflateAll(payloads)); }));
      ratio.push_back(ours.back() / peer.back());
      overFloor.push_back(ours.back() / floor.back());
    }
  }
  state.counters["lectio_s"] = pairtiming::Median(ours);
  state.counters["mutool_s"] = pairtiming::Median(peer);
  state.counters["floor_s"] = pairtiming::Median(floor);
  state.counters["ratio"] = pairtiming::Median(ratio);
  state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["over_floor"] = pairtiming::Median(overFloor);
  printf("%s, %zu pairs (CPU time): lectio %.3f s, mutool clean -d %.3f s, lectio/mutool %.2f (%.2f-%.2f); "
         "zlib inflate floor %.3f s, lectio/floor %.2f (%.2f-%.2f)\n",
         layout ? "object streams" : "classic", ratio.size(), pairtiming::Median(ours), pairtiming::Median(peer),
         pairtiming::Median(ratio), state.counters["ratio_min"].value, state.counters["ratio_max"].value,
         pairtiming::Median(floor), pairtiming::Median(overFloor), *std::min_element(overFloor.begin(), overFloor.end()),
         *std::max_element(overFloor.begin(), overFloor.end()));
  state.counters["wall_ratio"] = pairtiming::Median(wallRatio);
  printf("  by the wall clock: lectio/mutool %.2f (%.2f-%.2f)\n", pairtiming::Median(wallRatio),
         *std::min_element(wallRatio.begin(), wallRatio.end()),
         *std::max_element(wallRatio.begin(), wallRatio.end()));
}

void BM_MutoolClean(benchmark::State& state) {
  timeCommand(state, "mutool clean -d");
}

void BM_QpdfUncompress(benchmark::State& state) {
  timeCommand(state, "qpdf --decode-level=all --stream-data=uncompress");
}

BENCHMARK(BM_PairsVsMutool)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_InflateFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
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
