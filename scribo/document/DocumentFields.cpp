// The document's side of interactive forms: the AcroForm dictionary with Fields and DR,
// the creation of fields, the name registry that joins same-named fields under a shared
// parent, and the radio groups found by name.
#include <algorithm>

#include <tessel/StringExt.h>

#include "document/Catalog.h"
#include "document/Document.h"
#include "document/FormFields.h"
#include "document/Resources.h"
#include "document/SignatureField.h"
#include "objects/Xref.h"

namespace Scribo {

CDictObject* CDocument::GetAcroForm() {
  if (m_pAcroForm) return m_pAcroForm;
  if (!m_pCatalog || !m_pXref) return nullptr;
  auto* form = new CDictObject();
  if (!m_pXref->Add(form)) return nullptr;
  form->Add("Fields", new CArrayObject());
  m_pCatalog->Add("AcroForm", form);
  m_pAcroForm = form;
  return form;
}

CResourcesDict* CDocument::GetFieldsResources() {
  if (m_pFieldsResources) return m_pFieldsResources;
  CDictObject* form = GetAcroForm();
  if (!form) return nullptr;
  auto* resources = new CResourcesDict(m_pXref, false, false);
  if (!resources->IsIndirect()) {
    delete resources;
    return nullptr;
  }
  form->Add("DR", resources);
  m_pFieldsResources = resources;
  return resources;
}

// The file's DR stays the document's field resources: its fonts keep the names the fields'
// DA use, and new fonts are named beside them.
void CDocument::AdoptFieldsResources() {
  CObjectBase* old = m_pAcroForm ? m_pAcroForm->GetRaw("DR") : nullptr;
  if (!old || old->GetType() != object_type_DICT || !m_pXref) return;
  auto* resources = new CResourcesDict(m_pXref, false, false);
  if (!resources->IsIndirect()) {
    delete resources;
    return;
  }
  old->Copy(resources);
  m_pAcroForm->Add("DR", resources);
  m_pFieldsResources = resources;
}

namespace {

CArrayObject* FieldsOf(CDictObject* form) {
  CObjectBase* fields = form ? form->Get("Fields") : nullptr;
  return fields && fields->GetType() == object_type_ARRAY ? static_cast<CArrayObject*>(fields)
                                                          : nullptr;
}

// Takes the field out of Fields; the section still owns it. Searched from the end: a field
// is named soon after it is listed.
void Unlist(CArrayObject* fields, CObjectBase* field) {
  for (size_t i = fields ? fields->GetCount() : 0; i > 0; --i) {
    if (fields->Get(i - 1) == field) {
      fields->Remove(i - 1);
      return;
    }
  }
}

// Fields of one kind may share a name, and with it one value; fields of other kinds may not.
std::string KindOf(const CFieldBase* field) {
  const int32_t kindFlags = field->GetFieldFlag() & (FieldRadio | FieldPushButton | FieldCombo);
  return field->GetFieldType() + "/" + std::to_string(kindFlags);
}

// A partial field name holds no period: in a full name the period separates the names of a
// field's ancestors, so "a.b" would read as a kid "b" of a field "a".
std::string PartialName(std::string name) {
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

bool CanJoin(const CFieldBase* registered, const CFieldBase* field) {
  if (!registered) return false;  // a field of the edited file: never joined
  if (KindOf(registered) != KindOf(field)) return false;
  const CArrayObject* kids = registered->GetKids();
  return !kids || !kids->IsFull();
}

}  // namespace

bool CDocument::CanListField() {
  const CArrayObject* fields = FieldsOf(GetAcroForm());
  return fields && !fields->IsFull();
}

template <typename T>
T* CDocument::ListField(T* field) {
  field = Registered(field);
  if (CArrayObject* fields = field ? FieldsOf(GetAcroForm()) : nullptr) fields->Add(field);
  return field;
}

// A field that Fields cannot list is not made: no viewer would reach it.
CTextField* CDocument::CreateTextField() {
  return m_pXref && CanListField() ? ListField(new CTextField(m_pXref, this)) : nullptr;
}

CChoiceField* CDocument::CreateChoiceField() {
  return m_pXref && CanListField() ? ListField(new CChoiceField(m_pXref, this)) : nullptr;
}

CCheckBoxField* CDocument::CreateCheckBoxField() {
  return m_pXref && CanListField() ? ListField(new CCheckBoxField(m_pXref, this)) : nullptr;
}

CPictureField* CDocument::CreatePictureField() {
  return m_pXref && CanListField() ? ListField(new CPictureField(m_pXref, this)) : nullptr;
}

CSignatureField* CDocument::CreateSignatureField() {
  CSignatureField* field = m_pXref && CanListField()
                               ? ListField(new CSignatureField(m_pXref, this, false))
                               : nullptr;
  if (field) m_vSignatureFields.push_back(field);
  return field;
}

void CDocument::ReserveFieldName(const std::string& name) {
  m_mapFieldNames.emplace(name, nullptr);
}

std::string CDocument::FreeFieldName(const std::string& prefix, int first) const {
  std::string name = prefix + std::to_string(first);
  for (int n = first; m_mapFieldNames.count(name);) name = prefix + std::to_string(++n);
  return name;
}

CRadioGroupField* CDocument::CreateRadioGroupField(const std::wstring& name) {
  const auto found = m_mapRadioGroups.find(name);
  if (found != m_mapRadioGroups.end()) return found->second;
  if (!m_pXref || !CanListField()) return nullptr;
  CRadioGroupField* group = ListField(new CRadioGroupField(m_pXref, this));
  if (!group) return nullptr;
  std::string utf8 = PartialName(NSStringExt::WideToUtf8(name));
  if (HasFieldName(utf8)) utf8 = FreeFieldName(utf8 + "_", 1);
  group->SetFieldName(NSStringExt::Utf8ToWide(utf8));
  m_mapFieldNames.emplace(utf8, group);
  m_mapRadioGroups.emplace(name, group);
  return group;
}

// Fields join when they are of one kind and asked for one name, whatever fields came between
// them; the name written is the one written for the first of them.
bool CDocument::CheckFieldName(CFieldBase* field, const std::string& name) {
  if (!field) return false;
  const std::string asked = KindOf(field) + '\n' + name;
  const auto named = m_mapAskedNames.find(asked);
  if (named != m_mapAskedNames.end()) {
    const auto entry = m_mapFieldNames.find(named->second);
    if (entry != m_mapFieldNames.end() && CanJoin(entry->second, field))
      return JoinField(entry->second, field, named->second);
  }
  // Taken by a field of another kind or name ("a.b" is written "a_b"), a name of the edited
  // file, or a full shared parent: a free name.
  std::string written = PartialName(name);
  if (HasFieldName(written)) written = FreeFieldName(written + "_", 1);
  m_mapFieldNames.emplace(written, field);
  m_mapAskedNames.emplace(asked, written);
  if (written == name) return false;
  field->CFieldBase::SetFieldName(written, true);
  return true;
}

bool CDocument::JoinField(CFieldBase*& registered, CFieldBase* field, const std::string& name) {
  CFieldBase* parent = registered;
  if (registered->GetKidsCount() == 0) {
    parent = Registered(new CFieldBase(m_pXref, this));
    if (!parent) return false;
    parent->SetFieldName(name, true);
    parent->Add("Ff", registered->GetFieldFlag());
    const std::string type = registered->GetFieldType();
    if (!type.empty()) parent->Add("FT", type.c_str());
    // Fields lists the roots of the tree: the parent takes the first field's place.
    if (CArrayObject* fields = FieldsOf(m_pAcroForm)) fields->Insert(registered, parent, true);
    registered->SetParent(parent);
    registered->ClearKidRecords();
    parent->AddKid(registered);
    if (auto* choice = dynamic_cast<CChoiceField*>(registered)) choice->UpdateSelectedIndexes();
    if (auto* text = dynamic_cast<CTextField*>(registered)) {
      if (const int32_t maxLen = text->GetMaxLen()) {
        text->Remove("MaxLen");
        parent->Add("MaxLen", maxLen);
      }
    }
    registered = parent;
  }
  Unlist(FieldsOf(m_pAcroForm), field);
  field->ClearKidRecords();
  field->SetParent(parent);
  parent->AddKid(field);
  parent->UpdateKidsPlaceHolder();
  return true;
}

}  // namespace Scribo
