// Certificates as sealkit's callers see them: the abstract ICertificate with its two
// back ends (the user's certificate store, and key and certificate files read with
// OpenSSL), the display record CCertificateInfo, the factory and lookup functions of
// NSCertificate, and the tables between hash numbers and XML-DSig algorithm URIs.
//
// Other libraries compile this declaration in and call the virtual slots by position:
// never reorder, add or remove a slot.
//
// Errors: nothing here throws or logs. Failures come back as an empty string, false,
// an empty list, 0 or null, as each declaration says.
// Threads: objects are used by one thread at a time; there is no shared state apart
// from OpenSSL's one-time initialisation, which is itself thread-safe.
#pragma once

#include <sealkit/Export.h>

#include <string>
#include <vector>

// Hash numbering used by every certificate and crypto function of sealkit (a plain int).
namespace OOXMLHashAlg {
enum : int {
  SHA1 = 0,
  INVALID = 1,  // unknown URI; also "not yet computed" for a certificate's cached value
  SHA256 = 2,
  SHA224 = 3,
  SHA384 = 4,
  SHA512 = 5,
  ED25519 = 6,  // Ed25519 certificate; its digests use SHA-512
  ED448 = 7,    // Ed448 certificate; its digests use SHA-512
  GOST_GOST3411 = 10,
  GOST_GOST3411_2012_256 = 11,
  GOST_GOST3411_2012_512 = 12,
};
}  // namespace OOXMLHashAlg

// A certificate, possibly with its private key. Narrow strings are bytes (UTF-8 where
// they hold text); "base64" means the standard alphabet without line breaks unless a
// slot says otherwise. Objects are deleted by whoever owns the pointer.
class SEALKIT_EXPORT ICertificate {
 public:
  ICertificate() = default;
  ICertificate(const ICertificate&) {}
  ICertificate& operator=(const ICertificate&) { return *this; }
  virtual ~ICertificate();

  // 2 for the store back end, 1 for the file back end.
  virtual int GetType() = 0;
  // Serial number in decimal; empty without certificate.
  virtual std::string GetSerialNumber() = 0;
  // Display names of subject and issuer; empty without certificate.
  virtual std::wstring GetSubjectName() = 0;
  virtual std::wstring GetIssuerName() = 0;
  // DER of the certificate in base64; empty without certificate.
  virtual std::string GetCertificateBase64() = 0;
  // GetDataDigest of the DER bytes with GetHashAlgorithm().
  virtual std::string GetCertificateDigest() = 0;
  // "d/m/yyyy - d/m/yyyy" (first and last valid day, no zero padding).
  virtual std::string GetValidityText() = 0;
  // Identifier under which the certificate can be found again. Never holds a password.
  virtual std::string GetId() = 0;
  // 0 in both back ends; a verifier treats 8 as an invalid certificate.
  virtual int GetStatus() = 0;
  // SignData over the bytes of the text.
  virtual std::string SignText(const std::string& text) = 0;
  // Signature with the private key and the certificate's own hash algorithm, in base64
  // with the encoder's default line layout; empty on any failure.
  virtual std::string SignData(const unsigned char* data, unsigned int length) = 0;
  // Detached binary PKCS#7 signature of the bytes. On success `out` is a new buffer the
  // caller frees with delete[]; false on failure (outputs untouched; the store back end
  // sets null and 0).
  virtual bool SignPkcs7Detached(const unsigned char* data, unsigned int length,
                                 unsigned char*& out, unsigned int& outLength) = 0;
  // GetDataDigest of a whole file; empty when the file is empty or unreadable.
  virtual std::string GetFileDigest(const std::wstring& path, int hash) = 0;
  // GetDataDigest of the bytes of the text.
  virtual std::string GetTextDigest(const std::string& text, int hash) = 0;
  // Digest in base64; empty when the hash value is not supported.
  virtual std::string GetDataDigest(const unsigned char* data, unsigned int length, int hash) = 0;
  // Checks a base64 signature of the data with the certificate's public key.
  virtual bool VerifySignature(const std::string& data, const std::string& signatureBase64,
                               int hash) = 0;
  // Replaces the certificate by the DER certificate given in base64 (public part only). An
  // object holding a private key refuses (false, certificate kept) a certificate of another key.
  virtual bool LoadFromBase64(const std::string& base64) = 0;
  // Hash values derived from the certificate's signature algorithm; caches the first
  // (0 for an empty list). Without certificate: empty, cache unchanged.
  virtual std::vector<int> GetSignatureAlgorithms() = 0;
  // The cached hash algorithm, computed first while it is still 1.
  virtual int GetHashAlgorithm() = 0;
  virtual bool IsGost() = 0;
  // `parentWindowHandle` is the address of the parent window handle, or null.
  // 1 chosen, 0 cancelled or failed, -1 not supported by this back end.
  virtual int ChooseFromStore(void* parentWindowHandle) = 0;
  // Result of the system viewer; 0 without certificate; -1 not supported.
  virtual int ShowCertificate(void* parentWindowHandle) = 0;
  // Printable dump of the certificate; empty when not supported.
  virtual std::string GetTextDump() = 0;
};

// Display record of a certificate, copied by value across the library boundary.
class SEALKIT_EXPORT CCertificateInfo {
 public:
  std::wstring Name;              // GetSubjectName
  std::string Date;               // GetValidityText
  std::string Id;                 // GetId
  std::string CertificateBase64;  // GetCertificateBase64
};

namespace NSCertificate {

// A new empty certificate object: kind 0 or 2 the store back end, 1 the file back end,
// null for any other kind. The caller owns it.
SEALKIT_EXPORT ICertificate* CreateInstance(const int& kind);

// A file-back-end object holding a private key and a certificate, or null when either
// cannot be read or the key is not the certificate's. When one path is empty the other file (say a
// PKCS#12 container) serves for both. Passwords are UTF-8; an empty password means none. The caller
// owns the result.
SEALKIT_EXPORT ICertificate* FromFiles(const std::wstring& keyPath, const std::string& keyPassword,
                                       const std::wstring& certPath,
                                       const std::string& certPassword);
// The same over memory; a null pointer means "use the other block".
SEALKIT_EXPORT ICertificate* FromFilesRaw(const unsigned char* keyData, unsigned int keyLength,
                                          const std::string& keyPassword,
                                          const unsigned char* certData, unsigned int certLength,
                                          const std::string& certPassword);

// Load status of a key and a certificate that were both read but do not belong together (the
// key is not the private half of the certificate's public key). Such a pair is refused: its
// signatures would name a certificate whose key never made them.
constexpr int kKeyNotOfCertificate = 5;
// FromFiles and FromFilesRaw telling in `status` (may be null) why null came back: 1 a file or
// block unreadable or in no known format, 4 a password problem, kKeyNotOfCertificate; with an
// object, how its certificate was read (0 PEM or DER, 2 PKCS#12).
SEALKIT_EXPORT ICertificate* FromFiles(const std::wstring& keyPath, const std::string& keyPassword,
                                       const std::wstring& certPath,
                                       const std::string& certPassword, int* status);
SEALKIT_EXPORT ICertificate* FromFilesRaw(const unsigned char* keyData, unsigned int keyLength,
                                          const std::string& keyPassword,
                                          const unsigned char* certData, unsigned int certLength,
                                          const std::string& certPassword, int* status);

// The store certificate whose GetId equals `id`, or null. The caller owns it.
SEALKIT_EXPORT ICertificate* GetById(const std::string& id);
// The record of the store certificate matching the login name, or an empty record.
SEALKIT_EXPORT CCertificateInfo GetDefault();
// GetSubjectName, GetValidityText, GetId and GetCertificateBase64 of a certificate that
// must not be null.
SEALKIT_EXPORT CCertificateInfo GetInfo(ICertificate* certificate);

// Digest-method and signature-method URIs of a hash value (unknown values: SHA-1).
SEALKIT_EXPORT std::string GetDigestMethodA(const int& hash);
SEALKIT_EXPORT std::wstring GetDigestMethod(const int& hash);
SEALKIT_EXPORT std::string GetSignatureMethodA(const int& hash);
SEALKIT_EXPORT std::wstring GetSignatureMethod(const int& hash);
// Hash value of a digest-method or signature-method URI, compared exactly; 1 when unknown.
SEALKIT_EXPORT int GetOOXMLHashAlg(const std::string& uri);

}  // namespace NSCertificate
