// Not part of the interface: the store back end of ICertificate as far as it works
// without a certificate store: it never holds a certificate, and it hashes the way the
// store's providers do.
#pragma once

#include <sealkit/Certificate.h>

namespace sealkit {

class CCertificate_mscrypto final : public ICertificate {
 public:
  CCertificate_mscrypto() = default;
  ~CCertificate_mscrypto() override = default;
  CCertificate_mscrypto(const CCertificate_mscrypto&) = delete;
  CCertificate_mscrypto& operator=(const CCertificate_mscrypto&) = delete;

  int GetType() override { return 2; }
  std::string GetSerialNumber() override { return {}; }
  std::wstring GetSubjectName() override { return {}; }
  std::wstring GetIssuerName() override { return {}; }
  std::string GetCertificateBase64() override { return {}; }
  std::string GetCertificateDigest() override { return {}; }
  std::string GetValidityText() override { return {}; }
  std::string GetId() override { return {}; }
  int GetStatus() override { return 0; }
  std::string SignText(const std::string&) override { return {}; }
  std::string SignData(const unsigned char*, unsigned int) override { return {}; }
  bool SignPkcs7Detached(const unsigned char*, unsigned int, unsigned char*& out,
                         unsigned int& outLength) override;
  std::string GetFileDigest(const std::wstring& path, int hash) override;
  std::string GetTextDigest(const std::string& text, int hash) override;
  std::string GetDataDigest(const unsigned char* data, unsigned int length, int hash) override;
  bool VerifySignature(const std::string&, const std::string&, int) override { return false; }
  bool LoadFromBase64(const std::string&) override { return false; }
  std::vector<int> GetSignatureAlgorithms() override { return {}; }
  int GetHashAlgorithm() override { return m_hashAlgorithm; }
  bool IsGost() override { return false; }
  int ChooseFromStore(void*) override { return 0; }
  int ShowCertificate(void*) override { return 0; }
  std::string GetTextDump() override { return {}; }

 private:
  int m_hashAlgorithm = OOXMLHashAlg::INVALID;
};

}  // namespace sealkit
