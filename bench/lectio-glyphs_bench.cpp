// Text at the sizes of thumbnails, drawn by `lectio-render` and by `mutool draw` as whole
// processes in interleaved pairs, with mutool against itself as the control, the load average
// and both programs' peak memory beside each row, by the wall clock and by processor time
// (user and system; bench/ProcessPairs.h `PeerRow`):
// - 50,000 strings at 3 to 6 points on one page in one embedded CFF font (NimbusSans, an
//   OpenType CFF font of fonts-urw-base35), then the same in one TrueType font (Liberation
//   Sans, fonts-liberation2), at 72 and 150 dpi;
// - 200 embedded fonts each used once, a line each: whole programs, Flate-compressed, in
//   turn TrueType (fonts-liberation2, FontFile2), bare CFF (the CFF table of the OpenType
//   fonts of fonts-urw-base35, FontFile3 /Type1C) and Type 1 (the same fonts' programs made
//   binary by t1binary, FontFile with Length1-3), at 72 and 150 dpi;
// - manuals drawn as thumbnails in one process each side at 36 dpi: pages 1-50, 100-149 and
//   600-649 of Octave's manual (octave-doc), pages 1-30 and 200-229 of LilyPond's notation
//   manual (lilypond-doc-pdf), and pages 30-59 of the Chinese LaTeX introduction
//   (texlive-lang-chinese, CJK CID fonts) at 36 and 72 dpi, installed by
//   `scripts/install-deps --bench-documents` (bench/DebianManuals.h); a missing one is named
//   with its package and skipped.
//
// Run: build/release/bench/lectio-glyphs_bench [PAIRS [LECTIO-RENDER [ROW]]] (ROW: only the
// rows whose name holds it), or --write FOLDER for the generated documents alone.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "DebianManuals.h"
#include "ProcessPairs.h"

namespace {

namespace fs = std::filesystem;
using benchdata::OnePagePdf;
using benchdata::StreamObject;

const char kCffFont[] = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char kTrueTypeFont[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// 50,000 words of 4 to 9 letters at 3, 4, 5 and 6 points, at random places on a letter page,
// in the font of `fontFile` embedded whole (Flate): FontFile2 for TrueType, FontFile3
// /OpenType for CFF. Empty when the font is missing.
std::string SmallTextPage(const char* fontFile, bool trueType) {
  const std::string program = benchdata::ReadFile(fontFile);
  if (program.empty()) return {};
  std::mt19937 random(5);
  std::string content = "BT 0 g ";
  for (int i = 0; i < 50000; ++i) {
    const int size = 3 + int(random() % 4);
    const int x = int(random() % 580), y = 8 + int(random() % 776);
    std::string word;
    for (int n = 4 + int(random() % 6); n > 0; --n) word += char('a' + random() % 26);
    content += "/F1 " + std::to_string(size) + " Tf 1 0 0 1 " + std::to_string(x) + " " +
               std::to_string(y) + " Tm (" + word + ") Tj\n";
  }
  content += "ET";
  std::string widths;
  for (int c = 97; c <= 122; ++c) widths += "500 ";
  const std::string fontKey = trueType ? "/FontFile2" : "/FontFile3";
  const std::string subtype = trueType ? "/TrueType" : "/Type1";
  const std::string compressed = benchdata::zlibCompress(program);
  return OnePagePdf(
      "0 0 612 792", "/Font << /F1 5 0 R >>",
      {StreamObject("/Filter /FlateDecode", benchdata::zlibCompress(content)),
       "<< /Type /Font /Subtype " + subtype +
           " /BaseFont /Bench /FirstChar 97 /LastChar 122 /Widths [" + widths +
           "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /Bench /Flags 32 /FontBBox [-200 -300 1200 1000] "
       "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 " +
           fontKey + " 7 0 R >>",
       StreamObject(std::string(trueType ? "" : "/Subtype /OpenType ") +
                        "/Filter /FlateDecode /Length1 " + std::to_string(program.size()),
                    compressed)});
}

uint32_t BigEndian(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size && at + size_t(i) < bytes.size(); ++i)
    value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}

// The 'CFF ' table of an OpenType font; empty when it has none.
std::string CffTable(const std::string& otf) {
  const uint32_t tables = BigEndian(otf, 4, 2);
  for (uint32_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * size_t(i);
    if (otf.compare(record, 4, "CFF ") != 0) continue;
    const uint32_t offset = BigEndian(otf, record + 8, 4), length = BigEndian(otf, record + 12, 4);
    if (size_t(offset) + length > otf.size()) return {};
    return otf.substr(offset, length);
  }
  return {};
}

// A Type 1 program as a PDF stores it: the PFB that t1binary makes of `t1` without its
// segment headers, and the lengths of its clear, binary and trailing parts.
std::string Type1Program(const std::string& t1, const fs::path& dir, size_t lengths[3]) {
  const fs::path pfb = dir / "program.pfb";
  if (std::system(("t1binary '" + t1 + "' '" + pfb.string() + "' 2>/dev/null").c_str()) != 0)
    return {};
  const std::string bytes = benchdata::ReadFile(pfb);
  std::string program;
  lengths[0] = lengths[1] = lengths[2] = 0;
  for (size_t at = 0; at + 6 <= bytes.size() && uint8_t(bytes[at]) == 0x80 && bytes[at + 1] != 3;) {
    const size_t size = size_t(uint8_t(bytes[at + 2])) | size_t(uint8_t(bytes[at + 3])) << 8 |
                        size_t(uint8_t(bytes[at + 4])) << 16 | size_t(uint8_t(bytes[at + 5])) << 24;
    const int part = bytes[at + 1] == 2 ? 1 : lengths[1] ? 2 : 0;
    program += bytes.substr(at + 6, size);
    lengths[part] += size;
    at += 6 + size;
  }
  return program;
}

// The font files of each kind the fonts page embeds, in turn.
std::vector<std::string> FontFiles(const char* folder, const char* extension) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder, error))
    if (item.path().extension() == extension) files.push_back(item.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// 200 simple fonts, each embedded whole and used once for a line of text.
std::string ManyFontsPage(const fs::path& dir) {
  const std::vector<std::string> trueType =
      FontFiles("/usr/share/fonts/truetype/liberation2", ".ttf");
  const std::vector<std::string> cff = FontFiles("/usr/share/fonts/opentype/urw-base35", ".otf");
  const std::vector<std::string> type1 = FontFiles("/usr/share/fonts/type1/urw-base35", ".t1");
  if (trueType.empty() || cff.empty() || type1.empty()) return {};
  std::string widths, fonts, content = "BT 0 g 7.5 TL 20 780 Td\n";
  for (int c = 32; c <= 126; ++c) widths += "500 ";
  std::vector<std::string> objects = {""};
  for (int i = 0; i < 200; ++i) {
    const int font = 5 + 3 * i;  // the font, its descriptor, its program
    std::string program, key, dict;
    if (i % 3 == 0) {
      program = benchdata::ReadFile(trueType[size_t(i / 3) % trueType.size()]);
      key = "/FontFile2", dict = "/Length1 " + std::to_string(program.size());
    } else if (i % 3 == 1) {
      program = CffTable(benchdata::ReadFile(cff[size_t(i / 3) % cff.size()]));
      key = "/FontFile3", dict = "/Subtype /Type1C";
    } else {
      size_t lengths[3] = {0, 0, 0};
      // Programs with more than the usual zeros after the binary part (some have a second
      // part of their own) are passed over: mutool refuses them.
      for (size_t k = 0; k < type1.size(); ++k) {
        program = Type1Program(type1[(size_t(i / 3) + k) % type1.size()], dir, lengths);
        if (lengths[2] <= 1024) break;
      }
      key = "/FontFile", dict = "/Length1 " + std::to_string(lengths[0]) + " /Length2 " +
                                std::to_string(lengths[1]) + " /Length3 " +
                                std::to_string(lengths[2]);
    }
    if (program.empty()) return {};
    const std::string name = "/F" + std::to_string(i);
    fonts += name + " " + std::to_string(font) + " 0 R ";
    content += name + " 6 Tf (Font " + std::to_string(i) +
               ": Sphinx of black quartz, judge my vow) Tj T*\n";
    if (i == 99) content += "300 750 Td\n";
    objects.push_back("<< /Type /Font /Subtype " +
                      std::string(i % 3 == 0 ? "/TrueType" : "/Type1") + " /BaseFont /Bench" +
                      std::to_string(i) + " /FirstChar 32 /LastChar 126 /Widths [" + widths +
                      "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(font + 1) +
                      " 0 R >>");
    objects.push_back("<< /Type /FontDescriptor /FontName /Bench" + std::to_string(i) +
                      " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 "
                      "/Descent -200 /CapHeight 700 /StemV 80 " +
                      key + " " + std::to_string(font + 2) + " 0 R >>");
    objects.push_back(StreamObject(dict + " /Filter /FlateDecode", benchdata::zlibCompress(program)));
  }
  content += "ET";
  objects[0] = StreamObject("", content);
  return OnePagePdf("0 0 612 792", "/Font << " + fonts + ">>", objects);
}

// The manual as a plain PDF in `dir` (some are shipped gzip-compressed); empty, with its
// package named, when it is missing.
std::string PlainCopy(const benchdocs::DebianManual& manual, const fs::path& dir) {
  const std::string copy = (dir / (std::string(manual.label) + ".pdf")).string();
  const std::string command =
      "zcat -f '" + std::string(manual.path) + "' > '" + copy + "' 2>/dev/null";
  if (!fs::exists(manual.path) || std::system(command.c_str()) != 0) {
    std::printf("%s: missing (package %s; scripts/install-deps --bench-documents)\n",
                manual.label, manual.package);
    return {};
  }
  return copy;
}

}  // namespace

int main(int argc, char** argv) {
  const benchprocess::DocumentBench bench =
      benchprocess::ParseDocumentBench(argc, argv, "lectio-glyphs-bench", LECTIO_RENDER);
  const fs::path& dir = bench.dir;
  const struct {
    const char* name;
    std::string pdf;
  } documents[] = {
      {"small-text-cff", SmallTextPage(kCffFont, false)},
      {"small-text-truetype", SmallTextPage(kTrueTypeFont, true)},
      {"200-embedded-fonts", ManyFontsPage(dir)},
  };
  bool ok = true;
  for (const auto& d : documents)
    ok &= benchprocess::WriteDocument(bench, d.name, d.pdf, "its fonts are missing (fonts-urw-base35, fonts-liberation2, t1utils)");
  if (bench.writeOnly) return ok ? 0 : 1;
  benchprocess::PrintPeerHeader("mutool");
  for (const auto& d : documents) {
    if (d.pdf.empty()) continue;
    const std::string pdf = (dir / (std::string(d.name) + ".pdf")).string();
    for (const char* dpi : {"72", "150"})
      if (bench.Wanted(std::string(d.name) + ", " + dpi + " dpi"))
        ok &= benchprocess::PageRow(bench, d.name, pdf, dpi, true);
  }
  const std::string oursPages = (dir / "ours-%d.png").string(),
                    peerPages = (dir / "mutool-%d.png").string();
  for (const benchdocs::Thumbnails& t : benchdocs::kThumbnailManuals) {
    const std::string pdf = PlainCopy(t.manual, dir);
    if (pdf.empty()) continue;
    const std::string range =
        std::to_string(t.first) + "-" + std::to_string(t.first + t.pages - 1);
    for (const char* dpi : t.dpis) {
      if (!dpi) continue;
      const std::string row = std::string(t.manual.label) + " p" + range + ", " + dpi + " dpi";
      if (!bench.Wanted(row)) continue;
      ok &= benchprocess::PeerRow(row, {bench.ours, pdf, range, dpi, oursPages},
                                  {"mutool", "draw", "-q", "-r", dpi, "-o", peerPages, pdf, range},
                                  bench.pairs, dir / "time.txt");
    }
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
