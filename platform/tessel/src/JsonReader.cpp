/*
 * Reads JSON text with a single cursor, m_pos, that each accepted token moves forward. The
 * skipping methods check syntax without building a tree, and SkipValue can hand back the raw text
 * of what it passed. ReadJsonStringMembers relies on this: it walks one object, takes each
 * member's raw text and decodes just the strings with a second reader. A failed read may leave the
 * cursor part way through a token, so callers give up instead of trying another kind of value.
 */
#include <tessel/JsonReader.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxDepth = 32;

// Encodes one code point in one to four bytes: 0x20AC takes the three-byte branch and gives E2 82
// AC.
void AppendUtf8(unsigned cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void CJsonReader::SkipSpace() {
  // strchr also finds the terminator of its list, so a NUL in the text would count as space
  // without the last test.
  while (m_pos < m_text.size() && std::strchr(" \t\r\n", m_text[m_pos]) && m_text[m_pos])
    ++m_pos;
}

bool CJsonReader::AtEnd() {
  SkipSpace();
  return m_pos == m_text.size();
}

bool CJsonReader::Accept(char c) {
  SkipSpace();
  if (m_pos < m_text.size() && m_text[m_pos] == c) {
    ++m_pos;
    return true;
  }
  return false;
}

bool CJsonReader::ReadHex4(unsigned* value) {
  // The cursor stays at or before the end, so this subtraction cannot wrap.
  if (m_text.size() - m_pos < 4) return false;
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = m_text[m_pos++];
    v <<= 4;
    if (IsDigit(c)) v |= unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
    else return false;
  }
  *value = v;
  return true;
}

bool CJsonReader::ReadEscape(std::string* out) {
  if (m_pos >= m_text.size()) return false;
  char c = m_text[m_pos++];
  const char* from = "\"\\/bfnrt";
  const char* to = "\"\\/\b\f\n\r\t";
  // The two lists pair up by index; testing c keeps a NUL from matching the list's terminator.
  if (const char* hit = std::strchr(from, c); hit && c) {
    out->push_back(to[hit - from]);
    return true;
  }
  if (c != 'u') return false;
  unsigned cp = 0;
  if (!ReadHex4(&cp)) return false;
  // A low surrogate may only follow a high one. The pair D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    unsigned low = 0;
    if (m_text.compare(m_pos, 2, "\\u") != 0) return false;
    m_pos += 2;
    if (!ReadHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  AppendUtf8(cp, out);
  return true;
}

// Fills the result only once the closing quote is reached; with null the string is checked and
// dropped.
bool CJsonReader::ReadString(std::string* utf8) {
  if (!Accept('"')) return false;
  std::string out;
  while (m_pos < m_text.size()) {
    char c = m_text[m_pos++];
    if (c == '"') {
      if (utf8) *utf8 = std::move(out);
      return true;
    }
    // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and refuse
    // them.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') out.push_back(c);
    else if (!ReadEscape(&out)) return false;
  }
  return false;
}

bool CJsonReader::SkipNumber() {
  size_t start = m_pos;
  if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
  size_t digits = m_pos;
  while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) ++m_pos;
  if (m_pos == digits) return false;
  if (m_pos < m_text.size() && m_text[m_pos] == '.') {
    size_t fraction = ++m_pos;
    while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) ++m_pos;
    if (m_pos == fraction) return false;
  }
  if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
    ++m_pos;
    if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
    size_t exponent = m_pos;
    while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) ++m_pos;
    if (m_pos == exponent) return false;
  }
  return m_pos > start;
}

bool CJsonReader::ReadInt(int* value) {
  SkipSpace();
  size_t start = m_pos;
  if (!SkipNumber()) return false;
  std::string number = m_text.substr(start, m_pos - start);
  // Eleven characters hold "-2147483648", the longest int, so what passes cannot overflow the long
  // long.
  if (number.find_first_of(".eE") != std::string::npos || number.size() > 11) return false;
  long long v = std::strtoll(number.c_str(), nullptr, 10);
  if (v < -2147483648LL || v > 2147483647LL) return false;
  *value = static_cast<int>(v);
  return true;
}

// The depth limit bounds the recursion, so deeply nested input fails before it can exhaust the
// stack.
bool CJsonReader::SkipValueAt(int depth) {
  if (depth > kMaxDepth) return false;
  SkipSpace();
  if (m_pos >= m_text.size()) return false;
  char c = m_text[m_pos];
  if (c == '"') return ReadString(nullptr);
  if (c == '{' || c == '[') {
    const char close = c == '{' ? '}' : ']';
    ++m_pos;
    if (Accept(close)) return true;
    // A comma must be followed by another member, so "[1,]" fails.
    do {
      if (close == '}' && (!ReadString(nullptr) || !Accept(':'))) return false;
      if (!SkipValueAt(depth + 1)) return false;
    } while (Accept(','));
    return Accept(close);
  }
  for (const char* word : {"true", "false", "null"}) {
    if (m_text.compare(m_pos, std::strlen(word), word) == 0) {
      m_pos += std::strlen(word);
      return true;
    }
  }
  return SkipNumber();
}

bool CJsonReader::SkipValue(std::string* raw) {
  SkipSpace();
  size_t start = m_pos;
  if (!SkipValueAt(1)) return false;
  if (raw) *raw = m_text.substr(start, m_pos - start);
  return true;
}

bool ReadJsonStringMembers(const std::string& text, std::map<std::string, std::string>* values) {
  values->clear();
  CJsonReader reader(text);
  // Gathered apart, so that a failure at any point leaves the caller's map empty.
  std::map<std::string, std::string> read;
  if (!reader.Accept('{')) return false;
  if (!reader.Accept('}')) {
    do {
      std::string name, raw;
      if (!reader.ReadString(&name) || !reader.Accept(':') || !reader.SkipValue(&raw)) return false;
      // Other kinds are passed over; continue still goes through the loop's comma test.
      if (raw[0] != '"') continue;
      CJsonReader value(raw);
      // SkipValue has already checked this string. A repeated name keeps its last string value.
      value.ReadString(&read[name]);
    } while (reader.Accept(','));
    if (!reader.Accept('}')) return false;
  }
  if (!reader.AtEnd()) return false;
  values->swap(read);
  return true;
}
