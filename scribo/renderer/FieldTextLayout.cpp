/*
 * Breaks a field's text into lines in one forward pass, stepping back to a word's start when that
 * word has to move down. The font size search repeats this pass at growing sizes, since larger
 * characters change the number of lines.
 */
#include "renderer/FieldTextLayout.h"

#include <cmath>

namespace ScriboRenderer {

namespace {

// The line being filled: the accepted words and spaces, and the word still pending.
struct TLine {
  size_t start = 0;
  double width = 0;
  double word = 0;
  size_t wordStart = 0;
  bool inWord = false;
  bool hasSpace = false;

  void Restart(size_t at) { *this = TLine{at}; }
};

}  // namespace

std::vector<size_t> BreakFieldLines(const TFieldChars& chars, double size, double width) {
  std::vector<size_t> breaks;
  const size_t count = chars.widths.size();
  TLine line;
  size_t i = 0;
  while (i < count) {
    const double w = chars.widths[i] * size / 1000;
    const bool space = i < chars.spaces.size() && chars.spaces[i];
    if (space) {
      // Added without a fit check. With 5-point characters and a width of 10, the space in "ab cd"
      // brings the line to 15, so "c" breaks at index 3.
      line.width += line.word + w;
      line.word = 0;
      line.inWord = false;
      line.hasSpace = true;
      ++i;
      continue;
    }
    if (line.width + line.word + w <= width) {
      if (!line.inWord) {
        line.inWord = true;
        line.wordStart = i;
      }
      line.word += w;
      ++i;
      continue;
    }
    size_t at = i;  // the first character of the next line
    if (line.hasSpace) {
      at = line.inWord ? line.wordStart : i;
    } else if (i == line.start) {
      at = i + 1;  // a character wider than the line keeps a line of its own
    }
    if (at >= count) break;
    breaks.push_back(at);
    // The break always lies past the line's start, so the loop advances; a moved word is measured
    // again.
    i = at;
    line.Restart(at);
  }
  return breaks;
}

double FitFieldFontSize(const TFieldChars& chars, double width, double height, double boxHeight,
                        double depth) {
  const double step = 0.26566666666666666;
  double size = 4;
  double fitting = 0;
  bool fitted = false;
  for (;;) {
    const double lines = double(BreakFieldLines(chars, size, width).size() + 1);
    // Written as a negation so that a NaN also ends the loop.
    if (!(height - depth * size / 1000 > lines * boxHeight * size / 1000)) break;
    fitted = true;
    fitting = size;
    if (size + step > 12) {
      fitting = 12;
      break;
    }
    size += step;
  }
  if (!fitted) fitting = 4;
  return std::round(fitting * 1000) / 1000;
}

}  // namespace ScriboRenderer
