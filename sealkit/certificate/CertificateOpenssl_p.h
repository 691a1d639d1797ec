// Not part of the interface: the file back end of ICertificate, over an X.509
// certificate and a private key read with OpenSSL.
#pragma once

#include <sealkit/Certificate.h>

#include "../base/OpenSslSupport_p.h"

#include <string>
#include <vector>

namespace sealkit {

class CCertificate_openssl final : public ICertificate {
 public:
  CCertificate_openssl();
  ~CCertificate_openssl() override;
  CCertificate_openssl(const CCertificate_openssl&) = delete;
  CCertificate_openssl& operator=(const CCertificate_openssl&) = delete;

  // Used while FromFiles and FromFilesRaw build an object.
  void SetPrivateKey(EvpPkeyPtr key) { m_key = std::move(key); }
  void SetCertificate(X509Ptr certificate) { m_certificate = std::move(certificate); }
  void SetId(std::string id) { m_id = std::move(id); }

  int GetType() override { return 1; }
  std::string GetSerialNumber() override;
  std::wstring GetSubjectName() override;
  std::wstring GetIssuerName() override;
  std::string GetCertificateBase64() override;
  std::string GetCertificateDigest() override;
  std::string GetValidityText() override;
  std::string GetId() override;
  int GetStatus() override { return 0; }
  std::string SignText(const std::string& text) override;
  std::string SignData(const unsigned char* data, unsigned int length) override;
  bool SignPkcs7Detached(const unsigned char* data, unsigned int length, unsigned char*& out,
                         unsigned int& outLength) override;
  std::string GetFileDigest(const std::wstring& path, int hash) override;
  std::string GetTextDigest(const std::string& text, int hash) override;
  std::string GetDataDigest(const unsigned char* data, unsigned int length, int hash) override;
  bool VerifySignature(const std::string& data, const std::string& signatureBase64,
                       int hash) override;
  bool LoadFromBase64(const std::string& base64) override;
  std::vector<int> GetSignatureAlgorithms() override;
  int GetHashAlgorithm() override;
  bool IsGost() override { return false; }
  int ChooseFromStore(void*) override { return -1; }
  int ShowCertificate(void*) override { return -1; }
  std::string GetTextDump() override;

 private:
  std::vector<unsigned char> CertificateDer() const;
  bool IsEdDsa();

  X509Ptr m_certificate;
  EvpPkeyPtr m_key;
  std::string m_id;
  int m_hashAlgorithm = OOXMLHashAlg::INVALID;
};

// Digest of the bytes in one-line base64 for the file back end's hash values (0, 2, 3,
// 4, 5, and 6 and 7 as SHA-512); empty for any other value.
std::string DigestBase64(const unsigned char* data, size_t length, int hash);
// The same digest of a file's bytes, read in chunks; empty for an empty or unreadable file.
std::string FileDigestBase64(const std::wstring& path, int hash);

}  // namespace sealkit
