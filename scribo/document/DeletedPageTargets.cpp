// An edit that deletes pages takes every destination naming one of them off the objects it
// writes, so no link, outline item or named destination of the update leads to a freed
// page object.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "objects/Objects.h"
#include "objects/Xref.h"

namespace Scribo {
namespace {

constexpr int kMaxWalkDepth = 64;
// A go-to action's D may itself be a dictionary with D; deeper chains lead nowhere.
constexpr int kMaxLeadDepth = 4;

class CDeletedTargets {
 public:
  // `edited`: the file's objects this edit writes again, by number; which of them lead to a
  // deleted page is settled here, before anything is taken off.
  CDeletedTargets(const std::set<std::pair<uint32_t, uint32_t>>& pages,
                  const std::map<uint32_t, CObjectBase*>& edited)
      : m_pages(pages) {
    for (const auto& entry : edited) {
      if (LeadsThrough(entry.second, edited, 0)) m_leading.insert(entry.first);
    }
  }

  // [page /Kind ...] whose page is a deleted one.
  bool IsDestinationToDeleted(const CObjectBase* value) const {
    if (!value || value->GetType() != object_type_ARRAY) return false;
    const auto* array = static_cast<const CArrayObject*>(value);
    const CObjectBase* page = array->Get(0, true);
    const CObjectBase* kind = array->Get(1, true);
    return page && kind && kind->GetType() == object_type_NAME &&
           page->GetType() == object_type_UNKNOWN &&
           m_pages.count({page->GetObjId(), page->GetGenNo()}) != 0;
  }

  // A destination to a deleted page, or a dictionary (go-to action, named destination)
  // whose D is one, directly or through a file's object that leads there.
  bool Leads(CObjectBase* value, int depth = 0) const {
    CObjectBase* target = Resolve(value);
    if (!target || depth > kMaxLeadDepth) return false;
    if (target->GetType() == object_type_UNKNOWN) return m_leading.count(target->GetObjId()) != 0;
    return LeadsDirectly(target, [&](CObjectBase* d) { return Leads(d, depth + 1); });
  }

  void Strip(CObjectBase* value, bool names, int depth) const {
    if (!value || depth > kMaxWalkDepth) return;
    if (value->GetType() == object_type_DICT) StripDict(static_cast<CDictObject*>(value), depth);
    if (value->GetType() == object_type_ARRAY)
      StripArray(static_cast<CArrayObject*>(value), names, depth);
  }

 private:
  template <typename Follow>
  bool LeadsDirectly(CObjectBase* target, Follow follow) const {
    if (IsDestinationToDeleted(target)) return true;
    if (target->GetType() != object_type_DICT) return false;
    CObjectBase* d = static_cast<CDictObject*>(target)->GetRaw("D");
    return d && follow(d);
  }

  bool LeadsThrough(CObjectBase* value, const std::map<uint32_t, CObjectBase*>& edited,
                    int depth) const {
    CObjectBase* target = Resolve(value);
    if (!target || depth > kMaxLeadDepth) return false;
    if (target->GetType() == object_type_UNKNOWN) {
      auto it = edited.find(target->GetObjId());
      return it != edited.end() && LeadsThrough(it->second, edited, depth + 1);
    }
    return LeadsDirectly(target, [&](CObjectBase* d) { return LeadsThrough(d, edited, depth + 1); });
  }

  // Entries that lead to a deleted page go (Dest, A, OpenAction, a named destination);
  // the rest is walked.
  void StripDict(CDictObject* dict, int depth) const {
    std::vector<std::string> gone;
    for (const auto& entry : dict->GetEntries()) {
      if (Leads(entry.second))
        gone.push_back(entry.first);
      else if (entry.second->GetType() != object_type_PROXY)
        Strip(entry.second, entry.first == "Names", depth + 1);
    }
    for (const std::string& key : gone) dict->Remove(key);
  }

  // A name tree's Names loses the pairs whose value leads to a deleted page.
  void StripArray(CArrayObject* array, bool names, int depth) const {
    for (size_t i = 1; names && i < array->GetCount();) {
      const size_t count = array->GetCount();
      if (Leads(array->Get(i, false))) {
        DeleteUnlessIndirect(array->Remove(i));
        DeleteUnlessIndirect(array->Remove(i - 1));
      }
      if (array->GetCount() == count) i += 2;
    }
    for (size_t i = 0; i < array->GetCount(); ++i) {
      CObjectBase* element = array->Get(i, false);
      if (element->GetType() != object_type_PROXY) Strip(element, false, depth + 1);
    }
  }

  const std::set<std::pair<uint32_t, uint32_t>>& m_pages;
  std::set<uint32_t> m_leading;
};

}  // namespace

void CDocument::DropDestinationsToDeletedPages() {
  if (m_setDeletedPages.empty()) return;
  std::vector<CObjectBase*> objects;
  std::map<uint32_t, CObjectBase*> edited;
  for (CXref* xref = m_pLastXref; xref; xref = xref->GetPrev()) {
    for (size_t i = 0; i < xref->GetCount(); ++i) {
      const TXrefEntry* entry = xref->GetEntry(i);
      if (!entry || !entry->obj) continue;
      objects.push_back(entry->obj);
      if (xref != m_pXref) edited.emplace(entry->obj->GetObjId(), entry->obj);
    }
  }
  const CDeletedTargets targets(m_setDeletedPages, edited);
  // Destination objects of their own are emptied last: until then they show which entries
  // lead to a deleted page.
  std::vector<CArrayObject*> destinations;
  for (CObjectBase* object : objects) {
    if (targets.IsDestinationToDeleted(object))
      destinations.push_back(static_cast<CArrayObject*>(object));
    else
      targets.Strip(object, false, 0);
  }
  for (CArrayObject* destination : destinations) destination->Clear();
}

}  // namespace Scribo
