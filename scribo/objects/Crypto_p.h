// Not part of the interface: the cipher and digest primitives of the security handler, over
// OpenSSL's libcrypto, and the one place the writer draws random bytes.
//
// Thread: any; the random source switch is for tests only and not thread-safe.
// Failure: the functions answer false (outputs undefined); nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Scribo {
namespace NSCrypto {

enum class EDigest { Md5, Sha256, Sha384, Sha512 };

// A digest fed in parts. Length of the result: 16, 32, 48 or 64 bytes.
class CDigest {
 public:
  explicit CDigest(EDigest kind);
  ~CDigest();
  CDigest(const CDigest&) = delete;
  CDigest& operator=(const CDigest&) = delete;
  void Update(const uint8_t* data, size_t length);
  // The digest; empty when the digest could not be computed. Ends this digest.
  std::vector<uint8_t> Final();

 private:
  struct Context;
  std::unique_ptr<Context> m_pContext;
};

std::vector<uint8_t> Digest(EDigest kind, const uint8_t* data, size_t length);

// AES-CBC over whole blocks, no padding (length a multiple of 16); key of 16 or 32 bytes.
bool AesCbc(bool encrypt, const uint8_t* key, size_t keyLength, const uint8_t iv[16],
            const uint8_t* input, size_t length, uint8_t* output);
// AES-CBC with PKCS#7 padding; answers the output length (0 on failure). `output` holds
// length + 16 bytes.
size_t AesCbcPadded(const uint8_t* key, size_t keyLength, const uint8_t iv[16],
                    const uint8_t* input, size_t length, uint8_t* output);
// One block of AES-256 in ECB mode.
bool AesEcbBlock(bool encrypt, const uint8_t key[32], const uint8_t input[16], uint8_t output[16]);

// RC4 with a running key stream: each Apply continues where the last one stopped.
class CRc4 {
 public:
  CRc4(const uint8_t* key, size_t keyLength);
  ~CRc4();
  CRc4(const CRc4&) = delete;
  CRc4& operator=(const CRc4&) = delete;
  void Apply(const uint8_t* input, size_t length, uint8_t* output);

 private:
  uint8_t m_state[256];
  uint8_t m_i = 0, m_j = 0;
};

// Fills the buffer from the operating system's random generator (through OpenSSL's DRBG,
// which it seeds). False when no random bytes are available.
bool RandomBytes(uint8_t* data, size_t length);
using RandomSource = bool (*)(uint8_t* data, size_t length);
// Replaces the source for tests (null restores the system's); answers the previous one.
RandomSource SetRandomSourceForTests(RandomSource source);

// Overwrites key material so that it does not outlive its use.
void Wipe(void* data, size_t length);

// A byte buffer that is wiped when it is freed or resized down.
class CSecret {
 public:
  CSecret() = default;
  explicit CSecret(size_t length) : m_v(length) {}
  CSecret(const uint8_t* data, size_t length) : m_v(data, data + length) {}
  CSecret(const CSecret&) = delete;
  CSecret& operator=(const CSecret&) = delete;
  ~CSecret() { Clear(); }
  void Assign(const uint8_t* data, size_t length);
  void Clear();
  uint8_t* data() { return m_v.data(); }
  const uint8_t* data() const { return m_v.data(); }
  size_t size() const { return m_v.size(); }
  bool empty() const { return m_v.empty(); }

 private:
  std::vector<uint8_t> m_v;
};

}  // namespace NSCrypto
}  // namespace Scribo
