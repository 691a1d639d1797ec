/*
 * Lays out field text and writes it as text operators, styled by the field's default-appearance
 * string. drawText reduces the text to single bytes, has AppearanceTokens read the DA and hands
 * both to one of three layouts; drawListBox takes such tokens through its own loop. A font size of
 * 0 means that the layout picks one, which it must store both in fontSize, for its own arithmetic,
 * and in the tokens, for the output. Widths come from AppearanceFont at size 1 and are multiplied
 * by the size where a distance is needed.
 */
#include "document/FieldTextLayout.h"

#include <tessel/DecimalNumber.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/Lexer.h"

const char* const kDefaultAppearanceFont = "lectio_default_font";

namespace {

std::string formatted(const char* format, double value) {
  std::unique_ptr<GString> text(GString::format(format, value));
  return std::string(text->cstr(), size_t(text->length()));
}

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// Opens the block and turns the box; *m and *h become the laid-out width and height.
void beginBlock(const FieldText& field, GString* out, double* m, double* h) {
  if (field.markedContent) out->append("/Tx BMC\n");
  out->append("q\n");
  *m = field.width;
  *h = field.height;
  // The matrices turn the text box and shift it back onto the field, so layouts can work in an
  // upright m by h box. For a 100 by 20 field at 90 degrees, m is 20 and h is 100, and the
  // layout's origin lands at (100, 0), the field's lower-right corner. Other angles are drawn
  // unturned.
  if (field.rotation == 90) {
    out->appendf("0 1 -1 0 {0:.4f} 0 cm\n", field.width);
    std::swap(*m, *h);
  } else if (field.rotation == 180) {
    out->appendf("-1 0 0 -1 {0:.4f} {1:.4f} cm\n", field.width, field.height);
  } else if (field.rotation == 270) {
    out->appendf("0 -1 1 0 0 {0:.4f} cm\n", field.height);
    std::swap(*m, *h);
  }
}

// Closes in reverse order what is open: the BT written by the layout itself, then the q and the
// optional BMC from beginBlock.
void endBlock(const FieldText& field, GString* out) {
  out->append("ET\nQ\n");
  if (field.markedContent) out->append("EMC\n");
}

// Height of the baseline above the bottom of the box; descent is negative below the line. With h =
// 20, size 10, ascent 0.75 and descent -0.25, top gives 12.5, middle 7.5, half 6.25 and bottom
// 2.5.
double baseline(int placement, double h, double size, const AppearanceFont& font) {
  const double a = font.ascent() * size, d = font.descent() * size;
  switch (placement) {
    case placeTop: return h - a;
    case placeMiddle: return (h - a - d) * 0.5;
    case placeHalf: return (h - a) * 0.5;
    default: return -d;
  }
}

void drawSingleLine(const FieldText& field, const std::string& text, AppearanceTokens* da,
                    GString* out) {
  double m, h;
  beginBlock(field, out, &m, &h);
  const double b = field.border;
  const double t = da->font.width(text, 0, text.size());
  if (da->fontSize == 0) {
    // The largest whole size at which the line fits both ways, capped at 10. With m = 100, b = 1,
    // h = 20 and a text 12 wide at size 1, 94 / 12 is 7.83 and the size becomes 7.
    da->fontSize = std::min(10.0, std::floor(std::min((m - 4 - 2 * b) / t, h - 2 * b)));
    da->setFontSize(da->fontSize, "{0:.4f}");
  }
  const double size = da->fontSize;
  double x = field.quadding == quadCentre  ? (m - t * size) * 0.5
             : field.quadding == quadRight ? m - b - 2 - t * size
                                           : b + 2;
  double y = baseline(field.placement, h, size, da->font);
  // Painted before BT because path operators may not stand inside a text object. The rectangle
  // reaches a quarter of the size beyond the text on both sides and ignores xOffset and yOffset,
  // which are added afterwards.
  if (field.whiteBackground) {
    out->appendf("q 1 g {0:.4f} {1:.4f} {2:.4f} {3:.4f} re f Q\n", x - 0.25 * size,
                 y - 0.35 * size, t * size + 0.5 * size, 1.2 * size);
  }
  out->append("BT\n");
  x += field.xOffset;
  y += field.yOffset;
  da->write(out, x, y);
  out->append("(");
  appendEscapedText(out, text);
  out->append(") Tj\n");
  endBlock(field, out);
}

void drawComb(const FieldText& field, const std::string& text, AppearanceTokens* da,
              GString* out) {
  double m, h;
  beginBlock(field, out, &m, &h);
  const int n = field.combCells;
  const double c = m / n;
  if (da->fontSize == 0) {
    da->fontSize = std::min(10.0, std::floor(std::min(c, h - 2 * field.border)));
    da->setFontSize(da->fontSize, "{0:.4f}");
  }
  const double size = da->fontSize;
  const int len = static_cast<int>(text.size());
  // Quadding moves the text by whole cells, hence the integer division: 3 characters centred in 10
  // cells start after 3 empty cells, not 3.5.
  double x = field.quadding == quadCentre  ? ((n - len) / 2) * c
             : field.quadding == quadRight ? (n - len) * c
                                           : 0;
  double y = baseline(field.placement, h, size, da->font);
  out->append("BT\n");
  x += field.xOffset;
  y += field.yOffset;
  da->write(out, x, y);
  // Td moves from the start of the previous string, not from its end, so carry holds the way from
  // the last glyph's origin to the next cell's left edge. With cells of 20 and a glyph 6 wide, p
  // is 7 and carry 13, so an equal glyph follows after 20. A byte that cannot be shown leaves its
  // cell empty by adding a whole cell.
  double carry = 0;
  for (char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte > 127) {
      carry += c;
      continue;
    }
    const double p = (c - da->font.width(byte) * size) * 0.5;
    out->appendf("{0:.4f} 0 Td\n", p + carry);
    if (ch == '(' || ch == ')' || ch == '\\') {
      out->appendf("(\\{0:c}) Tj\n", ch);
    } else {
      out->appendf("({0:c}) Tj\n", ch);
    }
    carry = c - p;
  }
  endBlock(field, out);
}

// Lines of the text at the size, each as [start, end) with its width.
std::vector<TextLine> layoutLines(const std::string& text, const AppearanceFont& font, double size,
                                  double wrap, std::vector<size_t>* starts) {
  std::vector<TextLine> lines;
  starts->clear();
  for (size_t s = 0; s < text.size();) {
    TextLine line = layoutTextLine(text, s, font, size, wrap);
    lines.push_back(line);
    starts->push_back(s);
    // The loop ends because layoutTextLine returns a next that lies past the start it was given.
    s = line.next;
  }
  return lines;
}

void drawMultiLine(const FieldText& field, const std::string& text, AppearanceTokens* da,
                   GString* out) {
  double m, h;
  beginBlock(field, out, &m, &h);
  const double b = field.border;
  const double top = field.height > 15 ? 5 : 2;
  const double wrap = m - 2 * b - 4;
  std::vector<size_t> starts;
  if (da->fontSize == 0) {
    double size = 10;
    // Tries 10, 9, 8 and so on, wrapping afresh each time because a smaller size puts more on a
    // line. Three lines in a box of height 30 (top 5) fail at 8, where 30 - 5 - 24 leaves 1 but 2
    // is needed, and pass at 7 with 4 left. If nothing fits, the size ends at 1.
    for (; size > 1; size -= 1) {
      const std::vector<TextLine> lines = layoutLines(text, da->font, size, wrap, &starts);
      const double y = h - top - double(lines.size()) * size;
      if (0.25 * size <= y && (lines.empty() || lines.back().width <= wrap)) break;
    }
    da->fontSize = size;
    da->setFontSize(size, "{0:.2f}");
  }
  const double size = da->fontSize;
  const std::vector<TextLine> lines = layoutLines(text, da->font, size, wrap, &starts);
  const double n = double(lines.size());
  // Baselines of the first line: f is the height of the lines below it, and g centres the whole
  // block. For h = 60, three lines of 10 and descent -0.25, f is 20 and g is 35, so middle starts
  // at 37.5, half at 35 and bottom at 22.5.
  const double f = (n - 1) * size, g = (h - n * size) * 0.5 + f, d = da->font.descent() * size;
  double y = field.placement == placeMiddle ? g - d
             : field.placement == placeHalf ? g
             : field.placement == placeBottom
                 ? f - d
                 : h - da->font.ascent() * size - top;
  // One line too high on purpose, since the Td before each line, the first included, moves down by
  // size. A box too low for the top margin and one line gets its baseline near the bottom instead,
  // whatever the placement.
  const double y0 = (h < top + size ? 2 - d : y) + size + field.yOffset;
  out->append("BT\n");
  da->write(out, field.xOffset, y0);
  double previous = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double w = lines[i].width;
    const double x = field.quadding == quadCentre  ? (m - w) * 0.5
                     : field.quadding == quadRight ? m - b - 2 - w
                                                   : b + 2;
    // Td counts from the start of the previous line, so only the difference in x is written.
    out->appendf("{0:.4f} {1:.4f} Td\n", x - previous, -size);
    previous = x;
    out->append("(");
    appendEscapedText(out, text.substr(starts[i], lines[i].end - starts[i]));
    out->append(") Tj\n");
  }
  endBlock(field, out);
}

}  // namespace

// A null string yields no tokens, which read handles as a missing Tf. Only white space separates,
// so operators written without a space between them stay one token.
std::vector<std::string> tokenizeDA(const GString* da) {
  std::vector<std::string> tokens;
  std::string token;
  for (int i = 0; da && i < da->length(); ++i) {
    const char c = da->byteAt(i);
    if (PdfLexer::isSpace(static_cast<unsigned char>(c))) {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// The bytes 00 41 20 AC after the mark become "A?". A character outside the 16-bit range is two
// units and so becomes two question marks, and an odd last byte is dropped.
std::string textBytes(const std::string& text) {
  if (text.size() < 2 || static_cast<unsigned char>(text[0]) != 0xfe ||
      static_cast<unsigned char>(text[1]) != 0xff) {
    return text;
  }
  std::string bytes;
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    const unsigned unit =
        static_cast<unsigned char>(text[i]) * 256u + static_cast<unsigned char>(text[i + 1]);
    bytes += unit <= 255 ? static_cast<char>(unit) : '?';
  }
  return bytes;
}

void appendEscapedText(GString* out, const std::string& bytes) {
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out->append('\\');
      out->append(c);
    } else if (b >= 32 && b <= 127) {
      out->append(c);
    } else {
      // Always three digits, so that a digit following in the text is not read as part of the
      // escape: byte 233 is written \351.
      out->appendf("\\{0:03o}", static_cast<int>(b));
    }
  }
}

double AppearanceFont::width(unsigned char c) const {
  // The cast below holds only for a simple font, so CID fonts must leave here.
  if (!font_ || font_->isCIDFont()) return 0.5;
  return static_cast<const Gfx8BitFont*>(font_)->advanceWidths[c];
}

double AppearanceFont::width(const std::string& bytes, size_t start, size_t end) const {
  double sum = 0;
  for (size_t i = start; i < end && i < bytes.size(); ++i) sum += width(static_cast<unsigned char>(bytes[i]));
  return sum;
}

double AppearanceFont::ascent() const { return font_ ? font_->statedAscender : 0.75; }

double AppearanceFont::descent() const { return font_ ? font_->descender : -0.25; }

void AppearanceTokens::read(const GString* da, GfxFontDict* fonts, bool forceZapf, bool firstTfOnly) {
  tokens = tokenizeDA(da);
  for (size_t i = 2; i < tokens.size(); ++i) {
    // Operands come before their operator, so a Tf counts only from the third token on and a Tm
    // from the seventh. In "/Helv 12 Tf 0 g" the Tf is token 2 and fontToken becomes 0. Without
    // firstTfOnly later matches replace earlier ones, as the last Tf is the one in effect when
    // text is shown.
    if (tokens[i] == "Tf" && !(firstTfOnly && fontToken >= 0)) fontToken = int(i) - 2;
    if (tokens[i] == "Tm" && i >= 6) matrixToken = int(i) - 6;
  }
  if (forceZapf && fontToken >= 0 && tokens[size_t(fontToken)] != "/ZaDb") {
    tokens[size_t(fontToken)] = "/ZaDb";
  }
  // The "10" is a placeholder: fontSize stays 0, so an auto-sizing layout replaces it through
  // setFontSize. This happens with forceZapf as well, because there is no font token to rename.
  if (fontToken < 0) {
    reportError(errSyntaxError, -1, "Missing 'Tf' operator in field's DA string");
    fontToken = int(tokens.size());
    tokens.push_back(std::string("/") + kDefaultAppearanceFont);
    tokens.push_back("10");
    tokens.push_back("Tf");
    fontSize = 0;
    return;
  }
  std::string& name = tokens[size_t(fontToken)];
  if (name.empty() || name[0] != '/') {
    reportError(errSyntaxError, -1, "Invalid font name in 'Tf' operator in field's DA string");
  } else {
    GfxFont* found = fonts ? fonts->lookup(name.c_str() + 1) : nullptr;
    if (found) {
      font = AppearanceFont(found);
    } else {
      // font keeps its default metrics, and the token is renamed to match, so the font written is
      // the default one. The size from the DA is still used.
      reportError(errSyntaxError, -1, "Unknown font in field's DA string");
      name = std::string("/") + kDefaultAppearanceFont;
    }
  }
  fontSize = NSLocaleFree::ParseDecimalNumber(tokens[size_t(fontToken) + 1]);
}

// Changes the written token only; callers set fontSize themselves, and both must agree or the
// layout will not match the output.
void AppearanceTokens::setFontSize(double size, const char* format) {
  if (fontToken >= 0) tokens[size_t(fontToken) + 1] = formatted(format, size);
}

void AppearanceTokens::setMatrixOrigin(double x, double y) {
  if (matrixToken < 0) return;
  // The fifth and sixth Tm operands are the translation; the first four, scale and slant, stay as
  // the DA has them.
  tokens[size_t(matrixToken) + 4] = formatted("{0:.4f}", x);
  tokens[size_t(matrixToken) + 5] = formatted("{0:.4f}", y);
}

// Works on a copy, so the same tokens can be written again at another place, as drawListBox does
// for each option.
void AppearanceTokens::write(GString* out, double x, double y) const {
  AppearanceTokens placed = *this;
  placed.setMatrixOrigin(x, y);
  for (const std::string& token : placed.tokens) {
    out->append(token.data(), int(token.size()));
    out->append(' ');
  }
  if (matrixToken < 0) out->appendf("1 0 0 1 {0:.4f} {1:.4f} Tm\n", x, y);
}

// Multiline wins over comb. The test for at least one cell also keeps drawComb from dividing by
// zero.
void drawText(const FieldText& field, GString* out) {
  const std::string text = textBytes(field.text);
  if (text.empty()) return;
  AppearanceTokens da;
  da.read(field.da, field.fonts, field.forceZapf);
  if (field.multiline) {
    drawMultiLine(field, text, &da, out);
  } else if (field.combCells >= 1) {
    drawComb(field, text, &da, out);
  } else {
    drawSingleLine(field, text, &da, out);
  }
}

TextLine layoutTextLine(const std::string& text, size_t start, const AppearanceFont& font,
                        double size, double wrapWidth) {
  size_t i = start;
  double w = 0;
  // Stops after the byte that passes the width, so i is then one beyond it. At size 10 with widths
  // 0.5 and a wrap of 27, "ab cd ef" stops at i = 6 with w = 30; the search below finds the space
  // at 5, and the line is "ab cd" with next at 6. Without a usable space the line keeps all bytes
  // up to i.
  while (i < text.size() && w <= wrapWidth && !isLineBreak(text[i])) {
    w += size * font.width(static_cast<unsigned char>(text[i]));
    ++i;
  }
  size_t end = i;
  if (w > wrapWidth) {
    size_t space = i;
    while (space > start + 1 && text[space - 1] != ' ') --space;
    if (space > start + 1) {
      size_t runStart = space - 1;
      while (runStart > start && text[runStart - 1] == ' ') --runStart;
      if (runStart > start) end = runStart;
    }
    // A negative wrapWidth, from a box narrower than its margins, stops the loop at once; one byte
    // is taken so that the text still advances.
    if (end == start) end = start + 1;
  }
  TextLine line{end, size * font.width(text, start, end), end};
  while (line.next < text.size() && text[line.next] == ' ') ++line.next;
  // CR, LF and the pair CR LF each count as one break, so an empty line comes out as end == start
  // with next past its break.
  if (line.next < text.size() && text[line.next] == '\r') ++line.next;
  if (line.next < text.size() && text[line.next] == '\n') ++line.next;
  if (line.next <= start) line.next = start + 1;
  return line;
}

void drawListBox(const ListBoxOptions& list, GString* out) {
  AppearanceTokens da;
  da.read(list.da, list.fonts, false);
  const double b = list.border, W = list.width, H = list.height;
  if (da.fontSize == 0) {
    double widest = 0;
    for (const std::string& option : list.options) {
      widest = std::max(widest, da.font.width(option, 0, option.size()));
    }
    // One size for the whole list, set by its widest option, so that rows line up.
    da.fontSize = std::min(10.0, std::floor(std::min((W - 4 - 2 * b) / widest, H - 2 * b)));
    da.setFontSize(da.fontSize, "{0:.4f}");
  }
  const double size = da.fontSize, lineHeight = 1.1 * size;
  // Baseline of the first row shown. With H = 50 and size 10 the rows stand at 39, 28, 17 and so
  // on.
  double y = H - lineHeight;
  for (size_t i = size_t(std::max(0, list.topIndex)); i < list.options.size(); ++i) {
    // Options wholly below the box would only be clipped away.
    if (y + lineHeight < 0) break;
    const std::string& option = list.options[i];
    const bool selected = i < list.selected.size() && list.selected[i];
    out->append("q\n");
    if (selected) {
      out->append("0 g f\n");
      // The bar starts a little below the baseline to cover descenders and is exactly one row
      // high.
      out->appendf("{0:.4f} {1:.4f} {2:.4f} {3:.4f} re f\n", b, y - 0.2 * size, W - 2 * b,
                   lineHeight);
    }
    out->append("BT\n");
    const double w = da.font.width(option, 0, option.size()) * size;
    const double x = list.quadding == quadCentre  ? (W - w) * 0.5
                     : list.quadding == quadRight ? W - b - 2 - w
                                                  : b + 2;
    da.write(out, x, y);
    // Written after the DA tokens, since a colour operator among them would otherwise override the
    // white. The Q at the end of the row keeps it from reaching the next one.
    if (selected) out->append("1 g\n");
    out->append("(");
    appendEscapedText(out, option);
    out->append(") Tj\nET\nQ\n");
    y -= lineHeight;
  }
}
