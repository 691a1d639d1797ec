/*
 * Supplies the byte buffer, hashes, HMAC, key derivation and ciphers of the document encryption on
 * top of Crypto++. Numeric identifiers choose the algorithm: MakeHash, MakeHmac and MakeCipher
 * turn them into objects, or null when there is none, which the callers report as 0, an empty
 * buffer or false. A password key comes from IterateAgileHash followed by FinishAgileKey, and both
 * cipher directions run through RunCipher. Buffers move but never copy implicitly, and owned bytes
 * are wiped when a buffer ends.
 */
#include "EcmaCryptPrimitives_p.h"

// Has to stand before the Crypto++ headers: they declare the Weak namespace, used below for MD5
// and ARC4, only when this is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1

#include <algorithm>
#include <cstring>
#include <memory>

#include <crypto++/aes.h>
#include <crypto++/arc4.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/hmac.h>
#include <crypto++/md5.h>
#include <crypto++/misc.h>
#include <crypto++/modes.h>
#include <crypto++/sha.h>

#include <tessel/StringExt.h>

namespace CRYPT {

_buf::_buf(const std::string& sBytes)
    : _buf(reinterpret_cast<const uint8_t*>(sBytes.data()), static_cast<uint32_t>(sBytes.size())) {}

_buf::_buf(const std::wstring& sText) {
  // The text "ab" becomes the four bytes 61 00 62 00.
  const std::string sUnits = NSStringExt::WideToUtf16LE(sText);
  *this = _buf(sUnits);
}

_buf::_buf(uint32_t nSize, uint8_t nFill) : m_arOwned(nSize, nFill) {
  m_pData = m_arOwned.data();
  m_nSize = nSize;
}

_buf::_buf(const uint8_t* pData, uint32_t nSize, bool bCopy) {
  if (bCopy) {
    m_arOwned.assign(pData, pData + nSize);
    m_pData = m_arOwned.data();
  } else {
    // The const is dropped so that one pointer serves both kinds of buffer; writing through data()
    // then changes the lender's memory.
    m_pData = const_cast<uint8_t*>(pData);
  }
  m_nSize = nSize;
}

_buf::~_buf() {
  Wipe();
}

_buf::_buf(_buf&& oOther) noexcept {
  *this = std::move(oOther);
}

_buf& _buf::operator=(_buf&& oOther) noexcept {
  // Without this test a self-move would wipe the very bytes it should keep.
  if (this == &oOther) return *this;
  Wipe();
  // Has to be settled before the vector moves: a borrowed buffer is recognised by an empty vector
  // beside a pointer that is not null.
  const bool bOwned = !oOther.m_arOwned.empty() || oOther.m_pData == nullptr;
  m_arOwned = std::move(oOther.m_arOwned);
  m_pData = bOwned ? m_arOwned.data() : oOther.m_pData;
  m_nSize = oOther.m_nSize;
  oOther.m_arOwned.clear();
  oOther.m_pData = nullptr;
  oOther.m_nSize = 0;
  return *this;
}

void _buf::Wipe() {
  // Only owned bytes are wiped; borrowed ones still belong to the lender. SecureWipeBuffer is used
  // because an optimiser may drop a plain memset before a release.
  if (!m_arOwned.empty()) CryptoPP::SecureWipeBuffer(m_arOwned.data(), m_arOwned.size());
}

std::string _buf::ToString() const {
  return std::string(reinterpret_cast<const char*>(m_pData), m_nSize);
}

void _buf::Resize(uint32_t nSize, uint8_t nFill) {
  // Borrowed bytes are copied first, so neither the cut nor the extension touches the lender's
  // memory.
  if (m_pData != m_arOwned.data() || m_arOwned.empty()) {
    std::vector<uint8_t> arCopy(m_pData, m_pData + m_nSize);
    m_arOwned.swap(arCopy);
  }
  // Shrinking a vector does not clear its tail, so the bytes cut off are wiped while they can
  // still be reached.
  if (nSize < m_arOwned.size())
    CryptoPP::SecureWipeBuffer(m_arOwned.data() + nSize, m_arOwned.size() - nSize);
  m_arOwned.resize(nSize, nFill);
  // The resize may have moved the storage, so the pointer is taken anew.
  m_pData = m_arOwned.data();
  m_nSize = nSize;
}

namespace {

// Identifiers 2 and 4 have no routine here and give null like unknown ones.
std::unique_ptr<CryptoPP::HashTransformation> MakeHash(int nHashId) {
  switch (nHashId) {
    case 0:
      return std::make_unique<CryptoPP::Weak::MD5>();
    case 1:
      return std::make_unique<CryptoPP::SHA1>();
    case 3:
      return std::make_unique<CryptoPP::SHA256>();
    case 5:
      return std::make_unique<CryptoPP::SHA512>();
    default:
      return nullptr;
  }
}

std::unique_ptr<CryptoPP::MessageAuthenticationCode> MakeHmac(int nHashId, const _buf& oKey) {
  switch (nHashId) {
    case 1:
      return std::make_unique<CryptoPP::HMAC<CryptoPP::SHA1>>(oKey.data(), oKey.size());
    case 3:
      return std::make_unique<CryptoPP::HMAC<CryptoPP::SHA256>>(oKey.data(), oKey.size());
    case 5:
      return std::make_unique<CryptoPP::HMAC<CryptoPP::SHA512>>(oKey.data(), oKey.size());
    default:
      return nullptr;
  }
}

// A copy of the value fitted to nSize with zero bytes (IVs and DES keys).
_buf Fitted(const _buf& oValue, uint32_t nSize) {
  _buf oCopy(oValue.data(), oValue.size());
  oCopy.Resize(nSize, 0);
  return oCopy;
}

template <class Mode>
std::unique_ptr<CryptoPP::SymmetricCipher> WithIv(const _buf& oKey, const _buf& oIv,
                                                  uint32_t nBlock) {
  // A short IV gets zero bytes at its end and a long one is cut. The cipher keeps its own copy, so
  // this buffer may end with the function.
  const _buf oFullIv = Fitted(oIv, nBlock);
  return std::make_unique<Mode>(oKey.data(), oKey.size(), oFullIv.data());
}

// Throws Crypto++ exceptions for bad keys; the callers catch them.
std::unique_ptr<CryptoPP::SymmetricCipher> MakeCipher(int nCipherId, const _buf& oKey,
                                                      const _buf& oIv, bool bEncrypt) {
  using namespace CryptoPP;
  const _buf oDesKey = Fitted(oKey, 8);
  switch (nCipherId) {
    case 1:
      return std::make_unique<Weak::ARC4>(oKey.data(), oKey.size());
    case 2:
      // AES accepts keys of 16, 24 or 32 bytes; for another length the constructor throws and
      // RunCipher answers false.
      if (bEncrypt) return WithIv<CBC_Mode<AES>::Encryption>(oKey, oIv, AES::BLOCKSIZE);
      return WithIv<CBC_Mode<AES>::Decryption>(oKey, oIv, AES::BLOCKSIZE);
    case 4:
      // ECB uses no IV, so oIv is ignored here and in case 7.
      if (bEncrypt) return std::make_unique<ECB_Mode<AES>::Encryption>(oKey.data(), oKey.size());
      return std::make_unique<ECB_Mode<AES>::Decryption>(oKey.data(), oKey.size());
    case 5:
      if (bEncrypt) return WithIv<CFB_Mode<Blowfish>::Encryption>(oKey, oIv, Blowfish::BLOCKSIZE);
      return WithIv<CFB_Mode<Blowfish>::Decryption>(oKey, oIv, Blowfish::BLOCKSIZE);
    case 6:
      // A 7-byte key is used as 8 bytes.
      if (bEncrypt) return WithIv<CBC_Mode<DES>::Encryption>(oDesKey, oIv, DES::BLOCKSIZE);
      return WithIv<CBC_Mode<DES>::Decryption>(oDesKey, oIv, DES::BLOCKSIZE);
    case 7:
      if (bEncrypt) return std::make_unique<ECB_Mode<DES>::Encryption>(oDesKey.data(), 8);
      return std::make_unique<ECB_Mode<DES>::Decryption>(oDesKey.data(), 8);
    default:
      return nullptr;  // 3 (AES-CFB) and unknown identifiers
  }
}

constexpr uint32_t kPadBlock = 16;

// Works on a copy of the input, so a failure leaves the output untouched and input and output may
// be the same buffer. Padding, block test, cipher and padding removal have to run in this order.
bool RunCipher(const _buf& oKey, const _buf& oIv, const _buf& oInput, _buf& oOutput, int nCipherId,
               bool bPadding, bool bEncrypt) {
  try {
    std::unique_ptr<CryptoPP::SymmetricCipher> pCipher = MakeCipher(nCipherId, oKey, oIv, bEncrypt);
    if (!pCipher) return false;
    // RC4 handles any length, so the padding request is ignored for it.
    const bool bPad = bPadding && nCipherId != 1;
    _buf oWork(oInput.data(), oInput.size());
    if (bPad && bEncrypt) {
      // Between 1 and 16 bytes are added, each holding their number: 20 bytes get 12, and 32 get a
      // full 16, so the last byte always tells the count. Sixteen is also a multiple of the 8-byte
      // blocks of DES and Blowfish.
      const uint32_t nPad = kPadBlock - oWork.size() % kPadBlock;
      oWork.Resize(oWork.size() + nPad, static_cast<uint8_t>(nPad));
    }
    if (oWork.size() % pCipher->MandatoryBlockSize() != 0) return false;
    pCipher->ProcessData(oWork.data(), oWork.data(), oWork.size());
    if (bPad && !bEncrypt) {
      const uint32_t nPad = oWork.empty() ? 0 : oWork.data()[oWork.size() - 1];
      // The count is checked against the length before the loop, whose start would otherwise wrap
      // below zero.
      if (nPad == 0 || nPad > kPadBlock || nPad > oWork.size()) return false;
      for (uint32_t i = oWork.size() - nPad; i < oWork.size(); ++i)
        if (oWork.data()[i] != nPad) return false;
      oWork.Resize(oWork.size() - nPad, 0);
    }
    // An output with a size may be a borrowed piece of a larger buffer, so it is filled in place
    // and never grows: 32 bytes of room take the first 32 of a 48-byte result. A shorter result
    // leaves the rest as it was.
    if (oOutput.empty()) {
      oOutput = std::move(oWork);
    } else {
      memcpy(oOutput.data(), oWork.data(), std::min(oOutput.size(), oWork.size()));
    }
    return true;
  } catch (const CryptoPP::Exception&) {
    return false;
  }
}

}  // namespace

uint32_t HashSize(int nHashId) {
  std::unique_ptr<CryptoPP::HashTransformation> pHash = MakeHash(nHashId);
  return pHash ? pHash->DigestSize() : 0;
}

_buf HashBuffers(const _buf& oFirst, const _buf& oSecond, int nHashId) {
  std::unique_ptr<CryptoPP::HashTransformation> pHash = MakeHash(nHashId);
  if (!pHash) return _buf();
  _buf oDigest(pHash->DigestSize(), 0);
  // Two updates hash the same as one joined buffer, without building it.
  pHash->Update(oFirst.data(), oFirst.size());
  pHash->Update(oSecond.data(), oSecond.size());
  pHash->Final(oDigest.data());
  return oDigest;
}

_buf HmacBuffer(const _buf& oKey, int nHashId, const _buf& oData) {
  std::unique_ptr<CryptoPP::MessageAuthenticationCode> pMac = MakeHmac(nHashId, oKey);
  if (!pMac) return _buf();
  _buf oValue(pMac->DigestSize(), 0);
  pMac->CalculateDigest(oValue.data(), oData.data(), oData.size());
  return oValue;
}

// Each round hashes the round number and the previous digest, so the rounds can only run one after
// another. With a spin count of 0 the result is the plain hash of salt and password.
_buf IterateAgileHash(const _buf& oSalt, const _buf& oPassword, int nSpinCount, int nHashId) {
  std::unique_ptr<CryptoPP::HashTransformation> pHash = MakeHash(nHashId);
  if (!pHash) return _buf();
  const uint32_t nDigest = pHash->DigestSize();
  // The counter and the previous hash side by side, so each spin is one call.
  _buf oInput(4 + nDigest, 0);
  _buf oOutput = HashBuffers(oSalt, oPassword, nHashId);
  for (int i = 0; i < nSpinCount; ++i) {
    const uint32_t nCounter = static_cast<uint32_t>(i);
    // The round number goes in lowest byte first: round 258 gives 02 01 00 00.
    for (int b = 0; b < 4; ++b) oInput.data()[b] = static_cast<uint8_t>(nCounter >> (8 * b));
    memcpy(oInput.data() + 4, oOutput.data(), nDigest);
    pHash->CalculateDigest(oOutput.data(), oInput.data(), oInput.size());
  }
  return oOutput;
}

void FitWith36(_buf& oValue, uint32_t nSize) {
  // A 20-byte SHA1 digest fitted to 32 gets 12 such bytes; a 64-byte SHA512 digest is cut to its
  // first 32.
  oValue.Resize(nSize, 0x36);
}

_buf FinishAgileKey(const _buf& oIterated, const _buf& oBlockKey, uint32_t nKeySize, int nHashId) {
  _buf oKey = HashBuffers(oIterated, oBlockKey, nHashId);
  // An unknown hash has to stay empty; fitting it would turn it into a key made of 0x36 bytes
  // alone.
  if (oKey.empty()) return oKey;
  FitWith36(oKey, nKeySize);
  return oKey;
}

_buf DeriveAgileKey(const _buf& oSalt, const _buf& oPassword, const _buf& oBlockKey,
                    uint32_t nKeySize, int nSpinCount, int nHashId) {
  // The rounds are the costly part. For several block keys with the same salt and password, call
  // IterateAgileHash once and FinishAgileKey for each.
  const _buf oIterated = IterateAgileHash(oSalt, oPassword, nSpinCount, nHashId);
  if (oIterated.empty()) return _buf();
  return FinishAgileKey(oIterated, oBlockKey, nKeySize, nHashId);
}

bool EncryptBuffer(const _buf& oKey, const _buf& oIv, const _buf& oInput, _buf& oOutput,
                   int nCipherId, bool bPadding) {
  return RunCipher(oKey, oIv, oInput, oOutput, nCipherId, bPadding, true);
}

bool DecryptBuffer(const _buf& oKey, const _buf& oIv, const _buf& oInput, _buf& oOutput,
                   int nCipherId, bool bPadding) {
  return RunCipher(oKey, oIv, oInput, oOutput, nCipherId, bPadding, false);
}

}  // namespace CRYPT
