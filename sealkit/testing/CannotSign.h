// A certificate that cannot sign, for tests of what a failed signing leaves: every slot
// forwards to a real certificate except the signing ones, which make nothing.
#pragma once

#include <string>
#include <vector>

#include <sealkit/Certificate.h>

namespace sealkit_testing {

// Lets a signing run get as far as the signature itself: identity, algorithms and digests come
// from the real certificate, so the work before that step goes on as usual and the failure comes
// at the signature.
class CannotSign : public ICertificate {
 public:
  // The real certificate is borrowed, so it must outlive this object, and it must not be null
  // because the forwarding methods use it unchecked.
  explicit CannotSign(ICertificate* real) : m_real(real) {}
  int GetType() override { return m_real->GetType(); }
  std::string GetSerialNumber() override { return m_real->GetSerialNumber(); }
  std::wstring GetSubjectName() override { return m_real->GetSubjectName(); }
  std::wstring GetIssuerName() override { return m_real->GetIssuerName(); }
  std::string GetCertificateBase64() override { return m_real->GetCertificateBase64(); }
  std::string GetCertificateDigest() override { return m_real->GetCertificateDigest(); }
  std::string GetValidityText() override { return m_real->GetValidityText(); }
  std::string GetId() override { return m_real->GetId(); }
  int GetStatus() override { return m_real->GetStatus(); }
  // An empty string is how this method and SignData show that no signature was made.
  std::string SignText(const std::string&) override { return std::string(); }
  std::string SignData(const unsigned char*, unsigned int) override { return std::string(); }
  // Returns false without setting the output buffer or its length.
  bool SignPkcs7Detached(const unsigned char*, unsigned int, unsigned char*&,
                         unsigned int&) override {
    return false;
  }
  std::string GetFileDigest(const std::wstring& path, int hash) override {
    return m_real->GetFileDigest(path, hash);
  }
  std::string GetTextDigest(const std::string& text, int hash) override {
    return m_real->GetTextDigest(text, hash);
  }
  std::string GetDataDigest(const unsigned char* data, unsigned int length, int hash) override {
    return m_real->GetDataDigest(data, length, hash);
  }
  // Verification is not forwarded: it fails for whatever signature is passed in.
  bool VerifySignature(const std::string&, const std::string&, int) override { return false; }
  // Loading is refused, so the real certificate cannot be replaced through this wrapper.
  bool LoadFromBase64(const std::string&) override { return false; }
  std::vector<int> GetSignatureAlgorithms() override { return m_real->GetSignatureAlgorithms(); }
  int GetHashAlgorithm() override { return m_real->GetHashAlgorithm(); }
  // A fixed answer that does not depend on the real certificate.
  bool IsGost() override { return false; }
  int ChooseFromStore(void*) override { return 0; }
  int ShowCertificate(void*) override { return 0; }
  std::string GetTextDump() override { return std::string(); }

 private:
  // Not owned, and not deleted here.
  ICertificate* m_real;
};

}  // namespace sealkit_testing
