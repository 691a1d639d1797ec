/*
 * Builds the document's JSON by appending to one wide string, in a fixed member order. The
 * optional information members come first and each ends in its own comma; the members from Version
 * on are always written and bring their commas in front. The object therefore stays well formed
 * however many optional members drop out. Dates are rebuilt from character positions, while the
 * linearized and tagged answers come from reading the file's first object and its catalog.
 */
#include "reader/DocumentInfo.h"

#include <cmath>
#include <memory>

#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/Lexer.h"
#include "core/Parser.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"
#include "document/PdfDocument.h"
#include "reader/PdfTextStringToWide.h"
#include "reader/WideText.h"

namespace {

const char* const kTextKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};
const char* const kDateKeys[] = {"CreationDate", "ModDate"};

// The trailing comma is unconditional because Version always follows. Only the value is escaped,
// so name must be plain ASCII without quotes or backslashes, as the key tables are.
void appendMember(std::wstring& out, const char* name, const std::wstring& value) {
  out += L'"';
  appendAscii(out, name);
  out += L"\":";
  AppendJsonString(out, value);
  out += L',';
}

// Without an information dictionary nothing is appended, and the caller's opening brace is
// followed directly by Version.
void appendInfoMembers(std::wstring& out, XRefTable* xref) {
  ScopedObject info;
  xref->getDocInfo(info.out());
  if (!info->isDict()) return;
  for (const char* key : kTextKeys) {
    ScopedObject value;
    info->getDict()->lookup(key, value.out());
    if (value->isString()) appendMember(out, key, Lectio::PdfTextStringToWide(value->getString()));
  }
  for (const char* key : kDateKeys) {
    ScopedObject value;
    info->getDict()->lookup(key, value.out());
    // This length counts bytes, before decoding. A UTF-16 date of 11 characters has 24 bytes and
    // passes here, but its decoded text is too short, so the conversion returns empty and the
    // member is left out.
    if (!value->isString() || value->getString()->length() <= 21) continue;
    const std::wstring iso = IsoDateFromPdfDate(Lectio::PdfTextStringToWide(value->getString()));
    if (!iso.empty()) appendMember(out, key, iso);
  }
}

// "%f" in the C locale, cut one digit after the decimal point.
void appendVersion(std::wstring& out, double version) {
  std::wstring text;
  appendFixed(text, version);
  const size_t point = text.find(L'.');
  // The digits are cut, not rounded: 1.75 gives "1.750000", the point is at 1, and the text
  // shrinks to 3 characters, "1.7".
  if (point != std::wstring::npos && point + 2 < text.size()) text.resize(point + 2);
  out += text;
}

// The first object of the file is a linearization dictionary whose length L is the
// file's size.
bool isLinearized(PdfDocument* doc, long long fileSize) {
  BaseStream* base = doc->getBaseStream();
  PdfObject none;
  none.initNull();
  BaseStream* view = base->makeSubStream(base->getStart(), false, 0, &none);
  if (!view) return false;
  PdfParser parser(doc->getXRef(), new PdfLexer(doc->getXRef(), view), true);
  ScopedObject number, generation, keyword, dict;
  parser.parseObject(number.out());
  parser.parseObject(generation.out());
  parser.parseObject(keyword.out());
  parser.parseObject(dict.out());
  // The first four objects must read like "12 0 obj" and a dictionary. The types are checked
  // before getDict is called on the last one.
  if (!number->isInt() || !generation->isInt() || !keyword->isCmd("obj") || !dict->isDict())
    return false;
  ScopedObject linearized, length;
  dict->getDict()->lookup("Linearized", linearized.out());
  dict->getDict()->lookup("L", length.out());
  // An update appended to a linearized file makes it longer than its L, so such a file answers
  // false although the dictionary is still there.
  return linearized->isNum() && linearized->getNum() > 0 && length->isNum() &&
         static_cast<long long>(length->getNum()) == fileSize;
}

// MarkInfo Marked true, without Suspects true.
bool isTagged(XRefTable* xref) {
  ScopedObject catalog, markInfo, marked, suspects;
  xref->fetch(xref->getRootNumber(), xref->getRootGeneration(), catalog.out());
  if (!catalog->isDict()) return false;
  catalog->getDict()->lookup("MarkInfo", markInfo.out());
  if (!markInfo->isDict()) return false;
  markInfo->getDict()->lookup("Marked", marked.out());
  markInfo->getDict()->lookup("Suspects", suspects.out());
  // A missing or non-boolean Suspects counts as false, so Marked true is enough by itself.
  return marked->isBool() && marked->getBool() && !(suspects->isBool() && suspects->getBool());
}

}  // namespace

void AppendJsonString(std::wstring& out, const std::wstring& text) {
  static const char kHex[] = "0123456789abcdef";
  out += L'"';
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (static_cast<unsigned>(c) < 0x20) {
      appendAscii(out, "\\u00");
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 0xF]);
    } else {
      out += c;
    }
  }
  out += L'"';
}

std::wstring IsoDateFromPdfDate(const std::wstring& date) {
  // The last character read is at index 21, so 22 characters are the least that substr can serve.
  // "D:20240131120000+01'30'" gives "2024-01-31T12:00:00.000+01:30".
  if (date.size() <= 21) return std::wstring();
  const std::wstring sign = date[16] == L'-' ? L"-" : L"+";
  return date.substr(2, 4) + L"-" + date.substr(6, 2) + L"-" + date.substr(8, 2) + L"T" +
         date.substr(10, 2) + L":" + date.substr(12, 2) + L":" + date.substr(14, 2) + L".000" +
         sign + date.substr(17, 2) + L":" + date.substr(20, 2);
}

std::wstring DocumentInfoJson(PdfDocument* doc, const FirstPage& firstPage, int pageCount,
                              long long fileSize) {
  if (!doc || !doc->getXRef() || !doc->getBaseStream()) return std::wstring();
  std::wstring out = L"{";
  appendInfoMembers(out, doc->getXRef());
  appendAscii(out, "\"Version\":");
  appendVersion(out, doc->getPdfVersion());
  appendAscii(out, ",\"PageWidth\":");
  // Truncation drops the remainder: a width of 595.276 points is written as 59527.
  appendInteger(out, static_cast<long long>(std::trunc(firstPage.width * 100)));
  appendAscii(out, ",\"PageHeight\":");
  appendInteger(out, static_cast<long long>(std::trunc(firstPage.height * 100)));
  appendAscii(out, ",\"NumberOfPages\":");
  appendInteger(out, pageCount);
  appendAscii(out, ",\"FastWebView\":");
  appendAscii(out, isLinearized(doc, fileSize) ? "true" : "false");
  appendAscii(out, ",\"Tagged\":");
  appendAscii(out, isTagged(doc->getXRef()) ? "true" : "false");
  out += L'}';
  return out;
}
