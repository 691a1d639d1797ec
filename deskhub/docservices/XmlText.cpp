#include "docservices/XmlText.h"

#include <algorithm>

namespace NSXmlText {
namespace {

bool IsXmlChar(wchar_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The characters written as references: markup, quotes, and the white space a reader would
// otherwise change (a carriage return into a line feed; in an attribute all three into spaces).
struct Reference {
  wchar_t c;
  const wchar_t* text;
};
constexpr Reference kReferences[] = {
    {L'&', L"&amp;"},   {L'<', L"&lt;"},    {L'>', L"&gt;"},
    {L'"', L"&quot;"},  {L'\'', L"&apos;"}, {L'\r', L"&#13;"},
    {L'\n', L"&#10;"},  {L'\t', L"&#9;"},
};

const wchar_t* ReferenceOf(wchar_t c) {
  for (const Reference& reference : kReferences)
    if (reference.c == c) return reference.text;
  return nullptr;
}

}  // namespace

std::wstring EscapeXml(const std::wstring& value) {
  std::wstring out;
  for (wchar_t c : value) {
    if (const wchar_t* reference = ReferenceOf(c)) out += reference;
    else if (IsXmlChar(c)) out += c;
  }
  return out;
}

bool HoldsOnlyXmlChars(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), IsXmlChar);
}

}  // namespace NSXmlText
