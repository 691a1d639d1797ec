/*
 * Turns a PDF font's dictionary into XML text, which the font loader saves beside the font file
 * for a renderer that writes PDF. The entry points fetch the font object by reference and pass its
 * dictionary to element writers, which append in call order to one shared buffer; nothing written
 * is revisited, so the order of calls is the order of the document. Writers look up a key, test
 * its type and write nothing for a value of another type, apart from a few attributes with fixed
 * fallbacks. A missing cross-reference table, or an object that is not a dictionary, gives an
 * empty string.
 */
#include "reader/FontResourcesXml.h"

#include <cstring>
#include <string>
#include <vector>

#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/XRefTable.h"
#include "tessel/Base64.h"
#include "tessel/StringExt.h"
#include "xml/PdfObjectXml.h"

namespace Lectio {
namespace {

// The growing document and its four element-writing steps.
class XmlOut {
 public:
  // Elements are not tracked on a stack: each caller must pair Open with End itself, or the
  // document is not well-formed.
  std::wstring text;

  // With `close` false the start tag stays unfinished so that Attribute can add to it; CloseStart
  // must then come before any content.
  void Open(const char* name, bool close = true) {
    text += L'<';
    Ascii(name);
    if (close) text += L'>';
  }
  // Only the value is filtered and escaped. The name goes out as it is, so it must be a valid XML
  // name; the callers pass key literals or "value0" to "value3".
  void Attribute(const char* name, const std::wstring& value) {
    text += L' ';
    Ascii(name);
    text += L"=\"";
    // Characters XML cannot carry at all (control characters of a name) are left out, so
    // the document stays well-formed.
    for (wchar_t c : value)
      if (XmlCanCarry(unsigned(c))) AppendXmlEscaped(text, c);
    text += L'"';
  }
  void Attribute(const char* name, int value) { Attribute(name, std::to_wstring(value)); }
  // After CloseStart(true) the element is complete and must get no End; after CloseStart(false) it
  // needs one.
  void CloseStart(bool empty) { text += empty ? L" />" : L">"; }
  void End(const char* name) {
    text += L"</";
    Ascii(name);
    text += L'>';
  }
  // <name attr="value" />
  void Leaf(const char* name, const char* attr, const std::wstring& value) {
    Open(name, false);
    Attribute(attr, value);
    CloseStart(true);
  }
  // The cast to unsigned char keeps a byte above 0x7F from being sign-extended into a huge or
  // negative wide character.
  void Ascii(const char* s) {
    for (; *s; ++s) text += wchar_t(static_cast<unsigned char>(*s));
  }
};

std::wstring SingleByte(const char* data, size_t length) {
  return NSStringExt::CConverter::GetUnicodeFromSingleByteString(
      reinterpret_cast<const unsigned char*>(data), long(length), 1);
}

std::wstring NameText(const PdfObject* o) {
  return SingleByte(o->getName(), std::strlen(o->getName()));
}

// The string's own length is used because a PDF string may hold zero bytes, at which strlen would
// stop.
std::wstring StringText(const PdfObject* o) {
  return SingleByte(o->getString()->cstr(), size_t(o->getString()->length()));
}

// The whole decoded stream as Base64 text.
std::wstring Base64Of(const PdfObject* stream) {
  std::vector<uint8_t> bytes;
  Stream* str = stream->getStream();
  str->reset();
  // Reading ends at 64 MiB, and later bytes are dropped. The limit bounds memory for a stream that
  // expands enormously and keeps the int conversions below in range: 67,108,864 bytes become about
  // 89.5 million Base64 characters.
  for (int c; (c = str->getChar()) != EOF && bytes.size() < (64u << 20);)
    bytes.push_back(uint8_t(c));
  str->close();
  int length = NSBase64::Base64EncodeGetRequiredLength(int(bytes.size()));
  // The extra byte keeps the buffer from being empty when the stream has no data.
  std::vector<uint8_t> out(size_t(length) + 1);
  if (!NSBase64::Base64Encode(bytes.data(), int(bytes.size()), out.data(), &length)) return L"";
  // Base64 text is plain ASCII, so widening byte by byte gives the right characters. The end is
  // taken from `length` as it stands after the encoding call.
  return std::wstring(out.begin(), out.begin() + length);
}

void Base64Element(XmlOut& x, const char* name, const PdfObject* stream) {
  x.Open(name);
  x.text += Base64Of(stream);
  x.End(name);
}

// Integer-valued key as <Key value="n" /> (reals are left out).
void IntLeaf(XmlOut& x, PdfDict* dict, const char* key, const char* attr) {
  ScopedObject v;
  if (dict->lookup(key, v.out())->isInt()) x.Leaf(key, attr, std::to_wstring(v.get()->getInt()));
}

// Name-valued key as <element attr="name" />.
void NameLeafAs(XmlOut& x, PdfDict* dict, const char* key, const char* element, const char* attr) {
  ScopedObject v;
  if (dict->lookup(key, v.out())->isName()) x.Leaf(element, attr, NameText(v.get()));
}

void NameLeaf(XmlOut& x, PdfDict* dict, const char* key, const char* attr) {
  NameLeafAs(x, dict, key, key, attr);
}

void StringLeaf(XmlOut& x, PdfDict* dict, const char* key, const char* attr) {
  ScopedObject v;
  if (dict->lookup(key, v.out())->isString()) x.Leaf(key, attr, StringText(v.get()));
}

void BBox(XmlOut& x, PdfDict* dict) {
  ScopedObject box;
  // Only an array of exactly four entries counts as a box; any other is left out whole.
  if (!dict->lookup("FontBBox", box.out())->isArray() || box.get()->getArray()->count() != 4) return;
  x.Open("FontBBox", false);
  for (int i = 0; i < 4; ++i) {
    ScopedObject v;
    // The attribute number is the array position, so a skipped real does not shift the rest: [0
    // -200.5 1000 900] gives value0="0", value2="1000" and value3="900".
    if (box.get()->getArray()->get(i, v.out())->isInt())
      x.Attribute(("value" + std::to_string(i)).c_str(), v.get()->getInt());
  }
  x.CloseStart(true);
}

void Encoding(XmlOut& x, PdfDict* font) {
  ScopedObject enc;
  font->lookup("Encoding", enc.out());
  // These are the values for an encoding that is absent or not recognised: type 255 with base -1.
  // The name /WinAnsiEncoding gives type 0 and base 2; a dictionary gives type 1, with base -1
  // unless its BaseEncoding is one of the three names below.
  int type = 255, base = -1;
  const PdfObject* baseName = enc.get();
  // Declared outside the branch because `baseName` may point at the object it holds, which must
  // outlive the comparisons below.
  ScopedObject baseEncoding;
  if (enc.get()->isDict()) {
    type = 1;
    baseName = enc.get()->getDict()->lookup("BaseEncoding", baseEncoding.out());
  }
  if (baseName->isName("MacRomanEncoding")) base = 0;
  if (baseName->isName("MacExpertEncoding")) base = 1;
  if (baseName->isName("WinAnsiEncoding")) base = 2;
  if (!enc.get()->isDict() && base >= 0) type = 0;
  x.Open("Encoding", false);
  x.Attribute("type", type);
  x.Attribute("base", base);
  x.CloseStart(false);
  ScopedObject diffs;
  if (enc.get()->isDict() && enc.get()->getDict()->lookup("Differences", diffs.out())->isArray()) {
    PdfArray* a = diffs.get()->getArray();
    x.Open("Differences", false);
    // The count is that of the raw array, numbers and names together, including entries of other
    // types that the loop writes nothing for.
    x.Attribute("count", a->count());
    x.CloseStart(false);
    for (int i = 0; i < a->count(); ++i) {
      ScopedObject v;
      a->get(i, v.out());
      // Order carries the meaning: a code sets the position for the names after it. [65 /A /B 97
      // /a] becomes Code 65, Name A, Name B, Code 97, Name a, placing B at 66.
      if (v.get()->isInt()) x.Leaf("Code", "value", std::to_wstring(v.get()->getInt()));
      if (v.get()->isName()) x.Leaf("Name", "value", NameText(v.get()));
    }
    x.End("Differences");
  }
  x.End("Encoding");
}

void SimpleDescriptor(XmlOut& x, PdfDict* font) {
  // Unlike in a composite font's document, this element is written even without a descriptor, and
  // is then empty.
  x.Open("FontDescriptor");
  ScopedObject d;
  if (font->lookup("FontDescriptor", d.out())->isDict()) {
    PdfDict* dict = d.get()->getDict();
    for (const char* key : {"FontName", "FontFamily", "FontStretch"}) NameLeaf(x, dict, key, "value");
    for (const char* key : {"FontWeight", "Flags"}) IntLeaf(x, dict, key, "value");
    BBox(x, dict);
    for (const char* key : {"ItalicAngle", "Ascent", "Leading", "CapHeight", "XHeight", "StemV",
                            "StemH", "Descent", "AvgWidth", "MaxWidth", "MissingWidth"})
      IntLeaf(x, dict, key, "value");
  }
  x.End("FontDescriptor");
}

void SimpleDocument(XmlOut& x, PdfDict* font) {
  x.Open("PDF-resources");
  Encoding(x, font);
  NameLeafAs(x, font, "BaseFont", "FontBase", "value");
  ScopedObject toUnicode;
  if (font->lookup("ToUnicode", toUnicode.out())->isStream())
    Base64Element(x, "ToUnicode", toUnicode.get());
  SimpleDescriptor(x, font);
  ScopedObject widths;
  if (font->lookup("Widths", widths.out())->isArray()) {
    ScopedObject first, last;
    font->lookup("FirstChar", first.out());
    font->lookup("LastChar", last.out());
    x.Open("Widths", false);
    // A bound that is missing or not an integer is written as 0, so both attributes are present
    // whenever the element is.
    x.Attribute("FirstChar", first.get()->isInt() ? first.get()->getInt() : 0);
    x.Attribute("LastChar", last.get()->isInt() ? last.get()->getInt() : 0);
    x.CloseStart(false);
    PdfArray* a = widths.get()->getArray();
    for (int i = 0; i < a->count(); ++i) {
      ScopedObject v;
      if (a->get(i, v.out())->isInt()) x.Leaf("Width", "value", std::to_wstring(v.get()->getInt()));
    }
    x.End("Widths");
  }
  x.End("PDF-resources");
}

// Serves two owners: a descendant font and the dictionary of an embedded CMap stream.
void SystemInfo(XmlOut& x, PdfDict* owner) {
  ScopedObject info;
  if (!owner->lookup("CIDSystemInfo", info.out())->isDict()) return;
  x.Open("CIDSystemInfo");
  StringLeaf(x, info.get()->getDict(), "Registry", "string");
  StringLeaf(x, info.get()->getDict(), "Ordering", "string");
  IntLeaf(x, info.get()->getDict(), "Supplement", "integer");
  x.End("CIDSystemInfo");
}

// W and W2: integers and arrays of integers, in order.
void WidthArray(XmlOut& x, PdfDict* dict, const char* key) {
  ScopedObject w;
  if (!dict->lookup(key, w.out())->isArray()) return;
  x.Open(key);
  PdfArray* a = w.get()->getArray();
  // Both forms of the PDF width list pass through unexpanded: [1 [500 600] 10 20 250] becomes Int
  // 1, an Array of Int 500 and 600, then Int 10, 20 and 250. The reader of the XML has to tell the
  // forms apart by whether an Array follows the first number.
  for (int i = 0; i < a->count(); ++i) {
    ScopedObject v;
    a->get(i, v.out());
    if (v.get()->isInt()) x.Leaf("Int", "value", std::to_wstring(v.get()->getInt()));
    if (!v.get()->isArray()) continue;
    x.Open("Array");
    for (int j = 0; j < v.get()->getArray()->count(); ++j) {
      ScopedObject e;
      if (v.get()->getArray()->get(j, e.out())->isInt())
        x.Leaf("Int", "value", std::to_wstring(e.get()->getInt()));
    }
    x.End("Array");
  }
  x.End(key);
}

void Descendant(XmlOut& x, PdfDict* d) {
  // The attribute names here (name, number, integer, string) differ from the plain "value" of the
  // simple font's document, so the two descriptor writers cannot be swapped.
  NameLeaf(x, d, "Subtype", "name");
  NameLeaf(x, d, "BaseFont", "name");
  SystemInfo(x, d);
  ScopedObject fd;
  if (d->lookup("FontDescriptor", fd.out())->isDict()) {
    PdfDict* dict = fd.get()->getDict();
    x.Open("FontDescriptor");
    NameLeaf(x, dict, "FontName", "name");
    NameLeaf(x, dict, "FontStretch", "name");
    IntLeaf(x, dict, "FontWeight", "number");
    IntLeaf(x, dict, "Flags", "integer");
    BBox(x, dict);
    for (const char* key : {"ItalicAngle", "Ascent", "Descent", "Leading", "CapHeight", "XHeight",
                            "StemV", "StemH", "AvgWidth", "MaxWidth", "MissingWidth"})
      IntLeaf(x, dict, key, "number");
    x.End("FontDescriptor");
  }
  IntLeaf(x, d, "DW", "integer");
  WidthArray(x, d, "W");
  ScopedObject dw2;
  if (d->lookup("DW2", dw2.out())->isArray() && dw2.get()->getArray()->count() == 2) {
    x.Open("DW2", false);
    for (int i = 0; i < 2; ++i) {
      ScopedObject v;
      if (dw2.get()->getArray()->get(i, v.out())->isInt())
        x.Attribute(i == 0 ? "value0" : "value1", v.get()->getInt());
    }
    x.CloseStart(true);
  }
  WidthArray(x, d, "W2");
  ScopedObject map;
  // The map is either a predefined name or a stream of glyph indices, so at most one of the two
  // forms is written.
  d->lookup("CIDToGIDMap", map.out());
  if (map.get()->isName()) x.Leaf("CIDToGIDMap", "name", NameText(map.get()));
  if (map.get()->isStream()) Base64Element(x, "CIDToGIDMap", map.get());
}

void CompositeDocument(XmlOut& x, PdfDict* font) {
  x.Open("PDF-resources");
  x.Open("Type0", false);
  ScopedObject base;
  // The attribute has to be added before CloseStart on the next line; without a BaseFont name the
  // start tag simply has none.
  if (font->lookup("BaseFont", base.out())->isName()) x.Attribute("value", NameText(base.get()));
  x.CloseStart(false);
  ScopedObject toUnicode;
  if (font->lookup("ToUnicode", toUnicode.out())->isStream())
    Base64Element(x, "ToUnicode", toUnicode.get());
  ScopedObject enc;
  font->lookup("Encoding", enc.out());
  if (enc.get()->isName()) x.Leaf("Encoding", "name", NameText(enc.get()));
  // An embedded CMap becomes an element with children: the keys of its stream dictionary first,
  // then the decoded CMap itself under Stream. A predefined one is just the leaf above.
  if (enc.get()->isStream()) {
    PdfDict* dict = enc.get()->getStream()->getDict();
    x.Open("Encoding");
    NameLeaf(x, dict, "CMapName", "name");
    SystemInfo(x, dict);
    IntLeaf(x, dict, "WMode", "integer");
    ScopedObject use;
    dict->lookup("UseCMap", use.out());
    if (use.get()->isName()) x.Leaf("UseCMap", "name", NameText(use.get()));
    if (use.get()->isStream()) Base64Element(x, "UseCMap", use.get());
    Base64Element(x, "Stream", enc.get());
    x.End("Encoding");
  }
  ScopedObject kids;
  // PDF allows a composite font exactly one descendant; with any other count the element is left
  // out.
  if (font->lookup("DescendantFonts", kids.out())->isArray() && kids.get()->getArray()->count() == 1) {
    ScopedObject d;
    if (kids.get()->getArray()->get(0, d.out())->isDict()) {
      x.Open("DescendantFonts");
      Descendant(x, d.get()->getDict());
      x.End("DescendantFonts");
    }
  }
  x.End("Type0");
  x.End("PDF-resources");
}

}  // namespace

std::wstring FontResourcesXml(XRefTable* xref, const PdfRef& fontRef, bool composite) {
  if (!xref) return std::wstring();
  ScopedObject font;
  if (!xref->fetch(fontRef.num, fontRef.gen, font.out())->isDict()) return std::wstring();
  XmlOut x;
  if (composite)
    CompositeDocument(x, font.get()->getDict());
  else
    SimpleDocument(x, font.get()->getDict());
  return x.text;
}

// Gives the bare Encoding element, without the PDF-resources root that the full document has.
std::wstring FontEncodingXml(XRefTable* xref, const PdfRef& fontRef) {
  if (!xref) return std::wstring();
  ScopedObject font;
  if (!xref->fetch(fontRef.num, fontRef.gen, font.out())->isDict()) return std::wstring();
  XmlOut x;
  Encoding(x, font.get()->getDict());
  return x.text;
}

std::wstring WithExtension(const std::wstring& fontPath, const wchar_t* extension) {
  const size_t dot = fontPath.rfind(L'.');
  const size_t slash = fontPath.find_last_of(L"/\\");
  // A dot before the last separator belongs to a folder, not to an extension: "work.d/font" with
  // ".afm" becomes "work.d/font.afm", while "work/font.pfb_t1" becomes "work/font.afm".
  // `extension` must bring its own dot.
  const std::wstring stem =
      dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ? fontPath
                                                                                : fontPath.substr(0, dot);
  return stem + extension;
}

std::wstring FontResourcesPath(const std::wstring& fontPath, bool composite) {
  return WithExtension(fontPath, composite ? L".cmap" : L".enc");
}

}  // namespace Lectio
