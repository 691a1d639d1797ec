// Decoding speed of Lectio's Flate and DCT decoders, each beside the reference library
// (zlib's inflate, libjpeg-turbo) on the same data in the same run. Figures are bytes of
// decoded output per second.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "PairTiming.h"
#include "core/GlobalSettings.h"
#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "core/filter-dct.h"
#include "core/filter-flate.h"

namespace {

// Page-content-like text: operators, numbers and repeated names.
std::string contentStream(size_t size) {
  // The fixed seed makes the text repeat from run to run, so the figures of separate runs can be
  // compared.
  std::mt19937 random(7);
  std::string text;
  while (text.size() < size) {
    text += "BT /F" + std::to_string(random() % 4) + " " + std::to_string(random() % 20 + 6) +
            " Tf " + std::to_string(random() % 600) + " " + std::to_string(random() % 800) +
            " Td (" + std::string(random() % 30 + 1, static_cast<char>('a' + random() % 26)) +
            ") Tj ET\n";
    if (random() % 8 == 0) text += std::to_string(random()) + " 0 0 RG q 1 0 0 1 0 0 cm Q\n";
  }
  // The loop can overshoot by part of a block; the cut to exactly size is what lets the zlib
  // benchmarks use an output buffer of 4 << 20 bytes with nothing to spare.
  text.resize(size);
  return text;
}

// Reads a Lectio decoder over bytes to the end; gives the count decoded.
template <typename Make>
size_t decodeWithLectio(const std::string& input, Make make) {
  PdfObject dict;
  dict.initNull();
  std::unique_ptr<Stream> stream(
      make(new MemStream(input.data(), 0, static_cast<unsigned>(input.size()), &dict)));
  stream->reset();
  // Each read overwrites the last: the output is counted, not kept. Being static, the buffer is
  // shared by the calls of one instantiation, so two threads must not run the same one at once.
  static char buffer[65536];
  size_t total = 0;
  int n;
  while ((n = stream->readBlock(buffer, sizeof buffer)) > 0) total += static_cast<size_t>(n);
  return total;
}

const std::string& flateInput() {
  // Generated and compressed on the first call only; the benchmarks fetch it before their loops,
  // which keeps that cost out of the timing.
  static const std::string data = benchdata::zlibCompress(contentStream(4 << 20));
  return data;
}

void BM_FlateLectio(benchmark::State& state) {
  const std::string& input = flateInput();
  size_t total = 0;
  for (auto _ : state) {
    total = decodeWithLectio(input, [](Stream* s) { return new FlateStream(s, 1, 1, 1, 8); });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void BM_FlateZlib(benchmark::State& state) {
  const std::string& input = flateInput();
  std::vector<unsigned char> out(4 << 20);
  for (auto _ : state) {
    // uncompress takes the room in the buffer through size and writes the decoded length back, so
    // it is set again before each call.
    uLongf size = out.size();
    uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(input.data()), input.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

const std::string& jpegInput(bool progressive) {
  // The first call encodes both images, whichever is asked for; later calls only choose between
  // them.
  static const std::string baseline = benchdata::jpegImage(2000, 1500, false);
  static const std::string multiScan = benchdata::jpegImage(2000, 1500, true);
  return progressive ? multiScan : baseline;
}

void BM_DCTLectio(benchmark::State& state) {
  const std::string& input = jpegInput(state.range(0) != 0);
  size_t total = 0;
  for (auto _ : state) {
    total = decodeWithLectio(input, [](Stream* s) { return new DCTStream(s, -1); });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

// libjpeg-turbo with the settings closest to ours: integer IDCT, no smooth upsampling.
size_t decodeWithLibjpeg(const std::string& input) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // Has to be in place before jpeg_create_decompress, which may already report errors through it.
  // The standard handler ends the process on a fatal error, so a failed decode does not return to
  // the caller.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header fills in the defaults and jpeg_start_decompress acts on the settings, so
  // changes to them belong between the two calls.
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  // The output dimensions are known only after jpeg_start_decompress. A 2000-pixel RGB row takes
  // 6,000 bytes, and 1,500 such rows add up to 9,000,000.
  std::vector<unsigned char> row(static_cast<size_t>(cinfo.output_width) *
                                 cinfo.output_components);
  size_t total = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    total += row.size();
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return total;
}

void BM_DCTLibjpeg(benchmark::State& state) {
  const std::string& input = jpegInput(state.range(0) != 0);
  size_t total = 0;
  for (auto _ : state) total = decodeWithLibjpeg(input);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

// Mean time of one call, taken over the whole run of repeats so that the clock is read only twice.
// repeats is the divisor and must be above zero.
template <typename Work>
double secondsOf(Work work, int repeats) {
  const double start = pairtiming::ThreadSeconds();
  for (int i = 0; i < repeats; ++i) work();
  return (pairtiming::ThreadSeconds() - start) / repeats;
}


// Ours and the reference in interleaved pairs on the same data, each side of a pair the
// mean of a few decodes: medians of both, and the ratio ours / reference of each pair
// (median, lowest, highest), printed as one line.
template <typename Ours, typename Reference>
void comparePairs(benchmark::State& state, const char* what, const char* reference, Ours ours,
                  Reference ref) {
  constexpr int kPairs = 9;
  constexpr int kRepeats = 5;
  std::vector<double> oursSeconds, refSeconds, ratio;
  for (auto _ : state) {
    // The two sides run back to back so that a drift in processor speed hits both halves of a pair
    // and largely cancels in its ratio. One iteration makes 9 pairs, 45 decodes a side.
    for (int i = 0; i < kPairs; ++i) {
      oursSeconds.push_back(secondsOf(ours, kRepeats));
      refSeconds.push_back(secondsOf(ref, kRepeats));
      ratio.push_back(oursSeconds.back() / refSeconds.back());
    }
  }
  const double low = *std::min_element(ratio.begin(), ratio.end());
  const double high = *std::max_element(ratio.begin(), ratio.end());
  state.counters["lectio_ms"] = pairtiming::Median(oursSeconds) * 1e3;
  state.counters["reference_ms"] = pairtiming::Median(refSeconds) * 1e3;
  // The median of the pairs' ratios, not the ratio of the two medians: with ours at 10, 20, 30 ms
  // against 10, 10, 30 ms the ratios are 1, 2, 1 and give 1, where the medians would give 20 / 10
  // = 2. Below 1 Lectio is the faster.
  state.counters["ratio"] = pairtiming::Median(ratio);
  state.counters["ratio_min"] = low;
  state.counters["ratio_max"] = high;
  printf("%s, %zu pairs (thread CPU time): lectio %.2f ms, %s %.2f ms, lectio/%s %.2f (%.2f-%.2f)\n",
         what, ratio.size(), pairtiming::Median(oursSeconds) * 1e3, reference, pairtiming::Median(refSeconds) * 1e3,
         reference, pairtiming::Median(ratio), low, high);
}

void BM_DCTPairs(benchmark::State& state) {
  const bool progressive = state.range(0) != 0;
  const std::string& input = jpegInput(progressive);
  comparePairs(
      state, progressive ? "DCT progressive" : "DCT baseline 2x2", "libjpeg-turbo",
      [&] { benchmark::DoNotOptimize(decodeWithLectio(input, [](Stream* s) { return new DCTStream(s, -1); })); },
      [&] { benchmark::DoNotOptimize(decodeWithLibjpeg(input)); });
}

void BM_FlatePairs(benchmark::State& state) {
  const std::string& input = flateInput();
  // Allocated once outside the timed lambdas, so the zlib side is not charged for it.
  std::vector<unsigned char> out(4 << 20);
  comparePairs(
      state, "Flate, 4 MiB of text", "zlib",
      [&] {
        benchmark::DoNotOptimize(
            decodeWithLectio(input, [](Stream* s) { return new FlateStream(s, 1, 1, 1, 8); }));
      },
      [&] {
        uLongf size = out.size();
        uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(input.data()), input.size());
        benchmark::DoNotOptimize(out.data());
      });
}

}  // namespace

BENCHMARK(BM_FlateLectio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateZlib)->Unit(benchmark::kMillisecond);
// 0 picks the baseline JPEG, 1 the progressive one.
BENCHMARK(BM_DCTLectio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DCTLibjpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// comparePairs repeats the work itself, so one iteration is enough; more would append further
// pairs to the same lists.
BENCHMARK(BM_DCTPairs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FlatePairs)->Iterations(1)->Unit(benchmark::kSecond);
