// Pages whose cost is in a tint transform of many inks or in large Type 3 glyph procedures,
// drawn by `lectio-render` and by `mutool draw` as whole processes in interleaved pairs, with
// mutool against itself as the control, the load average and both programs' peak memory
// beside each row:
// - 1200 x 1600 photo-like pictures of 5 and 8 inks over a CMYK alternate on a 576 x 768
//   point page, their tint transform a sampled (type 0) function of two samples an ink (32
//   and 256 corners around every input) or a calculator (type 4) function that mixes the inks;
// - an A3 page of 500 glyphs of a Type 3 font of 100 outline glyphs whose procedures are 1 to
//   50 KB of path;
// - a page of 400 glyphs of a Type 3 font of 40 glyphs whose procedures are 300 to 580 KB;
// - one coloured glyph whose procedure is a square and 40 MiB of white space (flate), shown
//   10, 40 and 160 times: the cost must grow with the file, not with the glyphs shown.
//
// Run: taskset -c N build/release/bench/lectio-inks-glyphs_bench [PAIRS [LECTIO-RENDER
// [ROW]]], or --write FOLDER for the documents alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "PageDocuments.h"
#include "ProcessPairs.h"

namespace {

namespace fs = std::filesystem;
using benchdata::OnePagePdf;
using benchdata::StreamObject;

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// `inks` components a sample, 8 bits each: smooth gradients in directions of their own,
// noise and blocks, so that nearly every sample differs from its neighbours.
std::string InkSamples(int width, int height, int inks) {
  std::mt19937 random(23);
  std::string samples(size_t(width) * size_t(height) * size_t(inks), '\0');
  size_t at = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int i = 0; i < inks; ++i) {
        const int ramp = ((x * (i + 1) + y * (inks - i)) * 255 / (width + height)) % 256;
        const int block = (x / 60 + y / 60 + i) % 3 == 0 ? 60 : 0;
        samples[at++] = char((ramp / 2 + block + int(random() % 32)) & 0xff);
      }
  return samples;
}

// Each ink's CMYK, by ink.
double InkCmyk(int ink, int k) {
  static const double kInks[8][4] = {{0.9, 0.1, 0, 0},   {0.1, 0.8, 0.1, 0}, {0, 0.2, 0.9, 0},
                                     {0, 0, 0, 0.7},     {0.5, 0, 0.6, 0},   {0.2, 0.6, 0, 0.1},
                                     {0.3, 0.3, 0.3, 0}, {0, 0.5, 0.4, 0.2}};
  return kInks[ink][k];
}

// A sampled tint of `inks` inputs, two samples each: every corner the CMYK of its inks added
// (at most 1).
std::string SampledTint(int inks) {
  std::string samples;
  for (int corner = 0; corner < (1 << inks); ++corner)
    for (int k = 0; k < 4; ++k) {
      double sum = 0;
      for (int i = 0; i < inks; ++i)
        if ((corner >> i) & 1) sum += InkCmyk(i, k);
      samples += char(int(std::min(sum, 1.0) * 255 + 0.5));
    }
  std::string domain, size;
  for (int i = 0; i < inks; ++i) domain += "0 1 ", size += "2 ";
  return StreamObject("/FunctionType 0 /Domain [" + domain + "] /Range [0 1 0 1 0 1 0 1] /Size [" +
                          size + "] /BitsPerSample 8",
                      samples);
}

// The same mixing as a calculator program: each CMYK component the sum of the inks times
// their share of it, at most 1.
std::string CalculatorTint(int inks) {
  std::string program = "{ ";
  for (int k = 0; k < 4; ++k) {
    program += "0 ";
    for (int i = 0; i < inks; ++i)
      program +=
          std::to_string(inks - 1 - i + k + 1) + " index " + Number(InkCmyk(i, k)) + " mul add ";
    program += "dup 1 gt { pop 1 } if ";
  }
  program += std::to_string(inks + 4) + " 4 roll";
  for (int i = 0; i < inks; ++i) program += " pop";
  program += " }";
  std::string domain;
  for (int i = 0; i < inks; ++i) domain += "0 1 ";
  return StreamObject("/FunctionType 4 /Domain [" + domain + "] /Range [0 1 0 1 0 1 0 1]", program);
}

std::string InksPage(int inks, bool sampled) {
  std::string names;
  for (int i = 0; i < inks; ++i) names += "/Ink" + std::to_string(i) + " ";
  return OnePagePdf("0 0 576 768", "/XObject << /I 5 0 R >>",
                    {StreamObject("", "q 576 0 0 768 0 0 cm /I Do Q"),
                     StreamObject("/Type /XObject /Subtype /Image /Width 1200 /Height 1600 "
                                  "/BitsPerComponent 8 /ColorSpace [/DeviceN [" +
                                      names + "] /DeviceCMYK 6 0 R] /Filter /FlateDecode",
                                  benchdata::zlibCompress(InkSamples(1200, 1600, inks))),
                     sampled ? SampledTint(inks) : CalculatorTint(inks)});
}

// A filled outline of about `bytes` bytes: a closed ring of line segments around the glyph's
// middle, in glyph space of 1000 units.
std::string RingProcedure(size_t bytes, std::mt19937* random) {
  std::string proc = "600 0 0 0 560 760 d1\n";
  const int segments = int(bytes / 16);
  for (int s = 0; s <= segments; ++s) {
    const double t = 6.283185 * s / segments;
    const double r = 200 + 60 * std::sin(t * 37) + double((*random)() % 40);
    proc +=
        Number(280 + r * std::cos(t)) + " " + Number(380 + r * std::sin(t)) + (s ? " l\n" : " m\n");
  }
  return proc + "h f\n";
}

// A page of `shown` glyphs of a Type 3 font of `glyphs` outline glyphs whose procedures are
// `least` to `most` bytes (flate), on lines of `perLine` glyphs at `size` points.
std::string OutlineGlyphsPage(const char* mediaBox, int glyphs, size_t least, size_t most,
                              int shown, int perLine, double size, double top) {
  std::mt19937 random(29);
  std::vector<std::string> procs;
  std::string charProcs, widths, names;
  for (int g = 0; g < glyphs; ++g) {
    const size_t bytes = least + random() % (most - least + 1);
    procs.push_back(StreamObject("/Filter /FlateDecode",
                                 benchdata::zlibCompress(RingProcedure(bytes, &random))));
    charProcs += "/g" + std::to_string(g) + " " + std::to_string(6 + g) + " 0 R ";
    widths += "600 ";
    names += "/g" + std::to_string(g) + " ";
  }
  std::string content = "0 0 0.4 rg ";
  for (int i = 0; i < shown; i += perLine) {
    content +=
        "BT /T " + Number(size) + " Tf 20 " + Number(top - (i / perLine) * size * 0.9) + " Td <";
    for (int k = i; k < i + perLine && k < shown; ++k) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", 33 + int(random() % unsigned(glyphs)));
      content += hex;
    }
    content += "> Tj ET\n";
  }
  std::vector<std::string> objects = {
      StreamObject("", content),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 760] "
      "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " +
          charProcs + ">> /Encoding << /Type /Encoding /Differences [33 " + names +
          "] >> /FirstChar 33 /LastChar " + std::to_string(32 + glyphs) + " /Widths [" + widths +
          "] /Resources << >> >>"};
  objects.insert(objects.end(), procs.begin(), procs.end());
  return OnePagePdf(mediaBox, "/Font << /T 5 0 R >>", objects);
}

// One coloured glyph (d0) whose procedure is a red square and 40 MiB of white space, shown
// `shown` times.
std::string WhiteSpaceGlyphPage(int shown) {
  const std::string proc =
      "600 0 d0 0.8 0.1 0.1 rg 0 0 500 500 re " + std::string(size_t(40) << 20, ' ') + "\nf\n";
  std::string content = "0 g ";
  for (int i = 0; i < shown; ++i)
    content += "BT /T 20 Tf " + std::to_string(20 + (i % 20) * 28) + " " +
               std::to_string(760 - (i / 20) * 28) + " Td (a) Tj ET\n";
  return OnePagePdf(
      "0 0 612 792", "/Font << /T 5 0 R >>",
      {StreamObject("", content),
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] "
       "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> /Encoding << /Type "
       "/Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [600] "
       "/Resources << >> >>",
       StreamObject("/Filter /FlateDecode", benchdata::zlibCompress(proc))});
}

}  // namespace

int main(int argc, char** argv) {
  const benchprocess::DocumentBench bench =
      benchprocess::ParseDocumentBench(argc, argv, "lectio-inks-glyphs-bench", LECTIO_RENDER);
  std::vector<benchprocess::PageDocument> documents;
  auto add = [&](const char* name, const char* dpi, auto make) {
    if (bench.writeOnly || bench.Wanted(name)) documents.push_back({name, make(), {dpi}});
  };
  add("devicen-8-inks-type0", "72", [] { return InksPage(8, true); });
  add("devicen-5-inks-type0", "72", [] { return InksPage(5, true); });
  add("devicen-5-inks-type4", "72", [] { return InksPage(5, false); });
  add("devicen-8-inks-type4", "72", [] { return InksPage(8, false); });
  add("type3-500-glyphs-1-50kb", "72",
      [] { return OutlineGlyphsPage("0 0 842 1191", 100, 1000, 50000, 500, 25, 30, 1150); });
  add("type3-400-glyphs-300-580kb", "72",
      [] { return OutlineGlyphsPage("0 0 612 792", 40, 300000, 580000, 400, 20, 28, 760); });
  add("type3-40mib-space-x10", "72", [] { return WhiteSpaceGlyphPage(10); });
  add("type3-40mib-space-x40", "72", [] { return WhiteSpaceGlyphPage(40); });
  add("type3-40mib-space-x160", "72", [] { return WhiteSpaceGlyphPage(160); });
  bool ok = benchprocess::WriteDocuments(bench, documents, "could not be made");
  if (bench.writeOnly) return ok ? 0 : 1;
  benchprocess::PrintPeerHeader("mutool");
  ok &= benchprocess::DrawDocuments(bench, documents, true);
  fs::remove_all(bench.dir);
  return ok ? 0 : 1;
}
