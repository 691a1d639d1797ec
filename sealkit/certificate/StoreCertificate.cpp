#include "StoreCertificate_p.h"

#include "CertificateOpenssl_p.h"

#include <tessel/File.h>

namespace sealkit {
namespace {

// The store's providers: SHA-256 and SHA-512 from the AES provider, SHA-1 for every
// other value from the full RSA provider, which refuses SHA-384, the EdDSA value and
// the GOST digests (no GOST provider here).
int StoreDigest(int hash) {
  switch (hash) {
    case OOXMLHashAlg::SHA256:
    case OOXMLHashAlg::SHA512:
      return hash;
    case OOXMLHashAlg::INVALID:
    case OOXMLHashAlg::SHA384:
    case OOXMLHashAlg::ED25519:
    case OOXMLHashAlg::GOST_GOST3411:
    case OOXMLHashAlg::GOST_GOST3411_2012_256:
    case OOXMLHashAlg::GOST_GOST3411_2012_512:
      return OOXMLHashAlg::INVALID;
    default:
      return OOXMLHashAlg::SHA1;
  }
}

}  // namespace

bool CCertificate_mscrypto::SignPkcs7Detached(const unsigned char*, unsigned int,
                                              unsigned char*& out, unsigned int& outLength) {
  out = nullptr;
  outLength = 0;
  return false;
}

std::string CCertificate_mscrypto::GetFileDigest(const std::wstring& path, int hash) {
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes) || bytes.empty()) return {};
  return GetDataDigest(bytes.data(), static_cast<unsigned int>(bytes.size()), hash);
}

std::string CCertificate_mscrypto::GetTextDigest(const std::string& text, int hash) {
  return GetDataDigest(reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<unsigned int>(text.size()), hash);
}

std::string CCertificate_mscrypto::GetDataDigest(const unsigned char* data, unsigned int length,
                                                 int hash) {
  return DigestBase64(data, length, StoreDigest(hash));
}

}  // namespace sealkit
