// Blob layout: "KDP1", the description's length (32-bit little-endian) and its UTF-8
// bytes, a 12-byte nonce, the cipher text, a 16-byte tag. Everything before the nonce
// and the caller's entropy are the associated data of the AES-256-GCM seal.
#include <win/dpapi.h>

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <crypto++/aes.h>
#include <crypto++/gcm.h>

#include <tessel/StringExt.h>

#include "UserKeyFile_p.h"

namespace {

constexpr char kMagic[4] = {'K', 'D', 'P', '1'};
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// Wipes the key when the call ends, however it ends.
struct CUserKey {
  uint8_t arBytes[NSDataProtection::kUserKeySize] = {};
  ~CUserKey() { explicit_bzero(arBytes, sizeof(arBytes)); }
};

BOOL Fail(DWORD nError) {
  SetLastError(nError);
  return FALSE;
}

// getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from nDone until all 12 are there.
bool RandomNonce(uint8_t* pNonce) {
  size_t nDone = 0;
  while (nDone < kNonceSize) {
    const ssize_t nGot = getrandom(pNonce + nDone, kNonceSize - nDone, 0);
    if (nGot < 0 && errno == EINTR) continue;
    if (nGot <= 0) return false;
    nDone += static_cast<size_t>(nGot);
  }
  return true;
}

// Null entropy and entropy of zero bytes give the same result, the bare header. The description's
// length is part of the header, so description bytes cannot pass for entropy or the other way
// round.
std::string AssociatedData(const uint8_t* pHeader, size_t nHeader, const DATA_BLOB* pEntropy) {
  std::string sData(reinterpret_cast<const char*>(pHeader), nHeader);
  if (pEntropy && pEntropy->pbData && pEntropy->cbData)
    sData.append(reinterpret_cast<const char*>(pEntropy->pbData), pEntropy->cbData);
  return sData;
}

// Low byte first whatever the machine's byte order: 300 (0x12C) is stored as 2C 01 00 00.
void Put32(uint8_t* pAt, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) pAt[i] = static_cast<uint8_t>(nValue >> (8 * i));
}

// The top byte is widened before its shift because 0x80 or more shifted by 24 does not fit a
// signed int.
uint32_t Get32(const uint8_t* pAt) {
  return pAt[0] | (pAt[1] << 8) | (pAt[2] << 16) | (static_cast<uint32_t>(pAt[3]) << 24);
}

}  // namespace

BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                      void* /*pvReserved*/, CRYPTPROTECT_PROMPTSTRUCT* /*pPromptStruct*/,
                      DWORD /*dwFlags*/, DATA_BLOB* pDataOut) {
  if (!pDataIn || !pDataOut || (!pDataIn->pbData && pDataIn->cbData))
    return Fail(ERROR_INVALID_PARAMETER);
  CUserKey oKey;
  DWORD nError = ERROR_SUCCESS;
  if (!NSDataProtection::LoadUserKey(true, oKey.arBytes, nError)) return Fail(nError);

  const std::string sDescription = NSStringExt::WideToUtf8(szDataDescr ? szDataDescr : L"");
  // A description of 1 byte makes a header of 9; with 20 bytes of plain text the blob is 9 + 12 +
  // 20 + 16 = 57 bytes.
  const size_t nHeader = sizeof(kMagic) + 4 + sDescription.size();
  const size_t nTotal = nHeader + kNonceSize + pDataIn->cbData + kTagSize;
  // The total is returned in a 32-bit cbData. The check also covers the cast of the description's
  // length below, since that is part of the total.
  if (nTotal > 0xFFFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> arBlob(nTotal);
  memcpy(arBlob.data(), kMagic, sizeof(kMagic));
  Put32(arBlob.data() + 4, static_cast<uint32_t>(sDescription.size()));
  memcpy(arBlob.data() + 8, sDescription.data(), sDescription.size());
  uint8_t* pNonce = arBlob.data() + nHeader;
  uint8_t* pCipher = pNonce + kNonceSize;
  // GCM loses its protection when a nonce repeats under one key, so each seal draws a new one or
  // fails.
  if (!RandomNonce(pNonce)) return Fail(ERROR_ACCESS_DENIED);
  const std::string sAssociated = AssociatedData(arBlob.data(), nHeader, pOptionalEntropy);
  try {
    CryptoPP::GCM<CryptoPP::AES>::Encryption oSeal;
    oSeal.SetKeyWithIV(oKey.arBytes, sizeof(oKey.arBytes), pNonce, kNonceSize);
    oSeal.EncryptAndAuthenticate(pCipher, pCipher + pDataIn->cbData, kTagSize, pNonce, kNonceSize,
                                 reinterpret_cast<const uint8_t*>(sAssociated.data()),
                                 sAssociated.size(), pDataIn->pbData, pDataIn->cbData);
  } catch (const CryptoPP::Exception&) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // The caller's blob is written only after this last step that can fail, so a failure leaves it
  // as it was.
  auto* pOut = static_cast<BYTE*>(std::malloc(arBlob.size()));
  if (!pOut) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  memcpy(pOut, arBlob.data(), arBlob.size());
  pDataOut->pbData = pOut;
  pDataOut->cbData = static_cast<DWORD>(arBlob.size());
  return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                        void* /*pvReserved*/, CRYPTPROTECT_PROMPTSTRUCT* /*pPromptStruct*/,
                        DWORD /*dwFlags*/, DATA_BLOB* pDataOut) {
  if (!pDataIn || !pDataOut || (!pDataIn->pbData && pDataIn->cbData))
    return Fail(ERROR_INVALID_PARAMETER);
  const uint8_t* pBlob = pDataIn->pbData;
  const size_t nBlob = pDataIn->cbData;
  if (nBlob < 8 + kNonceSize + kTagSize || memcmp(pBlob, kMagic, sizeof(kMagic)) != 0)
    return Fail(NTE_BAD_DATA);
  const size_t nDescription = Get32(pBlob + 4);
  // The length is not authenticated yet, so it is bounded before it moves a pointer. The blob has
  // at least 36 bytes here, so the subtraction cannot wrap; 57 bytes allow a description of at
  // most 21.
  if (nDescription > nBlob - 8 - kNonceSize - kTagSize) return Fail(NTE_BAD_DATA);
  const size_t nHeader = 8 + nDescription;
  const uint8_t* pNonce = pBlob + nHeader;
  const uint8_t* pCipher = pNonce + kNonceSize;
  const size_t nPlain = nBlob - nHeader - kNonceSize - kTagSize;

  CUserKey oKey;
  DWORD nError = ERROR_SUCCESS;
  // The key is loaded after the layout checks, so a malformed blob is refused without touching the
  // key file.
  if (!NSDataProtection::LoadUserKey(false, oKey.arBytes, nError))
    return Fail(nError == ERROR_FILE_NOT_FOUND ? NTE_BAD_DATA : nError);

  const std::string sAssociated = AssociatedData(pBlob, nHeader, pOptionalEntropy);
  // malloc(0) may return null, which would look like lack of memory, so an empty plain text gets
  // one byte.
  auto* pOut = static_cast<BYTE*>(std::malloc(nPlain ? nPlain : 1));
  if (!pOut) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  bool bOpened = false;
  try {
    CryptoPP::GCM<CryptoPP::AES>::Decryption oOpen;
    oOpen.SetKeyWithIV(oKey.arBytes, sizeof(oKey.arBytes), pNonce, kNonceSize);
    bOpened = oOpen.DecryptAndVerify(pOut, pCipher + nPlain, kTagSize, pNonce, kNonceSize,
                                     reinterpret_cast<const uint8_t*>(sAssociated.data()),
                                     sAssociated.size(), pCipher, nPlain);
  } catch (const CryptoPP::Exception&) {
    bOpened = false;
  }
  if (!bOpened) {
    // Decryption may already have written plain text that then failed the tag check, so it is
    // wiped before the memory goes back.
    explicit_bzero(pOut, nPlain);
    std::free(pOut);
    return Fail(NTE_BAD_DATA);
  }
  // The description is decoded only after the tag has vouched for it. If its buffer cannot be had,
  // neither output has been set.
  if (ppszDataDescr) {
    const std::wstring sDescription =
        NSStringExt::Utf8ToWide(reinterpret_cast<const char*>(pBlob + 8), nDescription);
    auto* pText = static_cast<wchar_t*>(std::malloc((sDescription.size() + 1) * sizeof(wchar_t)));
    if (!pText) {
      explicit_bzero(pOut, nPlain);
      std::free(pOut);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    wmemcpy(pText, sDescription.c_str(), sDescription.size() + 1);
    *ppszDataDescr = pText;
  }
  pDataOut->pbData = pOut;
  pDataOut->cbData = static_cast<DWORD>(nPlain);
  return TRUE;
}

void KelSetDataProtectionKeyFile(LPCWSTR path) {
  NSDataProtection::SetUserKeyFilePath(path ? path : L"");
}
