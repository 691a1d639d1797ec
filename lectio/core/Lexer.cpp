/*
 * Turns the bytes of one stream, or of several taken in order from an array, into PDF objects, one
 * token at a time. nextToken skips white space and comments, then picks a reader by the token's
 * first character, which is already consumed when the reader starts. readChar moves on to the next
 * stream when one ends, whereas peekChar sees only the current one. So numbers, names and
 * commands, which peek before they read, stop at a stream's end, while strings run on into the
 * next. The readers share tokenBuffer_, so one token must be finished before another is begun.
 */
#include "core/Lexer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/Stream.h"

namespace {

// 1 white space, 2 delimiter, 0 regular.
struct CharClasses {
  unsigned char table[256] = {};
  CharClasses() {
    for (int c : {0x00, 0x09, 0x0a, 0x0c, 0x0d, 0x20}) table[c] = 1;
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
      table[static_cast<unsigned char>(c)] = 2;
  }
};
const CharClasses kClasses;

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

// Integer digits are gathered while one more cannot overflow 64 bits; past 2^31 the number
// is a wide integer whatever else follows.
constexpr uint64_t kWholeMax = (UINT64_MAX - 9) / 10;

// Digits of a real's text kept for its conversion: more than any two doubles need to
// tell them apart.
constexpr int kRealDigits = 400;

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Collects bytes in a fixed buffer and moves them to the heap a buffer at a time.
class TokenCollector {
 public:
  // The buffer stays the caller's and must hold at least 128 bytes, the count at which add empties
  // it.
  explicit TokenCollector(char* buffer) : buffer_(buffer) {}
  ~TokenCollector() { delete string_; }
  void add(char c) {
    if (used_ == 128) flush();
    buffer_[used_++] = c;
  }
  GString* takeString() {
    // Flushing even when nothing was added makes the string exist, so "()" gives an empty string
    // and not null. The caller owns the result.
    flush();
    GString* s = string_;
    string_ = nullptr;
    return s;
  }

 private:
  void flush() {
    if (!string_) string_ = new GString();
    string_->append(buffer_, used_);
    used_ = 0;
  }
  char* buffer_;
  int used_ = 0;
  GString* string_ = nullptr;
};

// The extra byte carries the terminator along. Gives null when the allocation fails, which
// readName turns into an error object.
char* copyBytes(const GString* s) {
  char* bytes = static_cast<char*>(memAlloc(s->length() + 1));
  if (bytes) memcpy(bytes, s->cstr(), s->length() + 1);
  return bytes;
}

}  // namespace

// EOF is out of range and so counts as regular, which is why loops over regular characters must
// test for it separately.
int PdfLexer::charClass(int c) {
  return c >= 0 && c <= 255 ? kClasses.table[c] : 0;
}

const unsigned char* PdfLexer::byteClasses() {
  return kClasses.table;
}

bool PdfLexer::isSpace(int c) {
  return c >= 0 && c <= 255 && kClasses.table[c] == 1;
}

PdfLexer::PdfLexer(XRefTable* xref, PdfObject* content) {
  if (content->isStream()) {
    PdfObject copy;
    content->copy(&copy);
    // Wrapping a single stream in an array lets openStream treat both kinds of content alike. An
    // array passed in is not deleted here, so it has to outlive the lexer.
    streams_ = new PdfArray(xref);
    streams_->add(&copy);
    ownsStreams_ = true;
  } else if (content->isArray()) {
    streams_ = content->getArray();
  }
  openStream(0);
}

PdfLexer::PdfLexer(XRefTable*, Stream* stream) {
  current_ = stream;
  // closeCurrent will delete this stream, so the caller must not.
  ownsCurrent_ = true;
  current_->reset();
}

PdfLexer::~PdfLexer() {
  // The current stream is let go before the array it may have come from.
  closeCurrent();
  if (ownsStreams_) delete streams_;
}

// When this returns false after closeCurrent, current_ stays null, and readChar takes that as the
// end of input.
bool PdfLexer::openStream(int index) {
  streamIndex_ = index;
  if (!streams_ || index >= streams_->count()) return false;
  streams_->get(index, &currentObject_);
  if (!currentObject_.isStream()) {
    currentObject_.free();
    return false;
  }
  current_ = currentObject_.getStream();
  current_->reset();
  return true;
}

void PdfLexer::closeCurrent() {
  if (!current_) return;
  current_->close();
  if (ownsCurrent_)
    delete current_;
  else
    currentObject_.free();
  current_ = nullptr;
  // Streams opened later come from the array and are released through currentObject_, never
  // deleted directly.
  ownsCurrent_ = false;
}

int PdfLexer::readChar() {
  // A loop rather than a single retry, so that empty streams in the array are passed over.
  while (current_) {
    const int c = current_->getChar();
    if (c != EOF) return c;
    closeCurrent();
    openStream(streamIndex_ + 1);
  }
  return EOF;
}

int PdfLexer::peekChar() {
  return current_ ? current_->lookChar() : EOF;
}

int PdfLexer::position() {
  return current_ ? current_->getPos() : -1;
}

Stream* PdfLexer::currentStream() {
  return current_;
}

void PdfLexer::skipLine() {
  for (;;) {
    const int c = readChar();
    if (c == EOF || c == '\n') return;
    if (c == '\r') {
      if (peekChar() == '\n') readChar();
      return;
    }
  }
}

void PdfLexer::drain() {
  while (readChar() != EOF) {
  }
}

PdfObject* PdfLexer::nextToken(PdfObject* out) {
  const int c = skipToToken();
  if (c == EOF) return out->initEOF();
  if (c == '+' || c == '-' || c == '.' || isDigit(c)) return readNumber(c, out);
  switch (c) {
    case '(':
      return readLiteralString(out);
    case '/':
      return readName(out);
    case '[':
    case ']':
      tokenBuffer_[0] = static_cast<char>(c);
      tokenBuffer_[1] = '\0';
      return out->initCmd(copyCString(tokenBuffer_));
    case '<':
    case '>':
      return readAngleToken(c, out);
    case ')':
    case '{':
    case '}':
      reportError(errSyntaxError, position(), "Illegal character '{0:c}'", c);
      return out->initError();
    default:
      return readCommand(c, out);
  }
}

// The first character of the next token, past white space and comments; EOF at the end.
int PdfLexer::skipToToken() {
  for (;;) {
    int c = readChar();
    // Of a CR LF pair only the CR is consumed here; the LF is then skipped as white space.
    if (c == '%') {
      do {
        c = readChar();
      } while (c != EOF && c != '\r' && c != '\n');
      if (c == EOF) return EOF;
      continue;
    }
    if (c == EOF || !isSpace(c)) return c;
  }
}

// "<<" and ">>" around a dictionary, "<" before a hex string; a lone ">" is an error.
PdfObject* PdfLexer::readAngleToken(int c, PdfObject* out) {
  if (peekChar() == c) {
    readChar();
    return out->initCmd(copyCString(c == '<' ? "<<" : ">>"));
  }
  if (c == '<') return readHexString(out);
  reportError(errSyntaxError, position(), "Illegal character '>'");
  return out->initError();
}

// Digits are peeked before being read, so the character that ends the number is left for the next
// token. Integers are built in whole and dropped; text serves only when a dot turns up.
PdfObject* PdfLexer::readNumber(int first, PdfObject* out) {
  bool negative = false, doubleSigned = false, seenDot = first == '.';
  // Integer digits past 32 bits make a wider integer. The integer part is the digits that
  // fit 64 bits times ten for each digit past them, so no number loses its magnitude and
  // up to 19 digits convert exactly (to 2^53).
  uint64_t whole = 0;
  int dropped = 0;  // digits past those whole holds
  // A real's digits as text, converted once, so it is the double nearest to what was written.
  char text[2 * kRealDigits + 16];
  // The text at its longest is 400 digits, a dot, 400 more digits and "e400" with its terminator,
  // 806 bytes of the 816.
  int length = 0, integerDigits = 0, integerDropped = 0, fractionDigits = 0;
  auto addDigit = [&](int d) {
    // For 1 followed by 24 zeros, whole takes 20 digits and stops at 10^19, dropped counts the
    // other 5, and integerPart gives 10^19 times 10^5.
    if (whole <= kWholeMax)
      whole = whole * 10 + static_cast<unsigned>(d - '0');
    else
      ++dropped;
    if (integerDigits < kRealDigits)
      text[length++] = static_cast<char>(d), ++integerDigits;
    else if (integerDropped < kRealDigits)  // bounded: the exponent is far past range then
      ++integerDropped;
  };
  auto integerPart = [&] {
    if (dropped == 0) return static_cast<double>(whole);
    return dropped > 290 ? 1e300 : static_cast<double>(whole) * std::pow(10.0, dropped);
  };
  if (first == '-') {
    negative = true;
    if (peekChar() == '-') {
      // Further minus signs are swallowed. "--5" comes out as the integer 0, but "--1.5" as -1.5,
      // since only the integer path looks at doubleSigned.
      doubleSigned = true;
      while (peekChar() == '-') readChar();
    }
  } else if (isDigit(first)) {
    addDigit(first);
  }
  if (!seenDot) {
    while (isDigit(peekChar())) addDigit(readChar());
    if (peekChar() == '.') {
      readChar();
      seenDot = true;
    }
  }
  if (!seenDot) {
    while (peekChar() == '-' || isDigit(peekChar())) readChar();
    if (doubleSigned) return out->initInt(0);
    // The negative range reaches one further, so -2147483648 is still a plain integer while
    // 2147483648 becomes a wide one. Any dropped digit means whole is far above either limit.
    if (whole > (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1))
      return out->initBigInt(negative ? -integerPart() : integerPart());
    // Negating in 64 bits keeps 2^31 from overflowing before it is narrowed.
    const int64_t integer = static_cast<int64_t>(whole);
    return out->initInt(static_cast<int>(negative ? -integer : integer));
  }
  text[length++] = '.';
  for (;;) {
    const int d = peekChar();
    // Unlike in an integer, a minus among the fraction digits is passed over and the digits go on:
    // "1.2-3" reads as 1.23.
    if (d == '-') {
      reportError(errSyntaxWarning, position(), "Badly formatted number");
      readChar();
      continue;
    }
    if (!isDigit(d)) break;
    readChar();
    if (fractionDigits < kRealDigits) text[length++] = static_cast<char>(d), ++fractionDigits;
  }
  // Integer digits left out of the text return as an exponent: with 405 of them, the first 400 are
  // kept and "e5" is added.
  if (integerDropped > 0) length += snprintf(text + length, 16, "e%d", integerDropped);
  // A lone "." has no digits to convert, and from_chars then leaves this 0 untouched.
  double value = 0;
  const std::from_chars_result read = std::from_chars(text, text + length, value);
  // Past a double's range: 1e300 as for wide integers, 0 below the least double.
  if (read.ec == std::errc::result_out_of_range) value = whole > 0 || dropped > 0 ? 1e300 : 0;
  return out->initReal(negative ? -value : value);
}

PdfObject* PdfLexer::readLiteralString(PdfObject* out) {
  TokenCollector bytes(tokenBuffer_);
  // Counts open parentheses, the first already consumed. Balanced inner ones stay in the text, so
  // "(a(b)c)" gives a(b)c. Escaped ones bypass the count.
  int depth = 1;
  for (;;) {
    int c = readChar();
    if (c == EOF) {
      reportError(errSyntaxError, position(), "Unterminated string");
      break;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == '\r') {
      if (peekChar() == '\n') readChar();
      c = '\n';
    } else if (c == '\\') {
      c = readChar();
      switch (c) {
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        case '\n':
          // Continues the outer loop, so a backslash at a line's end adds no byte and joins the
          // two lines.
          continue;
        case '\r':
          if (peekChar() == '\n') readChar();
          continue;
        // Returns at once, since leaving the switch would add EOF to the string as a byte.
        case EOF:
          reportError(errSyntaxError, position(), "Unterminated string");
          out->initString(bytes.takeString());
          return out;
        // Up to three octal digits make one byte, cut to 8 bits: "\101" gives 65 and "\777" gives
        // 255. Before any other character the backslash is simply dropped.
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int k = 0; k < 2 && peekChar() >= '0' && peekChar() <= '7'; ++k)
              value = value * 8 + (readChar() - '0');
            c = value & 0xff;
          }
          break;
      }
    }
    bytes.add(static_cast<char>(c));
  }
  return out->initString(bytes.takeString());
}

PdfObject* PdfLexer::readName(PdfObject* out) {
  TokenCollector bytes(tokenBuffer_);
  bool nullByte = false;
  while (charClass(peekChar()) == 0 && peekChar() != EOF) {
    int c = readChar();
    if (c == '#') {
      // "#42" becomes the byte 0x42. Without a hex digit after it the "#" itself is kept; with
      // only one, as in "#4G", the byte is 4 and the G is read next.
      const int high = hexValue(peekChar());
      if (high < 0) {
        reportError(errSyntaxError, position(), "Invalid hex escape in name");
      } else {
        readChar();
        const int low = hexValue(peekChar());
        if (low < 0) {
          reportError(errSyntaxError, position(), "Invalid hex escape in name");
          c = high;
        } else {
          readChar();
          c = high * 16 + low;
        }
        if (c == 0) nullByte = true;
      }
    }
    bytes.add(static_cast<char>(c));
  }
  GString* name = bytes.takeString();
  // Names are handed on as C strings, which a zero byte would cut short. The check waits until the
  // whole name is consumed, so its tail is not read as another token.
  if (nullByte) {
    reportError(errSyntaxError, position(), "Null character in name");
    delete name;
    return out->initError();
  }
  char* copied = copyBytes(name);
  delete name;
  return copied ? out->initName(copied) : out->initError();
}

PdfObject* PdfLexer::readHexString(PdfObject* out) {
  TokenCollector bytes(tokenBuffer_);
  // The first digit of a pair while it awaits its second, or -1 when none is pending.
  int high = -1;
  for (;;) {
    const int c = readChar();
    if (c == '>') break;
    if (c == EOF) {
      reportError(errSyntaxError, position(), "Unterminated hex string");
      break;
    }
    if (isSpace(c)) continue;
    int nibble = hexValue(c);
    if (nibble < 0) {
      reportError(errSyntaxError, position(), "Illegal character <{0:02x}> in hex string", c);
      // Counting a bad character as 0 keeps the digits after it in their pairs.
      nibble = 0;
    }
    if (high < 0) {
      high = nibble;
    } else {
      bytes.add(static_cast<char>(high * 16 + nibble));
      high = -1;
    }
  }
  // An odd last digit is taken as if a 0 followed: "<414>" gives 0x41 and 0x40.
  if (high >= 0) bytes.add(static_cast<char>(high * 16));
  return out->initString(bytes.takeString());
}

PdfObject* PdfLexer::readCommand(int first, PdfObject* out) {
  int length = 0;
  tokenBuffer_[length++] = static_cast<char>(first);
  while (charClass(peekChar()) == 0 && peekChar() != EOF) {
    const int c = readChar();
    // Index 127 is kept for the terminator.
    if (length == 127) {
      reportError(errSyntaxError, position(), "Command token too long");
      break;
    }
    tokenBuffer_[length++] = static_cast<char>(c);
  }
  tokenBuffer_[length] = '\0';
  // Compared only once the token is complete, so "trueish" stays a command.
  if (!strcmp(tokenBuffer_, "true")) return out->initBool(true);
  if (!strcmp(tokenBuffer_, "false")) return out->initBool(false);
  if (!strcmp(tokenBuffer_, "null")) return out->initNull();
  char* copied = copyCString(tokenBuffer_);
  return copied ? out->initCmd(copied) : out->initError();
}
