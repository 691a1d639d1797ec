// PDF417 symbols (ISO/IEC 15438) for barcode form fields: text, byte and numeric
// compaction, Reed-Solomon error correction, and the rows written as filled
// rectangles into an appearance stream.
//
// Error-correction levels are 0 to 8, as the standard allows; a symbol holds at most
// 928 codewords (data and error correction together) in 3 to 90 rows of 1 to 30
// columns. Input that does not fit is refused with a report and nothing is drawn.
//
// Thread: any; the functions keep no state. Failure: drawPDF417 reports through
// reportError and answers false; the buffers are fixed and never written past.
#ifndef LECTIO_CONTENT_BARCODE_PDF417_H
#define LECTIO_CONTENT_BARCODE_PDF417_H

class GString;

// Codeword buffer: the length descriptor, up to 927 data codewords and up to 512
// error-correction codewords.
constexpr int kPDF417MaxCodewords = 1440;
constexpr int kPDF417MaxDataCodewords = 928;
constexpr int kPDF417MaxLevel = 8;

// The bar and space widths of one codeword in one cluster (0, 1, 2 for the
// standard's 0, 3, 6); false when the pattern is not known.
typedef bool (*PDF417PatternFunc)(int cluster, int value, int widths[8]);

// The standard's codeword patterns.
bool pdf417StandardPattern(int cluster, int value, int widths[8]);

// Draws the text as a symbol filling the box (points) into out; module sizes in points.
bool drawPDF417(double boxWidth, double boxHeight, double moduleWidth, double moduleHeight,
                int errorCorrectionLevel, const GString* text, GString* out,
                PDF417PatternFunc patterns = pdf417StandardPattern);

// Data codewords from codewords[1] on; the count without the length descriptor, or
// kPDF417MaxDataCodewords when they do not fit.
int encodePDF417(const GString* text, int* codewords);

// Appends 2^(level+1) error-correction codewords after codewords[0..count-1].
// level must lie in 0..kPDF417MaxLevel.
void computePDF417ErrorCorrection(int level, int* codewords, int count);

// Writes the rows of a symbol whose codewords (rows * columns of them) are complete;
// false when a codeword has no pattern.
bool drawPDF417Rows(const int* codewords, int rows, int columns, int level, double moduleWidth,
                    double rowHeight, double boxWidth, double boxHeight, GString* out,
                    PDF417PatternFunc patterns = pdf417StandardPattern);

#endif  // LECTIO_CONTENT_BARCODE_PDF417_H
