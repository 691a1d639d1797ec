// Decoding speed of Lectio's JBIG2 decoder beside Debian's jbig2dec on the same data in
// the same run: a page-sized generic region and a page-sized text region with its symbol
// dictionary (in the globals, as PDF writers put it). jbig2dec runs as a process writing
// its page to /dev/null; its start-up, measured on a one-segment stream, is reported
// apart, and the Lectio figures carry the ratio of jbig2dec's time (start-up taken off)
// to theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/GlobalSettings.h"
#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "core/filter-jbig2.h"
#include "core/tests/jbig2_test_encoder.h"

namespace {

using namespace jbig2test;

constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi

struct Data {
  std::string globals;
  std::string page;
};

const Data& genericData() {
  static const Data data{"", pageInfo(1, kWidth, kHeight) +
                                 genericRegion(2, 38, pageImage(kWidth, kHeight, 7),
                                               0, 0, nominalGeneric(0)) +
                                 endOfPage(3)};
  return data;
}

const Data& textData() {
  static const Data data = [] {
    std::mt19937 random(5);
    std::vector<Image> symbols;
    for (int i = 0; i < 120; ++i)
      symbols.push_back(glyph(14 + static_cast<int>(random() % 16), 24 + static_cast<int>(random() % 12), random));
    std::vector<Image> ordered;
    for (size_t i : dictionaryOrder(symbols)) ordered.push_back(symbols[i]);
    std::vector<Instance> instances;
    for (int y = 60; y + 40 < kHeight; y += 44)
      for (int x = 80; x + 32 < kWidth; x += 34)
        instances.push_back({random() % ordered.size(), x, y, nullptr});
    return Data{symbolDictionary(1, symbols, {}),
                pageInfo(2, kWidth, kHeight) +
                    textRegion(3, 6, {1}, kWidth, kHeight, ordered, instances, {}) + endOfPage(4)};
  }();
  return data;
}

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

void runJbig2dec(benchmark::State& state, const std::string& name, const Data& data) {
  const std::string page = writeFile(name + ".page", data.page).string();
  const std::string globals = data.globals.empty() ? "" : writeFile(name + ".globals", data.globals).string() + " ";
  const std::string command = "jbig2dec -q -e -t pbm -o /dev/null " + globals + page;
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
  char buffer[65536];
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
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
    size_t bytes = 0;
    int n;
    while ((n = stream.readBlock(buffer, sizeof buffer)) > 0) bytes += static_cast<size_t>(n);
    benchmark::DoNotOptimize(bytes);
    stream.close();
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

void BM_Jbig2decStartup(benchmark::State& state) {
  runJbig2dec(state, "startup", Data{"", pageInfo(1, 8, 8) + endOfPage(2)});
}
void BM_GenericJbig2dec(benchmark::State& state) { runJbig2dec(state, "generic", genericData()); }
void BM_GenericLectio(benchmark::State& state) { runLectio(state, "generic", genericData()); }
void BM_TextJbig2dec(benchmark::State& state) { runJbig2dec(state, "text", textData()); }
void BM_TextLectio(benchmark::State& state) { runLectio(state, "text", textData()); }

}  // namespace

BENCHMARK(BM_Jbig2decStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GenericJbig2dec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GenericLectio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextJbig2dec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextLectio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
