// Not part of the interface: byte buffers, hashes, HMAC, the agile key derivation and
// the block-cipher routines of the document encryptor, over Crypto++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CRYPT {

// Byte buffer of the encryption code: owns a copy of its bytes (wiped when released) or
// borrows someone else's (for writing straight into a package buffer).
class _buf {
 public:
  _buf() = default;
  // Copies the bytes.
  explicit _buf(const std::string& sBytes);
  // The UTF-16LE bytes of the text, two per unit, no terminator: how a password enters
  // every hash, whatever the width of wchar_t.
  explicit _buf(const std::wstring& sText);
  // nSize bytes of value nFill.
  _buf(uint32_t nSize, uint8_t nFill);
  // Copies the bytes, or with bCopy false borrows them (they must outlive the buffer).
  _buf(const uint8_t* pData, uint32_t nSize, bool bCopy = true);
  ~_buf();
  _buf(_buf&& oOther) noexcept;
  _buf& operator=(_buf&& oOther) noexcept;
  _buf(const _buf&) = delete;
  _buf& operator=(const _buf&) = delete;

  uint8_t* data() { return m_pData; }
  const uint8_t* data() const { return m_pData; }
  uint32_t size() const { return m_nSize; }
  bool empty() const { return m_nSize == 0; }
  std::string ToString() const;
  // Cuts to nSize bytes or extends with bytes of value nFill (a borrowed buffer becomes
  // an owned copy first).
  void Resize(uint32_t nSize, uint8_t nFill);

 private:
  void Wipe();
  std::vector<uint8_t> m_arOwned;
  uint8_t* m_pData = nullptr;
  uint32_t m_nSize = 0;
};

// Digest size of a hash identifier; 0 for one without a hash routine.
uint32_t HashSize(int nHashId);
// H(a followed by b); empty for a hash identifier without a hash routine.
_buf HashBuffers(const _buf& oFirst, const _buf& oSecond, int nHashId);
// HMAC with the hash; empty for identifiers other than 1, 3 and 5.
_buf HmacBuffer(const _buf& oKey, int nHashId, const _buf& oData);

// The password hash after nSpinCount iterations (H0 = H(salt + password), then
// H(i as 32-bit LE + H)); one result serves every block key of a key encryptor.
_buf IterateAgileHash(const _buf& oSalt, const _buf& oPassword, int nSpinCount, int nHashId);
// H(iterated hash + block key), fitted to the key size.
_buf FinishAgileKey(const _buf& oIterated, const _buf& oBlockKey, uint32_t nKeySize, int nHashId);
_buf DeriveAgileKey(const _buf& oSalt, const _buf& oPassword, const _buf& oBlockKey,
                    uint32_t nKeySize, int nSpinCount, int nHashId);
// Cuts to nSize or extends with 0x36 bytes, as derived keys and IVs are fitted.
void FitWith36(_buf& oValue, uint32_t nSize);

// Encrypts or decrypts the input with the cipher identifier. With bPadding, encryption
// adds PKCS#7 padding and decryption removes it (false when it is not valid). An empty
// output gets the whole result; a non-empty one takes at most its own length. False
// (output untouched) for an unsupported cipher, a bad key or IV, or an input that is not
// a whole number of blocks without padding.
bool EncryptBuffer(const _buf& oKey, const _buf& oIv, const _buf& oInput, _buf& oOutput,
                   int nCipherId, bool bPadding);
bool DecryptBuffer(const _buf& oKey, const _buf& oIv, const _buf& oInput, _buf& oOutput,
                   int nCipherId, bool bPadding);

}  // namespace CRYPT
