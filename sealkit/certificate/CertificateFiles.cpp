// NSCertificate::FromFiles and FromFilesRaw: file-back-end certificates with their keys.
#include <sealkit/Certificate.h>

#include "CertificateOpenssl_p.h"
#include "CertificateReaders_p.h"

#include <tessel/File.h>

#include <openssl/rand.h>

#include <memory>

namespace sealkit {
namespace {

constexpr char kIdSeparator[] = ";;;;;;;Vantor;;;;;;;";

// Stands in the id where the passwords used to be: ids are shown to pages and kept in
// lists, so they must not reveal secrets, yet each loaded object gets its own id.
std::string RandomHandle() {
  unsigned char bytes[16];
  // Without random bytes the handle is empty, and the id then holds nothing between its
  // separators; loading still goes on.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    // High half first: the byte 0x3A becomes "3a", so 16 bytes make 32 characters.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// The id has four fields: key path, handle, certificate path, handle. One handle fills both
// password places, so the two are equal even when the files had different passwords.
std::string FileId(const std::wstring& keyPath, const std::wstring& certPath) {
  const std::string handle = RandomHandle();
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(keyPath) + kIdSeparator + handle +
         kIdSeparator + NSFile::CUtf8Converter::GetUtf8StringFromUnicode(certPath) + kIdSeparator +
         handle;
}

// Key first, then certificate; null unless both load and the key is the certificate's.
// `status` takes the load status of the certificate, or the first failure.
std::unique_ptr<CCertificate_openssl> Load(const unsigned char* keyData, size_t keyLength,
                                           const std::string& keyPassword,
                                           const unsigned char* certData, size_t certLength,
                                           const std::string& certPassword, int& status) {
  EvpPkeyPtr key;
  status = ReadPrivateKey(keyData, keyLength, keyPassword, &key);
  if (!IsLoaded(status)) return nullptr;
  X509Ptr x509;
  // This replaces the key's status, so after a full success the caller sees how the certificate
  // loaded, not how the key did.
  status = ReadCertificate(certData, certLength, certPassword, &x509);
  if (!IsLoaded(status)) return nullptr;
  // Both parts can load and still not belong together; the mismatch gets its own status so that it
  // can be told from a failed read.
  if (!KeyBelongsToCertificate(x509.get(), key.get())) {
    status = kKeyMismatch;
    return nullptr;
  }
  auto certificate = std::make_unique<CCertificate_openssl>();
  // Ownership of both parts moves into the new object; key and x509 must not be used after this.
  certificate->SetPrivateKey(std::move(key));
  certificate->SetCertificate(std::move(x509));
  return certificate;
}

void Tell(int* status, int value) {
  if (status) *status = value;
}

}  // namespace
}  // namespace sealkit

namespace NSCertificate {

// Status numbers pass from sealkit to the callers of this namespace unconverted, so both constants
// must keep one value.
static_assert(kKeyNotOfCertificate == sealkit::kKeyMismatch, "one status, two names");

ICertificate* FromFiles(const std::wstring& keyPath, const std::string& keyPassword,
                        const std::wstring& certPath, const std::string& certPassword) {
  return FromFiles(keyPath, keyPassword, certPath, certPassword, nullptr);
}

ICertificate* FromFiles(const std::wstring& keyPath, const std::string& keyPassword,
                        const std::wstring& certPath, const std::string& certPassword,
                        int* status) {
  // Set before any work, so that the early return for an unreadable file already reports a
  // failure.
  sealkit::Tell(status, sealkit::kLoadFailed);
  std::wstring keyFile = keyPath, certFile = certPath;
  std::string keySecret = keyPassword, certSecret = certPassword;
  // An empty path means one file holds both parts, and the password goes with the file: with key
  // path "a.pfx" and password "p" but no certificate path, "a.pfx" is opened with "p" for both and
  // certPassword is ignored.
  if (certFile.empty()) {
    certFile = keyFile;
    certSecret = keySecret;
  } else if (keyFile.empty()) {
    keyFile = certFile;
    keySecret = certSecret;
  }
  std::vector<uint8_t> keyBytes, certBytes;
  if (!NSFile::CFileBinary::ReadAllBytes(keyFile, keyBytes) ||
      !NSFile::CFileBinary::ReadAllBytes(certFile, certBytes)) {
    return nullptr;
  }
  int loaded = sealkit::kLoadFailed;
  auto certificate = sealkit::Load(keyBytes.data(), keyBytes.size(), keySecret, certBytes.data(),
                                   certBytes.size(), certSecret, loaded);
  // Comes before the null check so that the reason for a failure reaches the caller as well.
  sealkit::Tell(status, loaded);
  if (!certificate) return nullptr;
  // Takes the paths after the substitution above, so a single file appears in both path fields of
  // the id.
  certificate->SetId(sealkit::FileId(keyFile, certFile));
  certificate->GetSignatureAlgorithms();
  // The caller owns the returned object.
  return certificate.release();
}

ICertificate* FromFilesRaw(const unsigned char* keyData, unsigned int keyLength,
                           const std::string& keyPassword, const unsigned char* certData,
                           unsigned int certLength, const std::string& certPassword) {
  return FromFilesRaw(keyData, keyLength, keyPassword, certData, certLength, certPassword, nullptr);
}

ICertificate* FromFilesRaw(const unsigned char* keyData, unsigned int keyLength,
                           const std::string& keyPassword, const unsigned char* certData,
                           unsigned int certLength, const std::string& certPassword, int* status) {
  sealkit::Tell(status, sealkit::kLoadFailed);
  std::string keySecret = keyPassword, certSecret = certPassword;
  // A null pointer, not a zero length, marks the absent part, and the present part lends its data,
  // length and password. If both are null, both blocks copy null and the check after them returns
  // null with the load-failed status.
  if (!certData) {
    certData = keyData;
    certLength = keyLength;
    certSecret = keySecret;
  }
  if (!keyData) {
    keyData = certData;
    keyLength = certLength;
    keySecret = certSecret;
  }
  if (!keyData) return nullptr;
  int loaded = sealkit::kLoadFailed;
  auto certificate =
      sealkit::Load(keyData, keyLength, keySecret, certData, certLength, certSecret, loaded);
  sealkit::Tell(status, loaded);
  if (!certificate) return nullptr;
  // No id is set on this path: there are no file paths to build one from.
  certificate->GetSignatureAlgorithms();
  return certificate.release();
}

}  // namespace NSCertificate
