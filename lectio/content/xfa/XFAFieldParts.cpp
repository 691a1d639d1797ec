// The parts of a field's record that come from its template element alone:
// paragraph alignment, picture clause, barcode description and measurements.
#include <cstring>

#include "content/xfa/XFATemplateWalk_p.h"
#include "content/zx/ZxDoc.h"

namespace {

// Reads single properties of a field from its template element and packs them into small records
// for layout, picture and barcode. A builder looks up child elements by name, returns null when
// the part it needs is absent, and otherwise hands the caller a new record. Attribute text goes
// through the small parsers here, which read as far as the characters fit and report no errors.
// Pointers from the lookup helpers are borrowed from the XML tree, so text that goes into a record
// is copied.
const char* attrText(ZxElement* element, const char* name) {
  const GString* value = xfaAttr(element, name);
  return value ? value->cstr() : nullptr;
}

bool attrIs(ZxElement* element, const char* name, const char* value) {
  const char* text = attrText(element, name);
  return text && std::strcmp(text, value) == 0;
}

// An optional sign, digits, and an optional point with digits, from text[*pos] on.
double parseDecimal(const char* text, size_t* pos) {
  // On return *pos is at the first character not used, where callers look for a unit or a colon.
  // Text without digits gives 0.
  size_t i = *pos;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  double value = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (text[i] == '.') {
    double scale = 0.1;
    for (++i; text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) value += (text[i] - '0') * scale;
  }
  *pos = i;
  return negative ? -value : value;
}

// A decimal integer, held within +-10^9.
int parseInteger(const char* text) {
  size_t i = 0;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  long value = 0;
  // The limit is applied after each digit, so a very long run of digits stays at 1000000000
  // instead of growing.
  for (; text[i] >= '0' && text[i] <= '9'; ++i)
    if ((value = value * 10 + (text[i] - '0')) > 1000000000) value = 1000000000;
  return static_cast<int>(negative ? -value : value);
}

// "5:2" gives 2.5 and a plain "2.5" gives the same. A second part that is zero or missing would
// divide by zero, so "3:0" and "3:" both give 3.
double parseRatio(const char* text) {
  size_t pos = 0;
  const double first = parseDecimal(text, &pos);
  if (text[pos] != ':') return first;
  ++pos;
  const double second = parseDecimal(text, &pos);
  return second == 0 ? first : first / second;
}

}  // namespace

// Null means the attribute is absent. The string still belongs to the attribute, so callers must
// not delete it.
const GString* xfaAttr(ZxElement* element, const char* name) {
  ZxAttribute* attr = element->findAttr(name);
  return attr ? attr->getValue() : nullptr;
}

// Only the first child is looked at: if that is an element, the answer is null even when text
// follows. A null node is accepted, which lets callers pass on a failed lookup.
const GString* xfaFirstCharData(ZxNode* node) {
  ZxNode* child = node ? node->getFirstChild() : nullptr;
  return child && child->isCharData() ? static_cast<ZxCharData*>(child)->getData() : nullptr;
}

// The result is in points, 72 to the inch: "25.4mm" gives 72 and "0.5in" gives 36.
double xfaMeasurement(const char* text) {
  size_t pos = 0;
  const double value = parseDecimal(text, &pos);
  const char* unit = text + pos;
  // A bare number counts as inches, as does any unit not named below.
  if (std::strlen(unit) < 2) return value * 72;
  if (std::strncmp(unit, "pt", 2) == 0) return value;
  if (std::strncmp(unit, "cm", 2) == 0) return value * 28.346456692913385;
  if (std::strncmp(unit, "mm", 2) == 0) return value * 2.834645669291339;
  return value * 72;
}

// Null says the field has no para element; a para without these attributes gives a record with
// both alignments 0, which also stands for unknown values.
std::unique_ptr<XFAFieldLayoutInfo> xfaLayoutInfo(ZxElement* field) {
  ZxElement* para = field->findFirstChildElement("para");
  if (!para) return nullptr;
  auto layout = std::make_unique<XFAFieldLayoutInfo>();
  layout->hAlign = attrIs(para, "hAlign", "center") ? 1 : attrIs(para, "hAlign", "right") ? 2 : 0;
  layout->vAlign = attrIs(para, "vAlign", "middle") ? 1 : attrIs(para, "vAlign", "bottom") ? 2 : 0;
  return layout;
}

std::unique_ptr<XFAFieldPictureInfo> xfaPictureInfo(ZxElement* field) {
  ZxElement* ui = field->findFirstChildElement("ui");
  if (!ui) return nullptr;
  int subtype;
  // The editing element under ui decides how the picture is read, since the same letters mean
  // different things in dates, numbers and text. Other kinds of field get no record, even with a
  // picture.
  if (ui->findFirstChildElement("dateTimeEdit"))
    subtype = XFAFieldPictureInfo::kDateTime;
  else if (ui->findFirstChildElement("numericEdit"))
    subtype = XFAFieldPictureInfo::kNumeric;
  else if (ui->findFirstChildElement("textEdit"))
    subtype = XFAFieldPictureInfo::kText;
  else
    return nullptr;
  ZxElement* format = field->findFirstChildElement("format");
  const GString* text = xfaFirstCharData(format ? format->findFirstChildElement("picture") : nullptr);
  if (!text) return nullptr;
  auto picture = std::make_unique<XFAFieldPictureInfo>();
  picture->subtype = subtype;
  // The tree is freed when XFAScanner::load returns, so the record needs its own copy.
  picture->picture.reset(text->copy());
  return picture;
}

std::unique_ptr<XFAFieldBarcodeInfo> xfaBarcodeInfo(ZxElement* field) {
  ZxElement* ui = field->findFirstChildElement("ui");
  ZxElement* barcode = ui ? ui->findFirstChildElement("barcode") : nullptr;
  const char* type = barcode ? attrText(barcode, "type") : nullptr;
  // The type is the one attribute a barcode must have; without it there is no record.
  if (!type) return nullptr;
  auto info = std::make_unique<XFAFieldBarcodeInfo>();
  info->barcodeType.reset(new GString(type));
  // Each remaining attribute is set only if present, so an absent one keeps the record's initial
  // value.
  if (const char* ratio = attrText(barcode, "wideNarrowRatio")) info->wideNarrowRatio = parseRatio(ratio);
  if (const char* width = attrText(barcode, "moduleWidth")) info->moduleWidth = xfaMeasurement(width);
  if (const char* height = attrText(barcode, "moduleHeight"))
    info->moduleHeight = xfaMeasurement(height);
  if (const char* length = attrText(barcode, "dataLength")) info->dataLength = parseInteger(length);
  if (const char* level = attrText(barcode, "errorCorrectionLevel"))
    info->errorCorrectionLevel = parseInteger(level);
  if (const char* location = attrText(barcode, "textLocation"))
    info->textLocation.reset(new GString(location));
  return info;
}
