/*
 * Fills one font selection record in two passes, first from the font's own name and then from its
 * FontDescriptor. The second pass works on the same record: a parsed FontName replaces the family
 * name, while the flags and the angle can only add bold or italic to what the names gave.
 */
#include "reader/InstalledFontSelection.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/XRefTable.h"
#include "reader/FontStyleName.h"
#include "tessel/StringExt.h"

namespace Lectio {
namespace {

std::wstring SingleByteName(const char* name) {
  return NSStringExt::CConverter::GetUnicodeFromSingleByteString(
      reinterpret_cast<const unsigned char*>(name), long(std::strlen(name)), 1);
}

// Descriptor values that select a style: its name, flags and slant.
void ApplyDescriptor(PdfDict* descriptor, NSFonts::CFontSelectFormat* format) {
  ScopedObject value;
  if (descriptor->lookup("FontName", value.out())->isName()) {
    std::wstring name = SingleByteName(value->getName());
    ParseFontStyleFromName(&name, format);
    // A FontName that parsing leaves empty must not wipe out the family already taken from the
    // font's own name.
    if (!name.empty()) format->wsName = name;
  }
  ScopedObject flags;
  // A clear bit cancels nothing: a style found in a name stays even when Flags is 0.
  if (descriptor->lookup("Flags", flags.out())->isInt()) {
    // The flags keep a bold or italic face that a plain FontName would lose.
    if (flags->getInt() & fontBold) format->bBold = true;
    if (flags->getInt() & fontItalic) format->bItalic = true;
  }
  ScopedObject angle;
  // PDF angles are negative for a slant to the right, so -12 must count as well as 12.
  if (descriptor->lookup("ItalicAngle", angle.out())->isInt() && angle->getInt() != 0)
    format->bItalic = true;
  const struct {
    const char* key;
    std::optional<int16_t> NSFonts::CFontSelectFormat::*field;
  } metrics[] = {{"Ascent", &NSFonts::CFontSelectFormat::shAscent},
                 {"Leading", &NSFonts::CFontSelectFormat::shLineGap},
                 {"CapHeight", &NSFonts::CFontSelectFormat::shCapHeight},
                 {"XHeight", &NSFonts::CFontSelectFormat::shXHeight},
                 {"Descent", &NSFonts::CFontSelectFormat::shDescent},
                 {"AvgWidth", &NSFonts::CFontSelectFormat::shAvgWidth}};
  for (const auto& metric : metrics) {
    ScopedObject value;
    // A missing or non-integer entry leaves the field untouched, so an explicit 0 stays distinct
    // from no value.
    if (descriptor->lookup(metric.key, value.out())->isInt())
      format->*metric.field = static_cast<int16_t>(value->getInt());
  }
}

}  // namespace

NSFonts::CFontSelectFormat InstalledFontSelection(XRefTable* xref, const PdfRef& fontRef,
                                                  const std::wstring& fontName) {
  NSFonts::CFontSelectFormat format;
  format.wsName = fontName;
  // Parsed before the document is read, so the early returns below still carry the name's family
  // and style.
  ParseFontStyleFromName(&format.wsName, &format);
  if (!xref) return format;
  ScopedObject font;
  if (!xref->fetch(fontRef.num, fontRef.gen, font.out())->isDict()) return format;
  ScopedObject descriptor;
  if (font->getDict()->lookup("FontDescriptor", descriptor.out())->isDict())
    ApplyDescriptor(descriptor->getDict(), &format);
  return format;
}

}  // namespace Lectio
