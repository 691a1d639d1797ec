// Numeric picture clauses: digits 9, 8, Z, z, signs S, s, separators and the
// decimal point over a value taken as text.
#include <cstring>

#include "content/xfa/PictureClause.h"
#include "content/xfa/PictureTokens_p.h"

namespace {

// Formats a number by matching its digits, as text, to the digit letters of a picture, so no
// precision is lost to floating point. The value is split at its point into a NumberText, and the
// picture becomes nodes whose digits are numbered outwards from the picture's own point. Each
// digit node then picks the value's digit at the same position, or a filler that depends on its
// letter. For example, 1234.5 with "z,zz9.99" gives "1,234.50", and 12 gives "12.00".
struct NumberText {
  bool negative = false;
  std::string integer;   // digits before the point
  std::string fraction;  // digits after it, as written
  size_t significant = 0;  // fraction digits without trailing zeros
};

NumberText splitNumber(const GString* value) {
  NumberText number;
  std::string text(value->cstr(), value->length());
  size_t start = 0;
  if (text[0] == '-' || text[0] == '+') {
    number.negative = text[0] == '-';
    start = 1;
  }
  const size_t point = text.find('.', start);
  number.integer = text.substr(start, point == std::string::npos ? std::string::npos : point - start);
  if (point != std::string::npos) number.fraction = text.substr(point + 1);
  number.significant = number.fraction.size();
  // Trailing zeros are only left out of the count, not cut off, because '8' still needs to know
  // they were written. "-12.50" gives integer "12", fraction "50" and significant 1.
  while (number.significant > 0 && number.fraction[number.significant - 1] == '0')
    --number.significant;
  return number;
}

PictureNodes parseNumericPicture(const GString* picture) {
  PictureNodes nodes;
  for (const PictureToken& token : splitPictureClause(picture)) {
    const char c = token.literal ? '\0' : token.text[0];
    if (token.literal || (c && std::strchr(" -/:", c)))
      addPictureLiteral(&nodes, token.text);
    else if (c && std::strchr("98Zz", c))
      nodes.push_back(std::make_unique<PictureDigit>(c));
    else if (c == 'S' || c == 's')
      nodes.push_back(std::make_unique<PictureSign>(c));
    else if (c == ',')
      nodes.push_back(std::make_unique<PictureSeparator>());
    else if (c == '.')
      nodes.push_back(std::make_unique<PictureDecPt>());
  }
  // Integer digits count leftwards from the first point, fraction digits rightwards.
  size_t point = nodes.size();
  // Without a point, point stays at nodes.size(), so all digits count as integer digits and the
  // last loop does nothing.
  for (size_t i = 0; i < nodes.size() && point == nodes.size(); ++i)
    if (nodes[i]->isDecPt()) point = i;
  int pos = 0;
  // Walking backwards from the point makes the nearest digit 0: "zz9.99" gets positions 2, 1, 0,
  // -1, -2.
  for (size_t i = point; i-- > 0;)
    if (nodes[i]->isDigit()) static_cast<PictureDigit*>(nodes[i].get())->setPos(pos++);
  pos = -1;
  for (size_t i = point; i < nodes.size(); ++i)
    if (nodes[i]->isDigit()) static_cast<PictureDigit*>(nodes[i].get())->setPos(pos--);
  return nodes;
}

// The text of one digit element; *wrote turns true once a digit or zero is written.
std::string digitText(const PictureDigit& digit, const NumberText& number, bool* wrote) {
  const char letter = digit.getDigitChar();
  const int pos = digit.getPos();
  std::string text;
  // Past the value's leading digit, '9' fills with "0" and 'Z' with a space, while 'z' and '8'
  // write nothing. The space returns early, so it does not count as written and a following comma
  // stays out.
  if (pos >= 0) {
    const size_t p = static_cast<size_t>(pos);
    if (p < number.integer.size())
      text = number.integer.substr(number.integer.size() - 1 - p, 1);
    else if (letter == '9')
      text = "0";
    else if (letter == 'Z')
      return " ";
  } else {
    // Position -1 is the first fraction digit, hence p - 1 as index. For "5.50" the second digit
    // is "0" under '9' or '8' and nothing under 'z'; for "5.5" only '9' adds the zero.
    const size_t p = static_cast<size_t>(-pos);
    if (p <= number.significant)
      text = number.fraction.substr(p - 1, 1);
    else if (letter == '9' || (letter == '8' && p <= number.fraction.size()))
      text = "0";
  }
  if (!text.empty()) *wrote = true;
  return text;
}

}  // namespace

GString* formatNumericPicture(const GString* value, const GString* picture) {
  // An empty value stays empty instead of being filled with zeros by '9'.
  if (value->length() == 0) return value->copy();
  const NumberText number = splitNumber(value);
  const PictureNodes nodes = parseNumericPicture(picture);
  std::string out;
  // Holds back commas until a digit is out, so a short number does not begin with one.
  bool wrote = false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    PictureNode* node = nodes[i].get();
    if (node->isLiteral()) {
      const GString* literal = static_cast<PictureLiteral*>(node)->getLiteral();
      out.append(literal->cstr(), literal->length());
    } else if (node->isSign()) {
      const bool spaced = static_cast<PictureSign*>(node)->getSignChar() == 'S';
      out += number.negative ? "-" : spaced ? " " : "";
    } else if (node->isDigit()) {
      out += digitText(*static_cast<PictureDigit*>(node), number, &wrote);
    } else if (node->isDecPt()) {
      const bool zNext = i + 1 < nodes.size() && nodes[i + 1]->isDigit() &&
                         static_cast<PictureDigit*>(nodes[i + 1].get())->getDigitChar() == 'z';
      // Drops the point when nothing would follow it: 5.00 with "z9.zz" gives "5", not "5.".
      if (!(zNext && number.significant == 0)) out += ".";
    } else if (node->isSeparator() && wrote) {
      out += ",";
    }
  }
  return newGString(out);
}
