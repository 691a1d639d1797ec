// Lectio opening a large PDF, loading every page and fetching every object with
// all streams decoded, beside `mutool clean -d` and `qpdf --decode-level=all --stream-data=uncompress`
// on the same file, in one run. The file is assembled with `qpdf --empty --pages`
// from real manuals that Debian ships, in classic and object-stream form. The floor is
// zlib's inflate alone over the same Flate data, held in memory.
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
#include "core/GString.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/XRefTable.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"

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

// Fetches every object of the table in turn and hands it to `visit` before freeing it.
template <typename Visit>
void forEachObject(XRefTable& xref, Visit visit) {
  for (int num = 0; num < xref.getEntryCount(); ++num) {
    const XRefEntry* entry = xref.getEntry(num);
    if (entry->kind == 0 || entry->offset < 0) continue;
    PdfObject obj;
    xref.fetch(num, entry->kind == 1 ? entry->generation : 0, &obj);
    visit(obj);
    obj.free();
  }
}

// Opens the file as a document, loads every page as a reader does, then fetches
// every object, reading each stream through its filters.
long long fetchEverything(const fs::path& file) {
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  if (!doc.isOk()) return -1;
  for (int n = 1; n <= doc.getNumPages(); ++n) doc.getCatalog()->getPage(n);
  long long bytes = 0;
  std::vector<char> buffer(1 << 16);
  forEachObject(*doc.getXRef(), [&](PdfObject& obj) {
    if (!obj.isStream()) return;
    Stream* stream = obj.getStream();
    stream->reset();
    int n;
    while ((n = stream->readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0) bytes += n;
    stream->close();
  });
  return bytes;
}

// The raw bytes of every Flate-encoded stream of the file, as stored, read once.
std::vector<std::string> flatePayloads(const fs::path& file) {
  std::vector<std::string> payloads;
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  if (!doc.isOk()) return payloads;
  std::vector<char> buffer(1 << 16);
  forEachObject(*doc.getXRef(), [&](PdfObject& obj) {
    if (!obj.isStream() || obj.getStream()->getKind() != streamKindFlate) return;
    Stream* raw = obj.getStream()->getUndecodedStream();
    raw->reset();
    std::string bytes;
    int n;
    while ((n = raw->readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0)
      bytes.append(buffer.data(), static_cast<size_t>(n));
    payloads.push_back(std::move(bytes));
  });
  return payloads;
}

// zlib inflating every payload into a 64 KiB buffer; gives the bytes produced.
long long inflateAll(const std::vector<std::string>& payloads) {
  static unsigned char out[1 << 16];
  long long total = 0;
  for (const std::string& payload : payloads) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) continue;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    z.avail_in = static_cast<uInt>(payload.size());
    int status;
    do {  // ends at the stream's end, or when damaged or cut short
      z.next_out = out;
      z.avail_out = sizeof out;
      status = inflate(&z, Z_NO_FLUSH);
      total += static_cast<long long>(sizeof out - z.avail_out);
    } while (status == Z_OK);
    inflateEnd(&z);
  }
  return total;
}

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
