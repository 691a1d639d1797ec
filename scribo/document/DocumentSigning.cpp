// The signature queue and the signing pass: one incremental update per queued signature,
// appended to the written file, then signed over the whole file as it then stands.
#include "document/Document.h"

#include <map>
#include <memory>
#include <string>

#include "document/Annotation.h"
#include "document/Catalog.h"
#include "document/EncryptDict.h"
#include "document/Image.h"
#include "document/Pages.h"
#include "document/SignatureDict.h"
#include "document/SignatureField.h"
#include "objects/FileStream.h"
#include "objects/Xref.h"

namespace Scribo {

// What one pass carries from one signature to the next. Each update writes copies of the
// catalog and of the signed page; the next update copies those copies, so it keeps the
// fields of the earlier ones, while the document's own objects never point into an update
// and stay as they were for the next save.
struct CDocument::TSigningUpdate {
  std::wstring path;
  bool useXrefStream = false;
  uint32_t nextObjectNumber = 0;
  int64_t previousXref = 0;
  CDictObject* catalog = nullptr;
  std::map<uint32_t, CDictObject*> pages;  // by object number: the latest copy
  std::vector<std::unique_ptr<CXref>> heads;  // each owns its update's chain
};

namespace {

// A one-object section at the object's own number holding a copy of it, linked to `prev`.
CXref* CopySection(CDocument* document, const CDictObject* object, CXref* prev, CDictObject** copy) {
  auto* section = new CXref(document, object->GetObjId());
  section->SetPrev(prev);
  auto* duplicate = static_cast<CDictObject*>(object->Copy());
  if (!section->Add(duplicate)) {
    delete duplicate;
    *copy = nullptr;
    return section;
  }
  *copy = duplicate;
  return section;
}

// The AcroForm of a catalog copy, made direct in it: a copy of the document's own form when
// it has one (its fields and DR kept by reference), else an empty one. A catalog copied from
// the document holds the form only as a reference to an object of the document.
CDictObject* AcroFormOf(CDictObject* catalog, const CDictObject* documentForm) {
  CObjectBase* form = catalog->Get("AcroForm");
  if (form && form->GetType() == object_type_DICT) return static_cast<CDictObject*>(form);
  CDictObject* created = nullptr;
  if (documentForm) {
    created = static_cast<CDictObject*>(documentForm->Copy());
  } else {
    created = new CDictObject();
    created->Add("Fields", new CArrayObject());
  }
  catalog->Add("AcroForm", created);
  return created;
}

void AppendField(CDictObject* form, CDictObject* field) {
  CObjectBase* fields = form->Get("Fields");
  if (!fields || fields->GetType() != object_type_ARRAY) {
    fields = new CArrayObject();
    form->Add("Fields", fields);
  }
  static_cast<CArrayObject*>(fields)->Add(field);
}

}  // namespace

void CDocument::Sign(const TRect& rect, CImageDict* image, ICertificate* certificate) {
  CPage* page = m_pCurPage ? m_pCurPage : GetPage(0);
  if (!page) return;
  m_vSignatures.push_back({{rect.fLeft, rect.fBottom, rect.fRight, rect.fTop}, page, image, certificate});
}

bool CDocument::SignAll(const std::wstring& path, uint32_t nextObjectNumber, bool useXrefStream) {
  if (m_vSignatures.empty() || !m_pCatalog || !m_pLastXref) return true;
  TSigningUpdate update;
  update.path = path;
  update.useXrefStream = useXrefStream;
  update.nextObjectNumber = nextObjectNumber;
  update.previousXref = m_pLastXref->GetAddr();
  update.catalog = m_pCatalog;
  CXref* const current = m_pXref;
  bool fitted = true;
  for (size_t i = 0; i < m_vSignatures.size() && fitted; ++i) {
    fitted = AppendSignature(m_vSignatures[i], static_cast<int>(i), update);
    m_pXref = current;
  }
  return fitted;
}

bool CDocument::AppendSignature(const TSignature& signature, int index, TSigningUpdate& update) {
  // The section of the update's new objects; its Prev is the file's last cross-reference.
  auto* fresh = new CXref(this, update.nextObjectNumber);
  fresh->SetAddr(update.previousXref);
  CDictObject* catalog = nullptr;
  CXref* catalogSection = CopySection(this, update.catalog, fresh, &catalog);
  const uint32_t pageId = signature.page->GetObjId();
  const CDictObject* pageSource =
      update.pages.count(pageId) ? update.pages[pageId] : static_cast<CDictObject*>(signature.page);
  CDictObject* page = nullptr;
  CXref* pageSection = CopySection(this, pageSource, catalogSection, &page);
  auto head = std::make_unique<CXref>(this, 0, MAX_GENERATION_NUM);
  head->SetPrev(pageSection);
  GetTrailer()->Copy(head->GetTrailer());

  m_pXref = fresh;
  auto* field = new CSignatureField(fresh, nullptr, true);
  if (!catalog || !page || !field->IsIndirect() || !field->GetSignatureDict()) {
    if (!field->IsIndirect()) delete field;
    return true;  // the update is dropped with `head`
  }
  CSignatureDict* dict = field->GetSignatureDict();
  dict->SetCertificate(signature.certificate);
  dict->SetDate();
  CDictObject* form = AcroFormOf(catalog, m_pAcroForm);
  form->Add("SigFlags", 3);
  AppendField(form, field);
  field->AddPageRect(page, TRect{signature.rect[0], signature.rect[1], signature.rect[2], signature.rect[3]});
  field->Add("F", 132);
  // Through the registry: a form field of the document may already carry the name.
  field->SetFieldName(FreeFieldName("Sig", m_nSignatureBase + index + 1), true);
  if (signature.image)
    field->SetAppearanceImage(fresh, signature.image, m_unCompressMode & COMPRESS_PAGE_CONTENTS);

  CFileStream file;
  if (!file.OpenFile(update.path, false)) return true;
  CEncrypt* encrypt = m_bEncrypted && m_pEncryptDict ? m_pEncryptDict->GetEncrypt() : nullptr;
  head->WriteToStream(&file, encrypt, update.useXrefStream);
  file.Close();
  if (file.Failed() || (encrypt && encrypt->Failed())) return true;

  CFileStream signedFile;
  if (!signedFile.OpenFile(update.path, false)) return true;
  const ESignResult result = dict->WriteSignature(&signedFile, signedFile.Size());
  signedFile.Close();
  update.previousXref = head->GetAddr();
  update.nextObjectNumber = fresh->GetNextId();
  update.catalog = catalog;
  update.pages[pageId] = page;
  update.heads.push_back(std::move(head));
  return result != ESignResult::TooLarge;
}

}  // namespace Scribo
