#include "docservices/XmlText.h"

#include <tessel/StringUtils.h>

#include <algorithm>

namespace NSXmlText {
namespace {

bool IsXmlChar(wchar_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

// One escaping for every XML writer: the base library's attribute form writes CR, LF and
// TAB as references, which keeps them in element text and in attributes alike.
std::wstring EscapeXml(const std::wstring& value) {
  return NSStringUtils::EncodeXmlAttribute(value);
}

bool HoldsOnlyXmlChars(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), IsXmlChar);
}

}  // namespace NSXmlText
