/*
 * Finds a Type 1 font's name and built-in encoding by matching key words at line starts in the
 * clear-text header, without interpreting PostScript. The constructor first turns a program that
 * begins with a segment marker into one plain run of bytes, so the scan deals with a single
 * layout. The first call of either getter runs scanHeader, which stores what it finds for both. An
 * encoding array goes to readEncodingArray, which passes entry lines to readEntryLine and answers
 * where the scan goes on. Pointers into name_ and encodingView_ last no longer than the parser.
 */
#include "content/font/FoFiType1.h"

#include <algorithm>
#include <cstring>

#include "content/BuiltinEncodings.h"
#include "core/Memory.h"

namespace {

// Bounds the passes of scanHeader; a whole encoding array costs one pass, because it has its own
// limit of 300 lines.
const int maxRounds = 100;
const int maxEncodingLines = 300;
const int maxLineBytes = 255;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsToken(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The code of an encoding entry at *i, decimal or in the radix form 8#octal.
long readEntryCode(const std::string& text, size_t* at) {
  size_t& i = *at;
  long code = 0;
  // Stopping once code reaches 100000 keeps it at 999999 or less, so a long run of digits cannot
  // overflow. Digits left over make readEntryLine give up on the line, since it expects '/' next.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && code < 100000)
    code = code * 10 + (text[i++] - '0');
  // For "8#101" the first loop yields 8, and the octal loop then gives 1, 8 and finally 65.
  if (i < text.size() && text[i] == '#' && code == 8) {
    ++i;
    code = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '7' && code < 100000)
      code = code * 8 + (text[i++] - '0');
  }
  return code;
}

}  // namespace

FoFiType1::FoFiType1(const unsigned char* data, int length) : FoFiBase(data, length, false) {
  if (length_ > 0 && data_[0] == 0x80) joinSegments();
}

FoFiType1::~FoFiType1() = default;

void FoFiType1::joinSegments() {
  std::vector<unsigned char> joined;
  int t = 0;
  bool ok = true;
  while (readU8(t, &ok) == 0x80 && ok) {
    const int type = readU8(t + 1, &ok);
    // A segment is the marker 0x80, a type byte, a 4-byte little-endian length and the data.
    // Another type ends the joining, and the segments gathered so far are kept.
    if (!ok || (type != 1 && type != 2)) break;
    const unsigned len = readU32LE(t + 2, &ok);
    if (!ok || len > 0x7fffffffu || !regionValid(t + 6, int(len))) break;
    joined.insert(joined.end(), data_ + t + 6, data_ + t + 6 + len);
    t += int(len) + 6;
  }
  auto* buffer = static_cast<unsigned char*>(memAlloc(int(joined.size())));
  if (!joined.empty() && !buffer) return;
  if (!joined.empty()) std::memcpy(buffer, joined.data(), joined.size());
  replaceData(buffer, int(joined.size()));
}

const char* FoFiType1::getFontName() {
  if (!scanned_) scanHeader();
  return hasName_ ? name_.c_str() : nullptr;
}

const char* const* FoFiType1::getBuiltinEncoding() {
  if (!scanned_) scanHeader();
  return encoding_;
}

int FoFiType1::nextLine(int pos) const {
  while (pos < length_ && data_[pos] != '\r' && data_[pos] != '\n') ++pos;
  // CR LF counts as one line end; otherwise the LF would make an extra empty line and use up a
  // pass.
  if (pos < length_ && data_[pos] == '\r') {
    ++pos;
    if (pos < length_ && data_[pos] == '\n') ++pos;
  } else if (pos < length_) {
    ++pos;
  }
  return pos;
}

std::string FoFiType1::lineAt(int pos) const {
  std::string line;
  for (int i = pos; i < length_ && i - pos < maxLineBytes; ++i) {
    const char c = char(data_[i]);
    if (c == '\r' || c == '\n') break;
    line += c;
  }
  return line;
}

bool FoFiType1::startsWith(int pos, const char* text) const {
  const int n = int(std::strlen(text));
  return regionValid(pos, n) && std::memcmp(data_ + pos, text, size_t(n)) == 0;
}

void FoFiType1::scanHeader() {
  scanned_ = true;
  bool hasMatrix = false;
  int line = 0;
  for (int round = 0; round < maxRounds && line < length_; ++round) {
    // hasMatrix exists for this early exit: the scan stops once all three keys have been seen.
    if (hasName_ && encoding_ && hasMatrix) break;
    if (!hasName_ && startsWith(line, "/FontName")) {
      // The copy runs past the line end on purpose: the token stops at CR or LF.
      const int copyEnd = std::min(length_, line + maxLineBytes);
      int p = line + 9;
      while (p < copyEnd && data_[p] != '/') ++p;
      if (p < copyEnd) {
        const int start = ++p;
        while (p < copyEnd && !endsToken(char(data_[p]))) ++p;
        name_.assign(reinterpret_cast<const char*>(data_) + start, size_t(p - start));
        hasName_ = true;
      }
    } else if (!encoding_ && startsWith(line, "/Encoding StandardEncoding def")) {
      encoding_ = standardEncodingNames;
    } else if (!encoding_ && startsWith(line, "/Encoding 256 array")) {
      line = readEncodingArray(line);
      // The line has already moved past the entries, so nextLine is skipped; the line returned may
      // itself hold a key.
      continue;
    } else if (!hasMatrix && startsWith(line, "/FontMatrix")) {
      hasMatrix = true;
    }
    line = nextLine(line);
  }
}

int FoFiType1::readEncodingArray(int lineStart) {
  encodingNames_.assign(256, std::string());
  encodingView_.assign(256, nullptr);
  // Both vectors keep their 256 elements while entries are filled, so this pointer stays valid.
  encoding_ = encodingView_.data();
  int line = nextLine(lineStart);
  for (int n = 0; n < maxEncodingLines && line < length_; ++n) {
    const std::string text = lineAt(line);
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    // An entry may be broken after its "dup", as in "dup", line end, "65 /A put". Looking back at
    // the bytes before the line catches the second half.
    const bool afterDup = (line >= 4 && startsWith(line - 4, "dup\n")) ||
                          (line >= 5 && startsWith(line - 5, "dup\r\n"));
    if (text.compare(i, 3, "dup") == 0 || afterDup) {
      readEntryLine(text);
    } else {
      // A line such as "readonly def" closes the array.
      size_t a = 0;
      auto token = [&text, &a]() {
        while (a < text.size() && isBlank(text[a])) ++a;
        const size_t start = a;
        while (a < text.size() && !endsToken(text[a])) ++a;
        return text.substr(start, a - start);
      };
      token();
      // The second token is tested, so the usual fill loop "0 1 255 {1 index ..." passes by, its
      // second token being "1".
      if (token() == "def") return line;
    }
    line = nextLine(line);
  }
  return line;
}

void FoFiType1::readEntryLine(const std::string& text) {
  size_t i = 0;
  auto skipBlanks = [&]() {
    while (i < text.size() && isBlank(text[i])) ++i;
  };
  auto keyword = [&](const char* word) {
    const size_t n = std::strlen(word);
    if (text.compare(i, n, word) != 0) return false;
    i += n;
    return true;
  };
  skipBlanks();
  keyword("dup");
  // One line may hold several entries: "dup 65 /A put dup 66 /B put" stores A at 65, consumes
  // "put" and "dup", then comes round for 66.
  for (;;) {
    skipBlanks();
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return;
    const long code = readEntryCode(text, &i);
    skipBlanks();
    if (i >= text.size() || text[i] != '/') return;
    const size_t start = ++i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (code >= 0 && code <= 255) {
      encodingNames_[size_t(code)] = text.substr(start, i - start);
      // The pointer is taken again after the assignment, which may move the characters; a repeated
      // code thus shows its latest name.
      encodingView_[size_t(code)] = encodingNames_[size_t(code)].c_str();
    }
    skipBlanks();
    if (!keyword("put")) return;
    skipBlanks();
    if (!keyword("dup")) return;
  }
}
