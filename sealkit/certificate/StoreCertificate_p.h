// Not part of the interface: the store back end of ICertificate, over the CryptoAPI calls
// of the user's "MY" certificate store.
#pragma once

#include <sealkit/Certificate.h>

#include <win/wincrypt.h>

#include <functional>
#include <string>
#include <vector>

namespace sealkit {

class CCertificate_mscrypto final : public ICertificate {
 public:
  CCertificate_mscrypto() = default;
  // Over a context of a store search; with `ownsContext` the object frees it.
  CCertificate_mscrypto(PCCERT_CONTEXT context, bool ownsContext);
  ~CCertificate_mscrypto() override;
  CCertificate_mscrypto(const CCertificate_mscrypto&) = delete;
  CCertificate_mscrypto& operator=(const CCertificate_mscrypto&) = delete;

  int GetType() override { return 2; }
  std::string GetSerialNumber() override;
  std::wstring GetSubjectName() override;
  std::wstring GetIssuerName() override;
  std::string GetCertificateBase64() override;
  std::string GetCertificateDigest() override;
  std::string GetValidityText() override;
  std::string GetId() override { return GetSerialNumber(); }
  int GetStatus() override { return 0; }
  std::string SignText(const std::string& text) override;
  std::string SignData(const unsigned char* data, unsigned int length) override;
  bool SignPkcs7Detached(const unsigned char*, unsigned int, unsigned char*& out,
                         unsigned int& outLength) override;
  std::string GetFileDigest(const std::wstring& path, int hash) override;
  std::string GetTextDigest(const std::string& text, int hash) override;
  std::string GetDataDigest(const unsigned char* data, unsigned int length, int hash) override;
  bool VerifySignature(const std::string& data, const std::string& signatureBase64,
                       int hash) override;
  bool LoadFromBase64(const std::string& base64) override;
  std::vector<int> GetSignatureAlgorithms() override;
  int GetHashAlgorithm() override;
  bool IsGost() override;
  int ChooseFromStore(void* parentWindowHandle) override;
  int ShowCertificate(void* parentWindowHandle) override;
  std::string GetTextDump() override { return {}; }

  // The ALG_ID and provider type of a hash value.
  static ALG_ID HashAlgId(int hash);
  static DWORD ProviderType(int hash);

 private:
  std::wstring Name(DWORD flags);
  // A hash object of the ALG_ID on the provider; 0 on failure.
  HCRYPTHASH CreateHash(HCRYPTPROV provider);
  // The base64 digest of what `feed` hands a new hash object; empty when anything fails.
  static std::string Digest(int hash, const std::function<bool(HCRYPTHASH)>& feed);
  void FreeContext();

  HCERTSTORE m_store = nullptr;
  PCCERT_CONTEXT m_context = nullptr;
  bool m_ownsContext = false;
  std::vector<unsigned char> m_decoded;
  int m_hashAlgorithm = OOXMLHashAlg::INVALID;
};

}  // namespace sealkit
