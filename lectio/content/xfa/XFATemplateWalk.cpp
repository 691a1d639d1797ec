// The template walk: field names with their repetition indexes, binding names,
// and each field's value from the datasets, the form packet or its default.
#include <cstring>
#include <string>

#include "content/xfa/XFATemplateWalk_p.h"
#include "content/zx/ZxDoc.h"
#include "core/ErrorReport.h"

namespace {

// parent + "." + segment, or the segment alone at the top.
GString* joinName(const GString* parent, const GString* segment) {
  // The caller owns the result either way, so the lone segment is copied rather than lent.
  return parent ? GString::format("{0:t}.{1:t}", parent, segment) : segment->copy();
}

// The count of earlier uses of the name at this level; counts this one.
int nextIndex(GHashTable* counters, const GString* name) {
  // A name not yet in the table must read as 0: the first use then gets [0], and the stored count
  // stays one ahead of the index handed out.
  const int index = counters->lookupInt(name);
  counters->replaceInt(name->copy(), index + 1);
  return index;
}

bool typeIs(ZxElement* element, const char* a, const char* b, const char* c = nullptr) {
  return element->isElement(a) || element->isElement(b) || (c && element->isElement(c));
}

// The element's binding name, name[index] under its parent's; null when it binds with
// its parent's name (no name, a kind that does not bind, or a binding of "none").
GString* ownBindName(ZxElement* element, const GString* name, const GString* parentBind,
                     GHashTable* counters) {
  ZxElement* bind = element->findFirstChildElement("bind");
  const GString* match = bind ? xfaAttr(bind, "match") : nullptr;
  // A field keeps a binding name of its own even with a binding of "none"; for another kind, such
  // as a subform, "none" makes the children bind directly under the parent's name.
  const bool bindNone = !element->isElement("field") && match && !match->compare("none");
  if (!name || typeIs(element, "template", "area", "draw") || bindNone) return nullptr;
  GString* own = joinName(parentBind, name);
  const int index = nextIndex(counters, name);
  // Global elements still advance the counter, so two global G's followed by a plain one bind as
  // G[0], G[0] and G[2].
  own->appendf("[{0:d}]", match && !match->compare("global") ? 0 : index);
  return own;
}

// The element's full name; null when it has its parent's.
GString* ownFullName(ZxElement* element, const GString* name, const GString* parentFull,
                     GHashTable* counters) {
  // Unlike in ownBindName, an area has a name of its own here, so it shows in its fields' keys but
  // not in their data paths.
  if (!name || typeIs(element, "template", "draw")) return nullptr;
  GString* own = joinName(parentFull, name);
  own->appendf("[{0:d}]", nextIndex(counters, name));
  return own;
}

bool tooLongName(const GString* name) {
  return name && name->length() > kXFAMaxNameBytes;
}

}  // namespace

XFAFormValues::~XFAFormValues() {
  GHashIterator* iter = nullptr;
  GString* key;
  void* value;
  table_.startIteration(&iter);
  while (table_.getNext(&iter, &key, &value)) delete static_cast<GString*>(value);
}

void XFAFormValues::scan(ZxElement* form) { scanChildren(form, nullptr); }

const GString* XFAFormValues::find(const GString* fullName) const {
  return static_cast<const GString*>(table_.lookup(fullName));
}

void XFAFormValues::scanChildren(ZxNode* node, const GString* name) {
  GHashTable counters(true);
  for (ZxNode* child = node->getFirstChild(); child; child = child->getNextChild()) {
    if (!child->isElement()) continue;
    ZxElement* element = static_cast<ZxElement*>(child);
    const GString* childName = xfaAttr(element, "name");
    if (element->isElement("value")) {
      // The text sits one element deeper and is stored under the enclosing element's name; a value
      // with no named element above it is dropped.
      const GString* text = xfaFirstCharData(element->findFirstElement());
      if (name && text) table_.add(name->copy(), text->copy());
    } else if (typeIs(element, "subform", "field") && childName) {
      std::unique_ptr<GString> full(joinName(name, childName));
      full->appendf("[{0:d}]", nextIndex(&counters, childName));
      scanChildren(element, full.get());
    } else if (element->isElement("subform")) {
      scanChildren(element, name);
    }
  }
}

void XFATemplateWalk::scanNode(ZxElement* element, const GString* bindName,
                               const GString* fullName, GHashTable* bindCounters,
                               GHashTable* fullCounters, const GString* exclGroupName) {
  // Once the copy budget is overdrawn, each remaining call ends here, so the scanner keeps the
  // fields made up to that point.
  if (copyBudget_ < 0) return;
  const bool top = !bindCounters || !fullCounters;
  const GString* name = xfaAttr(element, "name");
  std::unique_ptr<GString> ownBind, ownFull;
  if (!top) {
    ownBind.reset(ownBindName(element, name, bindName, bindCounters));
    ownFull.reset(ownFullName(element, name, fullName, fullCounters));
  }
  const GString* myBind = ownBind ? ownBind.get() : bindName;
  const GString* myFull = ownFull ? ownFull.get() : fullName;
  // The counters have moved on by now, so siblings after a skipped element keep the indexes they
  // would have had.
  if (tooLongName(myBind) || tooLongName(myFull)) return;

  if (element->isElement("field")) {
    if (myFull) makeFieldInfo(element, myBind, myFull, exclGroupName);
    return;
  }
  // Unnamed subforms and areas count their children with their parent's level.
  std::unique_ptr<GHashTable> newBindCounters, newFullCounters;
  // Two unnamed subforms in form1, each with a field A, share form1's tables and give A[0] and
  // A[1]; fresh tables would give both the same key.
  if (ownBind || top) newBindCounters.reset(new GHashTable(true));
  // An area puts its name in front but counts with the level above: a field x in area a and
  // another in area b become a[0].x[0] and b[0].x[1].
  if ((ownFull && !element->isElement("area")) || top) newFullCounters.reset(new GHashTable(true));
  GHashTable* childBind = newBindCounters ? newBindCounters.get() : bindCounters;
  GHashTable* childFull = newFullCounters ? newFullCounters.get() : fullCounters;
  // Passed to direct children only; a subform inside the group hands null to its own children.
  const GString* group = element->isElement("exclGroup") ? myBind : nullptr;
  for (ZxNode* child = element->getFirstChild(); child; child = child->getNextChild())
    if (child->isElement())
      scanNode(static_cast<ZxElement*>(child), myBind, myFull, childBind, childFull, group);
}

void XFATemplateWalk::makeFieldInfo(ZxElement* field, const GString* bindName,
                                    const GString* fullName, const GString* exclGroupName) {
  std::unique_ptr<GString> value = getFieldValue(field, bindName, fullName, exclGroupName);
  // Name and value are charged together, and the field that overdraws the budget gets no record;
  // the negative budget then stops scanNode.
  copyBudget_ -= fullName->length() + (value ? value->length() : 0);
  if (copyBudget_ < 0) return;
  auto record = std::make_unique<XFAFieldInfo>();
  record->name.reset(fullName->copy());
  record->value = std::move(value);
  record->layoutInfo = xfaLayoutInfo(field);
  record->pictureInfo = xfaPictureInfo(field);
  record->barcodeInfo = xfaBarcodeInfo(field);
  // The table borrows the key and the record. Both keep their heap addresses when the pointer
  // moves into the vector, and add must come first because the move leaves record null.
  scanner_->fields_.add(record->name.get(), record.get());
  scanner_->records_.push_back(std::move(record));
}

std::unique_ptr<GString> XFATemplateWalk::getFieldValue(ZxElement* field, const GString* bindName,
                                                        const GString* fullName,
                                                        const GString* exclGroupName) {
  // found borrows from the data, the form packet or the template, and is copied only at the end.
  // The first source with text wins; the exclusion group's data stands in where the field has
  // none.
  const GString* found = bindName ? getDatasetsValue(bindName) : nullptr;
  if (!found && exclGroupName) found = getDatasetsValue(exclGroupName);
  if (!found) found = formValues_->find(fullName);
  if (!found) {
    ZxElement* value = field->findFirstChildElement("value");
    found = xfaFirstCharData(value ? value->findFirstElement() : nullptr);
  }
  // A check button shows "On" for its on value and "Off" for any other.
  ZxElement* ui = field->findFirstChildElement("ui");
  ZxElement* items = field->findFirstChildElement("items");
  const GString* onValue = xfaFirstCharData(items ? items->findFirstElement() : nullptr);
  ZxElement* widget = ui ? ui->findFirstElement() : nullptr;
  if (widget && widget->isElement("checkButton") && onValue) {
    // Without a value the result stays null, not "Off". With an on value of 1, data of 1 gives
    // "On" and data of 0 gives "Off".
    if (!found) return nullptr;
    return std::make_unique<GString>(found->compare(onValue) == 0 ? "On" : "Off");
  }
  return std::unique_ptr<GString>(found ? found->copy() : nullptr);
}

const GString* XFATemplateWalk::getDatasetsValue(const GString* path) {
  if (!dataNode_) return nullptr;
  // The set holds pointers into one path's text, which mean nothing for the next path and could
  // even match reused memory. childIndex_ is kept, as its nodes serve later lookups too.
  tried_.clear();
  return lookupData(dataNode_, path->cstr(), path->length());
}

bool XFATemplateWalk::firstTry(ZxNode* node, const char* rest) {
  return tried_.emplace(node, rest).second;
}

bool XFATemplateWalk::spend() {
  if (budget_ < 0) return false;
  ++scanner_->dataLookupWork_;
  if (--budget_ >= 0) return true;
  scanner_->dataLookupsCut_ = true;
  reportError(errSyntaxError, -1,
              "XFA datasets lookups passed their work bound; later fields take no data values");
  return false;
}

const XFATemplateWalk::ChildIndex* XFATemplateWalk::childrenByName(ZxNode* node) {
  const auto known = childIndex_.find(node);
  if (known != childIndex_.end()) return &known->second;
  ChildIndex index;
  for (ZxNode* child = node->getFirstChild(); child; child = child->getNextChild()) {
    // Children that are not elements are charged too. When the budget ends midway the partial
    // index is dropped, so a stored index is complete.
    if (!spend()) return nullptr;
    if (!child->isElement()) continue;
    const GString* type = static_cast<ZxElement*>(child)->getType();
    index[std::string(type->cstr(), size_t(type->length()))].push_back(child);
  }
  return &childIndex_.emplace(node, std::move(index)).first->second;
}

// Trace of form1[0].page[0].D[0] over data with D directly under form1: form1[0] matches and the
// search goes down; page[0] is not there, so the same node is asked for D[0], which matches.
const GString* XFATemplateWalk::lookupData(ZxNode* node, const char* path, int length) {
  while (length > 0) {
    if (!firstTry(node, path) || !spend()) return nullptr;
    const char* bracket = static_cast<const char*>(std::memchr(path, '[', length));
    if (!bracket) return nullptr;
    const std::string segment(path, bracket - path);
    long index = 0;
    for (const char* p = bracket + 1; p < path + length && *p >= '0' && *p <= '9'; ++p)
      if ((index = index * 10 + (*p - '0')) > 1000000000) index = 1000000000;
    const char* end = path + length;
    // The dot is sought after the bracket, so a dot inside a name, as in a.b[0], does not split
    // the segment.
    const char* dot = static_cast<const char*>(std::memchr(bracket, '.', end - bracket));
    const char* rest = dot ? dot + 1 : nullptr;

    const ChildIndex* children = childrenByName(node);
    if (!children) return nullptr;
    const auto named = children->find(segment);
    ZxNode* match = named != children->end() && index < long(named->second.size())
                        ? named->second[size_t(index)]
                        : nullptr;
    if (match && !rest) return xfaFirstCharData(match);
    if (match) {
      if (const GString* value = lookupData(match, rest, static_cast<int>(end - rest)))
        return value;
    }
    // Data that leaves a level out is found under the next segment.
    if (!rest) return nullptr;
    // A failed descent also comes here, so the next segment is tried from this node as if the
    // matched level were absent.
    length = static_cast<int>(end - rest);
    path = rest;
  }
  return nullptr;
}
