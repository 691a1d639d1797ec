// Writes new documents of N pages, each with a small content stream, into memory and reports
// pages per second and bytes written. The complexity fit over N shows that serialisation stays
// linear in the number of objects.
#include <benchmark/benchmark.h>

#include <string>

#include "document/Document.h"
#include "document/Pages.h"
#include "objects/Stream.h"

namespace {

const char kContent[] =
    "q\n1 0 0 RG\n2 w\n72 72 m\n523 770 l\nS\nBT\n/F1 12 Tf\n72 720 Td\n(Page) Tj\nET\nQ\n";

void WriteDocument(benchmark::State& state, bool compress) {
  const int pages = static_cast<int>(state.range(0));
  int64_t bytes = 0;
  for (auto _ : state) {
    Scribo::CDocument document;
    document.CreateNew();
    document.SetCompressionMode(compress ? 15 : 0);
    for (int i = 0; i < pages; ++i) document.AddPage()->GetStream()->WriteStr(kContent);
    Scribo::CMemoryStream out;
    document.SaveToStream(&out);
    bytes = out.Size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["bytes_written"] = static_cast<double>(bytes);
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
  state.SetComplexityN(pages);
}

void BM_WritePages(benchmark::State& state) {
  WriteDocument(state, false);
}
void BM_WritePagesFlate(benchmark::State& state) {
  WriteDocument(state, true);
}

}  // namespace

BENCHMARK(BM_WritePages)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePagesFlate)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
