#include "content/barcode/PDF417.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/ErrorReport.h"
#include "core/GString.h"

namespace {

std::vector<int> dataCodewords(const std::string& text) {
  GString source(text.data(), static_cast<int>(text.size()));
  std::vector<int> codewords(kPDF417MaxCodewords, -1);
  const int n = encodePDF417(&source, codewords.data());
  if (n >= kPDF417MaxDataCodewords) return {};
  return std::vector<int>(codewords.begin() + 1, codewords.begin() + 1 + n);
}

// A reader of data codewords written from the standard's description of the three
// compaction modes, independent of the encoder's choices.
class CodewordReader {
 public:
  std::string read(const std::vector<int>& codewords) {
    std::string out;
    size_t i = 0;
    int mode = 900;
    while (i < codewords.size()) {
      if (codewords[i] >= 900) mode = codewords[i++];
      size_t end = i;
      while (end < codewords.size() && codewords[end] < 900) ++end;
      std::vector<int> segment(codewords.begin() + i, codewords.begin() + end);
      if (mode == 900) out += readText(segment);
      if (mode == 901 || mode == 924) out += readBytes(segment, mode == 924);
      if (mode == 902) out += readNumeric(segment);
      i = end;
    }
    return out;
  }

 private:
  static std::string readText(const std::vector<int>& segment) {
    static const char* const kSets[4] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ ", "abcdefghijklmnopqrstuvwxyz ",
                                         "0123456789&\r\t,:#-.$/+%*=^? ",
                                         ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'"};
    std::string out;
    int sub = 0, shiftedFrom = -1;
    for (int cw : segment)
      for (int v : {cw / 30, cw % 30}) {
        const int back = shiftedFrom;
        shiftedFrom = -1;
        if (sub == 0 && v == 27) sub = 1;
        else if ((sub == 0 || sub == 1) && v == 28) sub = 2;
        else if (sub != 3 && v == 29) shiftedFrom = sub, sub = 3;
        else if (sub == 1 && v == 27) shiftedFrom = 1, sub = 0;
        else if (sub == 2 && v == 25) sub = 3;
        else if (sub == 2 && v == 27) sub = 1;
        else if (sub == 2 && v == 28) sub = 0;
        else if (sub == 3 && v == 29) sub = 0;
        else out += kSets[sub][v];
        if (back >= 0) sub = back;
      }
    return out;
  }

  static std::string readBytes(const std::vector<int>& segment, bool wholeGroups) {
    std::string out;
    const size_t singles = wholeGroups ? 0 : (segment.size() - 1) % 5 + 1;
    size_t i = 0;
    for (; i + singles < segment.size(); i += 5) {
      unsigned long long value = 0;
      for (int k = 0; k < 5; ++k) value = value * 900 + segment[i + k];
      for (int k = 5; k >= 0; --k) out += static_cast<char>((value >> (8 * k)) & 0xff);
    }
    for (; i < segment.size(); ++i) out += static_cast<char>(segment[i]);
    return out;
  }

  static std::string readNumeric(const std::vector<int>& segment) {
    std::string out;
    for (size_t start = 0; start < segment.size(); start += 15) {
      std::vector<int> digits = {0};  // decimal digits, least significant first
      for (size_t i = start; i < segment.size() && i < start + 15; ++i) {
        int carry = segment[i];
        for (int& d : digits) {
          const int v = d * 900 + carry;
          d = v % 10;
          carry = v / 10;
        }
        while (carry) digits.push_back(carry % 10), carry /= 10;
      }
      std::string group;
      for (auto it = digits.rbegin(); it != digits.rend(); ++it) group += static_cast<char>('0' + *it);
      out += group.substr(1);  // the leading 1
    }
    return out;
  }
};

TEST(PDF417Encode, CodewordsOfTheBasicCases) {
  struct Case {
    std::string text;
    std::vector<int> codewords;
  } cases[] = {
      {"ABCDE", {1, 63, 149}},
      {"ABC", {901, 65, 66, 67}},
      {"\x80\x81\x82\x83\x84", {901, 128, 129, 130, 131, 132}},
      // 0x808182838485 in base 900
      {"\x80\x81\x82\x83\x84\x85", {924, 215, 318, 502, 193, 33}},
      // Twelve digits are text: latch Mixed, then the digits in pairs.
      {"123456789012", {28 * 30 + 1, 2 * 30 + 3, 4 * 30 + 5, 6 * 30 + 7, 8 * 30 + 9, 0 * 30 + 1,
                        2 * 30 + 29}},
      // Thirteen digits: 1 followed by the digits, in base 900.
      {"1234567890123", {902, 17, 110, 836, 811, 223}},
      // A lower-case byte latches Lower; three capitals after it latch back through
      // Mixed.
      {"ABcDEF", {0 * 30 + 1, 27 * 30 + 2, 28 * 30 + 28, 3 * 30 + 4, 5 * 30 + 29}},
      // In Lower a space goes through Alpha: a shift, since one byte follows.
      {"abc d", {27 * 30 + 0, 1 * 30 + 2, 27 * 30 + 26, 3 * 30 + 29}},
  };
  for (const Case& c : cases) EXPECT_EQ(dataCodewords(c.text), c.codewords) << c.text;
}

TEST(PDF417Encode, TextsOfEveryKindReadBack) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  std::string allText;
  for (int i = 0; i < 128; ++i)
    if (std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz 0123456789&\r\t,:#-.$/+%*=^"
                    ";<>@[\\]_`~!\n\"|()?{}'",
                    i) && i)
      allText += static_cast<char>(i);
  const std::string texts[] = {
      "A",
      "Hello, World!",
      "PDF417 barcode; ISO/IEC 15438 (text {compaction})",
      "mixed CASE and 12 digits 123456789012 then 4711 @ home",
      "0123456789012345678901234567890123456789012345678901234567890123456789",
      "abc;<>def" + allText + allText.substr(7) + "Z",
      binary,
      "caf\xc3\xa9 \xe2\x82\xac 100,00",
      std::string("nul\0inside", 10),
      "a.b.c:d-e/f$g",
      "..;;..;;''",
  };
  for (const std::string& text : texts) {
    const std::vector<int> codewords = dataCodewords(text);
    ASSERT_FALSE(codewords.empty()) << text;
    EXPECT_EQ(CodewordReader().read(codewords), text) << text;
  }
}

TEST(PDF417Encode, TooLongTextOverflowsWithoutWritingPastTheBuffer) {
  for (const std::string& text :
       {std::string(2000, 'A'), std::string(5000, '7'), std::string(1200, '\xff')}) {
    GString source(text.data(), static_cast<int>(text.size()));
    std::vector<int> codewords(kPDF417MaxCodewords + 1, -7);
    EXPECT_EQ(encodePDF417(&source, codewords.data()), kPDF417MaxDataCodewords);
    EXPECT_EQ(codewords[kPDF417MaxDataCodewords + 1], -7);
  }
}

// Codewords read as a polynomial, first codeword the highest power, at x.
int evaluate(const std::vector<int>& codewords, int x) {
  long long value = 0;
  for (int c : codewords) value = (value * x + c) % 929;
  return static_cast<int>(value);
}

TEST(PDF417ErrorCorrection, EveryLevelMakesACodewordOfTheGenerator) {
  std::vector<int> data = dataCodewords("Error correction of every level, 0 to 8.");
  data.insert(data.begin(), static_cast<int>(data.size()) + 1);
  for (int level = 0; level <= kPDF417MaxLevel; ++level) {
    const int k = 2 << level;
    std::vector<int> codewords(data.size() + k);
    std::copy(data.begin(), data.end(), codewords.begin());
    computePDF417ErrorCorrection(level, codewords.data(), static_cast<int>(data.size()));
    int root = 1;
    for (int j = 1; j <= k; ++j) {
      root = root * 3 % 929;
      ASSERT_EQ(evaluate(codewords, root), 0) << "level " << level << " root 3^" << j;
    }
    EXPECT_NE(evaluate(codewords, root * 3 % 929), 0) << level;
  }
}

// Patterns that say which value was asked for: the first bar is the cluster + 1, the
// rest fill 17 modules, and every value asked is recorded.
struct RecordedPatterns {
  static std::vector<std::pair<int, int>>& asked() {
    static std::vector<std::pair<int, int>> list;
    return list;
  }
  static bool pattern(int cluster, int value, int widths[8]) {
    asked().push_back({cluster, value});
    const int w[8] = {cluster + 1, 1, 1, 1, 1, 1, 1, 17 - 6 - (cluster + 1)};
    std::copy(w, w + 8, widths);
    return true;
  }
};

TEST(PDF417Rows, RowsCarryIndicatorsAndTheirCodewordsInTheirClusters) {
  const int rows = 7, columns = 2, level = 1;
  std::vector<int> codewords(rows * columns);
  for (int i = 0; i < rows * columns; ++i) codewords[i] = 100 + i;
  RecordedPatterns::asked().clear();
  GString out;
  ASSERT_TRUE(drawPDF417Rows(codewords.data(), rows, columns, level, 0.5, 2.0, 100, 50, &out,
                             RecordedPatterns::pattern));
  const auto& asked = RecordedPatterns::asked();
  ASSERT_EQ(asked.size(), static_cast<size_t>(rows * (columns + 2)));
  const int R = (rows - 1) / 3, C = columns - 1, L = 3 * level + (rows - 1) % 3;
  for (int row = 0; row < rows; ++row) {
    const int k = 30 * (row / 3), cluster = row % 3;
    const int left[3] = {k + R, k + L, k + C}, right[3] = {k + C, k + R, k + L};
    const auto* line = &asked[row * (columns + 2)];
    EXPECT_EQ(line[0], std::make_pair(cluster, left[cluster])) << row;
    for (int column = 0; column < columns; ++column)
      EXPECT_EQ(line[1 + column], std::make_pair(cluster, codewords[row * columns + column]));
    EXPECT_EQ(line[columns + 1], std::make_pair(cluster, right[cluster])) << row;
  }
  // Matrix: one module across, one row high, the width of 73 + 17 * columns centred.
  const std::string text = out.cstr();
  EXPECT_EQ(text.rfind("0 g q\n0.5000 0 0 2.0000 23.2500 18.0000 cm\n", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "Q\n");
  // The top row sits at y = rows - 1 and starts with the start pattern's 8-module bar;
  // the bottom row ends with the stop pattern's last bar.
  EXPECT_NE(text.find("0 6 8 1 re f\n"), std::string::npos);
  const std::string lastBar = std::to_string(17 * (columns + 3) + 17) + " 0 1 1 re f\nQ\n";
  EXPECT_EQ(text.substr(text.size() - lastBar.size()), lastBar);
}

// The codewords of a symbol drawn through the recording patterns, row by row without
// the indicators; its rows and columns in *rows and *columns.
std::vector<int> drawnCodewords(double boxWidth, int level, const std::string& text, int* rows,
                                int* columns) {
  RecordedPatterns::asked().clear();
  GString source(text.data(), static_cast<int>(text.size()));
  GString out;
  EXPECT_TRUE(drawPDF417(boxWidth, 1000, 1, 2, level, &source, &out, RecordedPatterns::pattern));
  const auto& asked = RecordedPatterns::asked();
  // Rows change cluster, so the first row ends where the cluster first changes.
  size_t perRow = 1;
  while (perRow < asked.size() && asked[perRow].first == asked[0].first) ++perRow;
  *columns = static_cast<int>(perRow) - 2;
  *rows = static_cast<int>(asked.size() / perRow);
  std::vector<int> codewords;
  for (size_t i = 0; i < asked.size(); ++i)
    if (i % perRow != 0 && i % perRow != perRow - 1) codewords.push_back(asked[i].second);
  return codewords;
}

bool correctable(const std::vector<int>& codewords, int level) {
  int root = 1;
  for (int j = 1; j <= (2 << level); ++j)
    if (root = root * 3 % 929, evaluate(codewords, root) != 0) return false;
  return true;
}

TEST(PDF417Draw, SymbolsTakeTheirRowsColumnsPaddingAndCorrection) {
  int rows = 0, columns = 0;
  // Five columns: ABCDE is one descriptor, three codewords, nine pads and two
  // correction codewords in the minimum of three rows.
  std::vector<int> symbol = drawnCodewords(73 + 17 * 5, 0, "ABCDE", &rows, &columns);
  EXPECT_EQ(columns, 5);
  EXPECT_EQ(rows, 3);
  ASSERT_EQ(symbol.size(), 15u);
  EXPECT_EQ(std::vector<int>(symbol.begin(), symbol.begin() + 4), (std::vector<int>{13, 1, 63, 149}));
  EXPECT_EQ(std::vector<int>(symbol.begin() + 4, symbol.begin() + 13), std::vector<int>(9, 900));
  EXPECT_TRUE(correctable(symbol, 0));

  // Level 2 needs eight correction codewords: 3 data + 8 + 5 → 3 rows; 20 data → 6.
  symbol = drawnCodewords(73 + 17 * 5, 2, std::string(40, 'a'), &rows, &columns);
  const int data = 1 + static_cast<int>(dataCodewords(std::string(40, 'a')).size());
  EXPECT_EQ(rows, (data - 1 + 8 + 5) / 5);
  EXPECT_EQ(symbol[0], rows * 5 - 8);
  EXPECT_TRUE(correctable(symbol, 2));

  // However wide the box, thirty columns at most.
  symbol = drawnCodewords(100000, 8, std::string(300, '\xe9'), &rows, &columns);
  EXPECT_EQ(columns, 30);
  EXPECT_LE(rows * columns, 928);
  EXPECT_TRUE(correctable(symbol, 8));
}

struct Report {
  static std::string& last() {
    static std::string text;
    return text;
  }
  static void record(void*, ErrorCategory, int, const char* message) { last() = message; }
};

TEST(PDF417Draw, RefusalsReportAndDrawNothing) {
  setErrorCallback(Report::record, nullptr);
  struct Case {
    double width, height, moduleWidth, moduleHeight;
    int level;
    std::string text;
    const char* message;
  } cases[] = {
      {300, 100, 0, 2, 0, "abc", "Invalid module size in PDF417 barcode"},
      {300, 100, 1, -1, 0, "abc", "Invalid module size in PDF417 barcode"},
      {89, 100, 1, 2, 0, "abc", "Invalid field size for PDF417 barcode"},
      {300, 100, 1, 2, 9, "abc", "Invalid error correction level in PDF417 barcode"},
      {300, 100, 1, 2, -1, "abc", "Invalid error correction level in PDF417 barcode"},
      {300, 100, 1, 2, 0, std::string(3000, 'x'), "Too many codewords in PDF417 barcode"},
      // One column: 200 codewords need more than 90 rows.
      {90, 10000, 1, 2, 0, std::string(400, 'x'), "Too many rows in PDF417 barcode"},
      // Level 8 with a wide box: 512 + data over 928 codewords.
      {1000, 10000, 1, 2, 8, std::string(900, 'x'), "Too many codewords in PDF417 barcode"},
      // 3 rows of height 10 and 6 modules of quiet zone need 36 points.
      {300, 35.9, 1, 10, 0, "ABCDE", "Too many rows in PDF417 barcode"},
      {300, std::nan(""), 1, 10, 0, "ABCDE", "Too many rows in PDF417 barcode"},
      {std::nan(""), 100, 1, 10, 0, "ABCDE", "Invalid field size for PDF417 barcode"},
  };
  for (const Case& c : cases) {
    GString text(c.text.data(), static_cast<int>(c.text.size()));
    GString out("kept");
    Report::last().clear();
    EXPECT_FALSE(drawPDF417(c.width, c.height, c.moduleWidth, c.moduleHeight, c.level, &text, &out))
        << c.message;
    EXPECT_EQ(Report::last(), c.message);
    EXPECT_STREQ(out.cstr(), "kept");
  }
  setErrorCallback(nullptr, nullptr);
}

}  // namespace

namespace {

// Every pattern of the table has four bars and four spaces of 1 to 6 modules making 17,
// its cluster's number (bars 1 - 2 + 3 - 4, mod 9), and no two codewords of a cluster
// share one.
TEST(PDF417Patterns, EveryPatternKeepsTheModuleAndClusterRules) {
  for (int cluster = 0; cluster < 3; ++cluster) {
    std::set<std::vector<int>> seen;
    for (int value = 0; value < 929; ++value) {
      int w[8];
      ASSERT_TRUE(pdf417StandardPattern(cluster, value, w)) << cluster << " " << value;
      int sum = 0;
      for (int width : w) {
        EXPECT_GE(width, 1);
        EXPECT_LE(width, 6);
        sum += width;
      }
      EXPECT_EQ(sum, 17) << cluster << " " << value;
      EXPECT_EQ((w[0] - w[2] + w[4] - w[6] + 9) % 9, 3 * cluster) << cluster << " " << value;
      EXPECT_TRUE(seen.insert(std::vector<int>(w, w + 8)).second) << cluster << " " << value;
    }
  }
  int w[8];
  EXPECT_FALSE(pdf417StandardPattern(3, 0, w));
  EXPECT_FALSE(pdf417StandardPattern(0, 929, w));
  EXPECT_FALSE(pdf417StandardPattern(0, -1, w));
}

}  // namespace
