// The signing work behind COOXMLSigner; not part of the interface.
//
// Builds and signs the whole signature first and changes the package only when the
// certificate gave a signature value over parts that could all be read, and a folder on disk
// takes all of its changes or none of them, so a failed signing leaves the package as it was (an
// archive takes the changes early, and writes them ahead into a target file, but hands
// nothing back and replaces nothing unless the signing succeeds). RSA
// and EC keys sign (with the rsa-* and ecdsa-* methods of their hash); a certificate with any
// other key is refused before anything is read.
// Every text taken from the package, the certificate or the caller is XML-escaped where it
// goes into the signature part. One thread at a time; nothing throws.
#pragma once

#include "SignatureMethod_p.h"

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ICertificate;
class IFolder;

class COOXMLSignerImpl {
 public:
  // The certificate is not owned and must outlive the signer; the folder is owned.
  // `signingTime` is the moment written into the signature (UTC seconds).
  COOXMLSignerImpl(std::unique_ptr<IFolder> folder, ICertificate* certificate,
                   std::time_t signingTime);
  ~COOXMLSignerImpl();

  void SetGuid(const std::wstring& setupId) { m_setupId = setupId; }
  // A data URI ("data:image/...,BASE64") or a path of a part of the package.
  void SetImageValid(const std::wstring& image) { m_imageValid = LoadImageBase64(image); }
  void SetImageInvalid(const std::wstring& image) { m_imageInvalid = LoadImageBase64(image); }
  void SetImageValid(const unsigned char* data, unsigned int length);
  void SetImageInvalid(const unsigned char* data, unsigned int length);

  // 0 when the package was signed, 1 when the certificate gave no signature value, the package
  // could not be locked for the change (IFolder::LockForChange), a part could not be read, a change
  // of the folder failed (the package is unchanged then), an archive could not be read as one, or
  // it could not be saved (no bytes come back). For an archive in memory the new archive's bytes
  // come back in `archive` (new[], the caller frees them); for a folder it stays empty.
  int SignPackage(std::unique_ptr<unsigned char[]>& archive, unsigned int& archiveLength);

  // "2024-03-05T07:08:09Z".
  static std::wstring FormatSigningTime(std::time_t time);

 private:
  std::wstring LoadImageBase64(const std::wstring& image);
  // SignPackage once the package is locked for the change.
  int SignLocked(std::unique_ptr<unsigned char[]>& archive, unsigned int& archiveLength);

  void ReadContentTypes();
  // The Override of the part, else the Default of its extension, else "application/xml".
  std::wstring ContentTypeOf(const std::wstring& path) const;
  void CollectParts();
  // The new package relationships, the origin part and its relationships, and the content
  // types of the signature parts; the number of signatures kept goes to `kept`. False when a
  // change failed.
  bool AddSignatureParts(int& kept);
  // AddSignatureParts and the signature part into a folder on disk, all of them or none.
  bool WriteFolderChanges(const std::string& signaturePart);
  std::string BuildPackageObject(const std::string& relationshipsReferences);
  std::string BuildOfficeObject();
  std::string BuildSignedPropertiesObject();
  std::string BuildImageObjects();
  std::string MakeRelationshipsReference(const std::wstring& path);
  std::string MakePartReference(const std::wstring& path, const std::wstring& contentType);
  // DigestMethod and DigestValue of an Object with the id holding `content`.
  std::string MakeObjectReference(const std::string& content, const std::string& id);
  std::string GetCanonicalDigest(const std::string& xml);
  std::string DigestMethod() const;
  // The certificate's signature of the canonical SignedInfo in the form the method defines;
  // empty when it gives none.
  std::string SignatureValue(const std::string& canonicalSignedInfo);

  std::unique_ptr<IFolder> m_folder;
  ICertificate* m_certificate;
  std::wstring m_signingTime;
  int m_hash;
  NSSignatureMethod::KeyKind m_keyKind;
  size_t m_ecHalfLength = 0;
  // Empty when the certificate's key has no method its peers check: nothing is signed then.
  std::string m_signatureMethod;
  // Default extensions (lower-case) and Override part names to their content types; the
  // first entry of a key counts.
  std::map<std::wstring, std::wstring> m_defaultContentTypes;
  std::map<std::wstring, std::wstring> m_overrideContentTypes;
  std::vector<std::wstring> m_relationshipsParts;
  std::vector<std::wstring> m_parts;
  // CanonicalizationMethod and SignatureMethod, fixed at construction.
  std::string m_signedInfoStart;
  std::string m_signedInfo;
  std::wstring m_imageValid;
  std::wstring m_imageInvalid;
  std::wstring m_setupId;
  // The new text of "_rels/.rels" once it points to the origin part; written after signing.
  bool m_writeOriginRelationship = false;
  std::string m_originRelationshipText;
  // A part of the manifest could not be read whole: nothing is signed.
  bool m_unreadPart = false;
};
