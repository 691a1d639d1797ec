// The password key encryptor and the data encryption of an agile package. The password
// key derivation (the costly part) depends only on the password and its salt, the data
// encryption only on the random intermediate key, so SetPassword starts the derivation
// on a helper thread and the data is encrypted meanwhile; GetCryptData joins it.
#include "EcmaEncryption.h"

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <cstring>
#include <future>
#include <system_error>

#include "CryptRandom_p.h"
#include "EcmaCryptPrimitives_p.h"

namespace CRYPT {

namespace {

// Plain bytes per segment. As a multiple of the 16-byte cipher block, a full segment encrypts to
// its own length, so segment n starts at n * 4096 in the plain data and at 8 + n * 4096 in the
// package.
constexpr uint32_t kSegmentSize = 4096;
// The block keys are fixed by the agile format. Each is hashed in last, so that one password hash
// or one salt yields a different key or IV per purpose; a changed byte would make the package
// unreadable to other applications.
constexpr uint8_t kBlockKeyEncryptedKey[8] = {0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};
constexpr uint8_t kBlockKeyVerifierInput[8] = {0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
constexpr uint8_t kBlockKeyVerifierValue[8] = {0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr uint8_t kBlockKeyHmacKey[8] = {0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6};
constexpr uint8_t kBlockKeyHmacValue[8] = {0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33};

_buf BlockKey(const uint8_t (&arKey)[8]) {
  return _buf(arKey, 8);
}

// Next multiple of nUnit: with 16, 904 becomes 912, while 4096 and 0 stay as they are.
uint32_t RoundUp(uint32_t nValue, uint32_t nUnit) {
  return (nValue + nUnit - 1) / nUnit * nUnit;
}

// SetPassword asks this before it casts the sizes to unsigned types, where a negative one would
// turn into a huge length. A spin count of 0 passes; a hash identifier without a digest size does
// not.
bool UsableParams(const ECMAEncryptionParams& oParams) {
  auto InRange = [](int32_t nValue, int32_t nLow, int32_t nHigh) {
    return nValue >= nLow && nValue <= nHigh;
  };
  return InRange(oParams.nKeySize, 1, 1024) && InRange(oParams.nSaltSize, 1, 1024) &&
         InRange(oParams.nBlockSize, 1, 1024) && InRange(oParams.nHashSize, 1, 1024) &&
         InRange(oParams.nSpinCount, 0, 10000000) && HashSize(oParams.nHashAlgorithm) > 0;
}

// Key material is zero-padded to whole blocks before encryption (not for RC4), so no
// padding block is ever stored.
_buf PadForCipher(const _buf& oValue, int nCipherId) {
  _buf oPadded(oValue.data(), oValue.size());
  // With unit 16 a 20-byte SHA-1 digest grows to 32 bytes, while a 64-byte SHA-512 digest keeps
  // its length.
  if (nCipherId != 1) oPadded.Resize(RoundUp(oPadded.size(), 16), 0);
  return oPadded;
}

// sOut is assigned on success only, so a value that was empty before a failed call is still empty
// after it.
bool EncryptValue(const _buf& oKey, const _buf& oIv, const _buf& oValue, int nCipherId,
                  std::string& sOut) {
  _buf oResult;
  if (!EncryptBuffer(oKey, oIv, PadForCipher(oValue, nCipherId), oResult, nCipherId, false))
    return false;
  sOut = oResult.ToString();
  return true;
}

// The helper thread answers with this struct instead of writing into the encryptor's parameters,
// so the two threads share no data and need no lock.
struct CKeyEncryptorValues {
  bool bOk = false;
  std::string sEncryptedKeyValue;
  std::string sEncryptedVerifierInput;
  std::string sEncryptedVerifierValue;
};

// Everything the password key encryptor stores; one spin loop serves all three keys.
CKeyEncryptorValues MakeKeyEncryptorValues(ECMAEncryptionParams oParams, _buf oPassword,
                                           _buf oIntermediateKey, _buf oVerifierInput) {
  CKeyEncryptorValues oValues;
  const int nHash = oParams.nHashAlgorithm;
  const int nCipher = oParams.nCipherAlgorithm;
  const uint32_t nKeySize = static_cast<uint32_t>(oParams.nKeySize);
  // The password salt serves twice: whole as input of the password hash, and fitted to the block
  // size as the IV of all three values below.
  const _buf oSalt(oParams.sKeyEncryptorSalt);
  _buf oIv(oParams.sKeyEncryptorSalt);
  FitWith36(oIv, static_cast<uint32_t>(oParams.nBlockSize));
  // This is the slow step, with nSpinCount rounds. The three keys part only afterwards, each by
  // one finishing step with its own block key.
  const _buf oIterated = IterateAgileHash(oSalt, oPassword, oParams.nSpinCount, nHash);
  const _buf oKey1 = FinishAgileKey(oIterated, BlockKey(kBlockKeyEncryptedKey), nKeySize, nHash);
  const _buf oKey2 = FinishAgileKey(oIterated, BlockKey(kBlockKeyVerifierInput), nKeySize, nHash);
  const _buf oKey3 = FinishAgileKey(oIterated, BlockKey(kBlockKeyVerifierValue), nKeySize, nHash);
  // A reader tests a password by decrypting the verifier input, hashing it and comparing with the
  // decrypted hash. The hash is therefore taken over the input as drawn, before any padding.
  const _buf oVerifierHash = HashBuffers(oVerifierInput, _buf(), nHash);
  // The chain stops at the first failure and leaves the later strings empty. The verifier value
  // comes last, so if it is filled, the other two are as well.
  oValues.bOk =
      !oVerifierHash.empty() &&
      EncryptValue(oKey1, oIv, oIntermediateKey, nCipher, oValues.sEncryptedKeyValue) &&
      EncryptValue(oKey2, oIv, oVerifierInput, nCipher, oValues.sEncryptedVerifierInput) &&
      EncryptValue(oKey3, oIv, oVerifierHash, nCipher, oValues.sEncryptedVerifierValue);
  return oValues;
}

// The IV of a data segment or of an integrity value: H(key-data salt + suffix), fitted.
_buf DataIv(const ECMAEncryptionParams& oParams, const _buf& oSuffix) {
  // With SHA-512 and a 16-byte block, the 64-byte digest is cut to its first 16 bytes.
  _buf oIv = HashBuffers(_buf(oParams.sKeyDataSalt), oSuffix, oParams.nHashAlgorithm);
  FitWith36(oIv, static_cast<uint32_t>(oParams.nBlockSize));
  return oIv;
}

_buf SegmentIndex(uint32_t nIndex) {
  _buf oIndex(4, 0);
  // Lowest byte first whatever the machine's byte order: index 258 gives 02 01 00 00.
  for (int b = 0; b < 4; ++b) oIndex.data()[b] = static_cast<uint8_t>(nIndex >> (8 * b));
  return oIndex;
}

}  // namespace

class ECMAEncryptor_Private {
 public:
  ECMAEncryptionParams m_oParams;
  std::wstring m_sPassword;
  _buf m_oIntermediateKey;
  // Valid from SetPassword until the first join; get() empties it, which makes further joins
  // return at once.
  std::future<CKeyEncryptorValues> m_oKeyEncryptor;
  bool m_bKeyEncryptorFailed = false;

  // Waits for the key encryptor and stores its values in the parameters.
  void JoinKeyEncryptor() {
    if (!m_oKeyEncryptor.valid()) return;
    const CKeyEncryptorValues oValues = m_oKeyEncryptor.get();
    m_bKeyEncryptorFailed = !oValues.bOk;
    m_oParams.sEncryptedKeyValue = oValues.sEncryptedKeyValue;
    m_oParams.sEncryptedVerifierInput = oValues.sEncryptedVerifierInput;
    m_oParams.sEncryptedVerifierValue = oValues.sEncryptedVerifierValue;
  }

  // Encrypts one segment of the data into its place in the package.
  bool EncryptSegment(CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption* pAes, const uint8_t* pData,
                      uint32_t nLength, uint32_t nIndex, uint8_t* pOut, uint32_t nStored) {
    // The IV depends on the salt and the index alone, not on the segment before, so a reader can
    // decrypt any segment by itself and equal segments still encrypt differently.
    const _buf oIv = DataIv(m_oParams, SegmentIndex(nIndex));
    // The shared cipher object takes full segments only, since ProcessData is given whole blocks
    // here. A short last segment and the other ciphers go through EncryptBuffer.
    if (pAes && nLength == kSegmentSize && oIv.size() == CryptoPP::AES::BLOCKSIZE) {
      pAes->Resynchronize(oIv.data());
      pAes->ProcessData(pOut, pData, nLength);
      return true;
    }
    // oTarget is laid over the package bytes, so the result lands in place; nothing copies it
    // there afterwards.
    _buf oTarget(pOut, nStored, false);
    return EncryptBuffer(m_oIntermediateKey, oIv, _buf(pData, nLength, false), oTarget,
                         m_oParams.nCipherAlgorithm, nLength != kSegmentSize);
  }
};

ECMAEncryptor::ECMAEncryptor() : m_pInternal(std::make_unique<ECMAEncryptor_Private>()) {}

ECMAEncryptor::~ECMAEncryptor() {
  // The helper works on its own copies, but it is still waited for so that it does not outlive the
  // encryptor. Its result is dropped.
  if (m_pInternal->m_oKeyEncryptor.valid()) m_pInternal->m_oKeyEncryptor.wait();
}

void ECMAEncryptor::SetCryptData(const ECMAEncryptionParams& oParams) {
  // Joined before the assignment, or a later join would put the values of the old run into the new
  // parameters.
  m_pInternal->JoinKeyEncryptor();
  m_pInternal->m_oParams = oParams;
}

bool ECMAEncryptor::SetPassword(const std::wstring& sPassword) {
  ECMAEncryptor_Private& d = *m_pInternal;
  d.JoinKeyEncryptor();
  // Cleared before the first possible failure: after a false answer the key is empty, and Encrypt
  // and UpdateDataIntegrity refuse to work instead of using the key of an earlier password.
  d.m_oIntermediateKey = _buf();
  d.m_bKeyEncryptorFailed = true;
  if (!UsableParams(d.m_oParams)) return false;
  d.m_sPassword = sPassword;
  std::string sKeyEncryptorSalt, sKeyDataSalt, sIntermediateKey, sVerifierInput;
  const size_t nSalt = static_cast<size_t>(d.m_oParams.nSaltSize);
  // All four values are drawn into locals first, so a failed draw does not leave one new salt
  // beside an old one.
  if (!NSDocCrypt::RandomString(nSalt, sKeyEncryptorSalt) ||
      !NSDocCrypt::RandomString(nSalt, sKeyDataSalt) ||
      !NSDocCrypt::RandomString(static_cast<size_t>(d.m_oParams.nKeySize), sIntermediateKey) ||
      !NSDocCrypt::RandomString(nSalt, sVerifierInput))
    return false;
  d.m_oParams.sKeyEncryptorSalt = sKeyEncryptorSalt;
  d.m_oParams.sKeyDataSalt = sKeyDataSalt;
  d.m_oIntermediateKey = _buf(sIntermediateKey);
  std::fill(sIntermediateKey.begin(), sIntermediateKey.end(), '\0');
  d.m_bKeyEncryptorFailed = false;
  try {
    // The launch policy makes the derivation start now rather than inside get(). The arguments are
    // passed by value, which lets UpdateDataIntegrity write the HMAC fields of m_oParams while the
    // helper runs.
    d.m_oKeyEncryptor = std::async(
        std::launch::async, MakeKeyEncryptorValues, d.m_oParams, _buf(sPassword),
        _buf(d.m_oIntermediateKey.data(), d.m_oIntermediateKey.size()), _buf(sVerifierInput));
  } catch (const std::system_error&) {
    // No thread to be had: derive on this one.
    std::promise<CKeyEncryptorValues> oPromise;
    oPromise.set_value(MakeKeyEncryptorValues(
        d.m_oParams, _buf(sPassword),
        _buf(d.m_oIntermediateKey.data(), d.m_oIntermediateKey.size()), _buf(sVerifierInput)));
    // The future is already fulfilled, so JoinKeyEncryptor needs no separate case for the missing
    // thread.
    d.m_oKeyEncryptor = oPromise.get_future();
  }
  std::fill(sVerifierInput.begin(), sVerifierInput.end(), '\0');
  return true;
}

uint32_t ECMAEncryptor::Encrypt(const unsigned char* pData, uint32_t nLength,
                                std::unique_ptr<unsigned char[]>& pOut) {
  ECMAEncryptor_Private& d = *m_pInternal;
  pOut.reset();
  if (d.m_oIntermediateKey.empty() || (!pData && nLength)) return 0;
  const bool bStream = d.m_oParams.nCipherAlgorithm == 1;
  // Only the last segment can need padding. For 5000 plain bytes the segments are 4096 and 904,
  // stored as 4096 and 912, so 5008 bytes follow the 8-byte length and the total is 5016. Empty
  // input gives just the 8 bytes.
  const uint64_t nStoredData = bStream ? nLength : RoundUp(nLength, 16);
  if (8 + nStoredData > 0xFFFFFFFFu) return 0;
  const uint32_t nTotal = static_cast<uint32_t>(8 + nStoredData);
  std::unique_ptr<unsigned char[]> pPackage(new (std::nothrow) unsigned char[nTotal]);
  if (!pPackage) return 0;
  // The plain length, lowest byte first: 5000 is stored as 88 13 and six zero bytes. It tells the
  // reader where the data ends and the padding begins.
  for (int b = 0; b < 8; ++b) pPackage[b] = static_cast<uint8_t>(uint64_t{nLength} >> (8 * b));

  std::unique_ptr<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption> pAes;
  try {
    if (d.m_oParams.nCipherAlgorithm == 2) {
      // A placeholder the constructor asks for; EncryptSegment sets the real IV before each use.
      // Building the cipher once saves a key setup per segment. A key length AES does not accept
      // throws here and ends as 0.
      const uint8_t arZeroIv[CryptoPP::AES::BLOCKSIZE] = {};
      pAes = std::make_unique<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>(
          d.m_oIntermediateKey.data(), d.m_oIntermediateKey.size(), arZeroIv);
    }
  } catch (const CryptoPP::Exception&) {
    return 0;
  }
  uint32_t nOffset = 0;
  for (uint32_t nIndex = 0; nOffset < nLength; ++nIndex) {
    const uint32_t nSegment = std::min(kSegmentSize, nLength - nOffset);
    const uint32_t nStored = bStream ? nSegment : RoundUp(nSegment, 16);
    if (!d.EncryptSegment(pAes.get(), pData + nOffset, nSegment, nIndex,
                          pPackage.get() + 8 + nOffset, nStored))
      return 0;
    // Advancing by the plain length also fits the stored data, because every segment before the
    // last is stored at its plain length.
    nOffset += nSegment;
  }
  pOut = std::move(pPackage);
  return nTotal;
}

bool ECMAEncryptor::UpdateDataIntegrity(const unsigned char* pPackage, uint32_t nLength) {
  ECMAEncryptor_Private& d = *m_pInternal;
  if (d.m_oIntermediateKey.empty() || (!pPackage && nLength)) return false;
  const int nCipher = d.m_oParams.nCipherAlgorithm;
  // Both integrity values are encrypted under the same intermediate key, so their IVs are kept
  // apart by the two block keys. The salt comes from SetPassword, which has to run first.
  const _buf oIvKey = DataIv(d.m_oParams, BlockKey(kBlockKeyHmacKey));
  const _buf oIvValue = DataIv(d.m_oParams, BlockKey(kBlockKeyHmacValue));
  std::string sHmacKey;
  if (!NSDocCrypt::RandomString(static_cast<size_t>(d.m_oParams.nHashSize), sHmacKey)) return false;
  const _buf oHmacKey(sHmacKey);
  std::fill(sHmacKey.begin(), sHmacKey.end(), '\0');
  // The HMAC covers the buffer as Encrypt returned it, including the 8-byte length and the
  // padding, so the bytes must not change afterwards.
  const _buf oHmacValue =
      HmacBuffer(oHmacKey, d.m_oParams.nHashAlgorithm, _buf(pPackage, nLength, false));
  if (oHmacValue.empty()) return false;
  return EncryptValue(d.m_oIntermediateKey, oIvKey, oHmacKey, nCipher,
                      d.m_oParams.sEncryptedHmacKey) &&
         EncryptValue(d.m_oIntermediateKey, oIvValue, oHmacValue, nCipher,
                      d.m_oParams.sEncryptedHmacValue);
}

void ECMAEncryptor::GetCryptData(ECMAEncryptionParams& oParams) {
  // Blocks until the derivation is done. A failed derivation is not reported here; it shows as
  // empty strings in the password fields, which the caller has to check.
  m_pInternal->JoinKeyEncryptor();
  oParams = m_pInternal->m_oParams;
}

}  // namespace CRYPT
