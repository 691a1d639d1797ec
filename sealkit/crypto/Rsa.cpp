// RSA-2048 key pairs and RSA-OAEP encryption with PEM keys.
#include <sealkit/OpenSslFunctions.h>

#include "../base/Base64Text_p.h"
#include "../base/OpenSslSupport_p.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace sealkit {
namespace {

// Never prompt: the private key texts handled here are unencrypted.
int NoPassword(char*, int, int, void*) {
  return -1;
}

// The PEM text with a closing zero byte in a malloc buffer, or null.
unsigned char* PemText(EVP_PKEY* key, bool privatePart) {
  BioPtr bio = NewMemoryBio();
  if (!bio) return nullptr;
  const int written = privatePart ? PEM_write_bio_PrivateKey_traditional(
                                        bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                                  : PEM_write_bio_PUBKEY(bio.get(), key);
  const std::string text = written == 1 ? MemoryBioText(bio.get()) : std::string();
  if (text.empty()) return nullptr;
  auto* buffer = static_cast<unsigned char*>(std::malloc(text.size() + 1));
  if (!buffer) return nullptr;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

EvpPkeyPtr ReadPemKey(const unsigned char* pem, bool privatePart) {
  if (!pem) return nullptr;
  BioPtr bio = MemoryBioOver(pem, std::strlen(reinterpret_cast<const char*>(pem)));
  if (!bio) return nullptr;
  return EvpPkeyPtr(privatePart ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr)
                                : PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassword, nullptr));
}

// OAEP encryption or decryption into `result`; false when nothing was produced.
bool RunOaep(const unsigned char* pem, bool encrypt, const unsigned char* data, size_t length,
             std::vector<unsigned char>& result) {
  EnsureOpenSslReady();
  EvpPkeyPtr key = ReadPemKey(pem, !encrypt);
  EvpPkeyCtxPtr context(key ? EVP_PKEY_CTX_new(key.get(), nullptr) : nullptr);
  static const unsigned char kNothing = 0;
  if (!data) data = &kNothing;
  size_t size = 0;
  bool done = context &&
              (encrypt ? EVP_PKEY_encrypt_init(context.get())
                       : EVP_PKEY_decrypt_init(context.get())) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) == 1 &&
              (encrypt ? EVP_PKEY_encrypt(context.get(), nullptr, &size, data, length)
                       : EVP_PKEY_decrypt(context.get(), nullptr, &size, data, length)) == 1;
  if (done) {
    result.resize(size);
    done = (encrypt ? EVP_PKEY_encrypt(context.get(), result.data(), &size, data, length)
                    : EVP_PKEY_decrypt(context.get(), result.data(), &size, data, length)) == 1;
    result.resize(done ? size : 0);
  }
  ERR_clear_error();
  return done && !result.empty();
}

bool OaepToBuffer(const unsigned char* pem, bool encrypt, const unsigned char* data,
                  unsigned int length, unsigned char*& out, unsigned int& outLength) {
  std::vector<unsigned char> result;
  if ((!data && length) || !RunOaep(pem, encrypt, data, length, result)) return false;
  unsigned char* buffer = MallocCopy(result.data(), result.size());
  if (!buffer) return false;
  out = buffer;
  outLength = static_cast<unsigned int>(result.size());
  return true;
}

}  // namespace
}  // namespace sealkit

namespace NSOpenSSL {

bool RSA_GenerateKeys(unsigned char*& publicKeyPem, unsigned char*& privateKeyPem) {
  publicKeyPem = nullptr;
  privateKeyPem = nullptr;
  sealkit::EnsureOpenSslReady();
  sealkit::EvpPkeyPtr key(EVP_RSA_gen(2048));  // public exponent 65537
  if (key) {
    publicKeyPem = sealkit::PemText(key.get(), false);
    privateKeyPem = sealkit::PemText(key.get(), true);
  }
  ERR_clear_error();
  if (publicKeyPem && privateKeyPem) return true;
  openssl_free(publicKeyPem);
  openssl_free(privateKeyPem);
  publicKeyPem = nullptr;
  privateKeyPem = nullptr;
  return false;
}

bool RSA_EncryptPublic(const unsigned char* publicKeyPem, const unsigned char* data,
                       const unsigned int& length, unsigned char*& out, unsigned int& outLength) {
  return sealkit::OaepToBuffer(publicKeyPem, true, data, length, out, outLength);
}

bool RSA_DecryptPrivate(const unsigned char* privateKeyPem, const unsigned char* data,
                        const unsigned int& length, unsigned char*& out, unsigned int& outLength) {
  return sealkit::OaepToBuffer(privateKeyPem, false, data, length, out, outLength);
}

bool RSA_EncryptPublic_desktop(const unsigned char* publicKeyPem, const std::string& input,
                               std::string& output) {
  std::vector<unsigned char> cipher;
  if (!sealkit::RunOaep(publicKeyPem, true, reinterpret_cast<const unsigned char*>(input.data()),
                        input.size(), cipher)) {
    return false;
  }
  output = sealkit::EncodeBase64(cipher.data(), cipher.size(), sealkit::Base64Layout::OneLine);
  return true;
}

bool RSA_DecryptPrivate_desktop(const unsigned char* privateKeyPem, const std::string& input,
                                std::string& output) {
  std::vector<unsigned char> cipher, plain;
  if (!sealkit::DecodeBase64(input, cipher) ||
      !sealkit::RunOaep(privateKeyPem, false, cipher.data(), cipher.size(), plain)) {
    return false;
  }
  output.assign(plain.begin(), plain.end());
  return true;
}

}  // namespace NSOpenSSL
