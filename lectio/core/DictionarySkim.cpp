#include "core/DictionarySkim.h"

#include <string>

#include "core/Lexer.h"

namespace {

enum class TokenKind : unsigned char {
  more,  // the bytes end inside or before the token: the text may go on
  bad,   // anything the skim does not read exactly as the lexer does
  integer,
  real,
  name,
  string,
  openDict,
  closeDict,
  openArray,
  closeArray,
  word,  // true, false, null, R, obj or endobj
};

struct Token {
  TokenKind kind;
  const char* start;  // a name's bytes (after the "/"), or the run of a number or word
  unsigned length;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Words are compared by length first and then as bytes of a known size, which the
// compiler does in place.
template <size_t N>
bool isWord(const Token& token, const char (&word)[N]) {
  return token.kind == TokenKind::word && token.length == N - 1 &&
         std::char_traits<char>::compare(token.start, word, N - 1) == 0;
}

// The lexer's tokens over bytes in memory, for the plainly written subset only.
class Tokens {
 public:
  Tokens(const char* bytes, size_t length)
      : at_(bytes), end_(bytes + length), classes_(PdfLexer::byteClasses()) {}

  inline Token next() {
    Token token = readToken();
    if (token.kind == TokenKind::more) sawEnd_ = true;
    return token;
  }
  // Where the next token starts, to read it again after a look ahead.
  const char* position() const { return at_; }
  void rewind(const char* position) { at_ = position; }
  // Whether a token ran into the end of the bytes.
  bool sawEnd() const { return sawEnd_; }

 private:
  inline Token readToken();
  Token readName();
  Token readLiteralString();
  Token readAngle();
  Token readRun();
  int classOf(char c) const { return classes_[static_cast<unsigned char>(c)]; }
  // Past the bytes of class byteClass from at_. The loops work on locals: a byte read may
  // alias the members, which would be read again after every byte.
  const char* skipClass(int byteClass) const {
    const char* p = at_;
    const char* const end = end_;
    const unsigned char* const classes = classes_;
    while (p < end && classes[static_cast<unsigned char>(*p)] == byteClass) ++p;
    return p;
  }
  Token make(TokenKind kind, const char* start = nullptr) const {
    return Token{kind, start, start ? static_cast<unsigned>(at_ - start) : 0u};
  }

  const char* at_;
  const char* end_;
  const unsigned char* classes_;
  bool sawEnd_ = false;
};

inline Token Tokens::readToken() {
  at_ = skipClass(1);
  if (at_ == end_) return make(TokenKind::more);
  switch (*at_) {
    case '/':
      return readName();
    case '(':
      return readLiteralString();
    case '<':
    case '>':
      return readAngle();
    case '[':
      ++at_;
      return make(TokenKind::openArray);
    case ']':
      ++at_;
      return make(TokenKind::closeArray);
    case '%':
    case ')':
    case '{':
    case '}':
      return make(TokenKind::bad);
    default:
      return readRun();
  }
}

Token Tokens::readName() {
  const char* const start = at_ + 1;
  const char* p = start;
  const char* const end = end_;
  const unsigned char* const classes = classes_;
  while (p < end && classes[static_cast<unsigned char>(*p)] == 0 && *p != '#') ++p;
  at_ = p;
  if (p < end && *p == '#') return make(TokenKind::bad);
  return p == end ? make(TokenKind::more) : make(TokenKind::name, start);
}

// Only where the string ends matters: escapes and nesting as the lexer counts them.
Token Tokens::readLiteralString() {
  int depth = 1;
  const char* p = at_ + 1;
  const char* const end = end_;
  while (p < end) {
    const char c = *p++;
    if (c == '\\') {
      if (p == end) break;
      ++p;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      at_ = p;
      return make(TokenKind::string);
    }
  }
  at_ = end;
  return make(TokenKind::more);
}

Token Tokens::readAngle() {
  if (at_ + 1 == end_) return make(TokenKind::more);
  if (at_[0] == at_[1]) {
    const TokenKind kind = *at_ == '<' ? TokenKind::openDict : TokenKind::closeDict;
    at_ += 2;
    return make(kind);
  }
  if (*at_ == '>') return make(TokenKind::bad);
  for (++at_; at_ < end_; ++at_) {
    if (*at_ == '>') {
      ++at_;
      return make(TokenKind::string);
    }
    if (!isHexDigit(*at_) && classOf(*at_) != 1) return make(TokenKind::bad);
  }
  return make(TokenKind::more);
}

// A run of regular characters as the lexer reads it whole: "-?digits" (an integer, at most
// nine digits), "-?digits.digits" with a digit somewhere (a real), or one of the words.
// Anything else in the run (a sign, a letter after a digit, a second dot) is refused.
Token Tokens::readRun() {
  const char* const start = at_;
  const char* p = start;
  const char* const end = end_;
  const unsigned char* const classes = classes_;
  auto regularAt = [&](const char* q) { return q < end && classes[static_cast<unsigned char>(*q)] == 0; };
  if (*p == '-' || *p == '.' || isDigit(*p)) {
    if (*p == '-') ++p;
    const char* digitsStart = p;
    while (p < end && isDigit(*p)) ++p;
    long digits = p - digitsStart;
    const bool dot = p < end && *p == '.';
    if (dot) {
      const char* fraction = ++p;
      while (p < end && isDigit(*p)) ++p;
      digits += p - fraction;
    }
    at_ = p;
    if (p == end) return make(TokenKind::more);
    if (regularAt(p) || digits == 0) return make(TokenKind::bad);
    if (dot) return make(TokenKind::real, start);
    return digits <= 9 ? make(TokenKind::integer, start) : make(TokenKind::bad);
  }
  while (regularAt(p)) ++p;
  at_ = p;
  if (p == end) return make(TokenKind::more);
  const Token run = make(TokenKind::word, start);
  const bool known = isWord(run, "R") || isWord(run, "obj") || isWord(run, "endobj") ||
                     isWord(run, "true") || isWord(run, "false") || isWord(run, "null");
  return known ? run : make(TokenKind::bad);
}

long integerValue(const Token& token) {
  long value = 0;
  const bool negative = token.start[0] == '-';
  for (unsigned i = negative ? 1 : 0; i < token.length; ++i) value = value * 10 + (token.start[i] - '0');
  return negative ? -value : value;
}

bool skimValue(Tokens* tokens, int depth, const Token& value);

// The entries of a dictionary after its "<<", through its ">>".
bool skimEntries(Tokens* tokens, int depth) {
  for (;;) {
    const Token key = tokens->next();
    if (key.kind == TokenKind::closeDict) return true;
    if (key.kind != TokenKind::name || !skimValue(tokens, depth + 1, tokens->next())) return false;
  }
}

// The value that begins with the token read, as PdfParser::parseWith reads it; "int int R"
// is a reference.
bool skimValue(Tokens* tokens, int depth, const Token& value) {
  if (depth > kMaxSkimDepth) return false;
  switch (value.kind) {
    case TokenKind::integer: {
      const char* after = tokens->position();
      if (tokens->next().kind != TokenKind::integer || !isWord(tokens->next(), "R")) {
        tokens->rewind(after);
      }
      return true;
    }
    case TokenKind::real:
    case TokenKind::name:
    case TokenKind::string:
      return true;
    case TokenKind::word:
      return isWord(value, "true") || isWord(value, "false") || isWord(value, "null");
    case TokenKind::openArray:
      for (;;) {
        const Token element = tokens->next();
        if (element.kind == TokenKind::closeArray) return true;
        if (!skimValue(tokens, depth + 1, element)) return false;
      }
    case TokenKind::openDict:
      return skimEntries(tokens, depth);
    default:
      return false;
  }
}

// Why a skim stopped: a token cut by the end of the bytes asks for more of them.
SkimResult refusal(const Tokens& tokens) {
  return tokens.sawEnd() ? SkimResult::truncated : SkimResult::refused;
}

}  // namespace

namespace {

// The entries of the dictionary whose "<<" was read, through its ">>", noting the wanted keys.
SkimResult skimTopEntries(Tokens* tokens, const char* const* wanted, int wantedCount,
                          SkimmedEntry* entries) {
  if (wantedCount > kMaxSkimWanted) return SkimResult::refused;
  std::string_view keys[kMaxSkimWanted];
  for (int i = 0; i < wantedCount; ++i) {
    keys[i] = wanted[i];
    entries[i] = SkimmedEntry();
  }
  for (;;) {
    const Token key = tokens->next();
    if (key.kind == TokenKind::closeDict) return SkimResult::answered;
    if (key.kind != TokenKind::name) return refusal(*tokens);
    const Token value = tokens->next();
    if (!skimValue(tokens, 1, value)) return refusal(*tokens);
    const std::string_view keyText(key.start, key.length);
    for (int i = 0; i < wantedCount; ++i) {
      if (keyText != keys[i]) continue;
      if (entries[i].kind != SkimmedEntry::absent) return SkimResult::refused;
      entries[i].kind = value.kind == TokenKind::name ? SkimmedEntry::nameValue : SkimmedEntry::otherValue;
      if (value.kind == TokenKind::name) entries[i].name = std::string_view(value.start, value.length);
    }
  }
}

}  // namespace

SkimResult skimDictionary(const char* bytes, size_t length, int num, int gen,
                          const char* const* wanted, int wantedCount, SkimmedEntry* entries) {
  Tokens tokens(bytes, length);
  const Token number = tokens.next(), generation = tokens.next(), keyword = tokens.next();
  if (number.kind != TokenKind::integer || integerValue(number) != num ||
      generation.kind != TokenKind::integer || integerValue(generation) != gen ||
      !isWord(keyword, "obj") || tokens.next().kind != TokenKind::openDict) {
    return refusal(tokens);
  }
  const SkimResult result = skimTopEntries(&tokens, wanted, wantedCount, entries);
  if (result != SkimResult::answered) return result;
  // After the dictionary the parser looks one token ahead: "stream" would make it a stream.
  if (!isWord(tokens.next(), "endobj")) return refusal(tokens);
  return SkimResult::answered;
}

SkimResult skimStoredDictionary(const char* bytes, size_t length, const char* const* wanted,
                                int wantedCount, SkimmedEntry* entries) {
  Tokens tokens(bytes, length);
  if (tokens.next().kind != TokenKind::openDict) return SkimResult::refused;
  const SkimResult result = skimTopEntries(&tokens, wanted, wantedCount, entries);
  // The end of a stored object is the end of its data: nothing more is to be had.
  return result == SkimResult::truncated ? SkimResult::refused : result;
}
