// The AES-256 block cipher of FIPS-197 (ECB, one 16-byte block at a time) with the
// streaming helpers of the crypto-mode key file: an entry's key is the first k (at most
// 32) bytes of the plain key followed by 32 - k filler bytes stored in clear in front of
// the entry, then one pad-count byte, then the data in encrypted blocks.
//
// One object per entry and thread. Key material is wiped on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CAes256 {
 public:
  // Takes the first min(size, 32) bytes of the key.
  explicit CAes256(const std::string& sKey);
  ~CAes256();
  CAes256(const CAes256&) = delete;
  CAes256& operator=(const CAes256&) = delete;

  // 32 - k: the number of filler bytes that complete the working key.
  size_t GetFillerSize() const { return 32 - m_nKeySize; }
  // Working key = key bytes + filler (GetFillerSize() bytes); expands the round keys.
  void PrepareKey(const uint8_t* pFiller);

  void EncryptBlock(uint8_t* pBlock) const;
  void DecryptBlock(uint8_t* pBlock) const;

  // Encrypting a stream: bytes go into the block buffer and every full block is
  // encrypted and appended to sOut; FinishEncrypt fills a partial last block with zero
  // bytes and appends it.
  void EncryptBytes(const uint8_t* pData, size_t nSize, std::string& sOut);
  void FinishEncrypt(std::string& sOut);

  // Decrypting one entry of nEntryLength bytes, fed one byte at a time: the filler and
  // the pad count are taken first (the key is prepared then), then each full block is
  // decrypted and as many bytes appended as the entry still holds. An incomplete last
  // block is dropped.
  void BeginDecrypt(uint32_t nEntryLength);
  void DecryptByte(uint8_t nByte, std::string& sOut);

 private:
  uint8_t m_arKey[32] = {};
  size_t m_nKeySize = 0;
  uint8_t m_arFiller[32] = {};
  uint8_t m_arWorkingKey[32] = {};
  uint8_t m_arRoundKeys[240] = {};
  uint8_t m_arBlock[16] = {};
  size_t m_nBlockFill = 0;
  bool m_bHeaderTaken = false;
  size_t m_nHeaderFill = 0;
  int64_t m_nEntryLength = 0;
  int64_t m_nPlainLeft = 0;
};
