// Verifying and removing the signatures of OOXML packages (.docx, .xlsx, .pptx), unpacked in
// a folder, held in memory as a zip archive, or in a zip archive file.
//
// Everything a record reports is read while the verifier is constructed, so the folder of
// an unpacked package may be deleted right after the constructor returns; only
// RemoveSignature reaches the package again.
// Ownership: records and their certificates belong to the verifier; RemoveSignature destroys
// them and makes new ones, so pointers fetched before it are stale afterwards.
// Threads: one verifier and its records belong to one thread at a time. Errors: nothing
// throws; a package that cannot be read has no records.
#pragma once

#include <sealkit/Export.h>

#include <cstdint>
#include <memory>
#include <string>

class ICertificate;
class CSealkitPrivate;
class COOXMLVerifierPrivate;

// One signature part of a package and the verdict on it.
class SEALKIT_EXPORT CSealkit {
 public:
  enum Status : int {
    kValid = 0,
    kInvalid = 1,        // a digest, the signature value or the signature's structure is wrong
    kNotVerifiable = 2,  // no usable certificate, or an algorithm that is not known
    // Every digest and the signature value are right, but the certificate is outside its
    // validity period.
    kCertificateNotValid = 3,
    // Every digest and the signature value are right and the certificate is within its
    // validity period, but the certificate store holds trusted roots (its "Root" store) and
    // the certificate does not chain to one of them through the "CA" store: an unknown or
    // untrusted root, a bad issuer signature, or an issuer outside its validity period.
    // Without roots in the store there is no chain to check and this status is not given.
    kCertificateNotTrusted = 4,
  };

  // An empty record: status 1, no texts, no certificate.
  CSealkit();
  ~CSealkit();
  CSealkit(const CSealkit&) = delete;
  CSealkit& operator=(const CSealkit&) = delete;

  // Checks the record's signature and sets its status, setup id, certificate, images and
  // signing time. An empty record stays as it is.
  void Check();

  int GetValid();
  // The signature line's setup id (UTF-8); the part name when the signature has none.
  std::string GetGuid();
  // The signing time as written in the signature, or empty.
  std::string GetDate();
  // Owned by the record; null when the signature carries no certificate.
  ICertificate* GetCertificate();
  // The signature line's images as base64 without line breaks or padding, or empty.
  std::string GetImageValidBase64();
  std::string GetImageInvalidBase64();

 private:
  friend class COOXMLVerifierPrivate;
  CSealkitPrivate* m_internal;
};

class SEALKIT_EXPORT COOXMLVerifier {
 public:
  // Over an unpacked package in a folder on disk.
  explicit COOXMLVerifier(const std::wstring& folder);
  // Over the bytes of a zip archive, which are copied.
  COOXMLVerifier(const unsigned char* data, unsigned int length);
  // Over the bytes of a zip archive, read in place, not copied: they must stay valid and
  // unchanged until the verifier is destroyed.
  static std::unique_ptr<COOXMLVerifier> OverBorrowedBytes(const unsigned char* data,
                                                           unsigned int length);
  // Over a zip archive file, read in place as parts are needed, not read whole: the verifier
  // keeps it open, and it must not change, until the verifier is destroyed or a removal moves
  // the package into memory. A file that cannot be read as an archive gives a verifier without
  // records; never null.
  static std::unique_ptr<COOXMLVerifier> OverFile(const std::wstring& file);
  ~COOXMLVerifier();
  COOXMLVerifier(const COOXMLVerifier&) = delete;
  COOXMLVerifier& operator=(const COOXMLVerifier&) = delete;

  int GetSignatureCount();
  // The record at the index, owned by the verifier; null outside 0 .. count - 1.
  CSealkit* GetSignature(const int& index);

  // Removes every signature whose setup id (UTF-8) equals `setupId`, or every signature for
  // the empty text: their parts, content types and relationships. Then loads and checks the
  // package anew. For a package in memory or in a zip file only the verifier's own copy (in
  // memory) changes; borrowed bytes and the file stay as they are. A folder on disk is read
  // again first and changed under the lock every signer takes (waiting for one at work); one
  // that cannot be locked is left as it is, and so are the records.
  void RemoveSignature(const std::string& setupId);
  // The bytes of package parts read for digests by the last load: each part once however many
  // references name it, none for a signature whose value does not verify, and at most the
  // bound in sealkit's README (past it the rest is not verifiable).
  uint64_t GetDigestedBytes();

 private:
  explicit COOXMLVerifier(COOXMLVerifierPrivate* state);
  COOXMLVerifierPrivate* m_internal;
};
