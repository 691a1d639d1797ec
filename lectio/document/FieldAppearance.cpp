// Appearance streams generated for field widgets that are drawn without the
// stored one: background and border from the widget's MK and BS/Border, then
// the field's content by type. The stream lives for one draw; the document is
// never changed.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/GfxInterpreter.h"
#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/MemStream.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "content/xfa/PictureClause.h"
#include "content/xfa/XFAScanner.h"
#include "document/FieldBarcode.h"
#include "document/FieldBorder.h"
#include "document/FieldTextLayout.h"
#include "document/InteractiveForm.h"

namespace {

// A null dict gives false before any lookup, so callers can pass a missing MK straight in. After
// false, out may hold something that is no array; use it only after true.
bool nonEmptyArray(PdfDict* dict, const char* key, PdfObject* out) {
  return dict && dict->lookup(key, out)->isArray() && out->getArray()->count() > 0;
}

// Goes by the stored length rather than a terminator, so zero bytes inside the string are kept.
std::string bytesOf(const GString* s) { return std::string(s->cstr(), size_t(s->length())); }

// Code points above 255 are dropped, not replaced, so the result can be shorter than the input:
// 0x41, 0x20AC, 0x42 gives "AB".
std::string latin1(const std::vector<unsigned>& codePoints) {
  std::string bytes;
  for (unsigned c : codePoints) {
    if (c <= 255) bytes += static_cast<char>(c);
  }
  return bytes;
}

// The value matches the start of name over the value's length (an empty value matches).
bool valueStartsName(const std::vector<unsigned>& value, const char* name) {
  size_t i = 0;
  for (; i < value.size(); ++i) {
    // The test for name's terminator comes first and stops a value longer than name: "Offer"
    // against "Off" fails at i = 3 without reading further.
    if (!name[i] || static_cast<unsigned char>(name[i]) != value[i]) return false;
  }
  return true;
}

void addName(PdfDict* dict, const char* key, const char* name) {
  PdfObject value;
  value.initName(copyCString(name));
  dict->add(copyCString(key), &value);
}

// The XObject's resources: the default resources with the fallback font added.
void addAppearanceResources(PdfObject* resources, XRefTable* xref, bool signature) {
  // The dictionary is edited in place, so the caller must pass one made for this draw.
  PdfDict* dict = resources->getDict();
  PdfObject fonts, font;
  fonts.initDict(xref);
  ScopedObject old;
  // The existing fonts go into a new dictionary, which leaves the one found under Font unedited
  // when the fallback is added.
  if (dict->lookup("Font", old.out())->isDict()) {
    for (int i = 0; i < old->getDict()->count(); ++i) {
      PdfObject value;
      old->getDict()->getValueRaw(i, &value);
      fonts.getDict()->add(copyCString(old->getDict()->getKey(i)), &value);
    }
  }
  font.initDict(xref);
  addName(font.getDict(), "Type", "Font");
  addName(font.getDict(), "Subtype", "Type1");
  addName(font.getDict(), "BaseFont", "Helvetica");
  addName(font.getDict(), "Encoding", "WinAnsiEncoding");
  fonts.getDict()->add(copyCString(kDefaultAppearanceFont), &font);
  dict->add(copyCString("Font"), &fonts);
  // The signature placeholder writes "/GS1 gs", which needs this entry under the same name. ca is
  // the opacity of fills, so 0.5 makes the placeholder's box and text half transparent.
  if (signature) {
    PdfObject states, gs1, alpha;
    states.initDict(xref);
    gs1.initDict(xref);
    alpha.initReal(0.5);
    gs1.getDict()->add(copyCString("ca"), &alpha);
    states.getDict()->add(copyCString("GS1"), &gs1);
    dict->add(copyCString("ExtGState"), &states);
  }
}

}  // namespace

// Everything one generated appearance needs while its content is written.
struct WidgetAppearance {
  // The pointers in this struct are borrowed from the form or from locals of generateAppearance,
  // so the struct must not outlive that call. mk stays null without a dictionary, and its readers
  // test for that.
  PdfDict* mk = nullptr;  // the widget's MK when a dictionary
  double W = 0, H = 0;
  Border border;
  // Stays null when the field has its own DR but the built resources have no Font dictionary.
  GfxFontDict* fonts = nullptr;
  const GString* da = nullptr;
  int rotation = 0;
  std::string state;
  // Keeps a missing value apart from an empty one: text and combo fields draw nothing without a
  // value, but pass an empty one on to the layout.
  bool hasValue = false;
  std::vector<unsigned> value;
  GString out;

  // Fills in what the content types share. Callers set the rest on the returned copy, such as
  // multiline, combCells, forceZapf or another da. The border width is copied here, so border must
  // be read before the first call.
  FieldText text(const std::string& bytes, int quadding, int placement) const {
    FieldText field;
    field.quadding = quadding;
    field.placement = placement;
    field.text = bytes;
    field.da = da;
    field.fonts = fonts;
    field.rotation = rotation;
    field.width = W;
    field.height = H;
    field.border = border.width;
    return field;
  }
};

namespace {

// MK's CA when it is a string.
bool caption(const WidgetAppearance& a, std::string* bytes) {
  // On false the caller's string is untouched, so drawButton's label stays empty.
  ScopedObject ca;
  if (!a.mk || !a.mk->lookup("CA", ca.out())->isString()) return false;
  *bytes = bytesOf(ca->getString());
  return true;
}

// A check mark or radio caption: centred, in ZapfDingbats.
void drawMark(WidgetAppearance* a, const std::string& mark) {
  FieldText field = a->text(mark, quadCentre, placeHalf);
  field.forceZapf = true;
  drawText(field, &a->out);
}

// The radio flag is tested first, so a field with both flags set is drawn as a radio button; with
// neither flag it is a check box.
void drawButton(WidgetAppearance* a, int flags) {
  std::string label;
  const bool hasCaption = caption(*a, &label);
  if (flags & kFieldFlagRadio) {
    // The widgets of a radio group share one field value, so only a widget whose own state matches
    // it gets a mark. With value "2", the widget in state "2" is marked and the one in state "1"
    // stays blank.
    if (!a->hasValue || !valueStartsName(a->value, a->state.c_str())) return;
    if (hasCaption) {
      drawMark(a, label);
      return;
    }
    // Without a caption the mark is a dot in the border colour: a 20 by 12 widget gets radius 2.4
    // around (10, 6). With no BC colour nothing is drawn.
    ScopedObject bc;
    if (nonEmptyArray(a->mk, "BC", bc.out())) {
      setColor(bc->getArray(), true, 0, &a->out);
      drawCircle(0.5 * a->W, 0.5 * a->H, 0.2 * std::min(a->W, a->H), "f", &a->out);
    }
    return;
  }
  if (flags & kFieldFlagPushButton) {
    if (!hasCaption) return;
    drawText(a->text(label, quadCentre, placeMiddle), &a->out);
    return;
  }
  // What counts as off for a check box. The comparison runs over the value's length, so "N" is off
  // just as "No" is, while "None" is longer than "No" and gets the mark.
  if (a->value.empty() || valueStartsName(a->value, "Off") || valueStartsName(a->value, "No") ||
      valueStartsName(a->value, "0")) {
    return;
  }
  // "3" is the code of a check mark in ZapfDingbats, the font drawMark forces.
  drawMark(a, hasCaption ? label : "3");
}

// The fallback also stands in for a value of another type, for instance a real number.
int inheritedInt(InteractiveFormField* field, const char* key, int fallback) {
  ScopedObject value;
  return field->fieldLookup(key, value.out())->isInt() ? value->getInt() : fallback;
}

// An XFA alignment replaces the field's quadding and vertical placement.
void applyXFAAlignment(const XFAFieldInfo* xfa, int* quadding, int* placement) {
  // Without layout info both outputs keep what the caller put there, so the caller sets its
  // defaults first.
  if (!xfa || !xfa->layoutInfo) return;
  // Values other than 1 and 2 mean left and top. Layout info with vAlign 0 therefore moves
  // single-line text from the middle to the top.
  const int h = xfa->layoutInfo->hAlign, v = xfa->layoutInfo->vAlign;
  *quadding = h == 1 ? quadCentre : h == 2 ? quadRight : quadLeft;
  *placement = v == 1 ? placeMiddle : v == 2 ? placeBottom : placeTop;
}

// The text through the XFA picture clause, when the field has one.
std::string applyXFAPicture(const XFAFieldInfo* xfa, const std::string& text) {
  if (!xfa || !xfa->pictureInfo || !xfa->pictureInfo->picture) return text;
  GString value(text.data(), static_cast<int>(text.size()));
  const GString* picture = xfa->pictureInfo->picture.get();
  // The formatters hand back a string that is owned and freed here; a null result means the text
  // is shown unformatted.
  std::unique_ptr<GString> formatted(
      xfa->pictureInfo->subtype == XFAFieldPictureInfo::kDateTime  ? formatDateTimePicture(&value, picture)
      : xfa->pictureInfo->subtype == XFAFieldPictureInfo::kNumeric ? formatNumericPicture(&value, picture)
                                                                   : formatTextPicture(&value, picture));
  return formatted ? bytesOf(formatted.get()) : text;
}

void drawTextField(WidgetAppearance* a, InteractiveFormField* field) {
  if (!a->hasValue) return;
  const XFAFieldInfo* xfa = field->getXFAField();
  // The barcode branch returns before quadding, alignment and picture clause are looked at, so the
  // bars encode the plain value.
  if (xfa && xfa->barcodeInfo) {
    BarcodeField barcode;
    barcode.text = latin1(a->value);
    barcode.da = a->da;
    barcode.fonts = a->fonts;
    barcode.rotation = a->rotation;
    barcode.width = a->W;
    barcode.height = a->H;
    barcode.barcode = xfa->barcodeInfo.get();
    drawBarcode(barcode, &a->out);
    return;
  }
  const int flags = field->getFlags();
  int quadding = inheritedInt(field, "Q", 0);
  // The flag only sets the starting point; applyXFAAlignment must come after it to be able to
  // override it.
  int placement = (flags & kFieldFlagMultiline) ? placeTop : placeMiddle;
  applyXFAAlignment(xfa, &quadding, &placement);
  FieldText text = a->text(applyXFAPicture(xfa, latin1(a->value)), quadding, placement);
  text.multiline = (flags & kFieldFlagMultiline) != 0;
  // Without the comb flag, or with no integer MaxLen, this is 0.
  text.combCells = (flags & kFieldFlagComb) ? inheritedInt(field, "MaxLen", 0) : 0;
  text.markedContent = true;
  drawText(text, &a->out);
}

// Option i of the field's own Opt: a string, or the second of a pair.
std::string optionText(PdfArray* options, int i) {
  ScopedObject option, shown;
  if (options->get(i, option.out())->isString()) {
    return bytesOf(option->getString());
  }
  if (option->isArray() && option->getArray()->count() == 2 &&
      option->getArray()->get(1, shown.out())->isString()) {
    return bytesOf(shown->getString());
  }
  // An option of another shape still yields an empty row, so later options keep their index and TI
  // still points at the right one.
  return std::string();
}

void drawChoiceField(WidgetAppearance* a, InteractiveFormField* field) {
  ScopedObject opt;
  // Opt and TI are read from the field's own dictionary, whereas Q goes through fieldLookup.
  PdfDict* dict = field->getFieldDict();
  PdfArray* options = dict->lookup("Opt", opt.out())->isArray() ? opt->getArray() : nullptr;
  int quadding = inheritedInt(field, "Q", 0);
  int placement = placeMiddle;
  applyXFAAlignment(field->getXFAField(), &quadding, &placement);
  if (field->getFlags() & kFieldFlagCombo) {
    if (!a->hasValue) return;
    std::string text = latin1(a->value);
    // The value of a combo box can be an export value, which is replaced by the text shown for it:
    // with the pairs (us, United States) and (fr, France), "fr" is drawn as "France". Plain string
    // options are skipped, since a value equal to one is already the shown text.
    for (int i = 0; options && i < options->count(); ++i) {
      ScopedObject pair, exported, shown;
      if (!options->get(i, pair.out())->isArray() || pair->getArray()->count() != 2) continue;
      if (!pair->getArray()->get(0, exported.out())->isString()) continue;
      if (bytesOf(exported->getString()) != text) continue;
      if (pair->getArray()->get(1, shown.out())->isString()) {
        text = bytesOf(shown->getString());
      }
      // The first matching pair wins. Stopping here also keeps the replaced text from being
      // matched against the export value of a later pair.
      break;
    }
    FieldText shownText = a->text(text, quadding, placement);
    shownText.markedContent = true;
    drawText(shownText, &a->out);
    return;
  }
  if (!options) return;
  ListBoxOptions list;
  for (int i = 0; i < options->count(); ++i) {
    std::string option = optionText(options, i);
    // Lengths are compared first, then bytes against code points, so a value with a code point
    // above 255 selects no row. Options with equal text are all selected.
    bool selected = option.size() == a->value.size();
    for (size_t j = 0; selected && j < option.size(); ++j) {
      selected = static_cast<unsigned char>(option[j]) == a->value[j];
    }
    // Both lists grow together: the same index must describe the same row in each.
    list.options.push_back(option);
    list.selected.push_back(selected);
  }
  ScopedObject ti;
  const int count = options->count();
  // An index outside the options falls back to the first row: with 5 options, 4 is kept and 5
  // becomes 0.
  list.topIndex = dict->lookup("TI", ti.out())->isInt() && ti->getInt() >= 0 && ti->getInt() < count
                      ? ti->getInt()
                      : 0;
  list.da = a->da;
  list.fonts = a->fonts;
  list.quadding = quadding;
  list.width = a->W;
  list.height = a->H;
  list.border = a->border.width;
  drawListBox(list, &a->out);
}

void drawSignaturePlaceholder(WidgetAppearance* a) {
  // Must precede the box and the text, as a graphics state applies only to what is painted after
  // it.
  a->out.append("/GS1 gs\n");
  a->out.appendf("0.7 0.7 1 rg 0 0 {0:.2f} {1:.2f} re f\n", a->W, a->H);
  // Replaces the field's DA for this text with 10 point in red. The field holds only a pointer to
  // this local, which therefore has to live until drawText returns.
  GString da("/Helv 10 Tf 1 0 0 rg");
  FieldText field = a->text("SIGN HERE", quadLeft, placeMiddle);
  field.da = &da;
  drawText(field, &a->out);
}

}  // namespace

// Writes background, border and content in that order, because later painting covers earlier.
// Returns the content bytes and fills resources with what they refer to; the two belong together.
std::string InteractiveFormField::generateAppearance(PdfDict* widget, double width, double height,
                                                 PdfObject* resources) {
  XRefTable* xref = form_->getXRef();
  WidgetAppearance a;
  a.W = width;
  a.H = height;
  ScopedObject mk, colour;
  if (widget->lookup("MK", mk.out())->isDict()) a.mk = mk->getDict();
  if (nonEmptyArray(a.mk, "BG", colour.out())) {
    setColor(colour->getArray(), true, 0, &a.out);
    a.out.appendf("0 0 {0:.4f} {1:.4f} re f\n", a.W, a.H);
  }
  ScopedObject ft;
  fieldLookup("FT", ft.out());
  a.border = readBorder(widget);
  // The border takes BC, or BG when BC is missing or empty. The test stops at the first non-empty
  // array, so colour holds the chosen one when the border is drawn.
  if (a.mk && a.border.width > 0 &&
      (nonEmptyArray(a.mk, "BC", colour.out()) || nonEmptyArray(a.mk, "BG", colour.out()))) {
    ScopedObject ca;
    if (ft->isName("Btn") && (flags_ & kFieldFlagRadio) && !a.mk->lookup("CA", ca.out())->isString()) {
      drawCircularBorder(a.border, colour->getArray(), a.W, a.H, &a.out);
    } else {
      drawRectangularBorder(a.border, colour->getArray(), a.W, a.H, &a.out);
    }
  }
  *resources = buildDefaultResources();
  // Owns the fonts only for a field with its own DR. It is declared at function level because
  // a.fonts points into it until the content is written.
  std::unique_ptr<GfxFontDict> fonts;
  ScopedObject fontDict, ownResources;
  if (!getFieldDict()->lookup("DR", ownResources.out())->isDict()) {
    // The form's fonts alone, made once for all its fields.
    a.fonts = form_->getDefaultFonts();
  } else if (resources->getDict()->lookup("Font", fontDict.out())->isDict()) {
    fonts = std::make_unique<GfxFontDict>(xref, nullptr, fontDict->getDict());
    a.fonts = fonts.get();
  }
  // These stay in scope to the end of the function, since a.da points into the string held by da.
  ScopedObject da, rotation, state, ap, normal;
  if (fieldLookup("DA", da.out())->isString()) a.da = da->getString();
  if (a.mk && a.mk->lookup("R", rotation.out())->isInt()) a.rotation = rotation->getInt();
  // Without AS, a normal appearance with a single key names the state: a lone "Yes" gives "Yes".
  // With two keys, such as "Yes" and "Off", there is no telling which applies, and the state is
  // "Off".
  if (widget->lookup("AS", state.out())->isName()) {
    a.state = state->getName();
  } else if (widget->lookup("AP", ap.out())->isDict() &&
             ap->getDict()->lookup("N", normal.out())->isDict() && normal->getDict()->count() == 1) {
    a.state = normal->getDict()->getKey(0);
  } else {
    a.state = "Off";
  }
  a.hasValue = getValue(&a.value);
  const bool signature = ft->isName("Sig");
  if (ft->isName("Btn")) {
    drawButton(&a, flags_);
  } else if (ft->isName("Tx")) {
    drawTextField(&a, this);
  } else if (ft->isName("Ch")) {
    drawChoiceField(&a, this);
  } else if (signature) {
    drawSignaturePlaceholder(&a);
  } else {
    // The background and border already written are still returned.
    reportError(errSyntaxError, -1, "Unknown field type");
  }

  addAppearanceResources(resources, xref, signature);
  return std::string(a.out.cstr(), size_t(a.out.length()));
}

void InteractiveFormField::drawNewAppearance(GfxInterpreter* gfx, PdfDict* widget, double xMin,
                                             double yMin, double xMax, double yMax) {
  XRefTable* xref = form_->getXRef();
  const double W = xMax - xMin, H = yMax - yMin;
  PdfObject resources;
  // The stream below is given this string's buffer. Being declared before appearance, the string
  // is destroyed after it; keep that order and do not modify the string in between.
  const std::string text = generateAppearance(widget, W, H, &resources);
  PdfObject dict;
  dict.initDict(xref);
  PdfObject value;
  value.initInt(static_cast<int>(text.size()));
  dict.getDict()->add(copyCString("Length"), &value);
  addName(dict.getDict(), "Subtype", "Form");
  value.initArray(xref);
  // The content is written with its origin at the widget's lower left corner, so the box is 0 0 W
  // H; the page position is passed only to drawAnnot.
  for (double v : {0.0, 0.0, W, H}) {
    PdfObject number;
    number.initReal(v);
    value.getArray()->add(&number);
  }
  dict.getDict()->add(copyCString("BBox"), &value);
  dict.getDict()->add(copyCString("Resources"), &resources);
  ScopedObject appearance;
  appearance.out()->initStream(
      new MemStream(text.data(), 0, static_cast<unsigned>(text.size()), &dict));
  gfx->drawAnnot(appearance.get(), nullptr, xMin, yMin, xMax, yMax);
}
