// NSOpenSSL buffers, one-shot hashes, PBKDF2 and the byte serialiser.
#include <sealkit/OpenSslFunctions.h>

#include <sealkit/Certificate.h>

#include "../base/Base64Text_p.h"
#include "../base/OpenSslSupport_p.h"
#include "DesktopKeys_p.h"

#include <openssl/err.h>

#include <climits>
#include <cstdlib>

namespace NSOpenSSL {

unsigned char* openssl_alloc(unsigned int size) {
  return static_cast<unsigned char*>(std::malloc(size));
}

void openssl_free(unsigned char* data) {
  std::free(data);
}

unsigned char* GetHash(const unsigned char* data, const unsigned int& length, const int& hash,
                       unsigned int& outLength) {
  outLength = 0;
  const EVP_MD* digest = sealkit::DigestOrNull(hash);
  if (!digest || (!data && length)) return nullptr;
  sealkit::EnsureOpenSslReady();
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  static const unsigned char kNothing = 0;
  if (EVP_Digest(data ? data : &kNothing, length, value, &size, digest, nullptr) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  unsigned char* result = sealkit::MallocCopy(value, size);
  if (result) outLength = size;
  return result;
}

unsigned int GetHashSize(const int& hash) {
  const EVP_MD* digest = sealkit::DigestOrNull(hash);
  return digest ? static_cast<unsigned int>(EVP_MD_get_size(digest)) : 0;
}

unsigned char* PBKDF2(const char* password, int passwordLength, const unsigned char* salt,
                      int saltLength, int hash, int keyLength) {
  if (passwordLength < 0 || saltLength < 0 || keyLength <= 0 || (!password && passwordLength) ||
      (!salt && saltLength)) {
    return nullptr;
  }
  sealkit::EnsureOpenSslReady();
  constexpr int kIterations = 1000;
  auto* key = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(keyLength)));
  if (!key) return nullptr;
  if (PKCS5_PBKDF2_HMAC(password ? password : "", passwordLength, salt, saltLength, kIterations,
                        sealkit::DigestOrSha1(hash), keyLength, key) != 1) {
    ERR_clear_error();
    std::free(key);
    return nullptr;
  }
  return key;
}

unsigned char* PBKDF2_desktop(const std::string& password, const std::string& salt) {
  return sealkit::DeriveDesktopKey(password, salt, sealkit::kCbcKeyMaterialLength);
}

unsigned char* PBKDF2_desktop_GCM(const std::string& password, const std::string& salt) {
  return sealkit::DeriveDesktopKey(password, salt, sealkit::kGcmKeyLength);
}

std::string Serialize(const unsigned char* data, const unsigned int& length, const int& type) {
  if (!data && length) return {};
  switch (type) {
    case 0:
      return sealkit::EncodeBase64(data, length, sealkit::Base64Layout::OneLine);
    case 1: {
      static const char kDigits[] = "0123456789ABCDEF";
      std::string text;
      text.reserve(2 * static_cast<size_t>(length));
      for (unsigned int i = 0; i < length; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
      }
      return text;
    }
    case 2:
      return length ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
    default:
      return {};
  }
}

}  // namespace NSOpenSSL

namespace sealkit {

unsigned char* DeriveDesktopKey(const std::string& password, const std::string& salt,
                                int keyLength) {
  if (password.size() > static_cast<size_t>(INT_MAX) || salt.size() > static_cast<size_t>(INT_MAX))
    return nullptr;
  const auto* passwordBytes = reinterpret_cast<const unsigned char*>(password.data());
  std::string saltBytes = salt;
  if (saltBytes.empty()) {
    unsigned int size = 0;
    unsigned char* digest = NSOpenSSL::GetHash(
        passwordBytes, static_cast<unsigned int>(password.size()), OOXMLHashAlg::SHA512, size);
    if (!digest) return nullptr;
    saltBytes.assign(reinterpret_cast<const char*>(digest), size);
    NSOpenSSL::openssl_free(digest);
  }
  return NSOpenSSL::PBKDF2(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(saltBytes.data()),
                           static_cast<int>(saltBytes.size()), OOXMLHashAlg::SHA256, keyLength);
}

}  // namespace sealkit
