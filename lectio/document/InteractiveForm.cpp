/*
 * Finds the form fields of a document, decides which page a widget belongs to, and draws a page's
 * widgets. Fields are found in two passes: open walks the tree under Fields, then the page scans
 * add widgets the tree did not reach. Both only fill slots with references, and getField turns a
 * slot into an InteractiveFormField on first use. The mark sets link the passes: visited_ ends
 * repeated walks, and fieldRefs_ tells the page scan which references are fields already. A field
 * settles its type, flags and name by climbing its Parent chain, and its draw picks the stored or
 * a new appearance.
 */
#include "document/InteractiveForm.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "content/GfxInterpreter.h"
#include "content/OutputDev.h"
#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "content/xfa/XFAScanner.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfTextString.h"
#include "core/XRefTable.h"
#include "document/OptionalContentConfig.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "document/PdfPage.h"

namespace {

// Ancestors climbed for names and inherited entries; also ends Parent loops.
constexpr int kMaxAncestors = 50;
// Field-tree levels followed below "Fields"; deeper nodes are left out.
constexpr int kMaxTreeDepth = 256;

// Widget annotation flags ("F").
constexpr int kWidgetHidden = 2;
// Print must be set for a widget to appear on paper, while NoView hides it on screen alone;
// InteractiveFormField::draw tests them that way round.
constexpr int kWidgetPrint = 4;
constexpr int kWidgetNoView = 0x20;

// The order of the tests decides when several flags are set: push button before radio, and an XFA
// barcode before any text flag. The last line stands for "Sig", as callers have let only the four
// known types through.
InteractiveFormFieldType typeFor(const char* ft, int flags, const XFAFieldInfo* xfa) {
  if (!strcmp(ft, "Btn")) {
    if (flags & kFieldFlagPushButton) return formFieldPushButton;
    if (flags & kFieldFlagRadio) return formFieldRadioButton;
    return formFieldCheckbox;
  }
  if (!strcmp(ft, "Tx")) {
    if (xfa && xfa->barcodeInfo) return formFieldBarcode;
    if (flags & kFieldFlagFileSelect) return formFieldFileSelect;
    if (flags & kFieldFlagMultiline) return formFieldMultilineText;
    return formFieldText;
  }
  if (!strcmp(ft, "Ch")) return (flags & kFieldFlagCombo) ? formFieldComboBox : formFieldListBox;
  return formFieldSignature;
}

bool isKnownType(const char* ft) {
  return !strcmp(ft, "Btn") || !strcmp(ft, "Tx") || !strcmp(ft, "Ch") || !strcmp(ft, "Sig");
}

// Adds every entry of from (raw values) into the category dictionary.
void copyEntries(PdfDict* from, PdfDict* into) {
  // Raw values keep references as references, so nothing is loaded from the file here.
  for (int i = 0; i < from->count(); ++i) {
    PdfObject value;
    from->getValueRaw(i, &value);
    into->add(copyCString(from->getKey(i)), &value);
  }
}

// The XFA key of a full name: UTF-8, each segment that begins with "#" (an
// unnamed subform) dropped with the "." after it.
GString* xfaKey(const PdfTextString* name) {
  // "form1.#subform[0].Name" becomes "form1.Name". The loop runs up to and including the length,
  // so an empty name passes once and gives an empty key. The caller owns the result.
  std::unique_ptr<GString> utf8(name->toUtf8());
  auto* key = new GString();
  for (int start = 0; start <= utf8->length();) {
    int end = start;
    while (end < utf8->length() && utf8->byteAt(end) != '.') ++end;
    const bool unnamed = end > start && utf8->byteAt(start) == '#';
    if (!unnamed) key->append(utf8->cstr() + start, end - start + (end < utf8->length() ? 1 : 0));
    start = end + 1;
  }
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------
// The form

InteractiveForm::InteractiveForm(PdfDocument* doc) : doc_(doc) {}

InteractiveForm::~InteractiveForm() {
  dropSlotsFrom(0);
  acroForm_.free();
}

// The references are freed by hand before the slots go. Fields already made for these slots go
// with them, so pointers obtained from getField for them end here.
void InteractiveForm::dropSlotsFrom(size_t first) {
  for (size_t i = first; i < slots_.size(); ++i) slots_[i].ref.free();
  slots_.resize(std::min(first, slots_.size()));
}

XRefTable* InteractiveForm::getXRef() const { return doc_->getXRef(); }

// Runs both passes at once. Null means a Fields entry that is missing or not an array, or a
// document with neither a form dictionary nor widgets of its own. The caller owns the form.
InteractiveForm* InteractiveForm::load(PdfDocument* doc, PdfCatalog* catalog, PdfObject* acroForm) {
  std::unique_ptr<InteractiveForm> form = open(doc, acroForm);
  if (!form || !form->finish(catalog)) return nullptr;
  return form.release();
}

std::unique_ptr<InteractiveForm> InteractiveForm::open(PdfDocument* doc, PdfObject* acroForm) {
  std::unique_ptr<InteractiveForm> form(new InteractiveForm(doc));
  // Without a form dictionary an empty one stands in and the tree counts as read, so page widgets
  // can still become fields.
  if (!acroForm->isDict()) {
    form->acroForm_.initDict(doc->getXRef());
    form->visited_.closeTree();
    form->fieldRefs_.closeTree();
    return form;
  }
  form->hasAcroForm_ = true;
  acroForm->copy(&form->acroForm_);
  PdfDict* dict = form->acroForm_.getDict();
  ScopedObject value;
  if (!dict->lookup("XFA", value.out())->isNull()) form->xfaScanner_.reset(XFAScanner::load(value.get()));
  if (dict->lookup("NeedAppearances", value.out())->isBool()) {
    form->needAppearances_ = value->getBool();
  }
  ScopedObject fields;
  if (!dict->lookup("Fields", fields.out())->isArray()) {
    if (!fields->isNull()) reportError(errSyntaxError, -1, "AcroForm Fields entry is wrong type");
    return nullptr;
  }
  for (int i = 0; i < fields->getArray()->count(); ++i) {
    ScopedObject element;
    fields->getArray()->getRaw(i, element.out());
    form->scanField(element.get(), 0);
  }
  // Slots below this index come from the tree and stay; those above come from page scans, and
  // finish may drop and rebuild them. The mark sets are closed at the same point so that their
  // later marks can be dropped with the slots.
  form->treeFields_ = form->slots_.size();
  form->visited_.closeTree();
  form->fieldRefs_.closeTree();
  return form;
}

// Reads the widgets of a single page early, once per page, and does nothing after finish has read
// them all.
void InteractiveForm::readPage(PdfCatalog* catalog, int page) {
  if (finished_ || !readPages_.insert(page).second) return;
  scanPageWidgets(catalog, page);
}

// Pages read one at a time may have met a shared widget on a later page first; reading
// them again in page order gives each page's widgets the place a whole load gives them.
bool InteractiveForm::finish(PdfCatalog* catalog) {
  if (!finished_) {
    finished_ = true;
    if (!readPages_.empty()) {
      dropSlotsFrom(treeFields_);
      // The marks have to go along with the slots: scanField would otherwise take these widgets
      // for visited and add no slot for them.
      visited_.dropPageMarks();
      fieldRefs_.dropPageMarks();
      readPages_.clear();
    }
    for (int page = 1; catalog->hasPage(page); ++page) scanPageWidgets(catalog, page);
  }
  return hasAcroForm_ || !slots_.empty();
}

void InteractiveForm::scanAnnotPage(PdfCatalog* catalog, int page) {
  ScopedObject annots;
  if (!catalog->getPage(page)->getAnnots(annots.out())->isArray()) return;
  PdfArray* array = annots->getArray();
  for (int i = 0; i < array->count(); ++i) {
    ScopedObject element;
    if (array->getRaw(i, element.out())->isRef()) {
      // insert leaves an existing entry alone, so the lowest page wins as long as pages are
      // scanned in rising order, which isWidgetOnPage sees to.
      firstPage_.insert({{element->getRefNum(), element->getRefGen()}, page});
    }
  }
}

// Widgets the field tree did not reach become fields of their own.
void InteractiveForm::scanPageWidgets(PdfCatalog* catalog, int page) {
  ScopedObject annots;
  if (!catalog->getPage(page)->getAnnots(annots.out())->isArray()) return;
  PdfArray* array = annots->getArray();
  for (int i = 0; i < array->count(); ++i) {
    ScopedObject element, annot, subtype;
    // A widget is known by its reference; one written directly into the array has none and is
    // passed over.
    if (!array->getRaw(i, element.out())->isRef()) continue;
    if (hasAcroForm_ && fieldRefs_.has(element->getRefNum(), element->getRefGen())) continue;
    if (!element->fetch(getXRef(), annot.out())->isDict()) continue;
    if (annot->getDict()->lookup("Subtype", subtype.out())->isName("Widget")) {
      scanField(element.get(), 0);
    }
  }
}

// Walks one node of the field tree and adds a slot for each field it ends in. References are
// marked before anything is fetched, and scanPlainLeaf gets the first try because it avoids the
// parse.
void InteractiveForm::scanField(PdfObject* nodeRef, int depth) {
  if (depth > kMaxTreeDepth) return;
  // A node reached a second time (a Kids/Parent cycle, or shared kids) ends the walk there.
  if (nodeRef->isRef() && !visited_.mark(nodeRef->getRefNum(), nodeRef->getRefGen())) {
    return;
  }
  if (nodeRef->isRef() && scanPlainLeaf(nodeRef)) return;
  ScopedObject node;
  if (!nodeRef->fetch(getXRef(), node.out())->isDict()) {
    reportError(errSyntaxError, -1, "AcroForm field object is wrong type");
    return;
  }
  ScopedObject kids;
  if (node->getDict()->lookup("Kids", kids.out())->isArray()) {
    PdfArray* array = kids->getArray();
    bool terminal = false;
    // One kid without a Parent is enough to make this node a field whose kids are its widgets.
    // Otherwise the kids are walked as nodes: a radio group with two kids that name it as Parent
    // gives two slots, one per kid, each inheriting the group's type. An empty Kids array gives no
    // slot.
    for (int i = 0; i < array->count() && !terminal; ++i) {
      ScopedObject kid, parent;
      terminal = array->get(i, kid.out())->isDict() &&
                 kid->getDict()->lookup("Parent", parent.out())->isNull();
    }
    if (!terminal) {
      for (int i = 0; i < array->count(); ++i) {
        ScopedObject kid;
        array->getRaw(i, kid.out());
        scanField(kid.get(), depth + 1);
      }
      return;
    }
  }
  ScopedObject ft;
  bool own = false;
  InteractiveFormField::inheritedType(node->getDict(), ft.out(), &own);
  if (!InteractiveFormField::isUsableType(ft.get())) return;
  addSlot(nodeRef, node->getDict());
  // Marked only once it has become a field, unlike visited_, which also holds nodes that led
  // nowhere.
  if (nodeRef->isRef()) fieldRefs_.mark(nodeRef->getRefNum(), nodeRef->getRefGen());
}

// A node written plainly, with its own "FT" name and no "Kids", is a field whose widget is
// itself (or has an unusable type): the file's bytes tell it without parsing the node, which
// is most of what a large form's walk costs.
bool InteractiveForm::scanPlainLeaf(PdfObject* nodeRef) {
  // True means the node is dealt with, either as a new slot or as a reported bad type; false sends
  // scanField on to the full parse. That covers a failed skim, any Kids entry, and an FT that is
  // missing or not a plain name, since the type may then be inherited.
  static const char* const kKeys[] = {"Kids", "FT"};
  SkimmedEntry entries[2];
  if (!getXRef()->skim(nodeRef->getRefNum(), nodeRef->getRefGen(), kKeys, 2, entries) ||
      entries[0].kind != SkimmedEntry::absent || entries[1].kind != SkimmedEntry::nameValue) {
    return false;
  }
  if (!isKnownType(std::string(entries[1].name).c_str())) {
    reportError(errSyntaxError, -1, "Invalid type in AcroForm field");
    return true;
  }
  slots_.emplace_back();
  nodeRef->copy(&slots_.back().ref);
  fieldRefs_.mark(nodeRef->getRefNum(), nodeRef->getRefGen());
  return true;
}

void InteractiveForm::addSlot(PdfObject* nodeRef, PdfDict* node) {
  slots_.emplace_back();
  FieldSlot& slot = slots_.back();
  nodeRef->copy(&slot.ref);
  ScopedObject kids;
  if (!node->lookup("Kids", kids.out())->isArray()) return;
  // Set even when no kid is a reference; such a field has nothing to draw, because draw then looks
  // at the kids list alone.
  slot.ownWidget = false;
  for (int i = 0; i < kids->getArray()->count(); ++i) {
    ScopedObject kid;
    // A kid given as a dictionary is never drawn: only references are kept.
    if (kids->getArray()->getRaw(i, kid.out())->isRef()) {
      slot.kids.push_back({kid->getRefNum(), kid->getRefGen()});
    }
  }
}

// Makes the field on first request and keeps it in the slot, which owns it. The index must lie
// within the slots; it is not checked.
InteractiveFormField* InteractiveForm::getField(int i) {
  FieldSlot& slot = slots_[size_t(i)];
  if (!slot.field) {
    slot.field.reset(InteractiveFormField::load(this, &slot.ref));
    // The walk found a usable type in the same objects, so this stands in only for a
    // document whose objects were read differently the second time.
    if (!slot.field) slot.field.reset(InteractiveFormField::unusable(this, &slot.ref));
    ++fieldsMade_;
  }
  return slot.field.get();
}

void InteractiveForm::listPage(int page) {
  if (listedPage_ == page) return;
  listed_.clear();
  // Set before the lookups that may fail, so a page without annotations is remembered as an empty
  // list and not read again.
  listedPage_ = page;
  ScopedObject annots;
  PdfPage* listing = doc_->getCatalog()->getPage(page);
  if (!listing || !listing->getAnnots(annots.out())->isArray()) return;
  PdfArray* array = annots->getArray();
  for (int i = 0; i < array->count(); ++i) {
    ScopedObject element;
    if (array->getRaw(i, element.out())->isRef()) listed_.insert({element->getRefNum(), element->getRefGen()});
  }
}

bool InteractiveForm::listsAny(const std::vector<std::pair<int, int>>& refs) const {
  for (const auto& ref : refs) {
    if (listed_.count(ref)) return true;
  }
  return false;
}

// Needs the widget listed in the page's annotations. A P entry naming this page then settles it,
// but one naming another page does not rule the page out; the order of the pages decides instead.
bool InteractiveForm::isWidgetOnPage(int page, PdfObject* widgetRef, PdfDict* widget) {
  if (!widgetRef->isRef()) return false;
  const std::pair<int, int> key{widgetRef->getRefNum(), widgetRef->getRefGen()};
  listPage(page);
  if (!listed_.count(key)) return false;
  PdfCatalog* catalog = doc_->getCatalog();
  ScopedObject owner;
  if (widget->lookupRaw("P", owner.out())->isRef()) {
    const PdfRef pageRef = catalog->getPageRef(page);
    if (owner->getRefNum() == pageRef.num && owner->getRefGen() == pageRef.gen) return true;
  }
  // A widget listed on several pages belongs to the first of them.
  for (; indexedPages_ < page - 1 && catalog->hasPage(indexedPages_ + 1); ++indexedPages_) {
    // Extends the index only over pages before the one asked for, and continues where the last
    // call stopped.
    scanAnnotPage(catalog, indexedPages_ + 1);
  }
  auto found = firstPage_.find(key);
  // Absent from the index means that no earlier page lists the widget. If page 5 was drawn first,
  // pages 1 to 4 are indexed, so a query for page 2 may find entry 2, 3 or 4, which are as good as
  // absent; only entry 1 sends the widget elsewhere.
  return found == firstPage_.end() || found->second >= page;
}

// Only fields with a widget reference listed on the page are made: drawing any other
// widget stops at that test (isWidgetOnPage).
void InteractiveForm::draw(int pageNum, GfxInterpreter* gfx, bool printing) {
  listPage(pageNum);
  for (size_t i = 0; i < slots_.size(); ++i) {
    const FieldSlot& slot = slots_[i];
    // Uses the references kept in the slot, so no field has to be built to find out that it is not
    // on the page.
    const bool listed = slot.ownWidget ? slot.ref.isRef() && listed_.count({slot.ref.getRefNum(),
                                                                            slot.ref.getRefGen()})
                                       : listsAny(slot.kids);
    if (!listed) continue;
    InteractiveFormField* field = getField(static_cast<int>(i));
    ScopedObject kids;
    PdfDict* dict = field->getFieldDict();
    if (dict->lookup("Kids", kids.out())->isArray()) {
      PdfArray* array = kids->getArray();
      for (int i = 0; i < array->count(); ++i) {
        ScopedObject raw, widget;
        // Both forms are needed: the raw reference identifies the widget on the page, and the
        // resolved object holds its entries.
        array->getRaw(i, raw.out());
        array->get(i, widget.out());
        field->draw(pageNum, gfx, printing, raw.get(), widget.get());
      }
    } else {
      // A field without Kids is its own widget, so its dictionary is wrapped as the widget object.
      PdfObject self;
      self.initDict(dict);
      field->draw(pageNum, gfx, printing, field->getFieldRef(), &self);
      self.free();
    }
  }
}

// Numbers above the table's limit name no object; they are kept in the set, so that a
// hostile number cannot size the bits.
bool InteractiveForm::RefMarks::inBits(int num, int gen) {
  return gen == 0 && num >= 0 && num <= XRefTable::kMaxObjectNumber;
}

// True only the first time a reference is seen, which is what scanField relies on to end a walk.
bool InteractiveForm::RefMarks::mark(int num, int gen) {
  if (inBits(num, gen)) {
    if (size_t(num) >= firstGeneration_.size()) {
      // Grows to twice the number plus 64, so number 100 makes room for 264 bits and rising
      // numbers seldom resize. The cap still leaves room for num, which inBits has held to the
      // limit.
      firstGeneration_.resize(std::min(size_t(num) * 2 + 64, size_t(XRefTable::kMaxObjectNumber) + 1));
    }
    if (firstGeneration_[size_t(num)]) return false;
    firstGeneration_[size_t(num)] = true;
  } else if (!others_.insert(key(num, gen)).second) {
    return false;
  }
  // Only new marks are noted, so a reference already marked by the tree is never cleared by
  // dropPageMarks.
  if (treeClosed_) pageMarks_.push_back({num, gen});
  return true;
}

bool InteractiveForm::RefMarks::has(int num, int gen) const {
  if (inBits(num, gen)) return size_t(num) < firstGeneration_.size() && firstGeneration_[size_t(num)];
  return others_.count(key(num, gen)) > 0;
}

void InteractiveForm::RefMarks::dropPageMarks() {
  for (const auto& [num, gen] : pageMarks_) {
    if (inBits(num, gen)) {
      firstGeneration_[size_t(num)] = false;
    } else {
      others_.erase(key(num, gen));
    }
  }
  pageMarks_.clear();
}

// ---------------------------------------------------------------------------
// Fields

InteractiveFormField::InteractiveFormField(InteractiveForm* form, PdfObject* fieldRef,
                                           PdfObject* fieldObj, InteractiveFormFieldType type,
                                           PdfTextString* name, int flags,
                                           XFAFieldInfo* xfaField)
    : form_(form), type_(type), name_(name), flags_(flags), xfaField_(xfaField) {
  // The field holds its own copies, which its destructor frees, and so does not depend on the
  // objects passed in.
  fieldRef->copy(&fieldRef_);
  fieldObj->copy(&fieldObj_);
}

InteractiveFormField::~InteractiveFormField() {
  fieldRef_.free();
  fieldObj_.free();
}

InteractiveFormField* InteractiveFormField::load(InteractiveForm* form, PdfObject* fieldRef) {
  ScopedObject field;
  if (!fieldRef->fetch(form->getXRef(), field.out())->isDict()) return nullptr;
  return load(form, fieldRef, field.get());
}

// Collects in one climb what the ancestors contribute. The result is null for an unusable type,
// which isUsableType has then reported.
InteractiveFormField* InteractiveFormField::load(InteractiveForm* form, PdfObject* fieldRef,
                                                 PdfObject* field) {
  ScopedObject ft;
  bool ownType = false;
  if (!isUsableType(inheritedType(field->getDict(), ft.out(), &ownType))) return nullptr;
  auto name = std::make_unique<PdfTextString>();
  ScopedObject value;
  if (field->getDict()->lookup("T", value.out())->isString()) name->insert(0, value->getString());
  bool haveFlags = false;
  int flags = 0;
  if (field->getDict()->lookup("Ff", value.out())->isInt()) {
    flags = value->getInt();
    haveFlags = true;
  }
  ScopedObject parent;
  field->getDict()->lookup("Parent", parent.out());
  for (int level = 0; level < kMaxAncestors && parent->isDict(); ++level) {
    PdfDict* ancestor = parent->getDict();
    if (ancestor->lookup("T", value.out())->isString()) {
      // Built from the leaf upwards: "total" becomes ".total" and then "invoice.total". Nodes
      // without a T add nothing, so an unnamed widget carries its parent's name without a stray
      // dot.
      if (name->length() > 0) name->insert(0, static_cast<unsigned>('.'));
      name->insert(0, value->getString());
    }
    // The nearest Ff wins; flags from different levels are not combined.
    if (!haveFlags && ancestor->lookup("Ff", value.out())->isInt()) {
      flags = value->getInt();
      haveFlags = true;
    }
    ScopedObject next;
    // The next ancestor is read first, because it comes from the dictionary that parent is about
    // to give up.
    ancestor->lookup("Parent", next.out());
    parent.out();
    *parent.get() = next.release();
  }
  // An inherited Btn type with no flags anywhere is a radio button.
  if (!ownType && ft->isName("Btn") && !haveFlags) flags = kFieldFlagRadio;
  XFAFieldInfo* xfa = nullptr;
  if (XFAScanner* scanner = form->getXFAScanner()) {
    std::unique_ptr<GString> key(xfaKey(name.get()));
    xfa = scanner->findField(key.get());
  }
  return new InteractiveFormField(form, fieldRef, field, typeFor(ft->getName(), flags, xfa),
                                  name.release(), flags, xfa);
}

// Looks for a name under FT on the field and then on up to kMaxAncestors ancestors. An FT that is
// not a name is freed and the climb goes on. The result is in ft, null when nothing was found, and
// own tells whether the field itself had it.
PdfObject* InteractiveFormField::inheritedType(PdfDict* field, PdfObject* ft, bool* own) {
  *own = field->lookup("FT", ft)->isName();
  if (*own) return ft;
  ft->free();
  ScopedObject parent;
  field->lookup("Parent", parent.out());
  for (int level = 0; level < kMaxAncestors && parent->isDict(); ++level) {
    if (parent->getDict()->lookup("FT", ft)->isName()) return ft;
    ft->free();
    ScopedObject next;
    parent->getDict()->lookup("Parent", next.out());
    parent.out();
    *parent.get() = next.release();
  }
  return ft->initNull();
}

bool InteractiveFormField::isUsableType(PdfObject* ft) {
  if (!ft->isName()) {
    reportError(errSyntaxError, -1, "Missing type in AcroForm field");
    return false;
  }
  if (!isKnownType(ft->getName())) {
    reportError(errSyntaxError, -1, "Invalid type in AcroForm field");
    return false;
  }
  return true;
}

// A nameless text field with an empty dictionary, so that getField has an object to return. Having
// no Rect, it draws nothing.
InteractiveFormField* InteractiveFormField::unusable(InteractiveForm* form, PdfObject* fieldRef) {
  PdfObject empty;
  empty.initDict(form->getXRef());
  auto* field = new InteractiveFormField(form, fieldRef, &empty, formFieldText, new PdfTextString(), 0, nullptr);
  empty.free();
  return field;
}

// The caller gets its own copy of the code points, without a terminator, and has to free it. At
// least one element is allocated, so an empty name is not mistaken for a failed allocation.
unsigned* InteractiveFormField::getName(int* length) const {
  *length = name_->length();
  auto* copy = static_cast<unsigned*>(memAllocN(std::max(1, *length), sizeof(unsigned)));
  if (copy && *length > 0) memcpy(copy, name_->codePoints(), sizeof(unsigned) * size_t(*length));
  return copy;
}

// The first value that is not null wins: the field, its ancestors from the nearest up, then the
// form dictionary. out is freed before each new lookup because it is filled again.
PdfObject* InteractiveFormField::fieldLookup(const char* key, PdfObject* out) const {
  if (!getFieldDict()->lookup(key, out)->isNull()) return out;
  ScopedObject parent;
  getFieldDict()->lookup("Parent", parent.out());
  for (int level = 0; level < kMaxAncestors && parent->isDict(); ++level) {
    out->free();
    if (!parent->getDict()->lookup(key, out)->isNull()) return out;
    ScopedObject next;
    parent->getDict()->lookup("Parent", next.out());
    parent.out();
    *parent.get() = next.release();
  }
  out->free();
  return form_->getAcroForm()->lookup(key, out);
}

bool InteractiveFormField::getValue(std::vector<unsigned>* codePoints) const {
  codePoints->clear();
  // An XFA field answers from the XFA data alone; without a value there the result is false, even
  // if the dictionary has a V.
  if (xfaField_) {
    if (!xfaField_->value) return false;
    unsigned c;
    for (int pos = 0; xfaField_->value->decodeUtf8Char(&pos, &c);) codePoints->push_back(c);
    return true;
  }
  ScopedObject value;
  fieldLookup("V", value.out());
  if (value->isName()) {
    for (const char* p = value->getName(); *p; ++p) codePoints->push_back(static_cast<unsigned char>(*p));
    return true;
  }
  if (value->isString()) {
    PdfTextString text(value->getString());
    codePoints->assign(text.codePoints(), text.codePoints() + text.length());
    return true;
  }
  // A signature's value is a dictionary, and its Contents bytes are passed on one by one,
  // undecoded.
  if (value->isDict()) {
    ScopedObject contents;
    if (!value->getDict()->lookup("Contents", contents.out())->isString()) return false;
    GString* bytes = contents->getString();
    for (int i = 0; i < bytes->length(); ++i) codePoints->push_back(static_cast<unsigned char>(bytes->byteAt(i)));
    return true;
  }
  return false;
}

// Tells only that V is a dictionary; the signature itself is not checked.
bool InteractiveFormField::hasSignatureValue() const {
  if (type_ != formFieldSignature) return false;
  ScopedObject value;
  return fieldLookup("V", value.out())->isDict();
}

GfxFontDict* InteractiveForm::getDefaultFonts() {
  if (!defaultFontsRead_) {
    // Set before the lookup, so a form without default fonts is asked once. The result may then be
    // null, which AppearanceTokens::read accepts.
    defaultFontsRead_ = true;
    ScopedObject resources, fonts;
    if (getAcroForm() && getAcroForm()->lookup("DR", resources.out())->isDict() &&
        resources->getDict()->lookup("Font", fonts.out())->isDict())
      defaultFonts_ = std::make_unique<GfxFontDict>(getXRef(), nullptr, fonts->getDict());
  }
  return defaultFonts_.get();
}

// Merges the form's DR and then the field's own, category by category, into a new dictionary that
// the caller must free.
PdfObject InteractiveFormField::buildDefaultResources() const {
  PdfObject resources;
  resources.initDict(form_->getXRef());
  PdfDict* into = resources.getDict();
  auto merge = [&](PdfDict* dr) {
    for (int i = 0; i < dr->count(); ++i) {
      ScopedObject category, existing;
      // Only dictionary categories such as Font can be merged; an array such as ProcSet is left
      // out.
      if (!dr->getValue(i, category.out())->isDict()) continue;
      if (!into->lookup(dr->getKey(i), existing.out())->isDict()) {
        // A new category dictionary is made for the result, and existing and the added copy must
        // share it, since the entries are added through existing. The document's own DR stays
        // unchanged.
        existing.out()->initDict(form_->getXRef());
        PdfObject added;
        existing->copy(&added);
        into->add(copyCString(dr->getKey(i)), &added);
      }
      copyEntries(category->getDict(), existing->getDict());
    }
  };
  ScopedObject formResources, ownResources;
  if (form_->getAcroForm()->lookup("DR", formResources.out())->isDict()) merge(formResources->getDict());
  if (getFieldDict()->lookup("DR", ownResources.out())->isDict()) merge(ownResources->getDict());
  return resources;
}

void InteractiveFormField::draw(int pageNum, GfxInterpreter* gfx, bool printing,
                                PdfObject* widgetRef, PdfObject* widget) {
  if (!widget->isDict() || !form_->isWidgetOnPage(pageNum, widgetRef, widget->getDict())) return;
  PdfDict* dict = widget->getDict();
  ScopedObject value;
  int f = dict->lookup("F", value.out())->isInt() ? value->getInt() : 0;
  // F = 4 shows on screen and on paper, F = 0 on screen only, and F = 0x24 on paper only.
  if ((f & kWidgetHidden) || (printing && !(f & kWidgetPrint)) ||
      (!printing && (f & kWidgetNoView))) {
    return;
  }
  if (OptionalContentConfig* oc = form_->getDocument()->getOptionalContent()) {
    ScopedObject membership;
    bool visible = true;
    // Looked up raw, so that the group's reference is handed on. The widget is skipped only when
    // the visibility could be evaluated and came out as hidden.
    dict->lookupRaw("OC", membership.out());
    if (oc->evaluateVisibility(membership.get(), &visible) && !visible) return;
  }
  ScopedObject rect;
  if (!dict->lookup("Rect", rect.out())->isArray() || rect->getArray()->count() != 4) {
    reportError(errSyntaxError, -1, "Bad bounding box for annotation");
    return;
  }
  double corners[4];
  for (int i = 0; i < 4; ++i) {
    ScopedObject number;
    corners[i] = rect->getArray()->get(i, number.out())->isNum() ? number->getNum() : 0;
  }
  // Rect may name any two opposite corners: [200 50 100 20] gives x from 100 to 200 and y from 20
  // to 50.
  const double xMin = std::min(corners[0], corners[2]), xMax = std::max(corners[0], corners[2]);
  const double yMin = std::min(corners[1], corners[3]), yMax = std::max(corners[1], corners[3]);
  reportXFADataCut(gfx);
  ScopedObject ap;
  const bool stored = dict->lookup("AP", ap.out())->isDict();
  // A signed field keeps the appearance it was signed with; nothing is drawn over it.
  if (hasSignatureValue()) {
    if (stored) drawExistingAppearance(gfx, dict, xMin, yMin, xMax, yMax);
    return;
  }
  // An XFA value may differ from what the stored appearance shows, so it forces a new one, just as
  // NeedAppearances or a missing AP does.
  const bool xfaValue = xfaField_ && xfaField_->value;
  if (!form_->getNeedAppearances() && !xfaValue && stored) {
    drawExistingAppearance(gfx, dict, xMin, yMin, xMax, yMax);
  } else {
    drawNewAppearance(gfx, dict, xMin, yMin, xMax, yMax);
  }
}

// A field of the XFA description drawn after its datasets lookups were cut may lack its data
// value: the page is drawn in part, as the page's caller hears.
void InteractiveFormField::reportXFADataCut(GfxInterpreter* gfx) const {
  const XFAScanner* scanner = form_->getXFAScanner();
  if (xfaField_ && scanner && scanner->dataLookupsCut())
    gfx->getOutputDev()->pageCutShort(
        "XFA datasets lookups passed their work bound - form fields drawn without their data "
        "values");
}

// N is either one appearance or a dictionary of states, as check boxes have. Among states the
// widget's AS chooses, then a sole state is taken, else "Off". The lookups are raw, so drawAnnot
// receives the reference where the file has one.
void InteractiveFormField::drawExistingAppearance(GfxInterpreter* gfx, PdfDict* widget,
                                                  double xMin, double yMin, double xMax,
                                                  double yMax) {
  ScopedObject ap, normal, state, appearance;
  widget->lookup("AP", ap.out());
  if (ap->isDict() && ap->getDict()->lookup("N", normal.out())->isDict()) {
    PdfDict* states = normal->getDict();
    if (widget->lookup("AS", state.out())->isName()) {
      states->lookupRaw(state->getName(), appearance.out());
    } else if (states->count() == 1) {
      states->getValueRaw(0, appearance.out());
    } else {
      states->lookupRaw("Off", appearance.out());
    }
  } else if (ap->isDict()) {
    ap->getDict()->lookupRaw("N", appearance.out());
  } else {
    appearance.out()->initNull();
  }
  gfx->drawAnnot(appearance.get(), nullptr, xMin, yMin, xMax, yMax);
}
