// The signature queue and the signing pass: one incremental update per queued signature,
// appended to the written file, then signed over the whole file as it then stands.
#include "document/Document.h"

#include <map>
#include <memory>
#include <set>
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

#include <tessel/HostStreams.h>
#include <tessel/StringExt.h>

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
  std::set<std::string> names;  // the pass's own field names, which the registry never learns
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
  // The copy replaces the object under its own generation: under another it would be a
  // different object, and the tree or trailer would still name the old one.
  duplicate->SetGenNo(object->GetGenNo());
  section->KeepGeneration(duplicate);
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

void CDocument::Sign(const TRect& rect, CImageDict* image, ICertificate* certificate,
                     CPage* page) {
  if (!page) page = GetPage(0);
  // A document without pages has nothing to sign. An edit's first page may be a page it
  // never read (no page here): the signature is queued all the same, to fill a declared
  // field or to fail the signing pass, never dropped unseen.
  if (!page && GetPagesCount() == 0) return;
  m_vSignatures.push_back({{rect.fLeft, rect.fBottom, rect.fRight, rect.fTop}, page, image, certificate});
}

bool CDocument::SignAll(const std::wstring& path, uint32_t nextObjectNumber, bool useXrefStream) {
  m_sSigningError.clear();
  if (m_vSignatures.empty() || !m_pCatalog || !m_pLastXref) return true;
  TSigningUpdate update;
  update.path = path;
  update.useXrefStream = useXrefStream;
  update.nextObjectNumber = nextObjectNumber;
  update.previousXref = m_pLastXref->GetAddr();
  update.catalog = m_pCatalog;
  CXref* const current = m_pXref;
  bool signedAll = true;
  for (size_t i = 0; i < m_vSignatures.size() && signedAll; ++i) {
    signedAll = AppendSignature(m_vSignatures[i], static_cast<int>(i), update);
    m_pXref = current;
  }
  if (!signedAll) NSSystemUtils::WriteHostLine(stderr, "Scribo: signing failed: " + m_sSigningError);
  return signedAll;
}

bool CDocument::SigningFailed(const char* reason) {
  m_sSigningError = reason;
  return false;
}

bool CDocument::AppendSignature(const TSignature& signature, int index, TSigningUpdate& update) {
  // The section of the update's new objects; its Prev is the file's last cross-reference.
  auto* fresh = new CXref(this, update.nextObjectNumber);
  fresh->SetAddr(update.previousXref);
  CDictObject* catalog = nullptr;
  CXref* tail = CopySection(this, update.catalog, fresh, &catalog);
  auto head = std::make_unique<CXref>(this, 0, MAX_GENERATION_NUM);
  GetTrailer()->Copy(head->GetTrailer());  // the document's, before `fresh` becomes current
  m_pXref = fresh;
  CSignatureDict* dict = nullptr;
  CDictObject* page = nullptr;
  const size_t declared = static_cast<size_t>(index);
  if (catalog && declared < m_vSignatureFields.size()) {
    dict = SignDeclaredField(signature, m_vSignatureFields[declared], fresh, &tail);
  } else if (catalog) {
    dict = AddSignatureField(signature, index, catalog, update, &tail, &page);
  }
  head->SetPrev(tail);
  if (!dict) return SigningFailed("the signature field could not be made");
  dict->SetCertificate(signature.certificate);
  AcroFormOf(catalog, m_pAcroForm)->Add("SigFlags", 3);

  if (!WriteSigningUpdate(head.get(), dict, update.path, update.useXrefStream)) return false;
  // The next update builds on this one's copies.
  update.previousXref = head->GetAddr();
  update.nextObjectNumber = head->GetWrittenNextId();
  update.catalog = catalog;
  if (page) update.pages[signature.page->GetObjId()] = page;
  update.heads.push_back(std::move(head));
  return true;
}

CSignatureDict* CDocument::SignDeclaredField(const TSignature& signature, CSignatureField* declared,
                                             CXref* fresh, CXref** tail) {
  CDictObject* field = nullptr;
  *tail = CopySection(this, declared, *tail, &field);
  if (!field) return nullptr;
  auto* dict = Registered(new CSignatureDict(fresh));
  if (!dict) return nullptr;
  const TSignatureSettings& settings = declared->GetSettings();
  if (!settings.name.empty()) dict->SetName(NSStringExt::WideToUtf8(settings.name).c_str());
  if (!settings.reason.empty()) dict->SetReason(NSStringExt::WideToUtf8(settings.reason).c_str());
  if (!settings.contact.empty()) dict->SetContact(NSStringExt::WideToUtf8(settings.contact).c_str());
  if (settings.date) dict->SetDate();
  field->Add("V", dict);
  field->Add("F", 132);
  // The signer's picture replaces the one the field was declared with.
  if (signature.image)
    AddSignatureImageAppearance(field, fresh, signature.image, declared->GetWidth(),
                                declared->GetHeight(), m_unCompressMode & COMPRESS_PAGE_CONTENTS);
  return dict;
}

CSignatureDict* CDocument::AddSignatureField(const TSignature& signature, int index,
                                             CDictObject* catalog, TSigningUpdate& update,
                                             CXref** tail, CDictObject** page) {
  if (!signature.page) return nullptr;
  const uint32_t pageId = signature.page->GetObjId();
  const CDictObject* pageSource =
      update.pages.count(pageId) ? update.pages[pageId] : static_cast<CDictObject*>(signature.page);
  *tail = CopySection(this, pageSource, *tail, page);
  if (!*page) return nullptr;
  auto* field = Registered(new CSignatureField(m_pXref, nullptr, true));
  if (!field || !field->GetSignatureDict()) return nullptr;
  field->GetSignatureDict()->SetDate();
  // A page whose annotation list cannot take the widget gets no field: the signature fails.
  if (!field->AddPageRect(*page, TRect{signature.rect[0], signature.rect[1], signature.rect[2],
                                       signature.rect[3]}))
    return nullptr;
  AppendField(AcroFormOf(catalog, m_pAcroForm), field);
  field->Add("F", 132);
  // Through the registry: a form field of the document may already carry the name.
  int number = m_nSignatureBase + index + 1;
  std::string name = FreeFieldName("Sig", number);
  while (update.names.count(name)) name = FreeFieldName("Sig", ++number);
  update.names.insert(name);
  field->SetFieldName(name, true);
  if (signature.image)
    field->SetAppearanceImage(m_pXref, signature.image, m_unCompressMode & COMPRESS_PAGE_CONTENTS);
  return field->GetSignatureDict();
}

bool CDocument::WriteSigningUpdate(CXref* head, CSignatureDict* dict, const std::wstring& path,
                                   bool useXrefStream) {
  CFileStream file;
  if (!file.OpenFile(path, false)) return SigningFailed("the file could not be reopened for signing");
  CEncrypt* encrypt = m_bEncrypted && m_pEncryptDict ? m_pEncryptDict->GetEncrypt() : nullptr;
  head->WriteToStream(&file, encrypt, useXrefStream);
  file.Close();
  if (file.Failed() || (encrypt && encrypt->Failed()))
    return SigningFailed("the signature's update could not be written");

  CFileStream signedFile;
  if (!signedFile.OpenFile(path, false)) return SigningFailed("the file could not be reopened for signing");
  const ESignResult result = dict->WriteSignature(&signedFile, signedFile.Size());
  signedFile.Close();
  if (signedFile.Failed()) return SigningFailed("the signature could not be written");
  switch (result) {
    case ESignResult::Signed:
      return true;
    case ESignResult::NotSigned:
      // Without a certificate the field is left to be signed later, as asked.
      return !dict->HasCertificate() || SigningFailed("the certificate made no signature");
    case ESignResult::Unreadable:
      return SigningFailed("the signed bytes could not be read back");
    case ESignResult::TooLarge:
      return SigningFailed("the signature is larger than the space kept for it");
  }
  return false;
}

}  // namespace Scribo
