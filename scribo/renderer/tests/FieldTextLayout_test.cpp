// Line breaking and automatic font size of multi-line field text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/FieldTextLayout.h"

namespace {

using ScriboRenderer::BreakFieldLines;
using ScriboRenderer::FitFieldFontSize;
using ScriboRenderer::TFieldChars;

// Every character 500/1000 em wide (6 points at 12 points); spaces where the text has them.
TFieldChars Chars(const std::string& text) {
  TFieldChars chars;
  for (char c : text) {
    chars.widths.push_back(500);
    chars.spaces.push_back(c == ' ');
  }
  return chars;
}

TEST(FieldTextLayout, BreaksBeforeWordsAndInsideWordsLongerThanALine) {
  struct TCase {
    const char* name;
    std::string text;
    double width;  // points, at 12 points a character is 6
    std::vector<size_t> breaks;
  };
  const TCase cases[] = {
      {"fits on one line", "ab cd", 30, {}},
      {"second word moves down whole", "abc defg", 40, {4}},
      {"three lines of words", "ab cd ef", 20, {3, 6}},
      {"a word longer than a line breaks where it stops fitting", "abcdefgh", 20, {3, 6}},
      {"a long word after a short one starts its own line", "ab cdefghij", 30, {3, 8}},
      {"a character wider than the line keeps a line of its own", "abc", 4, {1, 2}},
      {"trailing spaces stay on their line", "ab    ", 20, {}},
      {"nothing", "", 20, {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(BreakFieldLines(Chars(test.text), 12, test.width), test.breaks);
  }
}

TEST(FieldTextLayout, AutomaticSizeFillsTheHeightBetweenFourAndTwelvePoints) {
  // Box height 1000/1000 em, nothing below the baseline.
  EXPECT_EQ(FitFieldFontSize(Chars("ab"), 100, 100, 1000, 0), 12);
  // One line in 9.6 points: 4 + 21 steps of 0.26566... = 9.579 is the last size below it.
  EXPECT_EQ(FitFieldFontSize(Chars("ab"), 1000, 9.6, 1000, 0), 9.579);
  // Half an em below the last baseline counts against the height: 1.5 s < 9.6.
  EXPECT_EQ(FitFieldFontSize(Chars("ab"), 1000, 9.6, 1000, 500), 6.391);
  // Lines grow with the size: "ab cd" in 20 points is one line up to 8 points (5 characters
  // of half an em) and two above; two lines of 1.5 s each must stay under 20 points.
  EXPECT_EQ(FitFieldFontSize(Chars("ab cd"), 20, 20, 1500, 0), 7.985);
  // Not even 4 points fit.
  EXPECT_EQ(FitFieldFontSize(Chars("ab cd ef gh"), 5, 3, 1000, 0), 4);
}

}  // namespace
