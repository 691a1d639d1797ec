/*
 * Splits CMap text into tokens, pulling single bytes from the caller's source. The first byte
 * decides where a token ends: a string at an unescaped ')', a hex string at '>', a square bracket
 * at once, other text before the next byte of nonzero class. That byte belongs to the following
 * token, so it waits in pendingByte_ until next hands it out.
 */
#include "core/CMapTokenizer.h"

#include "core/Lexer.h"

namespace {

// Keeps bytes up to size - 1 and drops the rest.
class TokenWriter {
 public:
  TokenWriter(char* buffer, int size) : buffer_(buffer), size_(size) {}
  void add(int c) {
    // An overlong token is still read to its end, so the next one starts in the right place.
    if (length_ < size_ - 1) buffer_[length_++] = static_cast<char>(c);
  }
  int finish() {
    if (size_ > 0) buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  int size_;
  int length_ = 0;
};

}  // namespace

int CMapTokenizer::next() {
  if (pendingByte_ >= 0) {
    const int c = pendingByte_;
    pendingByte_ = -1;
    return c;
  }
  return readByte_(userData_);
}

bool CMapTokenizer::nextToken(char* buffer, int size, int* length) {
  TokenWriter token(buffer, size);
  int c;
  for (;;) {
    c = next();
    if (c < 0) {
      *length = token.finish();
      return false;
    }
    if (c == '%') {
      while ((c = next()) >= 0 && c != '\r' && c != '\n') {
      }
      continue;
    }
    if (!PdfLexer::isSpace(c)) break;
  }
  token.add(c);
  if (c == '(') {
    bool escaped = false;
    while ((c = next()) >= 0) {
      token.add(c);
      if (c == ')' && !escaped) break;
      escaped = c == '\\';  // a backslash marks the next byte, even after another one
    }
  } else if (c == '<') {
    while ((c = next()) >= 0) {
      // "<81 40>" becomes "<8140>", so a token's length tells its digit count.
      if (!PdfLexer::isSpace(c)) token.add(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    while ((c = next()) >= 0) {
      if (PdfLexer::charClass(c) != 0) {
        pendingByte_ = c;
        break;
      }
      token.add(c);
    }
  }
  *length = token.finish();
  return true;
}
