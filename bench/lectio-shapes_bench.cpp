// Pages of shapes the other benches do not make, drawn by `lectio-render` and by `mutool draw`
// as whole processes in interleaved pairs, with mutool against itself as the control, the
// load average and both programs' peak memory beside each row, by the wall clock and by
// processor time (bench/ProcessPairs.h `PeerRow`): one JPEG 2000 picture of
// 2000 x 1500 (encoded by opj_compress, of libopenjp2-tools, from a photo-like PPM) at 72
// and 150 dpi; a text clip (render mode 7) over one 1000 x 1294 picture, and over four
// shadings; and a page set in
// a Type 3 bitmap font as TeX's PK fonts are, 40 one-bit image-mask glyphs (half inline
// images, half image XObjects) used 4,500 times; an A3 page of 20,040 glyphs at 8 points in a
// Type 3 font of 60 glyphs whose procedures are filled outline paths, the procedures
// Flate-compressed and unfiltered.
//
// Run: build/release/bench/lectio-shapes_bench [PAIRS [LECTIO-RENDER]], or --write FOLDER for
// the documents alone (another lectio-render, such as an earlier build's, in place of this
// build's).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The photo-like picture as a JP2 file, lossy at a twentieth of its size; empty when
// opj_compress fails.
std::string Jpeg2000Image(int width, int height, const fs::path& dir) {
  const std::vector<unsigned char> pixels = benchdata::photoPixels(width, height);
  const fs::path ppm = dir / "photo.ppm", jp2 = dir / "photo.jp2";
  std::ofstream(ppm, std::ios::binary)
      << "P6\n" << width << " " << height << "\n255\n"
      << std::string(pixels.begin(), pixels.end());
  const std::string command = "opj_compress -i '" + ppm.string() + "' -o '" + jp2.string() +
                              "' -r 20 > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return benchdata::ReadFile(jp2);
}

// One 2000 x 1500 JPEG 2000 picture over most of a letter page.
std::string Jpeg2000Page(const fs::path& dir) {
  const std::string jp2 = Jpeg2000Image(2000, 1500, dir);
  if (jp2.empty()) return {};
  return OnePagePdf("0 0 612 792", "/XObject << /I 5 0 R >>",
                    {StreamObject("", "q 540 0 0 405 36 300 cm /I Do Q"),
                     StreamObject("/Type /XObject /Subtype /Image /Width 2000 /Height 1500 "
                                  "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode",
                                  jp2)});
}

// Lines of large Helvetica text as the clip (render mode 7), then one 1000 x 1294 picture
// over the whole page drawn through it.
std::string TextClipPage() {
  std::string text = "BT /F1 64 Tf 7 Tr 30 700 Td ";
  for (int line = 0; line < 9; ++line) text += "(Clipped words) Tj 0 -76 Td ";
  text += "ET q 612 0 0 792 0 0 cm /I Do Q";
  return OnePagePdf("0 0 612 792", "/Font << /F1 5 0 R >> /XObject << /I 6 0 R >>",
                    {StreamObject("", text),
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                     StreamObject("/Type /XObject /Subtype /Image /Width 1000 /Height 1294 "
                                  "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                  benchdata::jpegImage(1000, 1294, false))});
}

// Lines of large Helvetica text as the clip (render mode 7), then four shadings (two axial,
// two radial) painted through it, each over a quarter of the page.
std::string TextClipShadingsPage() {
  std::string content = "BT /F1 60 Tf 7 Tr 20 720 Td ";
  for (int line = 0; line < 10; ++line) content += "(Shaded letters) Tj 0 -72 Td ";
  content += "ET q 0 396 306 396 re W n /A sh Q q 306 396 306 396 re W n /B sh Q "
             "q 0 0 306 396 re W n /C sh Q q 306 0 306 396 re W n /D sh Q";
  // Type 2 (axial) or 3 (radial) from c0 to c1, extended both ways.
  auto shading = [](const char* type, const char* coords, const char* c0, const char* c1) {
    return std::string("<< /ShadingType ") + type + " /ColorSpace /DeviceRGB /Coords [" +
           coords + "] /Function << /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 +
           "] /N 1 >> /Extend [true true] >>";
  };
  return OnePagePdf(
      "0 0 612 792",
      "/Font << /F1 5 0 R >> /Shading << /A " + shading("2", "0 396 306 792", "1 0 0", "0 0 1") +
          " /B " + shading("2", "306 396 612 792", "0 1 0", "1 1 0") + " /C " +
          shading("3", "153 198 0 153 198 200", "1 1 1", "0.5 0 0.5") + " /D " +
          shading("3", "459 198 0 459 198 200", "0 0 0", "0 1 1") + " >>",
      {StreamObject("", content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// One glyph bitmap of width x height, one bit a sample (1 = ink), rows padded to bytes: a
// ring and a stem with some random specks.
std::string GlyphBits(int width, int height, std::mt19937* random) {
  const int rowBytes = (width + 7) / 8;
  std::string bits(size_t(rowBytes) * height, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
      const double d = dx * dx + dy * dy;
      if ((d > 0.5 && d < 1) || (x > width / 3 && x < width / 3 + 3) || (*random)() % 17 == 0)
        bits[size_t(y) * rowBytes + size_t(x / 8)] |= char(0x80 >> (x % 8));
    }
  return bits;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) out += {kDigits[uint8_t(c) >> 4], kDigits[uint8_t(c) & 15]};
  return out + ">";
}

// A page of 75 lines of 60 characters in a Type 3 font of 40 bitmap glyphs, 600 dpi bitmaps
// drawn at 10 points: glyphs 0-19 are inline image masks, 20-39 image-mask XObjects.
std::string BitmapFontPage() {
  constexpr int kGlyphs = 40, kInline = 20;
  std::mt19937 random(3);
  std::vector<std::string> procs, images;
  std::string charProcs, widths, names, xobjects;
  const int firstImage = 6 + kGlyphs;  // objects: 4 content, 5 font, 6.. procedures, then images
  for (int g = 0; g < kGlyphs; ++g) {
    const int w = 40 + g % 13, h = 60 + g % 11;
    const std::string bits = GlyphBits(w, h, &random), sw = std::to_string(w),
                      sh = std::to_string(h);
    std::string draw;
    if (g < kInline) {
      draw = "BI /W " + sw + " /H " + sh + " /IM true /D [1 0] /F /AHx ID\n" + Hex(bits) + "\nEI";
    } else {
      draw = "/M" + std::to_string(g) + " Do";
      xobjects += "/M" + std::to_string(g) + " " + std::to_string(firstImage + g - kInline) + " 0 R ";
      images.push_back(StreamObject("/Type /XObject /Subtype /Image /Width " + sw + " /Height " +
                                        sh + " /ImageMask true /Decode [1 0]",
                                    bits));
    }
    procs.push_back(StreamObject("", std::to_string(w + 4) + " 0 0 0 " + sw + " " + sh + " d1 q " +
                                         sw + " 0 0 " + sh + " 0 0 cm " + draw + " Q"));
    charProcs += "/g" + std::to_string(g) + " " + std::to_string(6 + g) + " 0 R ";
    widths += std::to_string(w + 4) + " ";
    names += "/g" + std::to_string(g) + " ";
  }
  std::string content = "0 g ";
  std::mt19937 words(7);
  for (int line = 0; line < 75; ++line) {
    content += "BT /T 10 Tf 20 " + std::to_string(770 - line * 10) + " Td (";
    for (int k = 0; k < 60; ++k) {
      const char c = char(33 + words() % kGlyphs);
      if (c == '(' || c == ')') content += '\\';
      content += c;
    }
    content += ") Tj ET ";
  }
  std::vector<std::string> objects = {
      StreamObject("", content),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 60 80] /FontMatrix [0.012 0 0 0.012 0 0] "
      "/CharProcs << " + charProcs + ">> /Encoding << /Type /Encoding /Differences [33 " + names +
          "] >> /FirstChar 33 /LastChar " + std::to_string(32 + kGlyphs) + " /Widths [" + widths +
          "] /Resources << /XObject << " + xobjects + ">> >> >>"};
  objects.insert(objects.end(), procs.begin(), procs.end());
  objects.insert(objects.end(), images.begin(), images.end());
  return OnePagePdf("0 0 612 792", "/Font << /T 5 0 R >>", objects);
}

// A glyph outline of glyph space (1000 units): a jittered ring of eight curves with a counter
// of four, and a stem, filled even-odd.
std::string OutlineGlyph(int g, std::mt19937* random) {
  auto number = [](double v) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f", v);
    return std::string(text);
  };
  auto jitter = [random] { return double((*random)() % 40) - 20; };
  std::string path;
  auto ring = [&](double cx, double cy, double rx, double ry, int parts, bool reverse) {
    const double k = 4.0 / 3 * std::tan(M_PI / (2 * parts));
    for (int i = 0; i <= parts; ++i) {
      const double a = 2 * M_PI * (reverse ? parts - i : i) / parts;
      const double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
      if (i == 0) {
        path += number(x) + " " + number(y) + " m ";
        continue;
      }
      const double sign = reverse ? -1 : 1, b = 2 * M_PI * (reverse ? parts - i + 1 : i - 1) / parts;
      const double px = cx + rx * std::cos(b), py = cy + ry * std::sin(b);
      path += number(px - sign * k * rx * std::sin(b) + jitter()) + " " +
              number(py + sign * k * ry * std::cos(b) + jitter()) + " " +
              number(x + sign * k * rx * std::sin(a) + jitter()) + " " +
              number(y - sign * k * ry * std::cos(a) + jitter()) + " " + number(x) + " " +
              number(y) + " c ";
    }
    path += "h ";
  };
  const double w = 420 + (g % 7) * 20;
  ring(w / 2, 260, w / 2 - 20, 250, 8, false);
  ring(w / 2, 260, w / 4, 140 + g % 5 * 10, 4, true);
  path += number(w - 90) + " 0 " + number(60 + g % 3 * 10) + " " + number(600 + g % 9 * 10) +
          " re f*";
  return number(w + 60) + " 0 0 -20 " + number(w + 20) + " 720 d1 " + path;
}

// An A3 page of 120 lines of 167 characters (20,040 glyphs) at 8 points in a Type 3 font of
// 60 glyphs whose procedures are filled outline paths; `flate` compresses the procedures.
std::string OutlineFontPage(bool flate) {
  constexpr int kGlyphs = 60;
  std::mt19937 random(17);
  std::vector<std::string> procs;
  std::string charProcs, widths, names;
  for (int g = 0; g < kGlyphs; ++g) {
    const std::string proc = OutlineGlyph(g, &random);
    procs.push_back(flate ? StreamObject("/Filter /FlateDecode", benchdata::zlibCompress(proc))
                          : StreamObject("", proc));
    charProcs += "/g" + std::to_string(g) + " " + std::to_string(6 + g) + " 0 R ";
    widths += std::to_string(420 + (g % 7) * 20 + 60) + " ";
    names += "/g" + std::to_string(g) + " ";
  }
  std::string content = "0 g ";
  std::mt19937 words(7);
  for (int line = 0; line < 120; ++line) {
    content += "BT /T 8 Tf 12 " + std::to_string(1176 - line * 9.75) + " Td (";
    for (int k = 0; k < 167; ++k) {
      const char c = char(33 + words() % kGlyphs);
      if (c == '(' || c == ')' || c == '\\') content += '\\';
      content += c;
    }
    content += ") Tj ET\n";
  }
  std::vector<std::string> objects = {
      StreamObject("/Filter /FlateDecode", benchdata::zlibCompress(content)),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 -20 620 720] "
      "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " + charProcs +
          ">> /Encoding << /Type /Encoding /Differences [33 " + names +
          "] >> /FirstChar 33 /LastChar " + std::to_string(32 + kGlyphs) + " /Widths [" + widths +
          "] /Resources << >> >>"};
  objects.insert(objects.end(), procs.begin(), procs.end());
  return OnePagePdf("0 0 842 1191", "/Font << /T 5 0 R >>", objects);
}

}  // namespace

int main(int argc, char** argv) {
  const benchprocess::DocumentBench bench =
      benchprocess::ParseDocumentBench(argc, argv, "lectio-shapes-bench", LECTIO_RENDER);
  const fs::path& dir = bench.dir;
  const std::vector<benchprocess::PageDocument> documents = {
      {"jpx-2000x1500", Jpeg2000Page(dir), {"72", "150"}},
      {"text-clip-picture", TextClipPage(), {"72"}},
      {"text-clip-4-shadings", TextClipShadingsPage(), {"72", "150"}},
      {"type3-bitmap-font", BitmapFontPage(), {"72", "150"}},
      {"type3-outlines-flate", OutlineFontPage(true), {"72", "150"}},
      {"type3-outlines-plain", OutlineFontPage(false), {"72", "150"}},
  };
  bool ok = benchprocess::WriteDocuments(bench, documents,
                                         "opj_compress (libopenjp2-tools) failed or is missing");
  if (bench.writeOnly) return ok ? 0 : 1;
  benchprocess::PrintPeerHeader("mutool");
  ok &= benchprocess::DrawDocuments(bench, documents, true);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
