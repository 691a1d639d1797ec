#include "document/Pages.h"

#include <limits>

#include "objects/Xref.h"
#include "xml/ObjectFromXml.h"

namespace Scribo {
namespace {

constexpr int kMaxTreeDepth = 256;

CPageTree* AsTreeNode(CObjectBase* object) {
  if (!object || object->GetType() != object_type_DICT) return nullptr;
  auto* dict = static_cast<CDictObject*>(object);
  return dict->GetDictType() == dict_type_PAGES ? dynamic_cast<CPageTree*>(dict) : nullptr;
}

}  // namespace

CPageTree::CPageTree(CXref* xref) {
  const CXrefRegistration registration(xref, this);
  Add("Type", "Pages");
  Add("Kids", new CArrayObject());
  Add("Count", 0);
}

CPageTree::CPageTree(CXref* xref, const std::wstring& xml) {
  const CXrefRegistration registration(xref, this);
  if (!registration) return;
  const uint32_t number = GetObjId();
  m_bReadWhole = ReadObjectFromXml(this, xml);
  SetObjId(number);
  xref->KeepGeneration(this);
}

CArrayObject* CPageTree::Kids() const {
  CObjectBase* kids = Get("Kids");
  return kids && kids->GetType() == object_type_ARRAY ? static_cast<CArrayObject*>(kids) : nullptr;
}

int CPageTree::GetCount() const {
  CObjectBase* count = Get("Count");
  return count && count->GetType() == object_type_NUMBER ? static_cast<CNumberObject*>(count)->Get()
                                                         : 0;
}

void CPageTree::AddToCount(int delta) {
  CObjectBase* count = Get("Count");
  if (count && count->GetType() == object_type_NUMBER) {
    auto* number = static_cast<CNumberObject*>(count);
    number->Set(number->Get() + delta);
  } else {
    Add("Count", delta);
  }
}

bool CPageTree::AddPage(CDictObject* page) {
  CArrayObject* kids = Kids();
  if (!kids || !page || kids->IsFull()) return false;
  kids->Add(page);
  AddToCount(1);
  return true;
}

CObjectBase* CPageTree::Find(int index, int& counter, bool remove, bool insert,
                             CDictObject* newPage) {
  return FindBelow(index, counter, remove, insert, newPage, 0);
}

CObjectBase* CPageTree::FindBelow(int index, int& counter, bool remove, bool insert,
                                  CDictObject* newPage, int depth) {
  CArrayObject* kids = Kids();
  // Trees rebuilt from an existing file may loop; a bounded depth keeps the walk finite.
  if (!kids || depth > kMaxTreeDepth) return nullptr;
  for (size_t i = 0; i < kids->GetCount(); ++i) {
    CObjectBase* kid = kids->Get(i, true);
    if (!kid) continue;
    if (CPageTree* node = AsTreeNode(kid)) {
      CObjectBase* found = node->FindBelow(index, counter, remove, insert, newPage, depth + 1);
      if (!found) continue;
      if (remove) AddToCount(-1);
      if (insert) AddToCount(1);
      return found;
    }
    if (counter != index) {
      ++counter;
      continue;
    }
    if (remove) {
      CObjectBase* leaf = kids->Remove(i);
      AddToCount(-1);
      return leaf;
    }
    if (insert && newPage) {
      // A full node takes no page, and no later leaf may take the index instead.
      if (kids->IsFull()) {
        counter = std::numeric_limits<int>::min();
        return nullptr;
      }
      kids->Insert(kid, newPage);
      newPage->Add("Parent", this);
      AddToCount(1);
    }
    return kid;
  }
  return nullptr;
}

bool CPageTree::InsertPage(int index, CDictObject* page) {
  if (!page) return false;
  if (index >= 0 && index < GetCount()) {
    int counter = 0;
    return Find(index, counter, false, true, page) != nullptr;
  }
  CArrayObject* kids = Kids();
  if (!kids || kids->IsFull()) return false;
  kids->Add(page);
  AddToCount(1);
  page->Add("Parent", this);
  return true;
}

CObjectBase* CPageTree::GetObj(int index) {
  int counter = 0;
  return index < 0 ? nullptr : Find(index, counter, false, false, nullptr);
}

CDictObject* CPageTree::GetPage(int index) {
  CObjectBase* leaf = GetObj(index);
  if (!leaf || leaf->GetType() != object_type_DICT) return nullptr;
  auto* dict = static_cast<CDictObject*>(leaf);
  return dict->GetDictType() == dict_type_PAGE ? dict : nullptr;
}

CObjectBase* CPageTree::RemovePage(int index) {
  int counter = 0;
  return index < 0 ? nullptr : Find(index, counter, true, false, nullptr);
}

bool CPageTree::ReplaceKid(CPageTree* node) {
  return ReplaceKidBelow(node, 0);
}

bool CPageTree::ReplaceKidBelow(CPageTree* node, int depth) {
  CArrayObject* kids = Kids();
  if (!kids || !node || depth > kMaxTreeDepth) return false;
  for (size_t i = 0; i < kids->GetCount(); ++i) {
    CObjectBase* kid = kids->Get(i, true);
    if (!kid) continue;
    if (kid != node && kid->GetObjId() == node->GetObjId() && kid->GetGenNo() == node->GetGenNo()) {
      kids->Insert(kids->Get(i, false), node, true);
      return true;
    }
    if (CPageTree* child = AsTreeNode(kid)) {
      if (child->ReplaceKidBelow(node, depth + 1)) return true;
    }
  }
  return false;
}

}  // namespace Scribo
