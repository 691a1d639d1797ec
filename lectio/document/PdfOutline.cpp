/*
 * Turns the outline's chain of dictionaries into items that own their title and action. PdfOutline
 * passes the root's first and last references to readSiblings, which fetches one dictionary at a
 * time, builds an item from it and follows the successor reference that the item stored.
 * References stay unresolved because their object and generation numbers identify an item, both
 * for finding the last sibling and for detecting loops.
 */
#include "document/PdfOutline.h"

#include <set>
#include <utility>

#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/PdfDict.h"
#include "core/PdfTextString.h"
#include "core/XRefTable.h"
#include "document/LinkAction.h"

namespace {

bool sameRef(PdfObject* a, PdfObject* b) {
  return a->isRef() && b->isRef() && a->getRefNum() == b->getRefNum() &&
         a->getRefGen() == b->getRefGen();
}

}  // namespace

PdfOutlineItem::PdfOutlineItem(PdfObject* itemRef, PdfDict* dict, PdfOutlineItem* parent,
                               XRefTable* xref)
    : xref_(xref), parent_(parent) {
  ScopedObject value;
  if (dict->lookup("Title", value.out())->isString()) {
    title_ = new PdfTextString(value->getString());
  }
  // "Dest" wins over "A", which is looked up when "Dest" is null; with neither, action_ stays
  // null.
  if (!dict->lookup("Dest", value.out())->isNull()) {
    action_ = LinkAction::createFromDestination(value.get());
  } else if (!dict->lookup("A", value.out())->isNull()) {
    action_ = LinkAction::createFromAction(value.get(), nullptr);
  }
  itemRef->copy(&itemRef_);
  dict->lookupRaw("First", &firstRef_);
  dict->lookupRaw("Last", &lastRef_);
  dict->lookupRaw("Next", &nextRef_);
  // A zero, negative, missing or non-integer count leaves the item closed.
  startsOpen_ = dict->lookup("Count", value.out())->isInt() && value->getInt() > 0;
}

PdfOutlineItem::~PdfOutlineItem() {
  kids_.clear();
  delete title_;
  delete action_;
  itemRef_.free();
  firstRef_.free();
  lastRef_.free();
  nextRef_.free();
}

std::vector<std::unique_ptr<PdfOutlineItem>> PdfOutlineItem::readSiblings(PdfObject* first,
                                                                         PdfObject* last,
                                                                         PdfOutlineItem* parent,
                                                                         XRefTable* xref) {
  std::vector<std::unique_ptr<PdfOutlineItem>> items;
  if (!first->isRef() || !last->isRef()) return items;
  std::set<std::pair<int, int>> seen;  // the siblings read so far
  ScopedObject current;
  first->copy(current.out());
  for (;;) {
    ScopedObject dict;
    if (!current->fetch(xref, dict.out())->isDict()) break;
    bool loop = false;
    // Catches an item that is its own ancestor. With a null parent the walk does nothing and the
    // set below finds repeats: in A, B, A the second A fails to insert, and A and B are kept.
    for (PdfOutlineItem* up = parent; up && !loop; up = up->parent_) {
      loop = sameRef(current.get(), &up->itemRef_);
    }
    loop = loop || !seen.insert({current->getRefNum(), current->getRefGen()}).second;
    if (loop) {
      reportError(errSyntaxError, -1, "Loop detected in outline");
      break;
    }
    items.push_back(std::make_unique<PdfOutlineItem>(current.get(), dict->getDict(), parent, xref));
    // If last is never met, the list ends where "Next" is not a reference.
    if (sameRef(current.get(), last)) break;
    PdfObject* next = &items.back()->nextRef_;
    if (!next->isRef()) break;
    next->copy(current.out());
  }
  return items;
}

PdfOutline::PdfOutline(PdfObject* outlineRoot, XRefTable* xref) {
  if (!outlineRoot->isDict()) return;
  ScopedObject first, last;
  outlineRoot->getDict()->lookupRaw("First", first.out());
  outlineRoot->getDict()->lookupRaw("Last", last.out());
  items_ = PdfOutlineItem::readSiblings(first.get(), last.get(), nullptr, xref);
}

PdfOutline::~PdfOutline() = default;
