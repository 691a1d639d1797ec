// The document's Encrypt dictionary and the owner of its security handler. For a new document
// it turns the passwords into the AES-256 (revision 6) entries at save time; for a file edited
// in place it is rebuilt from the reader's XML of the file's Encrypt dictionary and hands the
// file's values to the handler.
//
// Owner: a new document's dictionary belongs to its cross-reference section; one read from
// XML belongs to the document (it is not written again). Thread: one at a time.
// Failure: nothing throws; Prepare and Authenticate answer false.
#pragma once

#include <memory>
#include <string>

#include "objects/Encrypt.h"
#include "objects/Objects.h"

namespace Scribo {

class CInfoDict;
class CXref;

class CEncryptDict : public CDictObject {
 public:
  // An empty dictionary registered in the section, with a new-document handler.
  explicit CEncryptDict(CXref* xref);
  // Filled from PdfObjectXml: O, U, OE, UE, Perms and ID (the reader adds the file's first ID
  // element), P, R, V, Length and EncryptMetadata go to the handler; ID is then removed.
  explicit CEncryptDict(const std::wstring& xml);
  ~CEncryptDict() override;
  int GetDictType() const override { return dict_type_ENCRYPT; }

  // Prepares each password with SASLprep (the UTF-8 text unchanged when the profile refuses
  // it) and cuts it to 127 bytes.
  void SetPasswords(const std::wstring& owner, const std::wstring& user);
  // Existing file: recovers the file key with the password as owner or user password;
  // false when it does not open the file. Revisions 2 to 4 take it in PDFDocEncoding (its
  // UTF-8 and SASLprep forms are tried too, as some producers hashed those); 5 and 6 after
  // SASLprep.
  bool Authenticate(const std::wstring& password, ECryptMode mode);
  // The cipher an existing file uses, from V and its standard crypt filter.
  ECryptMode FileCryptMode() const;
  // New document: the file identifier (from Info and the section), the keys and the entries.
  // False when the keys cannot be made; the document must then not be written.
  bool Prepare(CInfoDict* info, CXref* xref);
  CEncrypt* GetEncrypt() const { return m_pEncrypt.get(); }

 private:
  void TakeFileValues();
  std::unique_ptr<CEncrypt> m_pEncrypt;
};

}  // namespace Scribo
