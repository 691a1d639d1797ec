#include "xml/PdfObjectXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/PdfTextString.h"

namespace {

bool IsNameStart(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || (b >= 0x80 && b < 0xFE);
}

bool IsNameChar(unsigned char b) {
  return IsNameStart(b) || (b >= '0' && b <= '9') || b == '-' || b == '.';
}

}  // namespace

void AppendXmlEscaped(std::wstring& out, wchar_t c) {
  switch (c) {
    case L'"': out += L"&quot;"; break;
    case L'&': out += L"&amp;"; break;
    case L'<': out += L"&lt;"; break;
    case L'>': out += L"&gt;"; break;
    // Attribute values turn these into spaces unless they are references.
    case L'\t': out += L"&#x9;"; break;
    case L'\n': out += L"&#xA;"; break;
    case L'\r': out += L"&#xD;"; break;
    default: out += c;
  }
}

bool KeyAsElementName(const char* key, std::wstring& name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
  if (!*p || !IsNameStart(*p)) return false;
  name.clear();
  for (; *p; ++p) {
    if (!IsNameChar(*p)) return false;
    name += static_cast<wchar_t>(*p >= 0x80 ? (0xFF00 | *p) : *p);
  }
  return true;
}

bool XmlCanCarry(unsigned c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

namespace {

void AppendAscii(std::wstring& out, const char* text) {
  for (; *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
}

void AppendNumber(std::wstring& out, long long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// Name bytes as units: sign extension to 16 bits, '#' escapes for what XML cannot carry.
void AppendNameBytes(std::wstring& out, const char* bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
    const unsigned char b = *p;
    if (b <= 0x20 || b == '#' || b >= 0xFE) {
      out += L'#';
      out += static_cast<wchar_t>(kHex[b >> 4]);
      out += static_cast<wchar_t>(kHex[b & 0xF]);
    } else if (b >= 0x80) {
      out += static_cast<wchar_t>(0xFF00 | b);
    } else {
      AppendXmlEscaped(out, static_cast<wchar_t>(b));
    }
  }
}

// Fixed-point text of a real with `decimals` digits after the point, or the empty string.
std::string FixedText(double value, int decimals) {
  char buffer[400];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string();
}

double TextValue(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Six decimals ("%f") when they give the value back; else the shortest plain decimal that
// does, so that small or precise reals survive an edit (1e-7 is written 0.0000001, not
// 0.000000, and 0.12345678901234566 keeps every digit).
void AppendReal(std::wstring& out, double value) {
  std::string text = FixedText(value, 6);
  if (TextValue(text) != value && std::isfinite(value)) {
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (written.ec == std::errc()) text.assign(buffer, written.ptr);
  }
  for (const char c : text) out += static_cast<wchar_t>(c);
}

void WriteBinary(const GString* string, std::wstring& out) {
  const int length = string ? string->length() : 0;
  AppendAscii(out, " type=\"Binary\" num=\"");
  AppendNumber(out, length);
  out += L"\">";
  for (int i = 0; i < length; ++i) {
    out += L"<i>";
    AppendNumber(out, static_cast<signed char>(string->byteAt(i)));
    out += L"</i>";
  }
}

// The bytes the writer makes of a text: as they are when every character is printable ASCII, a
// tab or a line break, else UTF-16BE after FE FF.
std::string WrittenTextBytes(const PdfTextString& text) {
  const unsigned* c = text.codePoints();
  const bool plain = std::all_of(c, c + text.length(), [](unsigned u) {
    return (u >= 0x20 && u < 0x7F) || u == '\t' || u == '\n' || u == '\r';
  });
  std::string bytes = plain ? "" : "\xFE\xFF";
  for (int i = 0; i < text.length(); ++i) {
    if (plain) {
      bytes += static_cast<char>(c[i]);
      continue;
    }
    const unsigned u = c[i] > 0xFFFF ? c[i] - 0x10000 : c[i];
    const unsigned units[2] = {c[i] > 0xFFFF ? 0xD800 + (u >> 10) : u, 0xDC00 + (u & 0x3FF)};
    for (int k = 0; k < (c[i] > 0xFFFF ? 2 : 1); ++k) {
      bytes += static_cast<char>(units[k] >> 8);
      bytes += static_cast<char>(units[k] & 0xFF);
    }
  }
  return bytes;
}

// A string goes as text only when the writer makes its very bytes of the text again; any
// other (PDFDocEncoding that is not ASCII, bytes that are no text at all) goes as its bytes.
void WriteString(const GString* string, std::wstring& out) {
  PdfTextString text(string);
  for (int i = 0; i < text.length(); ++i) {
    if (!XmlCanCarry(text.codePoints()[i])) return WriteBinary(string, out);
  }
  const std::string written = WrittenTextBytes(text);
  if (written.size() != static_cast<size_t>(string->length()) ||
      written.compare(0, written.size(), string->cstr(), written.size()) != 0)
    return WriteBinary(string, out);
  AppendAscii(out, " type=\"String\" num=\"");
  for (int i = 0; i < text.length(); ++i) AppendXmlEscaped(out, static_cast<wchar_t>(text.codePoints()[i]));
  out += L"\">";
}

void WriteScalar(const char* type, const std::wstring& value, std::wstring& out) {
  AppendAscii(out, " type=\"");
  AppendAscii(out, type);
  AppendAscii(out, "\" num=\"");
  out += value;
  out += L"\">";
}

// The objects written in place so far in one element: a reference to one of them again is
// written as a reference, so that shared or looping resources are written once.
using ResolvedSet = std::set<std::pair<int, int>>;

void WriteContent(const PdfObject& object, std::wstring& out, bool binary, int depth,
                  ResolvedSet* resolved);

void WriteArray(const PdfArray* array, std::wstring& out, bool binary, int depth,
                ResolvedSet* resolved) {
  AppendAscii(out, " type=\"Array\">");
  for (int i = 0; array && i < array->count(); ++i) {
    PdfObject item;
    array->getRaw(i, &item);
    out += L"<item";
    WriteContent(item, out, binary, depth + 1, resolved);
    out += L"</item>";
    item.free();
  }
}

// Resource dictionaries whose categories (Font, ExtGState, ...) are written in place: a
// page's Resources and the form's DR, which the writer extends with new names.
bool ResourcesKey(const char* key) {
  return !strcmp(key, "Resources") || !strcmp(key, "DR");
}

// Values the writer of an edited page must read or extend are written in place of their
// references: the resources with their category dictionaries, the form, the page box and
// rotation, the page's annotation list (new links and widgets join the old ones), the
// form's field list (new fields join the old ones) and a tree node's Kids (the writer walks
// them to number the pages).
bool ResolvedKey(const char* key) {
  static const char* const kKeys[] = {"AcroForm", "MediaBox", "Rotate", "Annots", "Fields",
                                      "Kids"};
  return ResourcesKey(key) ||
         std::any_of(std::begin(kKeys), std::end(kKeys),
                     [key](const char* k) { return !strcmp(key, k); });
}

// The entry's value, fetched in place of its reference when `resolve` asks for it and the
// referenced object was not written in place before. Contents is fetched when it leads to
// an array of streams (the writer appends a stream to it); a single stream stays a
// reference, as streams are not written.
void EntryValue(const PdfDict* dict, int i, bool resolve, ResolvedSet* resolved,
                PdfObject* value) {
  dict->getValueRaw(i, value);
  if (!value->isRef()) return;
  if (!resolve && !strcmp(dict->getKey(i), "Contents")) {
    PdfObject target;
    dict->getValue(i, &target);
    const bool array = target.isArray();
    target.free();
    if (!array) return;
  } else if (!resolve) {
    return;
  }
  if (!resolved->emplace(value->getRefNum(), value->getRefGen()).second) return;
  value->free();
  dict->getValue(i, value);
}

// The start of an entry's element up to its attributes: named after the key, or for a key
// that is no XML name an "Entry" element whose "key" attribute carries the key as a name.
// Gives the element's name for its end tag.
void StartEntry(const char* key, std::wstring& out, std::wstring& name) {
  if (KeyAsElementName(key, name)) {
    out += L'<';
    out += name;
    return;
  }
  name = L"Entry";
  AppendAscii(out, "<Entry key=\"");
  AppendNameBytes(out, key);
  out += L'"';
}

// `resources`: the dictionary is a Resources value, whose entries are all resolved.
void WriteDict(const PdfDict* dict, std::wstring& out, bool binary, int depth, bool resources,
               ResolvedSet* resolved) {
  AppendAscii(out, " type=\"Dict\">");
  std::wstring name;
  for (int i = 0; dict && i < dict->count(); ++i) {
    const char* key = dict->getKey(i);
    PdfObject value;
    EntryValue(dict, i, resources || ResolvedKey(key), resolved, &value);
    StartEntry(key, out, name);
    if (ResourcesKey(key) && value.isDict() && depth + 1 <= kMaxObjectXmlDepth)
      WriteDict(value.getDict(), out, binary, depth + 1, true, resolved);
    else
      WriteContent(value, out, binary || !strcmp(key, "ID"), depth + 1, resolved);
    out += L"</";
    out += name;
    out += L'>';
    value.free();
  }
}

void WriteContent(const PdfObject& object, std::wstring& out, bool binary, int depth,
                  ResolvedSet* resolved) {
  if (depth > kMaxObjectXmlDepth) {
    AppendAscii(out, " type=\"Null\">");
    return;
  }
  std::wstring value;
  switch (object.getType()) {
    case objBool:
      WriteScalar("Bool", object.getBool() ? L"true" : L"false", out);
      break;
    case objInt:
      AppendNumber(value, object.getInt());
      WriteScalar("Int", value, out);
      break;
    case objReal:
      if (object.isBigInt()) {
        for (const char c : FixedText(object.getReal(), 0)) value += static_cast<wchar_t>(c);
        WriteScalar("Int", value, out);
        break;
      }
      AppendReal(value, object.getReal());
      WriteScalar("Real", value, out);
      break;
    case objString:
      if (binary)
        WriteBinary(object.getString(), out);
      else
        WriteString(object.getString(), out);
      break;
    case objName:
      AppendNameBytes(value, object.getName());
      WriteScalar("Name", value, out);
      break;
    case objCmd:
      AppendNameBytes(value, object.getCmd());
      WriteScalar("Cmd", value, out);
      break;
    case objRef:
      AppendAscii(out, " type=\"Ref\" gen=\"");
      AppendNumber(out, object.getRefGen());
      AppendAscii(out, "\" num=\"");
      AppendNumber(out, object.getRefNum());
      out += L"\">";
      break;
    case objArray: WriteArray(object.getArray(), out, binary, depth, resolved); break;
    case objDict: WriteDict(object.getDict(), out, binary, depth, false, resolved); break;
    case objNull: AppendAscii(out, " type=\"Null\">"); break;
    case objStream: AppendAscii(out, " type=\"Stream\">"); break;
    case objError: AppendAscii(out, " type=\"Error\">"); break;
    case objEOF: AppendAscii(out, " type=\"EOF\">"); break;
    case objNone: AppendAscii(out, " type=\"None\">"); break;
  }
}

}  // namespace

void WriteObjectXmlContent(const PdfObject& object, std::wstring& out, bool binary, int depth) {
  ResolvedSet resolved;
  WriteContent(object, out, binary, depth, &resolved);
}

std::wstring WriteObjectXml(const std::wstring& name, const PdfObject& object, int num, int gen,
                            bool binary) {
  std::wstring out = L"<" + name;
  if (num > 0) {
    AppendAscii(out, " num=\"");
    AppendNumber(out, num);
    AppendAscii(out, "\" gen=\"");
    AppendNumber(out, gen);
    out += L'"';
  }
  ResolvedSet resolved;
  if (num > 0) resolved.emplace(num, gen);  // a value leading back to the object itself
  WriteContent(object, out, binary, 0, &resolved);
  out += L"</" + name + L">";
  return out;
}
