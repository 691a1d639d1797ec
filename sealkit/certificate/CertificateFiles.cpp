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
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string FileId(const std::wstring& keyPath, const std::wstring& certPath) {
  const std::string handle = RandomHandle();
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(keyPath) + kIdSeparator + handle +
         kIdSeparator + NSFile::CUtf8Converter::GetUtf8StringFromUnicode(certPath) + kIdSeparator +
         handle;
}

// Key first, then certificate; null unless both load.
std::unique_ptr<CCertificate_openssl> Load(const unsigned char* keyData, size_t keyLength,
                                           const std::string& keyPassword,
                                           const unsigned char* certData, size_t certLength,
                                           const std::string& certPassword) {
  auto certificate = std::make_unique<CCertificate_openssl>();
  EvpPkeyPtr key;
  if (!IsLoaded(ReadPrivateKey(keyData, keyLength, keyPassword, &key))) return nullptr;
  certificate->SetPrivateKey(std::move(key));
  X509Ptr x509;
  if (!IsLoaded(ReadCertificate(certData, certLength, certPassword, &x509))) return nullptr;
  certificate->SetCertificate(std::move(x509));
  return certificate;
}

}  // namespace
}  // namespace sealkit

namespace NSCertificate {

ICertificate* FromFiles(const std::wstring& keyPath, const std::string& keyPassword,
                        const std::wstring& certPath, const std::string& certPassword) {
  std::wstring keyFile = keyPath, certFile = certPath;
  std::string keySecret = keyPassword, certSecret = certPassword;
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
  auto certificate = sealkit::Load(keyBytes.data(), keyBytes.size(), keySecret, certBytes.data(),
                                   certBytes.size(), certSecret);
  if (!certificate) return nullptr;
  certificate->SetId(sealkit::FileId(keyFile, certFile));
  certificate->GetSignatureAlgorithms();
  return certificate.release();
}

ICertificate* FromFilesRaw(const unsigned char* keyData, unsigned int keyLength,
                           const std::string& keyPassword, const unsigned char* certData,
                           unsigned int certLength, const std::string& certPassword) {
  std::string keySecret = keyPassword, certSecret = certPassword;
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
  auto certificate = sealkit::Load(keyData, keyLength, keySecret, certData, certLength, certSecret);
  if (!certificate) return nullptr;
  certificate->GetSignatureAlgorithms();
  return certificate.release();
}

}  // namespace NSCertificate
