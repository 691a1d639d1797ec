// Splitting a picture clause: category, quoted literals and escapes.
#include "content/xfa/PictureTokens_p.h"
#include "core/HexDigit.h"

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text a clause applies: inside the braces of "category{...}" or
// "category(locale){...}", else all of it.
std::string clauseBody(const std::string& clause) {
  size_t i = 0;
  while (i < clause.size() && isLetter(clause[i])) ++i;
  if (i == 0) return clause;
  if (i < clause.size() && clause[i] == '(') {
    const size_t close = clause.find(')', i);
    if (close == std::string::npos) return clause;
    i = close + 1;
  }
  if (i >= clause.size() || clause[i] != '{') return clause;
  const size_t end = clause.find('}', i + 1);
  return clause.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
}

// An escape at text[*i] (a backslash): appends what it stands for and moves past it.
void takeEscape(const std::string& text, size_t* i, std::string* out) {
  if (*i + 1 >= text.size()) {
    ++*i;
    return;
  }
  if (text[*i + 1] == 'u' && *i + 6 <= text.size()) {
    int code = 0;
    bool hex = true;
    for (size_t k = *i + 2; k < *i + 6; ++k) {
      const int digit = hexDigitValue(text[k]);
      hex = hex && digit >= 0;
      code = code * 16 + (digit < 0 ? 0 : digit);
    }
    if (hex) {
      if (code <= 255) out->push_back(static_cast<char>(code));
      *i += 6;
      return;
    }
  }
  out->push_back(text[*i + 1]);
  *i += 2;
}

// A quoted literal from the quote at text[*i]; '' inside is one quote.
void takeQuoted(const std::string& text, size_t* i, std::string* out) {
  ++*i;
  while (*i < text.size()) {
    if (text[*i] == '\'') {
      if (*i + 1 < text.size() && text[*i + 1] == '\'') {
        out->push_back('\'');
        *i += 2;
        continue;
      }
      ++*i;
      return;
    }
    if (text[*i] == '\\') {
      takeEscape(text, i, out);
      continue;
    }
    out->push_back(text[(*i)++]);
  }
}

}  // namespace

std::vector<PictureToken> splitPictureClause(const GString* picture) {
  const std::string body = clauseBody(std::string(picture->cstr(), picture->length()));
  std::vector<PictureToken> tokens;
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '\'' || body[i] == '\\') {
      std::string literal;
      if (body[i] == '\'')
        takeQuoted(body, &i, &literal);
      else
        takeEscape(body, &i, &literal);
      if (!tokens.empty() && tokens.back().literal)
        tokens.back().text += literal;
      else
        tokens.push_back({true, literal});
      continue;
    }
    tokens.push_back({false, std::string(1, body[i++])});
  }
  return tokens;
}

void addPictureLiteral(PictureNodes* nodes, const std::string& text) {
  nodes->push_back(std::make_unique<PictureLiteral>(newGString(text)));
}
