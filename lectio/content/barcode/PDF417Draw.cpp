// A PDF417 symbol sized to a form field's box, written as filled rectangles.
#include "content/barcode/PDF417.h"
#include "core/ErrorReport.h"
#include "core/GString.h"

namespace {

// Widths in modules, bar first. They add up to 17, as wide as one codeword.
constexpr int kStartPattern[8] = {8, 1, 1, 1, 1, 1, 1, 3};
// Nine widths, so the symbol ends on a bar; they add up to 18 modules.
constexpr int kStopPattern[9] = {7, 1, 1, 3, 1, 1, 1, 2, 1};
constexpr int kPadCodeword = 900;
constexpr int kMaxColumns = 30;
constexpr int kMinRows = 3;
constexpr int kMaxRows = 90;

// Writes the bars of alternating bar and space widths from x on; the next x.
int appendBars(const int* widths, int count, int x, int y, GString* out) {
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) out->appendf("{0:d} {1:d} {2:d} 1 re f\n", x, y, widths[i]);
    x += widths[i];
  }
  return x;
}

bool refuse(const char* message) {
  reportError(errSyntaxError, -1, message);
  return false;
}

}  // namespace

bool drawPDF417Rows(const int* codewords, int rows, int columns, int level, double moduleWidth,
                    double rowHeight, double boxWidth, double boxHeight, GString* out,
                    PDF417PatternFunc patterns) {
  // Collected apart from out, so a missing pattern halfway through leaves out untouched.
  GString bars;
  bars.append("0 g q\n");
  // After this matrix one unit is a module across and a row up, which lets the bars be written in
  // whole numbers.
  bars.appendf("{0:.4f} 0 0 {1:.4f} {2:.4f} {3:.4f} cm\n", moduleWidth, rowHeight,
               (boxWidth - (columns * 17 + 73) * moduleWidth) * 0.5,
               (boxHeight - rows * rowHeight) * 0.5);
  const int lastColumn = columns - 1, rowGroups = (rows - 1) / 3;
  const int levelAndRows = 3 * level + (rows - 1) % 3;
  for (int row = 0; row < rows; ++row) {
    // PDF's y axis points up, so row 0 gets the highest y and lands on top.
    const int cluster = row % 3, base = 30 * (row / 3), y = rows - 1 - row;
    const int left[3] = {rowGroups, levelAndRows, lastColumn};
    const int right[3] = {lastColumn, rowGroups, levelAndRows};
    int x = appendBars(kStartPattern, 8, 0, y, &bars);
    for (int column = -1; column <= columns; ++column) {
      // The columns before and after the data carry row indicators. With 8 rows, 4 columns and
      // level 2, rowGroups is 2, levelAndRows 7 and lastColumn 3; row 4 has cluster 1 and base 30,
      // so its left value is 37 and its right 32.
      const int value = column < 0           ? base + left[cluster]
                        : column == columns ? base + right[cluster]
                                            : codewords[row * columns + column];
      int widths[8];
      if (!patterns(cluster, value, widths)) return false;
      x = appendBars(widths, 8, x, y, &bars);
    }
    appendBars(kStopPattern, 9, x, y, &bars);
  }
  bars.append("Q\n");
  out->append(&bars);
  return true;
}

bool drawPDF417(double boxWidth, double boxHeight, double moduleWidth, double moduleHeight,
                int errorCorrectionLevel, const GString* text, GString* out,
                PDF417PatternFunc patterns) {
  // Written as negated comparisons so that NaN is refused as well.
  if (!(moduleWidth > 0) || !(moduleHeight > 0))
    return refuse("Invalid module size in PDF417 barcode");
  if (errorCorrectionLevel < 0 || errorCorrectionLevel > kPDF417MaxLevel)
    return refuse("Invalid error correction level in PDF417 barcode");
  // Start pattern, two row indicators and stop pattern take 17 + 34 + 18 = 69 modules; 4 more are
  // set aside.
  const double fit = (boxWidth / moduleWidth - 73) / 17;
  if (!(fit >= 1)) return refuse("Invalid field size for PDF417 barcode");
  // Compared as a double first, because converting a huge value to int is undefined.
  int columns = fit < kMaxColumns ? static_cast<int>(fit) : kMaxColumns;

  int codewords[kPDF417MaxCodewords];
  const int n = encodePDF417(text, codewords);
  if (n >= kPDF417MaxDataCodewords) return refuse("Too many codewords in PDF417 barcode");
  const int ecCount = 2 << errorCorrectionLevel;
  // Rounds n data codewords, the length descriptor and the error correction up to whole rows: n =
  // 20, ecCount = 8 and 4 columns give 32 / 4 = 8 rows.
  int rows = (n + ecCount + columns) / columns;
  if (rows < kMinRows) rows = kMinRows;
  if (rows > kMaxRows) return refuse("Too many rows in PDF417 barcode");
  // A symbol holds at most 928 codewords, error correction included.
  const int slots = columns * rows - ecCount;
  // The full grid counts, padding included: 30 columns by 31 rows is 930 and refused. This must
  // come before the padding, as it keeps the writes below inside the buffer.
  if (slots + ecCount > kPDF417MaxDataCodewords)
    return refuse("Too many codewords in PDF417 barcode");
  // The descriptor counts itself and the padding but not the error correction; in the example
  // above it is 24, with pads at 21 to 23. Both must be set before the error correction is
  // computed over them.
  codewords[0] = slots;
  for (int i = n + 1; i < slots; ++i) codewords[i] = kPadCodeword;
  computePDF417ErrorCorrection(errorCorrectionLevel, codewords, slots);

  // moduleHeight is only a minimum: rows stretch to fill the box, less three module widths above
  // and below.
  if (!(boxHeight >= rows * moduleHeight + 6 * moduleWidth))
    return refuse("Too many rows in PDF417 barcode");
  const double rowHeight = (boxHeight - 6 * moduleWidth) / rows;
  if (!drawPDF417Rows(codewords, rows, columns, errorCorrectionLevel, moduleWidth, rowHeight,
                      boxWidth, boxHeight, out, patterns))
    return refuse("PDF417 codeword patterns are not available");
  return true;
}
