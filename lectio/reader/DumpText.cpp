/*
 * Turns PDF strings and names into XML element text without losing bytes. A string is decoded,
 * then encoded again and compared with its original bytes; readable text is used only when both
 * agree and XML can hold it, otherwise the bytes go out as hexadecimal. Names and keys share one
 * strict UTF-8 decoder: a name escapes what it cannot show, whereas a key is refused whole.
 */
#include "reader/DumpText.h"

#include <charmorph/PdfDocEncoding.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/GString.h"
#include "core/UnicodeConversion.h"
#include "reader/PdfTextStringToWide.h"
#include "xml/PdfObjectXml.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The length is passed explicitly so that zero bytes inside the string survive.
std::string bytesOf(const GString& s) {
  return std::string(s.cstr(), static_cast<size_t>(s.length()));
}

void appendUtf16(std::string& out, unsigned unit, bool bigEndian) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  out += bigEndian ? high : low;
  out += bigEndian ? low : high;
}

std::string utf16(const std::wstring& text, bool bigEndian) {
  std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (wchar_t c : text) {
    const unsigned cp = static_cast<unsigned>(c);
    if (cp < 0x10000) {
      appendUtf16(out, cp, bigEndian);
    } else {
      // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
      // 0xD83D and 0xDE00.
      appendUtf16(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
      appendUtf16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
    }
  }
  return out;
}

std::string utf8(const std::wstring& text) {
  // The mark is written first because the result is compared with the whole string, mark included.
  std::string out = "\xef\xbb\xbf";
  char bytes[8];
  for (wchar_t c : text) out.append(bytes, encodeUtf8(static_cast<unsigned>(c), bytes, 8));
  return out;
}

// Whether the decoded text, written again in the string's own encoding, gives its bytes:
// otherwise the text would stand for another string.
bool encodesBack(const std::string& bytes, const std::wstring& text) {
  // The mark picks the encoding to compare in. UTF-16 output has an even number of bytes, so a
  // string with a stray last byte cannot match and ends up as hexadecimal.
  if (bytes.compare(0, 2, "\xfe\xff") == 0) return utf16(text, true) == bytes;
  if (bytes.compare(0, 2, "\xff\xfe") == 0) return utf16(text, false) == bytes;
  if (bytes.compare(0, 3, "\xef\xbb\xbf") == 0) return utf8(text) == bytes;
  std::string encoded;
  return NSCharmorph::ToPdfDocEncoding(text, encoded) && encoded == bytes;
}

bool xmlCarries(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(),
                     [](wchar_t c) { return XmlCanCarry(static_cast<unsigned>(c)); });
}

void appendHexByte(std::wstring& out, unsigned char b) {
  out += static_cast<wchar_t>(kHex[b >> 4]);
  out += static_cast<wchar_t>(kHex[b & 15]);
}

// The length of the valid UTF-8 sequence at p (its code point in cp), or 0.
int utf8Sequence(const unsigned char* p, unsigned& cp) {
  if (p[0] < 0x80) return cp = p[0], 1;
  int length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
  if (length == 0 || p[0] > 0xF4) return 0;
  // Keeps the payload bits of the lead byte: for length 3 the mask is 0x7F >> 3, or 0x0F.
  cp = p[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // The terminating NUL is no continuation byte either, so a sequence cut off at the end stops
    // here and nothing beyond it is read.
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Smallest code point for each length, which rejects overlong forms: C0 80 decodes to 0, below
  // 0x80.
  static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool isNameStart(unsigned c) {
  static const unsigned kRanges[][2] = {
      {'A', 'Z'},         {'_', '_'},         {'a', 'z'},         {0xC0, 0xD6},
      {0xD8, 0xF6},       {0xF8, 0x2FF},      {0x370, 0x37D},     {0x37F, 0x1FFF},
      {0x200C, 0x200D},   {0x2070, 0x218F},   {0x2C00, 0x2FEF},   {0x3001, 0xD7FF},
      {0xF900, 0xFDCF},   {0xFDF0, 0xFFFD},   {0x10000, 0xEFFFF}};
  return std::any_of(std::begin(kRanges), std::end(kRanges),
                     [c](const unsigned* r) { return c >= r[0] && c <= r[1]; });
}

bool isNameChar(unsigned c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

}  // namespace

bool DumpKeyName(const char* key, std::wstring& name) {
  name.clear();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p;) {
    unsigned cp = 0;
    const int length = utf8Sequence(p, cp);
    // The first character has a stricter rule: "A1" passes, "1A" does not. On false, name may hold
    // the characters accepted so far.
    if (length == 0 || !(name.empty() ? isNameStart(cp) : isNameChar(cp))) return false;
    name += static_cast<wchar_t>(cp);
    p += length;
  }
  return !name.empty();
}

void AppendDumpString(std::wstring& out, const GString& string) {
  const std::string bytes = bytesOf(string);
  const std::wstring text = Lectio::PdfTextStringToWide(&string);
  if (xmlCarries(text) && encodesBack(bytes, text)) {
    out += L'(';
    for (wchar_t c : text) AppendXmlEscaped(out, c);
    out += L')';
    return;
  }
  // The angle brackets are written as entities because out is already XML text.
  out += L"&lt;";
  for (unsigned char b : bytes) appendHexByte(out, b);
  out += L"&gt;";
}

// Appends no leading slash.
void AppendDumpName(std::wstring& out, const char* name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  while (*p) {
    unsigned cp = 0;
    const int length = utf8Sequence(p, cp);
    // '#' itself is escaped, so "A#" becomes "A#23" and a literal '#' cannot be taken for the
    // start of an escape.
    if (length > 0 && cp > 0x20 && cp != '#' && cp != 0x7F && XmlCanCarry(cp)) {
      AppendXmlEscaped(out, static_cast<wchar_t>(cp));
      p += length;
      continue;
    }
    out += L'#';
    // Advances one byte only, then decodes afresh. For U+FFFE the two remaining bytes are no valid
    // start and follow as escapes too: "#EF#BF#BE".
    appendHexByte(out, *p++);
  }
}
