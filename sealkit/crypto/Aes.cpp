// AES-256 in CBC mode (raw buffers and the desktop text) and in GCM mode ("VER2;" text).
#include <sealkit/OpenSslFunctions.h>

#include "../base/Base64Text_p.h"
#include "../base/OpenSslSupport_p.h"
#include "DesktopKeys_p.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace sealkit {
namespace {

// The one cipher type that CbcToBuffer accepts; any other makes it return false.
constexpr int kCbcType = 0;
constexpr int kGcmIvLength = 12;
constexpr int kGcmTagLength = 16;
// Bytes 0 to 11 are the IV, 12 to 27 the tag, and the cipher text starts at 28. Five bytes of text
// make a block of 33, which is 44 base64 characters.
constexpr int kGcmHeaderLength = kGcmIvLength + kGcmTagLength;  // IV, tag, then cipher text
const std::string kGcmPrefix = "VER2;";

// The buffers come from malloc, so they must go back through free and not delete.
struct MallocFree {
  void operator()(unsigned char* data) const { std::free(data); }
};
using MallocBytes = std::unique_ptr<unsigned char, MallocFree>;

// AES-256-CBC with PKCS#7 padding into `out`, which has room for length + 16 bytes.
// False when any step fails, including a final block that does not unpad.
bool RunCbc(bool encrypt, const unsigned char* key, const unsigned char* iv,
            const unsigned char* data, size_t length, unsigned char* out, size_t& outLength) {
  // Stands in for a null input pointer, which can occur only with length 0, as for an empty
  // vector's data().
  static const unsigned char kNothing = 0;
  EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  int updated = 0, finished = 0;
  // The steps stop at the first failure. EVP takes lengths as int, and the margin of 32 keeps the
  // padded total below INT_MAX. Padding always adds 1 to 16 bytes: 5 bytes encrypt to 16, and 16
  // bytes encrypt to 32.
  const bool done =
      context && length <= static_cast<size_t>(INT_MAX - 32) &&
      EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
      EVP_CipherUpdate(context.get(), out, &updated, data ? data : &kNothing,
                       static_cast<int>(length)) == 1 &&
      EVP_CipherFinal_ex(context.get(), out + updated, &finished) == 1;
  // A failed step leaves entries in the thread's OpenSSL error queue, where a later reader could
  // take them for its own.
  ERR_clear_error();
  outLength = done ? static_cast<size_t>(updated + finished) : 0;
  return done;
}

// Returns the result in a malloc buffer that passes to the caller, who has to free it. On failure
// out and outLength keep their old values.
bool CbcToBuffer(bool encrypt, int type, const unsigned char* key, const unsigned char* iv,
                 const unsigned char* data, unsigned int length, unsigned char*& out,
                 unsigned int& outLength) {
  // A null data pointer is accepted only for empty input.
  if (type != kCbcType || !key || !iv || (!data && length)) return false;
  EnsureOpenSslReady();
  // The sum is made in size_t, since an unsigned int could wrap for a length near its maximum and
  // give a buffer that is too small.
  MallocBytes buffer(static_cast<unsigned char*>(std::malloc(size_t{length} + kAesIvLength)));
  size_t produced = 0;
  if (!buffer || !RunCbc(encrypt, key, iv, data, length, buffer.get(), produced)) return false;
  out = buffer.release();
  outLength = static_cast<unsigned int>(produced);
  return true;
}

// Handles text in either direction: encryption takes plain text and gives base64, decryption the
// reverse. The key material is the AES key followed directly by the IV, 32 + 16 = 48 bytes, and
// its length is not checked here. The IV is not stored in the text, so decryption needs the same
// material. Output is assigned only on success.
bool CbcText(bool encrypt, const unsigned char* keyMaterial, const std::string& input,
             std::string& output) {
  if (!keyMaterial) return false;
  std::vector<unsigned char> in;
  if (encrypt) {
    in.assign(input.begin(), input.end());
  } else if (!DecodeBase64(input, in)) {
    return false;
  }
  EnsureOpenSslReady();
  // One block more than the input, because padding can add a full block: empty text encrypts to 16
  // bytes, or 24 base64 characters.
  std::vector<unsigned char> out(in.size() + kAesIvLength);
  size_t produced = 0;
  if (!RunCbc(encrypt, keyMaterial, keyMaterial + kAesKeyLength, in.data(), in.size(), out.data(),
              produced)) {
    return false;
  }
  output = encrypt ? EncodeBase64(out.data(), produced, Base64Layout::OneLine)
                   : std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced));
  return true;
}

// Derives a key of keyLength bytes, lends it to the callback and wipes it afterwards. The callback
// must not keep the pointer. If no key can be derived, it is not called and the result is false.
bool WithDerivedKey(const std::string& password, const std::string& salt, int keyLength,
                    const std::function<bool(const unsigned char*)>& use) {
  MallocBytes key(DeriveDesktopKey(password, salt, keyLength));
  const bool done = key && use(key.get());
  // Has to come before the buffer is freed at the end of the scope. OPENSSL_cleanse is used
  // because a compiler may drop a plain memset on memory that is about to be freed.
  if (key) OPENSSL_cleanse(key.get(), static_cast<size_t>(keyLength));
  return done;
}

// Builds IV, tag and cipher text in one block and returns it as base64 behind the prefix. A fresh
// random IV goes into each call, so equal texts give different results, and decryption reads it
// back from the block.
bool GcmEncrypt(const unsigned char* key, const std::string& input, std::string& output) {
  if (!key || input.size() > static_cast<size_t>(INT_MAX - kGcmHeaderLength)) return false;
  EnsureOpenSslReady();
  std::vector<unsigned char> block(input.size() + kGcmHeaderLength);
  EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  int updated = 0, finished = 0;
  // The order matters. The cipher is chosen first without a key, because the IV length must be set
  // before the IV is given. RAND_bytes fills the start of the block, which the second init then
  // reads as the IV. The tag exists only after the final step, so it is fetched last into the gap
  // left for it. GCM does not pad, so the cipher text is as long as the input.
  const bool done =
      context &&
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmIvLength, nullptr) == 1 &&
      RAND_bytes(block.data(), kGcmIvLength) == 1 &&
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key, block.data()) == 1 &&
      EVP_EncryptUpdate(context.get(), block.data() + kGcmHeaderLength, &updated,
                        reinterpret_cast<const unsigned char*>(input.data()),
                        static_cast<int>(input.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), block.data() + kGcmHeaderLength + updated, &finished) ==
          1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagLength,
                          block.data() + kGcmIvLength) == 1;
  ERR_clear_error();
  if (!done) return false;
  output = kGcmPrefix + EncodeBase64(block.data(), block.size(), Base64Layout::OneLine);
  return true;
}

// Reverses GcmEncrypt. The first prefixLength characters are skipped by count without being
// compared, so the caller has to know how long the prefix is: 5 for "VER2;".
bool GcmDecrypt(const unsigned char* key, const std::string& input, std::string& output,
                int prefixLength) {
  // The negative case is tested first, since the cast would turn it into a huge number.
  if (!key || prefixLength < 0 || static_cast<size_t>(prefixLength) > input.size()) return false;
  std::vector<unsigned char> block;
  // A block of exactly 28 bytes is accepted and stands for empty text; a shorter one cannot hold
  // the IV and the tag.
  if (!DecodeBase64(input.data() + prefixLength, input.size() - prefixLength, block) ||
      block.size() < static_cast<size_t>(kGcmHeaderLength) ||
      block.size() > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  EnsureOpenSslReady();
  const int cipherLength = static_cast<int>(block.size()) - kGcmHeaderLength;
  // The spare room also keeps the vector from being empty when there is no cipher text.
  std::vector<unsigned char> plain(static_cast<size_t>(cipherLength) + kAesIvLength);
  static const unsigned char kNothing = 0;
  EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
  int updated = 0, finished = 0;
  // The expected tag has to be set before the final step, which fails when it does not match the
  // key, IV and cipher text.
  const bool done =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmIvLength, nullptr) == 1 &&
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key, block.data()) == 1 &&
      EVP_DecryptUpdate(context.get(), plain.data(), &updated,
                        cipherLength ? block.data() + kGcmHeaderLength : &kNothing,
                        cipherLength) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagLength,
                          block.data() + kGcmIvLength) == 1 &&
      EVP_DecryptFinal_ex(context.get(), plain.data() + updated, &finished) == 1;
  ERR_clear_error();
  if (!done) return false;
  // Reached only after the tag has matched, so text that fails the check does not get to the
  // caller.
  output.assign(reinterpret_cast<const char*>(plain.data()),
                static_cast<size_t>(updated + finished));
  return true;
}

}  // namespace
}  // namespace sealkit

namespace NSOpenSSL {

// The caller owns the malloc buffer in out and releases it with free. It holds raw cipher bytes
// without the IV, which the caller has to keep for AES_Decrypt.
bool AES_Encrypt(int type, const unsigned char* key, const unsigned char* iv,
                 const unsigned char* data, const unsigned int& length, unsigned char*& out,
                 unsigned int& outLength) {
  return sealkit::CbcToBuffer(true, type, key, iv, data, length, out, outLength);
}

bool AES_Decrypt(int type, const unsigned char* key, const unsigned char* iv,
                 const unsigned char* data, const unsigned int& length, unsigned char*& out,
                 unsigned int& outLength) {
  return sealkit::CbcToBuffer(false, type, key, iv, data, length, out, outLength);
}

bool AES_Encrypt_desktop(const unsigned char* keyMaterial48, const std::string& input,
                         std::string& output) {
  return sealkit::CbcText(true, keyMaterial48, input, output);
}

// Key and IV both come from the password and salt, so AES_Decrypt_desktop needs the same pair to
// read the text.
bool AES_Encrypt_desktop(const std::string& password, const std::string& input, std::string& output,
                         const std::string& salt) {
  return sealkit::WithDerivedKey(
      password, salt, sealkit::kCbcKeyMaterialLength,
      [&](const unsigned char* key) { return sealkit::CbcText(true, key, input, output); });
}

bool AES_Decrypt_desktop(const unsigned char* keyMaterial48, const std::string& input,
                         std::string& output) {
  return sealkit::CbcText(false, keyMaterial48, input, output);
}

bool AES_Decrypt_desktop(const std::string& password, const std::string& input, std::string& output,
                         const std::string& salt) {
  return sealkit::WithDerivedKey(
      password, salt, sealkit::kCbcKeyMaterialLength,
      [&](const unsigned char* key) { return sealkit::CbcText(false, key, input, output); });
}

bool AES_Encrypt_desktop_GCM(const unsigned char* key32, const std::string& input,
                             std::string& output) {
  return sealkit::GcmEncrypt(key32, input, output);
}

// Only the key is derived here; the IV is random and travels inside the output.
bool AES_Encrypt_desktop_GCM(const std::string& password, const std::string& input,
                             std::string& output, const std::string& salt) {
  return sealkit::WithDerivedKey(
      password, salt, sealkit::kGcmKeyLength,
      [&](const unsigned char* key) { return sealkit::GcmEncrypt(key, input, output); });
}

bool AES_Decrypt_desktop_GCM(const unsigned char* key32, const std::string& input,
                             std::string& output, int prefixLength) {
  return sealkit::GcmDecrypt(key32, input, output, prefixLength);
}

// A wrong password or salt still derives a key, and it is the tag check in GcmDecrypt that then
// returns false.
bool AES_Decrypt_desktop_GCM(const std::string& password, const std::string& input,
                             std::string& output, const std::string& salt, int prefixLength) {
  return sealkit::WithDerivedKey(password, salt, sealkit::kGcmKeyLength,
                                 [&](const unsigned char* key) {
                                   return sealkit::GcmDecrypt(key, input, output, prefixLength);
                                 });
}

// The type is ignored, so a size comes back even for a type that AES_Encrypt refuses.
int AES_GetKeySize(int) {
  return sealkit::kAesKeyLength;
}

// This is the IV size for CBC; the GCM functions use their own 12 bytes and take no IV from the
// caller.
int AES_GetIvSize(int) {
  return sealkit::kAesIvLength;
}

}  // namespace NSOpenSSL
