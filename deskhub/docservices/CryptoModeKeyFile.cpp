/*
 * Writes and reads the crypto-mode key file. Writing builds the whole file in memory, each record
 * encrypted under the plain key with its own random filler, and only then replaces the file on
 * disk. Reading walks the same layout with a running offset and tests each length before using it.
 * The protected key is carried in the header as opaque bytes; the entries are encrypted and
 * decrypted with the plain key.
 */
#include "CryptoModeKeyFile.h"

#include <cstdio>
#include <cstring>

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/StringExt.h>

#include "Aes256.h"
#include "CryptRandom_p.h"

namespace {

constexpr char kMagic[4] = {'E', 'N', 'C', 'T'};
constexpr int32_t kVersion = 1;

void Put32(std::string& sOut, int32_t nValue) {
  // Shifted as unsigned, lowest byte first whatever the machine's byte order: 258 becomes 02 01 00
  // 00.
  const uint32_t v = static_cast<uint32_t>(nValue);
  for (int i = 0; i < 4; ++i) sOut += static_cast<char>(v >> (8 * i));
}

// Reads a signed 32-bit value at nAt when four bytes are there.
bool Get32(const std::vector<uint8_t>& arFile, size_t nAt, int32_t& nValue) {
  // The first test keeps the subtraction from wrapping below zero when nAt lies past the end.
  if (nAt > arFile.size() || arFile.size() - nAt < 4) return false;
  const uint32_t v = arFile[nAt] | (arFile[nAt + 1] << 8) | (arFile[nAt + 2] << 16) |
                     (static_cast<uint32_t>(arFile[nAt + 3]) << 24);
  nValue = static_cast<int32_t>(v);
  return true;
}

// Builds one entry: the filler in clear, one pad count byte, then the encrypted blocks. The filler
// also goes into the key preparation, so the reader needs it from the entry to prepare the same
// key.
bool EncryptEntry(const std::string& sPlainKey, const std::string& sData, std::string& sEntry) {
  CAes256 oAes(sPlainKey);
  std::string sFiller;
  if (!NSDocCrypt::RandomString(oAes.GetFillerSize(), sFiller)) return false;
  oAes.PrepareKey(reinterpret_cast<const uint8_t*>(sFiller.data()));
  sEntry = sFiller;
  // The number of bytes missing from the last 16-byte block: 20 data bytes give 12, and 32 give 0
  // because of the outer remainder.
  sEntry += static_cast<char>((16 - sData.size() % 16) % 16);
  oAes.EncryptBytes(reinterpret_cast<const uint8_t*>(sData.data()), sData.size(), sEntry);
  oAes.FinishEncrypt(sEntry);
  return true;
}

bool SameFileContent(const std::wstring& sPath, const std::string& sExpected) {
  std::vector<uint8_t> arWritten;
  return NSFile::CFileBinary::ReadAllBytes(sPath, arWritten) &&
         arWritten.size() == sExpected.size() &&
         memcmp(arWritten.data(), sExpected.data(), sExpected.size()) == 0;
}

}  // namespace

bool WriteCryptoModeFile(const std::string& sProtectedKey, const std::string& sPlainKey,
                         const std::map<int, CCryptoModeKeyRecord>& mapRecords,
                         const std::wstring& sPath) {
  // Both numbers are stored as signed 32-bit values; a larger one would read back as negative.
  if (sProtectedKey.size() > 0x7FFFFFFF || mapRecords.size() > 0x7FFFFFFF) return false;
  std::string sFile(kMagic, sizeof(kMagic));
  Put32(sFile, kVersion);
  Put32(sFile, static_cast<int32_t>(sProtectedKey.size()));
  sFile += sProtectedKey;
  Put32(sFile, static_cast<int32_t>(mapRecords.size()));
  for (const auto& oItem : mapRecords) {
    std::string sEntry;
    if (!EncryptEntry(sPlainKey, oItem.second.m_sData, sEntry) || sEntry.size() > 0x7FFFFFFF)
      return false;
    Put32(sFile, oItem.second.m_nMode);
    Put32(sFile, static_cast<int32_t>(sEntry.size()));
    sFile += sEntry;
  }

  // A new file is the user's alone; a file that exists keeps its permissions.
  NSFile::CFileReplacement oReplacement(sPath, 0600);
  // The temporary file is compared with the bytes in memory before it may take the old file's
  // place.
  if (!oReplacement.Write(sFile.data(), sFile.size()) ||
      !SameFileContent(oReplacement.TemporaryPath(), sFile))
    oReplacement.Fail();
  return oReplacement.Commit() == NSFile::EFileReplace::Done;
}

void ReadCryptoModeFile(std::vector<CCryptoModeKeyRecord>& arRecords,
                        const std::string& /*sProtectedKey*/, const std::string& sPlainKey,
                        const std::wstring& sPath) {
  std::vector<uint8_t> arFile;
  if (!NSFile::CFileBinary::ReadAllBytes(sPath, arFile)) return;
  int32_t nProtected = 0;
  if (!Get32(arFile, 8, nProtected) || nProtected < 0) return;
  // The entry count follows magic, version and key length (12 bytes) and the key itself: a
  // 100-byte key puts it at 112.
  size_t nAt = 12 + static_cast<size_t>(nProtected);
  int32_t nCount = 0;
  if (!Get32(arFile, nAt, nCount) || nCount <= 0) return;
  nAt += 4;
  for (int32_t i = 0; i < nCount; ++i) {
    int32_t nMode = 0, nLength = 0;
    if (!Get32(arFile, nAt, nMode) || !Get32(arFile, nAt + 4, nLength) || nLength < 0) return;
    nAt += 8;
    // Both reads above succeeded, so nAt is at most the file size and the subtraction cannot wrap.
    if (static_cast<size_t>(nLength) > arFile.size() - nAt) return;
    CCryptoModeKeyRecord oRecord;
    oRecord.m_nMode = nMode;
    CAes256 oAes(sPlainKey);
    oAes.BeginDecrypt(static_cast<uint32_t>(nLength));
    // Filler, pad count and blocks all pass through DecryptByte, which is why BeginDecrypt gets
    // the whole entry length.
    for (int32_t b = 0; b < nLength; ++b) oAes.DecryptByte(arFile[nAt + b], oRecord.m_sData);
    nAt += static_cast<size_t>(nLength);
    arRecords.push_back(oRecord);
  }
}

bool ReadCryptoModeFileKey(const std::wstring& sPath, bool& bExists, std::string& sProtectedKey) {
  std::vector<uint8_t> arFile;
  bExists = NSFile::CFileBinary::ReadAllBytes(sPath, arFile);
  int32_t nVersion = 0, nLength = 0;
  // The size test comes first because memcmp and the offsets below rely on those 12 bytes.
  if (!bExists || arFile.size() < 12 || memcmp(arFile.data(), kMagic, sizeof(kMagic)) != 0 ||
      !Get32(arFile, 4, nVersion) || nVersion != kVersion || !Get32(arFile, 8, nLength) ||
      nLength < 0 || static_cast<size_t>(nLength) > arFile.size() - 12)
    return false;
  sProtectedKey.assign(arFile.begin() + 12, arFile.begin() + 12 + nLength);
  return true;
}
