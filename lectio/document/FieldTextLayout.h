// Text inside generated appearance streams: the default-appearance (DA) string's
// tokens, the font named there (for widths and vertical placement), and the
// layouts of field text: one line, comb cells, several wrapped lines, and list
// box options. Everything is written as content operators into a GString with
// four decimals unless stated.
//
// Ownership: plain values; fonts are borrowed from the caller's GfxFontDict.
// Thread: the document's. Failure: problems with the DA string are reported
// through reportError and the text is drawn with the default font's widths.
#ifndef LECTIO_DOCUMENT_FIELDTEXTLAYOUT_H
#define LECTIO_DOCUMENT_FIELDTEXTLAYOUT_H

#include <string>
#include <vector>

class GfxFont;
class GfxFontDict;
class GString;

// The font resource every generated appearance adds (Helvetica, WinAnsi).
extern const char* const kDefaultAppearanceFont;

// DA text split at PDF white space.
std::vector<std::string> tokenizeDA(const GString* da);
// Bytes of a text that starts with FE FF (UTF-16BE): each unit up to 255 as
// itself, others "?"; any other text as it stands.
std::string textBytes(const std::string& text);
// The bytes as the inside of a PDF literal string: "(", ")" and "\" escaped,
// bytes outside 32..127 as three octal digits.
void appendEscapedText(GString* out, const std::string& bytes);

// The font a DA names, or none: widths 0.5, ascent 0.75, descent -0.25.
class AppearanceFont {
 public:
  explicit AppearanceFont(GfxFont* font = nullptr) : font_(font) {}
  bool present() const { return font_ != nullptr; }
  // Width of one byte at size 1; 0.5 without a simple font.
  double width(unsigned char c) const;
  double width(const std::string& bytes, size_t start, size_t end) const;
  double ascent() const;
  double descent() const;

 private:
  GfxFont* font_;
};

// The DA tokens with the positions of their Tf operands and Tm matrix.
struct AppearanceTokens {
  std::vector<std::string> tokens;
  int fontToken = -1;    // the Tf font name, or -1
  int matrixToken = -1;  // the first of the Tm operands, or -1
  AppearanceFont font;
  double fontSize = 0;

  // Reads da (may be null) and looks the Tf font up in fonts (may be null);
  // forceZapf names /ZaDb whatever the DA says; firstTfOnly keeps the first Tf
  // (barcode text) instead of the last.
  void read(const GString* da, GfxFontDict* fonts, bool forceZapf, bool firstTfOnly = false);
  void setFontSize(double size, const char* format);
  void setMatrixOrigin(double x, double y);
  // The tokens, each followed by a space; then the Tm line when the DA had none.
  void write(GString* out, double x, double y) const;
};

enum TextQuadding { quadLeft = 0, quadCentre = 1, quadRight = 2 };
// Vertical placement: top, middle, half the ascent, bottom.
enum TextPlacement { placeTop = 0, placeMiddle = 1, placeHalf = 2, placeBottom = 3 };

struct FieldText {
  std::string text;
  const GString* da = nullptr;
  GfxFontDict* fonts = nullptr;
  bool multiline = false;
  int combCells = 0;  // 0: not comb
  int quadding = quadLeft;
  int placement = placeTop;
  bool markedContent = false;
  bool forceZapf = false;
  int rotation = 0;  // 0, 90, 180 or 270
  double xOffset = 0, yOffset = 0;
  double width = 0, height = 0;
  double border = 0;
  bool whiteBackground = false;
};

// Appends a text block for the field text; nothing when the text is empty.
void drawText(const FieldText& field, GString* out);

struct TextLine {
  size_t end;    // one past the line's last byte
  double width;  // at the size laid out
  size_t next;   // where the next line starts
};
// One line from start at font size size, wrapped at wrapWidth.
TextLine layoutTextLine(const std::string& text, size_t start, const AppearanceFont& font,
                        double size, double wrapWidth);

struct ListBoxOptions {
  std::vector<std::string> options;
  std::vector<bool> selected;
  int topIndex = 0;
  const GString* da = nullptr;
  GfxFontDict* fonts = nullptr;
  int quadding = quadLeft;
  double width = 0, height = 0, border = 0;
};
void drawListBox(const ListBoxOptions& list, GString* out);

#endif  // LECTIO_DOCUMENT_FIELDTEXTLAYOUT_H
