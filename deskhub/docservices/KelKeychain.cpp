#include "KelKeychain.h"


#include <algorithm>
#include <cstring>
#include <vector>

#include <crypto++/misc.h>

#include <tessel/File.h>
#include <tessel/FileAside.h>

#include "CryptoModeKeyFile.h"
#include "CryptRandom_p.h"
#include "UserDataProtection.h"

namespace NSKelCrypto {

namespace {

constexpr const char* kKeyName = "zbp-kdyewct-amvdvd-wdb";
constexpr size_t kKeyLength = 256;
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

CKelKeychain::CKelKeychain(IKelKeyChainListener* pListener) : m_pListener(pListener) {}

CKelKeychain::~CKelKeychain() = default;

bool CKelKeychain::Check(const std::wstring& sKeyFilePath) {
  bool bExists = false;
  std::string sProtectedKey;
  m_bProtectionUnusable = false;
  if (ReadCryptoModeFileKey(sKeyFilePath, bExists, sProtectedKey)) {
    if (UnprotectKey(kKeyName, sProtectedKey)) return true;
    // The stored key is sound as far as anyone can tell; the protection is not.
    if (m_bProtectionUnusable) return false;
  }
  // Never deleted: a key that does not unprotect now may do so later.
  if (bExists && !NSFile::SetAsideUnreadable(sKeyFilePath)) return false;
  std::string sKey = GenerateRandomKey(kKeyLength);
  const bool bMade = !sKey.empty() && ProtectKey(kKeyName, sKey);
  CryptoPP::SecureWipeBuffer(reinterpret_cast<uint8_t*>(&sKey[0]), sKey.size());
  return bMade;
}

bool CKelKeychain::UnprotectKey(const std::string& /*sKeyName*/, const std::string& sProtectedKey) {
  std::string sPlain;
  bool bBadData = false;
  if (!NSUserDataProtection::Unprotect(sProtectedKey, sPlain, &bBadData)) {
    // Only a blob that does not open is the key file's fault.
    m_bProtectionUnusable = !bBadData;
    return false;
  }
  if (m_pListener) {
    m_pListener->OnKeyChain(reinterpret_cast<const unsigned char*>(sProtectedKey.data()),
                            static_cast<unsigned int>(sProtectedKey.size()),
                            reinterpret_cast<const unsigned char*>(sPlain.data()),
                            static_cast<unsigned int>(sPlain.size()));
  }
  NSUserDataProtection::Wipe(sPlain);
  return true;
}

bool CKelKeychain::ProtectKey(const std::string& /*sKeyName*/, const std::string& sPlainKey) {
  std::string sProtected;
  if (!NSUserDataProtection::Protect(sPlainKey, sProtected)) {
    m_bProtectionUnusable = true;
    return false;
  }
  if (m_pListener) {
    m_pListener->OnKeyChain(reinterpret_cast<const unsigned char*>(sProtected.data()),
                            static_cast<unsigned int>(sProtected.size()),
                            reinterpret_cast<const unsigned char*>(sPlainKey.data()),
                            static_cast<unsigned int>(sPlainKey.size()));
  }
  return true;
}

std::string GenerateRandomKey(size_t nLength) {
  constexpr size_t nAlphabet = sizeof(kAlphabet) - 1;
  // Bytes at or above the largest multiple of the alphabet size are drawn again, so
  // every character is equally likely.
  constexpr unsigned nLimit = 256 / nAlphabet * nAlphabet;
  std::string sKey;
  sKey.reserve(nLength);
  uint8_t arDraw[64];
  while (sKey.size() < nLength) {
    if (!NSDocCrypt::RandomBytes(arDraw, sizeof(arDraw))) {
      CryptoPP::SecureWipeBuffer(reinterpret_cast<uint8_t*>(&sKey[0]), sKey.size());
      return std::string();
    }
    for (uint8_t nByte : arDraw)
      if (nByte < nLimit && sKey.size() < nLength) sKey += kAlphabet[nByte % nAlphabet];
  }
  CryptoPP::SecureWipeBuffer(arDraw, sizeof(arDraw));
  return sKey;
}

}  // namespace NSKelCrypto
