/*
 * Replaces substrings, escapes text for XML, and builds XML or plain text piece by piece, for wide
 * and narrow strings alike. The work is done in templates over the string type, and the public
 * functions and CStringBuilderBase are thin layers that pick the type. A builder keeps a single
 * growing string, to which its write methods append. It does not track open elements, so the
 * caller must call the node methods in a matching order: begin, attributes, end of the start tag,
 * content, closing tag. Number output does not depend on the locale.
 */
#include <tessel/StringUtils.h>

#include <tessel/LocaleFreeText.h>

#include <charconv>
#include <cstring>
#include <cwchar>
#include <vector>

namespace NSStringUtils {
namespace {

// For each prefix of `pattern`, the length of its longest proper border (a prefix that is
// also a suffix): the search below never looks at a character of the text twice.
template <typename String>
std::vector<size_t> Borders(const String& pattern) {
  // For "abab" the result is 0, 0, 1, 2: after "abab" the last two characters already match the
  // first two.
  std::vector<size_t> border(pattern.size(), 0);
  for (size_t i = 1, k = 0; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = border[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    border[i] = k;
  }
  return border;
}

// The text is built once, left to right: replacing in place moves the rest of the text at
// each occurrence, and a plain find per position costs the product of both lengths when the
// pattern is outside text too.
template <typename String>
void ReplaceAll(String& text, const String& from, const String& to) {
  // An empty pattern has no first character to compare with, and a text shorter than the pattern
  // cannot contain it.
  if (from.empty() || text.size() < from.size()) return;
  const std::vector<size_t> border = Borders(from);
  String out;
  size_t copied = 0;  // text before this is in `out`
  // At the start of each round `matched` is how many leading characters of `from` end just before
  // i, and it is below from.size(), so from[matched] exists.
  for (size_t i = 0, matched = 0; i < text.size(); ++i) {
    while (matched > 0 && text[i] != from[matched]) matched = border[matched - 1];
    if (text[i] == from[matched]) ++matched;
    if (matched < from.size()) continue;
    // Searching "aab" in "aaab", the third "a" falls back from 2 matched to 1 and grows to 2
    // again; "b" completes the match at i = 3, so start is 1.
    const size_t start = i + 1 - from.size();
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, start - copied);
    out += to;
    copied = i + 1;
    matched = 0;  // occurrences do not overlap
  }
  // A match sets `copied` to at least one, so zero means nothing was found and the text stays
  // untouched.
  if (copied == 0) return;
  out.append(text, copied, String::npos);
  text.swap(out);
}

// Whether XML 1.0 can hold the character (for narrow text: the byte, so only C0 controls go).
bool IsXmlChar(uint32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

template <typename String>
void AppendAscii(String& out, const char* text, size_t length) {
  // Converts character by character, which is right for wide strings only because the text is
  // ASCII.
  for (size_t i = 0; i < length; ++i) out += static_cast<typename String::value_type>(text[i]);
}

// Where escaped text goes: a reader turns a raw CR into LF anywhere, and in an attribute
// also turns TAB and LF into spaces, so those are written as references there.
enum class XmlPlace { Text, Attribute };

// Appends to `out`, so `text` must not point into it: growth may move its storage while the loop
// still reads.
template <typename String>
void AppendEncodedXml(String& out, const typename String::value_type* text, size_t length,
                      XmlPlace place = XmlPlace::Text) {
  using Char = typename String::value_type;
  for (size_t i = 0; i < length; ++i) {
    const Char c = text[i];
    switch (c) {
      case Char('\r'):
        // A CR written as a reference survives the reader; in "\r\n" the LF that follows is still
        // handled by its own case.
        AppendAscii(out, "&#13;", 5);
        break;
      case Char('\n'):
        if (place == XmlPlace::Attribute)
          AppendAscii(out, "&#10;", 5);
        else
          out += c;
        break;
      case Char('\t'):
        if (place == XmlPlace::Attribute)
          AppendAscii(out, "&#9;", 4);
        else
          out += c;
        break;
      case Char('&'):
        AppendAscii(out, "&amp;", 5);
        break;
      case Char('<'):
        AppendAscii(out, "&lt;", 4);
        break;
      case Char('>'):
        AppendAscii(out, "&gt;", 4);
        break;
      case Char('"'):
        // Both kinds of quote are escaped in element text as well as in attributes.
        AppendAscii(out, "&quot;", 6);
        break;
      case Char('\''):
        AppendAscii(out, "&apos;", 6);
        break;
      default: {
        // Made unsigned first: where char is signed, the byte 0xE9 would otherwise widen to
        // 0xFFFFFFE9.
        const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
        // Characters that XML cannot hold are dropped without a substitute. Narrow bytes from 0x20
        // up all pass, so UTF-8 sequences stay whole.
        if (sizeof(Char) == 1 ? (code >= 0x20 || IsXmlChar(code)) : IsXmlChar(code)) out += c;
      }
    }
  }
}

template <typename String, typename Number>
void AppendNumber(String& out, Number value) {
  // A 64-bit integer needs at most 20 characters, sign included, so the conversion cannot run out
  // of room.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  AppendAscii(out, buffer, static_cast<size_t>(result.ptr - buffer));
}

template <typename String>
void AppendDouble(String& out, double value, int precision) {
  // A negative precision asks for the shortest text that reads back as the same value, which may
  // have an exponent, as in 1e+30. Otherwise the number of decimals is fixed.
  const std::string text = precision < 0 ? NSLocaleFree::FormatShortest(value)
                                         : NSLocaleFree::FormatFixed(value, precision);
  AppendAscii(out, text.data(), text.size());
}

template <typename String>
void AppendHundredths(String& out, int value) {
  // Widened before the sign is dropped, because the smallest int has no positive counterpart in
  // int.
  const long long v = value;
  const unsigned long long magnitude = static_cast<unsigned long long>(v < 0 ? -v : v);
  // Written apart from the number because the whole part may be zero: -5 has magnitude 5 and gives
  // "-0.05".
  if (v < 0) out += '-';
  AppendNumber(out, magnitude / 100);
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  if (fraction == 0) return;
  out += '.';
  out += static_cast<typename String::value_type>('0' + fraction / 10);
  // A trailing zero is left out, so 1250 gives "12.5", while 1205 gives "12.05".
  if (fraction % 10) out += static_cast<typename String::value_type>('0' + fraction % 10);
}

template <typename String>
void AppendHexColor(String& out, unsigned int bgr) {
  static const char kHex[] = "0123456789abcdef";
  // The lowest byte is written first, so 0x332211 becomes "#112233". The top eight bits are
  // ignored.
  const unsigned channels[3] = {bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF};
  out += '#';
  for (unsigned c : channels) {
    out += static_cast<typename String::value_type>(kHex[c >> 4]);
    out += static_cast<typename String::value_type>(kHex[c & 15]);
  }
}

// The state and operations both builders share.
template <typename String>
struct TextBuilder {
  using Char = typename String::value_type;
  String text;

  void NodeBegin(const String& name, bool withAttributes) {
    text += Char('<');
    text += name;
    // With attributes to come, the tag stays open; NodeEnd with emptyNode set and endNode false
    // writes the missing ">".
    if (!withAttributes) text += Char('>');
  }
  // Valid only while the start tag is open. The name goes in as it is; only the value is escaped.
  void Attribute(const String& name, const String& value) {
    text += Char(' ');
    text += name;
    AppendAscii(text, "=\"", 2);
    AppendEncodedXml(text, value.data(), value.size(), XmlPlace::Attribute);
    text += Char('"');
  }
  void NodeEnd(const String& name, bool emptyNode, bool endNode) {
    // With emptyNode set this finishes the start tag and ignores the name: endNode then chooses
    // between "/>" and ">". Without it a full closing tag is written.
    if (emptyNode) {
      if (endNode)
        AppendAscii(text, "/>", 2);
      else
        text += Char('>');
      return;
    }
    AppendAscii(text, "</", 2);
    text += name;
    text += Char('>');
  }
  bool EndsWithSpace() const { return !text.empty() && text.back() == Char(' '); }
  void Cut(size_t size) {
    // Can only shorten: a larger size is ignored, where resize would pad with NULs.
    if (size < text.size()) text.resize(size);
  }
};

// A negative length means the text runs up to its NUL. Null counts as empty whatever the length,
// so callers may pass it on.
size_t LengthOf(const wchar_t* text, int length) {
  if (!text) return 0;
  return length < 0 ? std::wcslen(text) : static_cast<size_t>(length);
}

size_t LengthOf(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

}  // namespace

void string_replace(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  ReplaceAll(text, from, to);
}

void string_replaceA(std::string& text, const std::string& from, const std::string& to) {
  ReplaceAll(text, from, to);
}

std::wstring EncodeXmlString(const std::wstring& text) {
  std::wstring out;
  AppendEncodedXml(out, text.data(), text.size());
  return out;
}

std::string EncodeXmlStringA(const std::string& utf8) {
  std::string out;
  AppendEncodedXml(out, utf8.data(), utf8.size());
  return out;
}

std::wstring EncodeXmlAttribute(const std::wstring& text) {
  std::wstring out;
  AppendEncodedXml(out, text.data(), text.size(), XmlPlace::Attribute);
  return out;
}

std::string EncodeXmlAttributeA(const std::string& utf8) {
  std::string out;
  AppendEncodedXml(out, utf8.data(), utf8.size(), XmlPlace::Attribute);
  return out;
}

template <typename Char>
class CStringBuilderBase<Char>::_Private : public TextBuilder<std::basic_string<Char>> {};

template <typename Char>
CStringBuilderBase<Char>::CStringBuilderBase() : m_internal(std::make_unique<_Private>()) {}
template <typename Char>
CStringBuilderBase<Char>::~CStringBuilderBase() = default;

template <typename Char>
void CStringBuilderBase<Char>::WriteString(const Char* text, size_t length) {
  // Appends without escaping, like AddCharSafe, so markup characters go in as they are.
  if (text) m_internal->text.append(text, length);
}
template <typename Char>
void CStringBuilderBase<Char>::WriteString(const String& text) {
  m_internal->text += text;
}
template <typename Char>
void CStringBuilderBase<Char>::WriteEncodeXmlString(const Char* text, int length) {
  AppendEncodedXml(m_internal->text, text, LengthOf(text, length));
}
template <typename Char>
void CStringBuilderBase<Char>::WriteEncodeXmlString(const String& text) {
  AppendEncodedXml(m_internal->text, text.data(), text.size());
}
template <typename Char>
void CStringBuilderBase<Char>::AddCharSafe(Char c) {
  m_internal->text += c;
}
template <typename Char>
void CStringBuilderBase<Char>::Write(const CStringBuilderBase& other) {
  m_internal->text += other.m_internal->text;
}
template <typename Char>
void CStringBuilderBase<Char>::AddInt(int value) {
  AppendNumber(m_internal->text, value);
}
template <typename Char>
void CStringBuilderBase<Char>::AddUInt(unsigned int value) {
  AppendNumber(m_internal->text, value);
}
template <typename Char>
void CStringBuilderBase<Char>::AddInt64(long long value) {
  AppendNumber(m_internal->text, value);
}
template <typename Char>
void CStringBuilderBase<Char>::AddSize(size_t value) {
  AppendNumber(m_internal->text, value);
}
template <typename Char>
void CStringBuilderBase<Char>::AddDouble(double value, int precision) {
  AppendDouble(m_internal->text, value, precision);
}
template <typename Char>
void CStringBuilderBase<Char>::AddIntDel100(int value) {
  AppendHundredths(m_internal->text, value);
}
template <typename Char>
void CStringBuilderBase<Char>::WriteHexColor3(unsigned int bgr) {
  AppendHexColor(m_internal->text, bgr);
}
template <typename Char>
void CStringBuilderBase<Char>::WriteNodeBegin(const String& name, bool withAttributes) {
  m_internal->NodeBegin(name, withAttributes);
}
template <typename Char>
void CStringBuilderBase<Char>::WriteAttribute(const String& name, const String& value) {
  m_internal->Attribute(name, value);
}
template <typename Char>
void CStringBuilderBase<Char>::WriteAttribute(const String& name, int value) {
  String number;
  AppendNumber(number, value);
  // Digits and a minus sign pass through the escaping unchanged.
  m_internal->Attribute(name, number);
}
template <typename Char>
void CStringBuilderBase<Char>::WriteNodeEnd(const String& name, bool emptyNode, bool endNode) {
  m_internal->NodeEnd(name, emptyNode, endNode);
}
template <typename Char>
bool CStringBuilderBase<Char>::IsSpace() const {
  return m_internal->EndsWithSpace();
}
template <typename Char>
size_t CStringBuilderBase<Char>::GetCurSize() const {
  return m_internal->text.size();
}
template <typename Char>
void CStringBuilderBase<Char>::SetCurSize(size_t size) {
  // Together with GetCurSize this takes back output: keep the size, write, and cut to it again.
  m_internal->Cut(size);
}
template <typename Char>
typename CStringBuilderBase<Char>::String CStringBuilderBase<Char>::GetData() const {
  // A copy, independent of later writes.
  return m_internal->text;
}
template <typename Char>
const Char* CStringBuilderBase<Char>::GetBuffer() const {
  // Points into the builder's own string, so it holds only until the next change to the builder.
  return m_internal->text.c_str();
}
template <typename Char>
void CStringBuilderBase<Char>::Clear() {
  m_internal->text.clear();
}

// The member templates are defined in this source file, so these two instantiations are what other
// sources link against; another character type would need its own line here.
template class CStringBuilderBase<wchar_t>;
template class CStringBuilderBase<char>;

}  // namespace NSStringUtils
