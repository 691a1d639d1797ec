#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

#include "DataVersion.h"
#include "RsaKeyPair.h"

#include <sealkit/OpenSslFunctions.h>
#include <tessel/StringUtils.h>

#include <cstring>
#include <limits>
#include <memory>

namespace kel_client_renderer {

using namespace native_args;

namespace {

// The AES-256 key sealkit derives is 32 bytes.
constexpr size_t kAesKeyLength = 32;

struct OpensslBufferFree {
  void operator()(unsigned char* data) const { NSOpenSSL::openssl_free(data); }
};
using OpensslBuffer = std::unique_ptr<unsigned char, OpensslBufferFree>;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.c_str());
}

// A text past the hash function's unsigned int count has no hash rather than the hash of
// its start.
std::string HashText(const std::string& text, int algorithm) {
  if (text.size() > std::numeric_limits<unsigned int>::max()) return std::string();
  unsigned int length = 0;
  OpensslBuffer digest(
      NSOpenSSL::GetHash(Bytes(text), static_cast<unsigned int>(text.size()), algorithm, length));
  return digest ? NSOpenSSL::Serialize(digest.get(), length, 1) : std::string();
}

// [private key PEM, public key PEM]; two empty strings when generation fails, so that
// a page reading both entries gets the same empty answer as every other failure.
CefRefPtr<CefV8Value> CreateRsaKeys() {
  std::string publicPem, privatePem;
  MakeRsaKeyPair(publicPem, privatePem);
  CefRefPtr<CefV8Value> pair = CefV8Value::CreateArray(2);
  pair->SetValue(0, CefV8Value::CreateString(privatePem));
  pair->SetValue(1, CefV8Value::CreateString(publicPem));
  explicit_bzero(&privatePem[0], privatePem.size());
  return pair;
}

// Pages write the key's line breaks as "&#xA" where a text field cannot hold them.
std::string EncryptPublic(const std::string& publicKey, const std::string& text) {
  std::string pem = publicKey;
  NSStringUtils::string_replaceA(pem, "&#xA", "\n");
  std::string output;
  return NSOpenSSL::RSA_EncryptPublic_desktop(Bytes(pem), text, output) ? output : std::string();
}

std::string DecryptPrivate(const std::string& privateKey, const std::string& data) {
  std::string output;
  return NSOpenSSL::RSA_DecryptPrivate_desktop(Bytes(privateKey), data, output) ? output
                                                                                : std::string();
}

}  // namespace

void CKelEditorNativeV8Handler::OpensslKeyFree::operator()(unsigned char* key) const {
  explicit_bzero(key, kAesKeyLength);
  NSOpenSSL::openssl_free(key);
}

// The page's AES key is derived once, at CryptoAES_Init; encryption and decryption
// use it as it stands.
struct CKelEditorNativeV8Handler::CryptoMethods {
  using Self = CKelEditorNativeV8Handler;

  static void AesInit(Self& h, MethodCall& c) {
    // A second argument only selects the password itself as the salt.
    const std::string password = Utf8Arg(c.args, 0);
    h.aesKey_.reset(
        NSOpenSSL::PBKDF2_desktop_GCM(password, c.args.size() >= 2 ? password : std::string()));
  }

  static void AesClean(Self& h, MethodCall&) { h.aesKey_.reset(); }

  static void AesEncrypt(Self& h, MethodCall& c) {
    std::string output;
    if (!h.aesKey_ ||
        !NSOpenSSL::AES_Encrypt_desktop_GCM(h.aesKey_.get(), Utf8Arg(c.args, 0), output))
      output.clear();
    c.retval = CefV8Value::CreateString(output);
  }

  static void AesDecrypt(Self& h, MethodCall& c) {
    const std::string data = Utf8Arg(c.args, 0);
    const NSDataVersion::DataVersion version = NSDataVersion::ParseDataVersion(data);
    const int start = version.version == 2 ? static_cast<int>(version.prefixLength) : 0;
    std::string output;
    if (!h.aesKey_ || !NSOpenSSL::AES_Decrypt_desktop_GCM(h.aesKey_.get(), data, output, start))
      output.clear();
    c.retval = CefV8Value::CreateString(output);
  }

  static void RsaCreateKeys(Self&, MethodCall& c) { c.retval = CreateRsaKeys(); }

  static void RsaEncryptPublic(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateString(EncryptPublic(Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)));
  }

  static void RsaDecryptPrivate(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateString(DecryptPrivate(Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)));
  }

  static void GetHash(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateString(HashText(Utf8Arg(c.args, 0), IntArg(c.args, 1)));
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::CryptoRows() {
  using M = CryptoMethods;
  static const std::vector<MethodRow> rows = {
      {"CryptoAES_Init", &M::AesInit},
      {"CryptoAES_Clean", &M::AesClean},
      {"CryptoAES_Encrypt", &M::AesEncrypt},
      {"CryptoAES_Decrypt", &M::AesDecrypt},
      {"CryproRSA_CreateKeys", &M::RsaCreateKeys},
      {"CryproRSA_EncryptPublic", &M::RsaEncryptPublic},
      {"CryproRSA_DecryptPrivate", &M::RsaDecryptPrivate},
      {"CryptoGetHash", &M::GetHash},
  };
  return rows;
}

}  // namespace kel_client_renderer
