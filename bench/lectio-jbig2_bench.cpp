// Decoding speed of Lectio's JBIG2 decoder beside Debian's jbig2dec on the same data in
// the same run: a page-sized generic region and a page-sized text region with its symbol
// dictionary (in the globals, as PDF writers put it). jbig2dec runs as a process writing
// its page to /dev/null; its start-up, measured on a one-segment stream, is reported
// apart, and the Lectio figures carry the ratio of jbig2dec's time (start-up taken off)
// to theirs. The whole-process comparison, nothing subtracted, is lectio-jbig2-process_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Jbig2BenchData.h"
#include "PairTiming.h"
#include "core/GlobalSettings.h"
#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "core/filter-jbig2.h"

namespace {

using namespace jbig2bench;

std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "lectio-jbig2-bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return dir / name;
}

// Seconds per run of each peer, kept for the ratios.
std::map<std::string, double>& peerSeconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

size_t decodeWithLectio(const Data& data) {
  PdfObject dict, globals, none;
  dict.initNull();
  none.initNull();
  if (data.globals.empty())
    globals.initNull();
  else
    globals.initStream(new MemStream(data.globals.data(), 0, static_cast<unsigned>(data.globals.size()), &none));
  JBIG2Stream stream(new MemStream(data.page.data(), 0, static_cast<unsigned>(data.page.size()), &dict), &globals);
  globals.free();
  stream.reset();
  static char buffer[65536];
  size_t bytes = 0;
  int n;
  while ((n = stream.readBlock(buffer, sizeof buffer)) > 0) bytes += static_cast<size_t>(n);
  stream.close();
  return bytes;
}

std::string jbig2decCommand(const std::string& name, const Data& data) {
  const std::string page = writeFile(name + ".page", data.page).string();
  const std::string globals = data.globals.empty() ? "" : writeFile(name + ".globals", data.globals).string() + " ";
  return "jbig2dec -q -e -t pbm -o /dev/null " + globals + page;
}

void runJbig2dec(benchmark::State& state, const std::string& name, const Data& data) {
  const std::string command = jbig2decCommand(name, data);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("jbig2dec failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  peerSeconds()[name] = total / static_cast<double>(state.iterations());
}

void runLectio(benchmark::State& state, const std::string& name, const Data& data) {
  static GlobalSettings quiet;
  quiet.setErrQuiet(1);
  globalSettings = &quiet;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decodeWithLectio(data));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double ours = total / static_cast<double>(state.iterations());
  const auto& peers = peerSeconds();
  if (peers.count(name) && peers.count("startup")) {
    state.counters["jbig2dec/lectio"] = (peers.at(name) - peers.at("startup")) / ours;
    state.counters["jbig2dec_with_startup/lectio"] = peers.at(name) / ours;
  }
  globalSettings = nullptr;
}

// Lectio and jbig2dec in interleaved pairs on the same data, by CPU time (less moved by
// the load of a shared machine than the wall clock): Lectio's thread, and jbig2dec's
// process less the median of a process that decodes an empty page, taken beside each
// pair. Prints the medians and the ratio Lectio / jbig2dec (median, lowest, highest).
void BM_PairsVsJbig2dec(benchmark::State& state) {
  const bool text = state.range(0) != 0;
  const Data& data = text ? textData() : genericData();
  const std::string command = jbig2decCommand(text ? "text" : "generic", data);
  const std::string startup = jbig2decCommand("startup", emptyPageData());
  static GlobalSettings quiet;
  quiet.setErrQuiet(1);
  globalSettings = &quiet;
  constexpr int kPairs = 9;
  std::vector<double> ours, peer, empty, ratio;
  auto childTime = [&](const std::string& line) {
    const double before = pairtiming::ChildrenSeconds();
    if (std::system(line.c_str()) != 0) state.SkipWithError(("failed: " + line).c_str());
    return pairtiming::ChildrenSeconds() - before;
  };
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      const double start = pairtiming::ThreadSeconds();
      benchmark::DoNotOptimize(decodeWithLectio(data));
      ours.push_back(pairtiming::ThreadSeconds() - start);
      peer.push_back(childTime(command));
      empty.push_back(childTime(startup));
    }
  }
  const double startupSeconds = pairtiming::Median(empty);
  for (size_t i = 0; i < ours.size(); ++i) ratio.push_back(ours[i] / (peer[i] - startupSeconds));
  const double low = *std::min_element(ratio.begin(), ratio.end());
  const double high = *std::max_element(ratio.begin(), ratio.end());
  state.counters["lectio_ms"] = pairtiming::Median(ours) * 1e3;
  state.counters["jbig2dec_ms"] = (pairtiming::Median(peer) - startupSeconds) * 1e3;
  state.counters["ratio"] = pairtiming::Median(ratio);
  printf("%s, %zu pairs (CPU time): lectio %.1f ms, jbig2dec %.1f ms less %.1f ms start-up, "
         "lectio/jbig2dec %.2f (%.2f-%.2f)\n",
         text ? "text region" : "generic region", ratio.size(), pairtiming::Median(ours) * 1e3,
         pairtiming::Median(peer) * 1e3, startupSeconds * 1e3, pairtiming::Median(ratio), low, high);
  globalSettings = nullptr;
}

void BM_Jbig2decStartup(benchmark::State& state) {
  runJbig2dec(state, "startup", emptyPageData());
}
void BM_GenericJbig2dec(benchmark::State& state) { runJbig2dec(state, "generic", genericData()); }
void BM_GenericLectio(benchmark::State& state) { runLectio(state, "generic", genericData()); }
void BM_TextJbig2dec(benchmark::State& state) { runJbig2dec(state, "text", textData()); }
void BM_TextLectio(benchmark::State& state) { runLectio(state, "text", textData()); }

}  // namespace

BENCHMARK(BM_PairsVsJbig2dec)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Jbig2decStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GenericJbig2dec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GenericLectio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextJbig2dec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextLectio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
