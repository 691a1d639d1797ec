#include "reader/DeletedPageLeads.h"

#include <string>

#include "content/ScopedObject.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/XRefTable.h"
#include "reader/EditingWriter.h"
#include "xml/PdfObjectXml.h"

namespace Lectio {

namespace {

using PageSet = std::set<std::pair<int, int>>;

constexpr int kMaxNesting = 64;

// An explicit destination [page /Kind ...] whose page is a deleted one.
bool IsDestinationTo(const PdfObject& value, const PageSet& pages) {
  if (!value.isArray() || value.getArray()->count() < 2) return false;
  ScopedObject page, kind;
  value.getArray()->getRaw(0, page.out());
  value.getArray()->getRaw(1, kind.out());
  return kind->isName() && page->isRef() &&
         pages.count({page->getRefNum(), page->getRefGen()}) != 0;
}

// Whether the value holds a destination to a deleted page, or a reference to an object in
// `leads`, anywhere among its direct values.
bool Holds(const PdfObject& value, const PageSet& pages, const std::set<int>& leads, int depth) {
  if (depth > kMaxNesting) return false;
  if (value.isRef()) return leads.count(value.getRefNum()) != 0;
  if (IsDestinationTo(value, pages)) return true;
  if (value.isArray()) {
    for (int i = 0; i < value.getArray()->count(); ++i) {
      ScopedObject item;
      if (Holds(*value.getArray()->getRaw(i, item.out()), pages, leads, depth + 1)) return true;
    }
  } else if (value.isDict()) {
    for (int i = 0; i < value.getDict()->count(); ++i) {
      ScopedObject item;
      if (Holds(*value.getDict()->getValueRaw(i, item.out()), pages, leads, depth + 1))
        return true;
    }
  }
  return false;
}

// The numbers of the file's destination objects to a deleted page, and of its dictionaries
// (go-to actions, named destinations) whose D is one or refers to one.
std::set<int> LeadingObjects(XRefTable* xref, const PageSet& pages) {
  std::set<int> destinations, leads;
  std::set<std::pair<int, int>> throughD;  // (dictionary, the object its D refers to)
  ForEachFileObject(xref, [&](int num, int, const PdfObject& object) {
    if (IsDestinationTo(object, pages)) destinations.insert(num);
    if (!object.isDict()) return;
    ScopedObject d;
    object.getDict()->lookupRaw("D", d.out());
    if (IsDestinationTo(*d.get(), pages)) leads.insert(num);
    if (d->isRef()) throughD.insert({num, d->getRefNum()});
  });
  for (const auto& link : throughD) {
    if (destinations.count(link.second)) leads.insert(link.first);
  }
  leads.insert(destinations.begin(), destinations.end());
  return leads;
}

}  // namespace

void ForEachFileObject(XRefTable* xref,
                       const std::function<void(int, int, const PdfObject&)>& visit) {
  for (int num = 1; num < xref->getEntryCount(); ++num) {
    const XRefEntry* entry = xref->getEntry(num);
    if (!entry || entry->kind == 0) continue;
    const int generation = entry->kind == 2 ? 0 : entry->generation;
    ScopedObject object;
    xref->fetch(num, generation, object.out());
    visit(num, generation, *object.get());
  }
}

void HandOverLeadsToDeletedPages(XRefTable* xref, EditingWriter& writer,
                                 const PageSet& deleted) {
  if (!xref || deleted.empty()) return;
  const std::set<int> leads = LeadingObjects(xref, deleted);
  ForEachFileObject(xref, [&](int num, int gen, const PdfObject& object) {
    if (!object.isDict() && !object.isArray()) return;
    if (leads.count(num) == 0 && !Holds(object, deleted, leads, 0)) return;
    writer.EditObject(WriteObjectXml(L"Object", object, num, gen, false), num);
  });
}

}  // namespace Lectio
