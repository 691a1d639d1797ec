// Where the text of a multi-line form field breaks into lines, and the font size that lets it
// fill the field's height. Widths are the characters' advances in thousandths of an em; sizes
// in points. Pure functions: any thread, nothing fails.
#pragma once

#include <cstddef>
#include <vector>

namespace ScriboRenderer {

struct TFieldChars {
  std::vector<double> widths;  // per character, 1/1000 em
  std::vector<bool> spaces;    // per character, true for a space
};

// Greedy breaking by words at `size` into lines of at most `width` points: the index of the
// first character of every line after the first. A space always joins its line; a word that
// does not fit moves to the next line whole, and a word longer than a line breaks before its
// first character that does not fit (a line keeps at least one character).
std::vector<size_t> BreakFieldLines(const TFieldChars& chars, double size, double width);

// The largest size from 4 points up, in steps of 0.26566666666666666, at most 12, at which
// the broken lines fit `height` points: lines x boxHeight must stay below the height less the
// depth below the last baseline. 4 when not even 4 points fit. Rounded to thousandths.
double FitFieldFontSize(const TFieldChars& chars, double width, double height, double boxHeight,
                        double depth);

}  // namespace ScriboRenderer
