/*
 * Computes digests and AES through OpenSSL's EVP layer, runs RC4 by hand, draws random bytes and
 * wipes key buffers. The AES functions choose a cipher and share RunCipher, which does a whole
 * operation in one call and keeps no state. CDigest and CRc4 do carry state: a digest is spent
 * after Final, while an RC4 object moves along its key stream with each Apply. Random draws go
 * through one replaceable global pointer. A failed OpenSSL call surfaces as false, zero or an
 * empty result.
 */
#include "Crypto_p.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <utility>

namespace Scribo {
namespace NSCrypto {
namespace {

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

const EVP_MD* DigestOf(EDigest kind) {
  switch (kind) {
    case EDigest::Md5: return EVP_md5();
    case EDigest::Sha256: return EVP_sha256();
    case EDigest::Sha384: return EVP_sha384();
    case EDigest::Sha512: return EVP_sha512();
  }
  return nullptr;
}

// Null for any other key length; RunCipher turns that into false, so callers need no check of
// their own.
const EVP_CIPHER* CbcOf(size_t keyLength) {
  if (keyLength == 16) return EVP_aes_128_cbc();
  if (keyLength == 32) return EVP_aes_256_cbc();
  return nullptr;
}

// Runs one whole cipher operation; `padding` selects PKCS#7.
bool RunCipher(const EVP_CIPHER* cipher, bool encrypt, bool padding, const uint8_t* key,
               const uint8_t* iv, const uint8_t* input, size_t length, uint8_t* output,
               size_t* written) {
  // OpenSSL takes int lengths; the margin of 32 leaves room for the padding block in part + last.
  if (!cipher || length > static_cast<size_t>(INT32_MAX) - 32) return false;
  CipherPtr context(EVP_CIPHER_CTX_new());
  int part = 0, last = 0;
  const bool done =
      context &&
      EVP_CipherInit_ex(context.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0) == 1 &&
      EVP_CipherUpdate(context.get(), output, &part, input, static_cast<int>(length)) == 1 &&
      EVP_CipherFinal_ex(context.get(), output + part, &last) == 1;
  if (!done) {
    // Empties the thread's OpenSSL error queue, so that a later caller does not take this failure
    // for its own.
    ERR_clear_error();
    return false;
  }
  if (written) *written = static_cast<size_t>(part + last);
  return true;
}

bool SystemRandom(uint8_t* data, size_t length) {
  if (length > static_cast<size_t>(INT32_MAX)) return false;
  if (RAND_bytes(data, static_cast<int>(length)) == 1) return true;
  ERR_clear_error();
  return false;
}

// Shared by the whole process; RandomBytes reads it on each non-empty draw.
RandomSource g_source = SystemRandom;

}  // namespace

struct CDigest::Context {
  EVP_MD_CTX* context = nullptr;
  // True only between a successful start and Final; once false, Update does nothing and Final
  // answers empty.
  bool ok = false;
  ~Context() { EVP_MD_CTX_free(context); }
};

CDigest::CDigest(EDigest kind) : m_pContext(std::make_unique<Context>()) {
  m_pContext->context = EVP_MD_CTX_new();
  m_pContext->ok = m_pContext->context &&
                   EVP_DigestInit_ex(m_pContext->context, DigestOf(kind), nullptr) == 1;
}

// Defined here because the unique_ptr needs the complete Context to delete it.
CDigest::~CDigest() = default;

void CDigest::Update(const uint8_t* data, size_t length) {
  if (m_pContext->ok && length)
    m_pContext->ok = EVP_DigestUpdate(m_pContext->context, data, length) == 1;
}

std::vector<uint8_t> CDigest::Final() {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (!m_pContext->ok || EVP_DigestFinal_ex(m_pContext->context, out.data(), &length) != 1) {
    ERR_clear_error();
    m_pContext->ok = false;
    return {};
  }
  m_pContext->ok = false;
  // The buffer was sized for the largest digest; cut it to the real one, such as 16 bytes for MD5.
  out.resize(length);
  return out;
}

std::vector<uint8_t> Digest(EDigest kind, const uint8_t* data, size_t length) {
  CDigest digest(kind);
  digest.Update(data, length);
  return digest.Final();
}

bool AesCbc(bool encrypt, const uint8_t* key, size_t keyLength, const uint8_t iv[16],
            const uint8_t* input, size_t length, uint8_t* output) {
  // With padding off, a partial block could not be finished.
  if (length % 16) return false;
  return RunCipher(CbcOf(keyLength), encrypt, false, key, iv, input, length, output, nullptr);
}

size_t AesCbcPadded(const uint8_t* key, size_t keyLength, const uint8_t iv[16],
                    const uint8_t* input, size_t length, uint8_t* output) {
  size_t written = 0;
  // Zero is free to mean failure: padding makes even empty input 16 bytes long.
  if (!RunCipher(CbcOf(keyLength), true, true, key, iv, input, length, output, &written))
    return 0;
  return written;
}

bool AesEcbBlock(bool encrypt, const uint8_t key[32], const uint8_t input[16],
                 uint8_t output[16]) {
  return RunCipher(EVP_aes_256_ecb(), encrypt, false, key, nullptr, input, 16, output, nullptr);
}

// RC4 is written out here: OpenSSL 3 keeps it only in its legacy provider.
CRc4::CRc4(const uint8_t* key, size_t keyLength) {
  for (int i = 0; i < 256; ++i) m_state[i] = static_cast<uint8_t>(i);
  // An empty key leaves the identity permutation and avoids a modulo by zero below.
  if (!keyLength) return;
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // The cast wraps j modulo 256, which keeps it a valid index into the state.
    j = static_cast<uint8_t>(j + m_state[i] + key[i % keyLength]);
    std::swap(m_state[i], m_state[j]);
  }
}

CRc4::~CRc4() {
  Wipe(m_state, sizeof(m_state));
}

void CRc4::Apply(const uint8_t* input, size_t length, uint8_t* output) {
  for (size_t n = 0; n < length; ++n) {
    m_i = static_cast<uint8_t>(m_i + 1);
    m_j = static_cast<uint8_t>(m_j + m_state[m_i]);
    std::swap(m_state[m_i], m_state[m_j]);
    // Each input byte is read before its output byte is written, so input and output may be the
    // same buffer; DecryptRounds relies on this.
    output[n] = input[n] ^ m_state[static_cast<uint8_t>(m_state[m_i] + m_state[m_j])];
  }
}

bool RandomBytes(uint8_t* data, size_t length) {
  return length == 0 || g_source(data, length);
}

// Passing the returned pointer back in restores the earlier source.
RandomSource SetRandomSourceForTests(RandomSource source) {
  RandomSource previous = g_source;
  g_source = source ? source : SystemRandom;
  return previous;
}

void Wipe(void* data, size_t length) {
  // OPENSSL_cleanse is not optimised away, as a plain memset before a free can be.
  if (data && length) OPENSSL_cleanse(data, length);
}

void CSecret::Assign(const uint8_t* data, size_t length) {
  // Wiping first means a reallocation in assign cannot leave the old secret in freed memory.
  // `data` must therefore not point into this buffer.
  Clear();
  m_v.assign(data, data + length);
}

void CSecret::Clear() {
  // Must come before clear(), which sets the size to zero but leaves the bytes in storage.
  Wipe(m_v.data(), m_v.size());
  m_v.clear();
}

}  // namespace NSCrypto
}  // namespace Scribo
