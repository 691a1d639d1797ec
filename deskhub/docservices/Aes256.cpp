/*
 * Encrypts and decrypts 16-byte blocks with AES-256, using substitution tables computed on first
 * use. The constructor only stores key bytes; PrepareKey joins them with the filler and expands
 * the round keys, so it has to run before a block is encrypted. When decrypting, DecryptByte makes
 * that call itself once the entry's header has arrived. Both directions share one block buffer and
 * fill count, so they can't be interleaved on one object.
 */
#include "Aes256.h"

#include <algorithm>
#include <cstring>

#include <crypto++/misc.h>

namespace {

// The S-box and its inverse, computed from their definition: the multiplicative inverse
// in GF(2^8) followed by the affine transformation.
struct CAesTables {
  uint8_t arSbox[256];
  uint8_t arInverse[256];

  // Shift-and-add product in GF(2^8), where adding is XOR. A bit shifted out of the top is folded
  // back with 0x1B: for a = 0x80 and b = 2, a becomes 0x1B and that is the result.
  static uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t nResult = 0;
    while (b) {
      if (b & 1) nResult ^= a;
      a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
      b >>= 1;
    }
    return nResult;
  }
  static uint8_t Rotate(uint8_t v, int n) {
    return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
  }

  CAesTables() {
    for (int x = 0; x < 256; ++x) {
      // x^254 is the inverse (0 stays 0).
      uint8_t nInverse = 1;
      for (int i = 0; i < 254; ++i) nInverse = Multiply(nInverse, static_cast<uint8_t>(x));
      if (x == 0) nInverse = 0;
      // For x = 1 the inverse is 1, the rotations XOR to 0x1F, and 0x1F ^ 0x63 gives 0x7C.
      const uint8_t s = static_cast<uint8_t>(nInverse ^ Rotate(nInverse, 1) ^ Rotate(nInverse, 2) ^
                                             Rotate(nInverse, 3) ^ Rotate(nInverse, 4) ^ 0x63);
      arSbox[x] = s;
      arInverse[s] = static_cast<uint8_t>(x);
    }
  }
};

const CAesTables& Tables() {
  // A function-local static is built once, on first use, even when several threads arrive
  // together.
  static const CAesTables oTables;
  return oTables;
}

constexpr int kRounds = 14;

uint8_t Times2(uint8_t v) {
  return static_cast<uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1B : 0));
}

void AddRoundKey(uint8_t* pState, const uint8_t* pKey) {
  for (int i = 0; i < 16; ++i) pState[i] ^= pKey[i];
}

// State bytes are in column order: byte r + 4c is row r of column c.
void ShiftRows(uint8_t* s, bool bInverse) {
  uint8_t t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Row r moves by r columns, so row 0 stays put. In row 1, encryption fills byte 1 from byte
      // 5, and the inverse fills byte 5 from byte 1.
      const int nFrom = bInverse ? (c + 4 - r) % 4 : (c + r) % 4;
      t[r + 4 * c] = s[r + 4 * nFrom];
    }
  memcpy(s, t, 16);
}

void MixColumns(uint8_t* s) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* p = s + 4 * c;
    // Each output byte needs all four old values, so they are copied before p is overwritten.
    const uint8_t a0 = p[0], a1 = p[1], a2 = p[2], a3 = p[3];
    p[0] = static_cast<uint8_t>(Times2(a0) ^ Times2(a1) ^ a1 ^ a2 ^ a3);
    p[1] = static_cast<uint8_t>(a0 ^ Times2(a1) ^ Times2(a2) ^ a2 ^ a3);
    p[2] = static_cast<uint8_t>(a0 ^ a1 ^ Times2(a2) ^ Times2(a3) ^ a3);
    p[3] = static_cast<uint8_t>(Times2(a0) ^ a0 ^ a1 ^ a2 ^ Times2(a3));
  }
}

void InverseMixColumns(uint8_t* s) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* p = s + 4 * c;
    const uint8_t a0 = p[0], a1 = p[1], a2 = p[2], a3 = p[3];
    auto M = CAesTables::Multiply;
    p[0] = static_cast<uint8_t>(M(a0, 14) ^ M(a1, 11) ^ M(a2, 13) ^ M(a3, 9));
    p[1] = static_cast<uint8_t>(M(a0, 9) ^ M(a1, 14) ^ M(a2, 11) ^ M(a3, 13));
    p[2] = static_cast<uint8_t>(M(a0, 13) ^ M(a1, 9) ^ M(a2, 14) ^ M(a3, 11));
    p[3] = static_cast<uint8_t>(M(a0, 11) ^ M(a1, 13) ^ M(a2, 9) ^ M(a3, 14));
  }
}

}  // namespace

CAes256::CAes256(const std::string& sKey) {
  m_nKeySize = std::min<size_t>(sKey.size(), 32);
  memcpy(m_arKey, sKey.data(), m_nKeySize);
}

CAes256::~CAes256() {
  // A plain memset on a dying object could be optimised away; this call is not.
  CryptoPP::SecureWipeBuffer(m_arKey, sizeof(m_arKey));
  CryptoPP::SecureWipeBuffer(m_arWorkingKey, sizeof(m_arWorkingKey));
  CryptoPP::SecureWipeBuffer(m_arRoundKeys, sizeof(m_arRoundKeys));
  CryptoPP::SecureWipeBuffer(m_arBlock, sizeof(m_arBlock));
}

void CAes256::PrepareKey(const uint8_t* pFiller) {
  const size_t nFiller = GetFillerSize();
  // A key of 32 bytes leaves no filler, and pFiller is then not read.
  if (nFiller) memcpy(m_arFiller, pFiller, nFiller);
  memcpy(m_arWorkingKey, m_arKey, m_nKeySize);
  if (nFiller) memcpy(m_arWorkingKey + m_nKeySize, m_arFiller, nFiller);

  // Key expansion with Nk = 8: 60 words.
  const uint8_t* pSbox = Tables().arSbox;
  memcpy(m_arRoundKeys, m_arWorkingKey, 32);
  uint8_t nRcon = 1;
  // 60 words make 15 round keys of 16 bytes: one before the first round and one for each of the 14
  // rounds.
  for (int i = 8; i < 60; ++i) {
    uint8_t t[4];
    memcpy(t, m_arRoundKeys + 4 * (i - 1), 4);
    if (i % 8 == 0) {
      // The word is rotated by one byte while being substituted, so its first byte is saved before
      // t[0] is overwritten.
      const uint8_t nFirst = t[0];
      t[0] = static_cast<uint8_t>(pSbox[t[1]] ^ nRcon);
      t[1] = pSbox[t[2]];
      t[2] = pSbox[t[3]];
      t[3] = pSbox[nFirst];
      nRcon = Times2(nRcon);
    } else if (i % 8 == 4) {
      for (uint8_t& b : t) b = pSbox[b];
    }
    for (int b = 0; b < 4; ++b) m_arRoundKeys[4 * i + b] = m_arRoundKeys[4 * (i - 8) + b] ^ t[b];
  }
}

void CAes256::EncryptBlock(uint8_t* pBlock) const {
  const uint8_t* pSbox = Tables().arSbox;
  AddRoundKey(pBlock, m_arRoundKeys);
  for (int nRound = 1; nRound <= kRounds; ++nRound) {
    for (int i = 0; i < 16; ++i) pBlock[i] = pSbox[pBlock[i]];
    ShiftRows(pBlock, false);
    // The last round skips the column mixing, and DecryptBlock matches this by not undoing it for
    // round key 0.
    if (nRound != kRounds) MixColumns(pBlock);
    AddRoundKey(pBlock, m_arRoundKeys + 16 * nRound);
  }
}

// Undoes EncryptBlock from the last round key back to the first. Undoing the row shift before the
// substitution is fine, since one only moves bytes and the other only changes their values.
void CAes256::DecryptBlock(uint8_t* pBlock) const {
  const uint8_t* pInverse = Tables().arInverse;
  AddRoundKey(pBlock, m_arRoundKeys + 16 * kRounds);
  for (int nRound = kRounds - 1; nRound >= 0; --nRound) {
    ShiftRows(pBlock, true);
    for (int i = 0; i < 16; ++i) pBlock[i] = pInverse[pBlock[i]];
    AddRoundKey(pBlock, m_arRoundKeys + 16 * nRound);
    if (nRound != 0) InverseMixColumns(pBlock);
  }
}

// A partial block stays in m_arBlock between calls, so the way the data is split over calls
// doesn't change the output.
void CAes256::EncryptBytes(const uint8_t* pData, size_t nSize, std::string& sOut) {
  for (size_t i = 0; i < nSize; ++i) {
    m_arBlock[m_nBlockFill++] = pData[i];
    if (m_nBlockFill == 16) {
      EncryptBlock(m_arBlock);
      sOut.append(reinterpret_cast<const char*>(m_arBlock), 16);
      m_nBlockFill = 0;
    }
  }
}

void CAes256::FinishEncrypt(std::string& sOut) {
  // Data that ended on a block boundary, or was empty, gets no extra block.
  if (m_nBlockFill == 0) return;
  memset(m_arBlock + m_nBlockFill, 0, 16 - m_nBlockFill);
  EncryptBlock(m_arBlock);
  sOut.append(reinterpret_cast<const char*>(m_arBlock), 16);
  m_nBlockFill = 0;
}

void CAes256::BeginDecrypt(uint32_t nEntryLength) {
  m_nEntryLength = nEntryLength;
  m_nPlainLeft = 0;
  m_bHeaderTaken = false;
  m_nHeaderFill = 0;
  m_nBlockFill = 0;
}

void CAes256::DecryptByte(uint8_t nByte, std::string& sOut) {
  if (!m_bHeaderTaken) {
    const size_t nFiller = GetFillerSize();
    if (m_nHeaderFill < nFiller) {
      m_arFiller[m_nHeaderFill++] = nByte;
      return;
    }
    // The pad count: what is left after it, less the padding, is plain text.
    m_nPlainLeft = std::max<int64_t>(0, m_nEntryLength - static_cast<int64_t>(nFiller) - 1 - nByte);
    m_bHeaderTaken = true;
    PrepareKey(m_arFiller);
    return;
  }
  m_arBlock[m_nBlockFill++] = nByte;
  if (m_nBlockFill < 16) return;
  m_nBlockFill = 0;
  DecryptBlock(m_arBlock);
  // With 27 bytes left, the first block yields 16 and the second 11; later blocks append nothing.
  const size_t nTake = static_cast<size_t>(std::min<int64_t>(m_nPlainLeft, 16));
  sOut.append(reinterpret_cast<const char*>(m_arBlock), nTake);
  m_nPlainLeft -= static_cast<int64_t>(nTake);
}
