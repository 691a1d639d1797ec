/*
 * Writes a field's value as a barcode: filled rectangles for the bars and, for some types, the
 * value as text. drawBarcode first turns the coordinate system for the field's rotation, then
 * divides the box between bars and text, and then picks the encoder by barcode type. The Code 39
 * and Code 128 encoders take a module width worked out from the declared data length, not the
 * actual text, and return the width they drew so the text can be centred on the bars. Everything
 * is written between q and Q, so the transformation and colours end with the barcode.
 */
#include "document/FieldBarcode.h"

#include <tessel/DecimalNumber.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "content/barcode/PDF417.h"
#include "content/xfa/XFAScanner.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "document/FieldTextLayout.h"

namespace {

// Code 39 (ISO/IEC 16388): bar, space, ..., bar of each character, n narrow and w
// wide; the narrow gap after each character makes the fifth pair.
struct Code39Character {
  char c;
  const char* pattern;
};
constexpr Code39Character kCode39[] = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"},
    {'4', "nnnwwnnnw"}, {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"},
    {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"}, {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"},
    {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"}, {'F', "nnwnwwnnn"},
    {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"},
    {'O', "wnnnwnnwn"}, {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"},
    {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"}, {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"},
    {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"}, {'Z', "nwwnwnnnn"},
    {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'$', "nwnwnwnnn"},
    {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"}, {'*', "nwnnwnwnn"},
};

// Code 128 (ISO/IEC 15417): bar, space, bar, space, bar, space widths in modules of
// the symbol values 0 to 106 (106 is Stop, whose final bar is written apart).
constexpr const char* kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "233111",
};
constexpr int kCode128StartB = 104;
constexpr int kCode128Stop = 106;

// A character no table row has: five narrow bars and five narrow spaces.
constexpr const char* kCode39Unknown = "nnnnnnnnn";

// The table has capital letters only, so a lower-case letter gets the pattern for unknown
// characters.
const char* code39Pattern(unsigned char c) {
  for (const Code39Character& row : kCode39) {
    if (row.c == static_cast<char>(c)) return row.pattern;
  }
  return kCode39Unknown;
}

// Fills with the current colour, so the encoders write "0 g" before their first bar.
void bar(GString* out, double x, double y, double w, double h) {
  out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} re f\n", x, y, w, h);
}

// Returns the width of the bars and the text box for the text under them.
double drawCode39(const std::string& text, double ratio, double u, double barY, double barH,
                  GString* out) {
  std::string symbols = "*";
  // Bytes above 127 lose their top bit before the table lookup: 0xC1 is drawn as "A".
  for (char c : text) symbols += static_cast<char>(static_cast<unsigned char>(c) & 0x7f);
  symbols += '*';
  out->append("0 g\n");
  double x = 0;
  for (char c : symbols) {
    const char* pattern = code39Pattern(static_cast<unsigned char>(c));
    for (int i = 0; i < 10; ++i) {
      // The tenth element is the gap after the character. It is always narrow, and testing i < 9
      // first keeps it from being looked up in the nine-element pattern.
      const double w = (i < 9 && pattern[i] == 'w') ? ratio * u : u;
      if (i % 2 == 0) bar(out, x, barY, w, barH);
      x += w;
    }
  }
  // A table character has three wide and six narrow elements plus the gap, which makes 3 * ratio +
  // 7 modules; the 2 counts the start and stop characters. "AB" with ratio 2.5 is 4 * 14.5 = 58
  // modules.
  return double(text.size() + 2) * (3 * ratio + 7) * u;
}

double drawCode128(const std::string& text, double u, double barY, double barH, GString* out) {
  std::vector<int> symbols = {kCode128StartB};
  int check = kCode128StartB;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Code set B starts at the space, so "A" (65) has value 33. Bytes outside 32 to 127 are
    // encoded as a space.
    const int value = (c >= 32 && c <= 127) ? c - 32 : 0;
    symbols.push_back(value);
    // The weight is the character's position from 1. Reducing both weight and sum modulo 103 gives
    // the same remainder and keeps long texts from overflowing. "AB" gives 104 + 33 + 68 = 205, so
    // the check symbol is 102.
    check = (check + value * int((i + 1) % 103)) % 103;
  }
  symbols.push_back(check);
  symbols.push_back(kCode128Stop);
  out->append("0 g\n");
  double x = 0;
  for (int symbol : symbols) {
    const char* widths = kCode128[symbol];
    for (int i = 0; i < 6; ++i) {
      const double w = (widths[i] - '0') * u;
      if (i % 2 == 0) bar(out, x, barY, w, barH);
      x += w;
    }
  }
  // The last bar of Stop, two modules wide, which the six-element table rows have no place for.
  bar(out, x, barY, 2 * u, barH);
  // Start and check take 11 modules each and Stop takes 13, hence 35: "AB" is 57 modules wide.
  return double(text.size() * 11 + 35) * u;
}

// The DA's size before its first Tf, else fallback.
double barcodeFontSize(const GString* da, double fallback) {
  const std::vector<std::string> tokens = tokenizeDA(da);
  // Starts at 2 because Tf follows a font name and a size: "/Helv 12 Tf" gives 12.
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (tokens[i] == "Tf") return NSLocaleFree::ParseDecimalNumber(tokens[i - 1]);
  }
  return fallback;
}

bool isType(const XFAFieldBarcodeInfo* barcode, const char* type) {
  return barcode->barcodeType && !strcmp(barcode->barcodeType->cstr(), type);
}

}  // namespace

void drawBarcode(const BarcodeField& field, GString* out) {
  out->append("q\n");
  double m = field.width, h = field.height;
  // From here on m runs along the bars' row and h across it. A 100 by 40 field turned by 90 has m
  // = 40 and h = 100, and the matrix maps (0, 0) to (100, 0) and (40, 100) to (0, 40). Rotations
  // other than 90, 180 and 270 leave the axes alone.
  if (field.rotation == 90) {
    out->appendf("0 1 -1 0 {0:.4f} 0 cm\n", field.width);
    std::swap(m, h);
  } else if (field.rotation == 180) {
    out->appendf("-1 0 0 -1 {0:.4f} {1:.4f} cm\n", field.width, field.height);
  } else if (field.rotation == 270) {
    out->appendf("0 -1 1 0 0 {0:.4f} cm\n", field.height);
    std::swap(m, h);
  }
  const XFAFieldBarcodeInfo* barcode = field.barcode;
  // Uses h after the swap. A field without a size in its DA gives the text a fifth of the height:
  // for h = 50 the text box is 10 high.
  const double z = field.da ? barcodeFontSize(field.da, 0.2 * h) : 0.2 * h;
  // A missing location means "below", and one that none of the tests below recognises gets the
  // same layout.
  const std::string location = barcode->textLocation ? barcode->textLocation->cstr() : "below";
  // Where the bars and the text go: text in a box of height z below or above the
  // bars, or over them on a white box ("Embedded"), or no text.
  double barY = z, barH = h - z, textY = 0;
  bool showText = true, embedded = false;
  if (location == "belowEmbedded") {
    barY = 0;
    barH = h;
    embedded = true;
  } else if (location == "above" || location == "aboveEmbedded") {
    embedded = location == "aboveEmbedded";
    barY = 0;
    barH = embedded ? h : h - z;
    textY = h - z;
  } else if (location == "none") {
    barY = 0;
    barH = h;
    showText = false;
  }
  std::string text = field.text;
  // drawCode39 adds the start and stop asterisks itself, so one at each end of the value is
  // removed: "*A*" becomes "A", in the bars and in the text.
  if (isType(barcode, "code3Of9")) {
    if (!text.empty() && text.front() == '*') text.erase(0, 1);
    if (!text.empty() && text.back() == '*') text.pop_back();
  }
  double textWidth = m;
  bool drawn = true;
  if (isType(barcode, "code3Of9") || isType(barcode, "code128B")) {
    // The module width depends on the data length, so without one neither bars nor text are drawn.
    if (barcode->dataLength == 0) {
      reportError(errSyntaxError, -1, "Missing 'dataLength' attribute in barcode field");
      drawn = false;
    } else if (isType(barcode, "code3Of9")) {
      const double r = barcode->wideNarrowRatio;
      // In doubles: a data length near the int range must not overflow.
      const double u = m / ((double(barcode->dataLength) + 2) * (3 * r + 7));
      textWidth = drawCode39(text, r, u, barY, barH, out);
    } else {
      const double u = m / (double(barcode->dataLength) * 11 + 35);
      textWidth = drawCode128(text, u, barY, barH, out);
    }
  } else if (isType(barcode, "pdf417")) {
    GString symbolText(text.data(), static_cast<int>(text.size()));
    // Gets the whole box rather than barY and barH, as no text is drawn with this type.
    drawPDF417(m, h, barcode->moduleWidth, barcode->moduleHeight, barcode->errorCorrectionLevel,
               &symbolText, out);
    showText = false;
  } else {
    // Stands in for a missing type in the message. drawn stays true here, so the value still
    // appears as text, centred over the full width m.
    GString none;
    reportError(errSyntaxError, -1, "Unimplemented barcode type '{0:t}' in barcode field",
                barcode->barcodeType ? barcode->barcodeType.get() : &none);
  }
  if (drawn && showText) {
    // The rotation is left unset because the matrix written above already turns the text. The
    // width is that of the bars drawn, which can be less than the field's.
    FieldText caption;
    caption.text = text;
    caption.da = field.da;
    caption.fonts = field.fonts;
    caption.quadding = quadCentre;
    caption.placement = placeBottom;
    caption.yOffset = textY;
    caption.width = textWidth;
    caption.height = z;
    caption.whiteBackground = embedded;
    drawText(caption, out);
  }
  out->append("Q\n");
}
