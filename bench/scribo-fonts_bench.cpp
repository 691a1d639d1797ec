// Scribo's fonts: subsetting a large CJK font for 100 characters (beside the whole font's size
// and fontTools' pyftsubset on the same font and text, timed in the same run), and writing
// 1,000 pages of text through CPdfRenderer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/Document.h"
#include "fonts/FontCidTrueType.h"
#include "fonts/FontFileTrueType.h"
#include "fonts/FreeTypeFace.h"
#include "objects/Stream.h"
#include "pictor/Fonts.h"
#include "scribo/PdfRenderer.h"

namespace {

// Two Google Benchmark cases that time work on real system fonts; each first looks for its font
// file and skips with an error when it is absent. The CJK case builds a list of wanted glyphs
// once, then alternates in-process subsetting with runs of an external command and reports
// medians. The text case drives a renderer from first page to saved file in each iteration. Both
// leave their results in the state's counters and delete their temporary file at the end.
const char* const kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char* const kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Widens byte by byte with no decoding, so the result is right only for ASCII text such as the
// font paths above.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// 100 common ideographs from U+4E00 on, every seventh one.
std::vector<uint32_t> HundredIdeographs() {
  std::vector<uint32_t> out;
  // The last of the 100 is 0x4E00 + 99 * 7 = U+50B5.
  for (uint32_t cp = 0x4E00; out.size() < 100; cp += 7) out.push_back(cp);
  return out;
}

// Writes the three-byte form only, so each code point must lie in U+0800 to U+FFFF: U+4E00 becomes
// E4 B8 80.
std::string Utf8(const std::vector<uint32_t>& cps) {
  std::string out;
  for (uint32_t c : cps) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty; five
// samples give the one at index 2.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall time of the whole command, shell and interpreter start-up included; -1 marks a nonzero exit
// status.
double SecondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SubsetCjk100(benchmark::State& state) {
  if (!std::filesystem::exists(kCjkFont)) {
    state.SkipWithError("needs the font /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
    return;
  }
  const std::vector<uint32_t> text = HundredIdeographs();
  // As a Type 0 font embeds it: the kept glyphs renumbered from 0.
  Scribo::TFontSubset subset;
  subset.renumber = true;
  {
    Scribo::CFreeTypeLibrary library;
    auto face = Scribo::CFreeTypeFace::Open(library.Get(), Wide(kCjkFont), 0);
    // Code 0 maps to glyph 0, the missing-glyph shape, so the ideographs take codes 1 to 100.
    subset.codeToGID.push_back(0);
    for (uint32_t cp : text) subset.codeToGID.push_back(uint16_t(face->GetGID(cp)));
    // One flag per glyph of the full face, indexed by the old glyph number; codes that share a
    // glyph set the same flag.
    subset.usedGlyphs.assign(size_t(face->GetGlyphCount()), 0);
    for (uint16_t gid : subset.codeToGID) subset.usedGlyphs[gid] = 1;
  }
  // The peer: fontTools' subsetter on the same face and text, interleaved with ours in
  // pairs so that both see the same load.
  const std::string peerOut = std::filesystem::temp_directory_path() / "scribo-bench-peer.ttf";
  const std::string peerCommand = "/usr/bin/python3 -m fontTools.subset " +
                                  std::string(kCjkFont) + " --font-number=0 --text='" +
                                  Utf8(text) + "' --output-file=" + peerOut + " 2>/dev/null";
  // Loads the font anew on each call, so parsing counts in our time as it does in the peer's. The
  // result goes to memory, not to disk.
  auto subsetOnce = [&] {
    auto font = Scribo::CFontFileTrueType::LoadFromFile(Wide(kCjkFont), 0);
    Scribo::CMemoryStream out;
    font->WriteTTF(&out, &subset);
    return int64_t(out.Size());
  };
  constexpr int kPairs = 5;
  std::vector<double> ours, peer, ratio;
  int64_t bytes = 0;
  double peerBytes = 0;
  // Registered for a single iteration, so the repeats are the pairs inside. The framework's own
  // time covers both programs; the counters separate them.
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      bytes = subsetOnce();
      ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      peer.push_back(SecondsOf(peerCommand));
      // Dividing within a pair lets a load spike hit both sides; the median of these ratios need
      // not equal the ratio of the two medians.
      ratio.push_back(ours.back() / peer.back());
    }
  }
  // Without an output file peerBytes stays 0, and size_ratio is then reported as 0 instead of
  // dividing by it.
  if (std::filesystem::exists(peerOut)) peerBytes = double(std::filesystem::file_size(peerOut));
  std::filesystem::remove(peerOut);
  // Size of the whole collection file, not just of face 0.
  state.counters["whole_font_bytes"] = double(std::filesystem::file_size(kCjkFont));
  state.counters["subset_bytes"] = double(bytes);
  state.counters["pyftsubset_bytes"] = peerBytes;
  state.counters["size_ratio"] = peerBytes > 0 ? double(bytes) / peerBytes : 0;
  state.counters["ours_s"] = Median(ours);
  state.counters["pyftsubset_s"] = Median(peer);
  state.counters["time_ratio"] = Median(ratio);
  std::printf("subset of 100 ideographs, %d pairs: ours %.4f s, %lld bytes; pyftsubset %.3f s, "
              "%.0f bytes; size ours/pyftsubset %.2f; time ours/pyftsubset %.4f (%.4f-%.4f)\n",
              kPairs, Median(ours), static_cast<long long>(bytes), Median(peer), peerBytes,
              state.counters["size_ratio"].value, Median(ratio),
              *std::min_element(ratio.begin(), ratio.end()),
              *std::max_element(ratio.begin(), ratio.end()));
}

void BM_Write1000PagesOfText(benchmark::State& state) {
  if (!std::filesystem::exists(kLatinFont)) {
    state.SkipWithError("needs the font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return;
  }
  const int pages = 1000;
  const std::wstring line = L"The quick brown fox jumps over the lazy dog 0123456789 \u00E9\u00E8";
  const std::string path = std::filesystem::temp_directory_path() / "scribo-bench-text.pdf";
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  uintmax_t bytes = 0;
  for (auto _ : state) {
    CPdfRenderer renderer(fonts);
    for (int p = 0; p < pages; ++p) {
      renderer.NewPage();
      renderer.put_FontPath(Wide(kLatinFont));
      renderer.put_FontSize(10);
      // Fifty lines at y = 20 to 265, which makes 50,000 draw calls per iteration.
      for (int l = 0; l < 50; ++l) renderer.CommandDrawText(line, 15, 20 + 5 * l, 0, 0);
    }
    renderer.SaveToFile(Wide(path));
    bytes = std::filesystem::file_size(path);
  }
  // Each renderer was built on this pointer and is destroyed at the end of its iteration, so the
  // release has to come after the loop.
  fonts->Release();
  std::filesystem::remove(path);
  state.counters["file_bytes"] = double(bytes);
  // The flag multiplies by the iteration count and divides by the elapsed time: 3 iterations in 6
  // s give 3000 / 6 = 500 pages per second.
  state.counters["pages_per_second"] =
      benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_SubsetCjk100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Write1000PagesOfText)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
