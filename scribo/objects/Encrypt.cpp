// The handler's state and the per-object encryption that the serialiser drives.
#include "Encrypt.h"

#include <algorithm>
#include <cstring>

#include "Crypto_p.h"
#include "Encrypt_p.h"

namespace Scribo {

using namespace NSCrypto;

CEncrypt::CEncrypt() : m_pImpl(std::make_unique<Impl>()) {}

CEncrypt::~CEncrypt() = default;

size_t CEncrypt::ValueLength(EValue which) {
  switch (which) {
    case ValueO:
    case ValueU: return 48;
    case ValueOE:
    case ValueUE: return 32;
    case ValuePerms:
    case ValueFileId: return 16;
  }
  return 0;
}

const uint8_t* CEncrypt::GetValue(EValue which) const {
  switch (which) {
    case ValueO: return m_O;
    case ValueU: return m_U;
    case ValueOE: return m_OE;
    case ValueUE: return m_UE;
    case ValuePerms: return m_Perms;
    case ValueFileId: return m_FileId;
  }
  return nullptr;
}

// Values shorter than the field are filled up with zeros, and null data zeroes the whole field.
// ValueLength must agree with the array sizes, since it bounds both writes.
void CEncrypt::SetValue(EValue which, const uint8_t* data, size_t length) {
  auto* target = const_cast<uint8_t*>(GetValue(which));
  const size_t size = ValueLength(which);
  std::memset(target, 0, size);
  if (data) std::memcpy(target, data, std::min(length, size));
}

void CEncrypt::SetKeyLength(int bits) {
  // Key lengths outside 40..256 bits are not standard; they would overrun the key buffer.
  if (bits >= 40 && bits <= 256 && bits % 8 == 0) m_nKeyLength = bits / 8;
}

void CEncrypt::SetPasswords(const std::string& owner, const std::string& user) {
  m_pImpl->owner.Assign(reinterpret_cast<const uint8_t*>(owner.data()), std::min<size_t>(owner.size(), 127));
  m_pImpl->user.Assign(reinterpret_cast<const uint8_t*>(user.data()), std::min<size_t>(user.size(), 127));
}

// Only stores the numbers; they take effect at the next InitKey.
void CEncrypt::SetRef(uint32_t objectId, uint16_t genNo) {
  m_pImpl->objectId = objectId;
  m_pImpl->genNo = genNo;
}

// Prepares one value: draws a new vector and derives the object key from the file key and the last
// SetRef. Old key state is dropped first, so if the derivation fails CryptBuf finds no usable key
// and fails too.
void CEncrypt::InitKey() {
  Impl& impl = *m_pImpl;
  impl.rc4.reset();
  impl.objectKey.Clear();
  if (!RandomBytes(impl.iv, sizeof(impl.iv))) m_bFailed = true;
  // Keeps the reads below inside the file key when it is shorter than the set length.
  const size_t keyLength = std::min<size_t>(m_nKeyLength, impl.fileKey.size());
  if (impl.mode == CryptAES256) {
    impl.objectKey.Assign(impl.fileKey.data(), keyLength);
    return;
  }
  // Per-object key: MD5 of the file key, the object number and generation (and "sAlT" for AES).
  uint8_t tail[9];
  // Low byte first: object 300 (0x12C) gives 2C 01 00.
  for (int i = 0; i < 3; ++i) tail[i] = static_cast<uint8_t>(impl.objectId >> (8 * i));
  tail[3] = static_cast<uint8_t>(impl.genNo);
  tail[4] = static_cast<uint8_t>(impl.genNo >> 8);
  std::memcpy(tail + 5, "sAlT", 4);
  CDigest md5(EDigest::Md5);
  md5.Update(impl.fileKey.data(), keyLength);
  // RC4 hashes only the five number bytes; AES-128 takes the four letters as well.
  md5.Update(tail, impl.mode == CryptAES128 ? 9 : 5);
  std::vector<uint8_t> key = md5.Final();
  if (key.size() != 16) {
    m_bFailed = true;
    return;
  }
  // Five bytes longer than the file key, up to the 16 that MD5 yields: a 5-byte key gives 10, a
  // 16-byte key gives 16.
  impl.objectKey.Assign(key.data(), std::min<size_t>(keyLength + 5, 16));
  Wipe(key.data(), key.size());
  if (impl.mode == CryptRC4)
    impl.rc4 = std::make_unique<CRc4>(impl.objectKey.data(), impl.objectKey.size());
}

// Call InitKey before each value: with AES a second call would reuse the vector, and with RC4 it
// would continue the key stream. For AES, input and output must not overlap, because the vector is
// written before the input is read.
size_t CEncrypt::CryptBuf(const uint8_t* input, uint8_t* output, size_t length) {
  Impl& impl = *m_pImpl;
  if (impl.mode == CryptRC4) {
    if (!impl.rc4) {
      m_bFailed = true;
      return 0;
    }
    impl.rc4->Apply(input, length, output);
    return length;
  }
  const size_t keyLength = impl.mode == CryptAES256 ? 32 : 16;
  // An AES-128 object key is shorter than 16 bytes when the file key has fewer than 11; that is
  // refused here.
  if (impl.objectKey.size() != keyLength) {
    m_bFailed = true;
    return 0;
  }
  std::memcpy(output, impl.iv, 16);
  const size_t written =
      AesCbcPadded(impl.objectKey.data(), keyLength, impl.iv, input, length, output + 16);
  if (!written) {
    m_bFailed = true;
    return 0;
  }
  // For 20 bytes of input: 16 of vector plus 32 of padded blocks, 48 in all.
  return 16 + written;
}

}  // namespace Scribo
