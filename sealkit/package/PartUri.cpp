/*
 * Converts part names to percent-encoded URIs and back by way of UTF-8 bytes. Decode gathers the
 * bytes of the whole text before making characters of them, since one character can span several
 * escapes.
 */
#include "PartUri_p.h"

#include <tessel/File.h>

#include <cstring>

namespace NSPartUri {
namespace {

// RFC 3986 pchar without pct-encoded, plus the path separator.
bool StaysAsItIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the string's closing NUL, so a zero byte has to be ruled out first.
  return c != 0 && std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

std::string Encode(const std::wstring& name) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(name);
  std::string uri;
  uri.reserve(utf8.size());
  for (const char byte : utf8) {
    // char may be signed, and a negative value would index outside kHex. The two bytes of "é"
    // become "%C3%A9", and '%' itself becomes "%25".
    const unsigned char c = static_cast<unsigned char>(byte);
    if (StaysAsItIs(c)) {
      uri += byte;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0x0F];
    }
  }
  return uri;
}

// Go by the answer and not by `name`: a text without '%' is copied there even when a NUL makes the
// answer false.
bool Decode(const std::wstring& uri, std::wstring& name) {
  name.clear();
  if (uri.find(L'%') == std::wstring::npos) {
    name = uri;
    return uri.find(L'\0') == std::wstring::npos;
  }
  std::string utf8;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != L'%') {
      utf8 += NSFile::CUtf8Converter::GetUtf8StringFromUnicode(std::wstring(1, uri[i]));
      continue;
    }
    // Both digits must lie inside the text, so "%4" at its end is refused.
    const int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(uri[i + 2]) : -1;
    if (low < 0) return false;
    utf8 += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (utf8.find('\0') != std::string::npos) return false;
  // The converter replaces malformed UTF-8; a text that does not convert back unchanged was
  // no UTF-8.
  std::wstring decoded = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8);
  if (NSFile::CUtf8Converter::GetUtf8StringFromUnicode(decoded) != utf8) return false;
  name = std::move(decoded);
  return true;
}

}  // namespace NSPartUri
