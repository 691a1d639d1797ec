// The document's protection: passwords for a new document, the protection of an existing
// file taken over for an edit, and the preparation of the Encrypt dictionary at save time.
#include "document/Document.h"

#include "document/EncryptDict.h"
#include "document/Info.h"
#include "objects/Objects.h"
#include "objects/Xref.h"

namespace Scribo {
namespace {

void SetTrailerId(CDictObject* trailer, const uint8_t* id) {
  auto* ids = new CArrayObject();
  ids->Add(new CBinaryObject(id, 16));
  ids->Add(new CBinaryObject(id, 16));
  trailer->Add("ID", ids);
}

}  // namespace

void CDocument::SetPasswords(const std::wstring& owner, const std::wstring& user) {
  if (m_bPDFA) {
    m_bProtectionRefused = true;
    return;
  }
  if (!m_pXref || m_bFileProtection) return;
  if (!m_pEncryptDict) {
    auto* dict = new CEncryptDict(m_pXref);
    if (!dict->IsIndirect()) {
      delete dict;
      return;
    }
    m_pEncryptDict = dict;
    GetTrailer()->Add("Encrypt", m_pEncryptDict);
  }
  m_pEncryptDict->SetPasswords(owner, user);
  m_bEncrypted = true;
}

bool CDocument::AdoptEncryption(const std::wstring& encryptXml, const std::wstring& password,
                                int mode, bool writeDictionary) {
  if (!m_pXref || m_pEncryptDict) return false;
  auto dict = std::make_unique<CEncryptDict>(encryptXml);
  const ECryptMode cipher =
      mode >= CryptRC4 && mode <= CryptAES256 ? static_cast<ECryptMode>(mode) : dict->FileCryptMode();
  if (!dict->Authenticate(password, cipher)) return false;
  CEncryptDict* adopted = dict.get();
  if (writeDictionary) {
    // Written as a new object of this file, under a number of its own.
    adopted->SetObjId(0);
    if (!m_pXref->Add(adopted)) return false;
    dict.release();
  } else {
    m_pFileEncrypt = std::move(dict);
  }
  CDictObject* trailer = GetTrailer();
  if (writeDictionary)
    trailer->Add("Encrypt", adopted);
  else
    trailer->Add("Encrypt", new CProxyObject(adopted));
  SetTrailerId(trailer, adopted->GetEncrypt()->GetValue(CEncrypt::ValueFileId));
  m_pEncryptDict = adopted;
  m_bFileProtection = true;
  m_bEncrypted = true;
  return true;
}

bool CDocument::PrepareEncryption() {
  if (!m_pEncryptDict) return false;
  // A file's own dictionary keeps its values; only a new document's is made here.
  if (m_bFileProtection) return true;
  if (!m_pEncryptDict->Prepare(m_pInfo, m_pXref)) return false;
  SetTrailerId(GetTrailer(), m_pEncryptDict->GetEncrypt()->GetValue(CEncrypt::ValueFileId));
  return true;
}

}  // namespace Scribo
