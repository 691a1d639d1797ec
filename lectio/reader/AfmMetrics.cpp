/*
 * Builds the metrics text in one string that the helpers append to, header lines first and
 * character lines after. The entry point fetches the font, then looks up its descriptor, and
 * passes null on when there is none, so the helpers reading the descriptor have to accept null.
 */
#include "reader/AfmMetrics.h"

#include <string>

#include "content/ScopedObject.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/XRefTable.h"

namespace Lectio {
namespace {

// A null dictionary, a missing key and a non-integer value all give 0, so callers cannot tell them
// from a stored 0.
int IntOf(PdfDict* dict, const char* key) {
  ScopedObject v;
  return dict && dict->lookup(key, v.out())->isInt() ? v->getInt() : 0;
}

std::string NameOf(PdfDict* dict, const char* key) {
  ScopedObject v;
  return dict && dict->lookup(key, v.out())->isName() ? std::string(v->getName()) : std::string();
}

void Line(std::string* out, const std::string& text) { *out += text + "\n"; }

std::string Number(int value) { return std::to_string(value); }

void Header(std::string* out, PdfDict* descriptor) {
  Line(out, "StartFontMetrics 3.0");
  const std::string name = NameOf(descriptor, "FontName");
  if (!name.empty()) Line(out, "FontName " + name);
  const std::string family = NameOf(descriptor, "FontFamily");
  if (!family.empty()) Line(out, "FamilyName " + family);
  // An absent weight reads as 0 and so writes no line; 550 is the lowest that counts as bold.
  if (IntOf(descriptor, "FontWeight") > 549) Line(out, "Weight Bold");
  Line(out, "ItalicAngle " + Number(IntOf(descriptor, "ItalicAngle")));
  // Stays all zero unless the array has exactly four entries; a non-integer entry zeroes only its
  // own place.
  int box[4] = {0, 0, 0, 0};
  ScopedObject bbox;
  if (descriptor && descriptor->lookup("FontBBox", bbox.out())->isArray() &&
      bbox->getArray()->count() == 4) {
    for (int i = 0; i < 4; ++i) {
      ScopedObject v;
      if (bbox->getArray()->get(i, v.out())->isInt()) box[i] = v->getInt();
    }
  }
  Line(out, "FontBBox " + Number(box[0]) + " " + Number(box[1]) + " " + Number(box[2]) + " " +
                Number(box[3]));
  Line(out, "CapHeight " + Number(IntOf(descriptor, "CapHeight")));
  Line(out, "XHeight " + Number(IntOf(descriptor, "XHeight")));
  Line(out, "Ascender " + Number(IntOf(descriptor, "Ascent")));
  Line(out, "Descender " + Number(IntOf(descriptor, "Descent")));
  Line(out, "StdHW " + Number(IntOf(descriptor, "StemH")));
  Line(out, "StdHV " + Number(IntOf(descriptor, "StemV")));
}

void CharMetrics(std::string* out, PdfDict* font, PdfDict* descriptor,
                 const char* const glyphNames[256]) {
  ScopedObject widths;
  // Without a Widths array the whole character section is left out and the header stands alone.
  if (!font->lookup("Widths", widths.out())->isArray()) return;
  PdfArray* array = widths->getArray();
  const int first = IntOf(font, "FirstChar"), missing = IntOf(descriptor, "MissingWidth");
  Line(out, "StartCharMetrics " + Number(array->count()));
  for (int i = 0; i < array->count(); ++i) {
    ScopedObject v;
    const int width = array->get(i, v.out())->isInt() ? v->getInt() : missing;
    // Widened before adding, so a huge FirstChar from the file cannot overflow int. With FirstChar
    // 32, entry 33 is code 65.
    const long long code = static_cast<long long>(first) + i;
    std::string line = "C " + std::to_string(code) + " ; WX " + Number(width) + " ;";
    // The range test must come before the index, as glyphNames has 256 entries. A code outside it
    // still gets its line, without a name, which keeps the count announced above true.
    if (code >= 0 && code < 256 && glyphNames[code])
      line += std::string(" N ") + glyphNames[code] + " ;";
    Line(out, line);
  }
  Line(out, "EndCharMetrics");
}

}  // namespace

std::string AfmMetrics(XRefTable* xref, const PdfRef& fontRef, const char* const glyphNames[256]) {
  std::string out;
  if (!xref) return out;
  ScopedObject font;
  if (!xref->fetch(fontRef.num, fontRef.gen, font.out())->isDict()) return out;
  ScopedObject descriptorObject;
  // The pointer is borrowed from descriptorObject, which therefore has to stay in scope until both
  // helpers are done.
  PdfDict* descriptor = font->getDict()->lookup("FontDescriptor", descriptorObject.out())->isDict()
                            ? descriptorObject->getDict()
                            : nullptr;
  Header(&out, descriptor);
  CharMetrics(&out, font->getDict(), descriptor, glyphNames);
  return out;
}

}  // namespace Lectio
