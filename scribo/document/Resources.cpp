#include "document/Resources.h"

#include <string>

#include "objects/Xref.h"

namespace Scribo {
namespace {

constexpr int kMaxNameCounter = 4094;

// Null when the category holds something else (a reference to an object of an edited
// file): replacing it would lose the names the page's old content uses.
CDictObject* SubDictionary(CDictObject* resources, const char* category) {
  CObjectBase* found = resources->Get(category);
  if (found && found->GetType() == object_type_DICT) return static_cast<CDictObject*>(found);
  if (found) return nullptr;
  auto* created = new CDictObject();
  resources->Add(category, created);
  return created;
}

}  // namespace

const char* NameResource(CDictObject* resources, const char* category, const char* prefix,
                         int& counter, CObjectBase* object) {
  if (!resources || !object) return nullptr;
  CDictObject* sub = SubDictionary(resources, category);
  if (!sub) return nullptr;
  if (const char* key = sub->GetKey(object)) return key;
  // A direct object that already lives elsewhere cannot be stored a second time.
  if (object->IsParented()) return nullptr;
  std::string name;
  do {
    ++counter;
    name = prefix + std::to_string(counter);
  } while (sub->GetRaw(name) && counter <= kMaxNameCounter);
  if (sub->GetRaw(name)) return nullptr;
  sub->Add(name, object);
  return sub->GetKey(object);
}

void AddProcSet(CDictObject* resources) {
  auto* procSet = new CArrayObject();
  for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) procSet->Add(name);
  resources->Add("ProcSet", procSet);
}

CResourcesDict::CResourcesDict(CXref* xref, bool isInline, bool procSet) {
  const CXrefRegistration registration(isInline ? nullptr : xref, this);
  if (procSet) AddProcSet(this);
}

const char* CResourcesDict::GetFontName(CObjectBase* font) {
  return NameResource(this, "Font", "F", m_nFontsCount, font);
}

const char* CResourcesDict::GetExtGrStateName(CObjectBase* state) {
  return NameResource(this, "ExtGState", "E", m_nExtGrStatesCount, state);
}

void CResourcesDict::AddXObjectWithName(const char* name, CObjectBase* xobject) {
  if (!name || !xobject) return;
  if (CDictObject* xobjects = SubDictionary(this, "XObject")) xobjects->Add(name, xobject);
}

}  // namespace Scribo
