// PDF417 symbols drawn into a page, rastered by mutool and read back by zxing-cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include "content/barcode/PDF417.h"
#include "content/tests/minimal_pdf.h"
#include "core/GString.h"

namespace {

// Checks PDF417 drawing from end to end: each text is drawn as bars, wrapped in a one-page PDF,
// rastered to a PNG and decoded again. The decoded bytes are compared with the input as hex, since
// the cases hold control bytes and bytes that are no valid UTF-8. One temporary folder serves the
// whole run, and each case overwrites the PDF and PNG of the case before.
constexpr double kModule = 1.5;  // points; three pixels at 144 dpi
constexpr double kRowHeight = 4.5;

// The loop variable is unsigned so that a byte such as 0xe9 indexes the digits as 14 and 9 rather
// than going negative. Lower case matches what Python's bytes.hex() prints.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

// The symbol as a one-page PDF with a quiet zone around it; empty when not drawn.
std::string symbolPage(const std::string& text, int level, int columns) {
  // The box fits the wanted columns exactly: 3 columns are 124 modules, or 186 points. The height
  // leaves room for 90 rows and 6 modules of quiet zone, 414 points.
  const double width = (73 + 17 * columns) * kModule, height = 90 * kRowHeight + 6 * kModule;
  GString source(text.data(), static_cast<int>(text.size()));
  GString bars;
  if (!drawPDF417(width, height, kModule, kRowHeight, level, &source, &bars)) return "";
  // The shift of 30 points is half of the 60 added to each page side, so the margin is even all
  // round.
  const std::string content = "q 1 0 0 1 30 30 cm\n" + std::string(bars.cstr(), bars.length()) + "Q\n";
  return contenttest::minimalPdf(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width + 60) + " " +
           std::to_string(height + 60) + "] /Contents 4 0 R>>",
       contenttest::streamObject("", content)});
}

// What zxing-cpp reads from mutool's raster of the page, as hex; "none" when nothing.
std::string readBack(const std::string& folder, const std::string& pdf) {
  const std::string pdfPath = folder + "/symbol.pdf", pngPath = folder + "/symbol.png";
  std::ofstream(pdfPath, std::ios::binary) << pdf;
  // At 144 dpi a point is two pixels, so a row is 9 pixels high.
  const kel_test::CommandResult drawn =
      kel_test::RunCommand("mutool draw -q -r 144 -c gray -o " + pngPath + " " + pdfPath + " 2>&1");
  EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
  // Standard error is merged in, so a Python failure shows up in the assertion's message.
  const kel_test::CommandResult read = kel_test::RunCommand(
      "/usr/bin/python3 -c 'import sys, zxingcpp; from PIL import Image; "
      "r = zxingcpp.read_barcode(Image.open(sys.argv[1]), formats=zxingcpp.BarcodeFormat.PDF417); "
      "print(r.bytes.hex() if r and r.valid else \"none\")' " +
      pngPath + " 2>&1");
  EXPECT_EQ(read.exitCode, 0) << read.output;
  // print() ends its line with a newline, which would spoil the comparison with hex().
  std::string out = read.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(PDF417Judge, ZxingReadsBackEveryKindOfTextAndLevel) {
  kel_test::TempFolder folder("kel-pdf417");
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  std::string mixed;
  for (int i = 0; i < 12; ++i) mixed += "Invoice 2024-" + std::to_string(i) + ": 4711.00 EUR; ok? ";
  struct Case {
    std::string text;
    int level;
    int columns;
  };
  std::vector<Case> cases = {
      {"A", 0, 3},
      {"ABCDE", 0, 5},
      {"Hello, World!", 1, 6},
      {"0123456789012345678901234567890123456789012345678901234567890", 2, 8},
      {mixed, 3, 20},
      {binary, 4, 30},
      {"caf\xc3\xa9 \xe2\x82\xac", 2, 6},
  };
  for (int level = 0; level <= kPDF417MaxLevel; ++level)
    cases.push_back({"Level " + std::to_string(level) + " of PDF417 error correction", level, 30});
  // Every width from 3 to 30 columns, the kinds of text and the levels taking turns.
  const std::string kinds[] = {"31415926535897932384626433832795028841971", "The quick brown fox",
                               "Z\xc3\xbcrich \xe2\x86\x92 \xe6\x9d\xb1\xe4\xba\xac", binary.substr(100, 60)};
  // The text goes by columns % 4 and the level by columns % 9, so no pairing repeats within these
  // 28 widths. Eight columns get level 8, whose 512 correction codewords alone take 64 rows.
  for (int columns = 3; columns <= 30; ++columns)
    cases.push_back({kinds[columns % 4] + std::to_string(columns), columns % (kPDF417MaxLevel + 1),
                     columns});
  for (const Case& c : cases) {
    const std::string pdf = symbolPage(c.text, c.level, c.columns);
    ASSERT_FALSE(pdf.empty()) << c.text;
    EXPECT_EQ(readBack(folder.Path(), pdf), hex(c.text)) << c.text << " level " << c.level;
  }
}

}  // namespace
