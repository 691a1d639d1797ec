// Writing an encrypted package to disk, and single streams of existing compound files.
#include "EcmaEncryption.h"

#include <cstring>
#include <new>

#include <win/Storage.h>

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/StringExt.h>

#include <deskhub/KelRef.h>

#include "CompoundFile.h"

namespace {

// Used for the file and for the streams in it. Compound-file streams have to be opened
// share-exclusive, and STGM_CREATE replaces whatever already has that name.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_DIRECT;
// How many bytes at the end of the package CheckPackage compares.
constexpr uint32_t kTailCheck = 4096;

// The whole source, or false when it cannot be read completely or is 2 GiB or more.
bool ReadSource(const std::wstring& sPath, std::unique_ptr<unsigned char[]>& pData,
                uint32_t& nLength) {
  NSFile::CFileBinary oFile;
  if (!oFile.OpenFile(sPath)) return false;
  const long nSize = oFile.GetFileSize();
  // The cap also leaves room for what Encrypt adds: 2147483647 bytes round up to 2147483648, plus
  // 8 for the length, which still fits the 32-bit sizes.
  if (nSize < 0 || nSize > 0x7FFFFFFFL) return false;
  nLength = static_cast<uint32_t>(nSize);
  // An empty file gets one byte, so the pointer is never null on success. It skips the read below,
  // and nRead and nLength are then both 0.
  pData.reset(new (std::nothrow) unsigned char[nLength ? nLength : 1]);
  if (!pData) return false;
  unsigned long nRead = 0;
  if (nLength && !oFile.ReadFile(pData.get(), static_cast<unsigned long>(nLength), nRead))
    return false;
  return nRead == nLength;
}

bool WriteStream(IStorage* pStorage, const wchar_t* sName, const void* pData, uint32_t nLength) {
  NSEditorApi::CKelRef<IStream> oStream;
  if (pStorage->CreateStream(sName, kCreateMode, 0, 0, oStream.Receive()) != S_OK) return false;
  // An empty stream still exists after this, created but without content.
  if (nLength == 0) return true;
  ULONG nWritten = 0;
  // A short write counts as a failure even when the call answers S_OK.
  return oStream->Write(pData, nLength, &nWritten) == S_OK && nWritten == nLength;
}

// The 8 header bytes contain zeros, so the string is built with an explicit length; without it the
// text would end after the first byte.
std::string EncryptionInfo(const CRYPT::ECMAEncryptionParams& oParams) {
  std::string sXml;
  oParams.ToAgileXml(sXml);
  // Version 4.4, flags 0x40 (agile), then the descriptor.
  return std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + sXml;
}

bool WritePackage(const std::wstring& sPath, const std::string& sInfo,
                  const std::string& sDocumentId, const unsigned char* pPackage,
                  uint32_t nPackage) {
  // The reference is released on return, so the exclusive hold on the file has ended before
  // CheckPackage opens it.
  NSEditorApi::CKelRef<IStorage> oStorage;
  if (StgCreateDocfile(sPath.c_str(), kCreateMode, 0, oStorage.Receive()) != S_OK) return false;
  // Commit writes the tables and reports their failure, which a Release could not.
  return WriteStream(oStorage.get(), L"EncryptionInfo", sInfo.data(),
                     static_cast<uint32_t>(sInfo.size())) &&
         (sDocumentId.empty() || WriteStream(oStorage.get(), L"DocumentID", sDocumentId.data(),
                                             static_cast<uint32_t>(sDocumentId.size()))) &&
         WriteStream(oStorage.get(), L"EncryptedPackage", pPackage, nPackage) &&
         oStorage->Commit(STGC_DEFAULT) == S_OK;
}

// Reads the written file back through the compound-file reader before it may replace
// anything: every stream of the right size, the descriptor and the package's end intact.
bool CheckPackage(const std::wstring& sPath, const std::string& sInfo,
                  const std::string& sDocumentId, const unsigned char* pPackage,
                  uint32_t nPackage) {
  CCompoundFile oFile(sPath);
  if (!oFile.Open(false)) return false;
  CCompoundStream oInfo(oFile, L"EncryptionInfo");
  std::string sReadInfo(sInfo.size(), '\0');
  // The size is compared first: a longer stream would otherwise pass, since only the expected
  // number of bytes is read.
  if (oInfo.GetSize() != sInfo.size() ||
      oInfo.Read(reinterpret_cast<uint8_t*>(&sReadInfo[0]), sReadInfo.size()) != sInfo.size() ||
      sReadInfo != sInfo)
    return false;
  // WritePackage leaves the stream out for an empty id, so both its absence and its presence have
  // to match.
  if (oFile.Exists(L"DocumentID") != !sDocumentId.empty()) return false;
  if (!sDocumentId.empty() && CCompoundStream(oFile, L"DocumentID").GetSize() != sDocumentId.size())
    return false;
  CCompoundStream oPackage(oFile, L"EncryptedPackage");
  if (oPackage.GetSize() != nPackage) return false;
  // A package of 5016 bytes is compared from position 920 to its end; one shorter than 4096 bytes
  // is compared whole. For the part before the tail only the total size is checked.
  const uint32_t nTail = std::min(nPackage, kTailCheck);
  std::unique_ptr<uint8_t[]> pTail(new uint8_t[nTail ? nTail : 1]);
  oPackage.SetPosition(nPackage - nTail);
  return oPackage.Read(pTail.get(), nTail) == nTail &&
         memcmp(pTail.get(), pPackage + nPackage - nTail, nTail) == 0;
}

}  // namespace

bool EncryptFileToPackage(const std::wstring& sSourcePath, const std::wstring& sTargetPath,
                          const std::wstring& sPassword, const std::wstring& sDocumentId) {
  CRYPT::ECMAEncryptionParams oParams;
  // AES-CBC with 256-bit keys and SHA-512. nHashSize has to be kept in step with nHashAlgorithm by
  // hand, 64 bytes for identifier 5, because SetPassword checks only its range.
  oParams.nCipherAlgorithm = 2;
  oParams.nHashAlgorithm = 5;
  oParams.nSpinCount = 100000;
  oParams.nKeySize = 32;
  oParams.nHashSize = 64;
  oParams.nBlockSize = 16;
  oParams.nSaltSize = 16;

  CRYPT::ECMAEncryptor oEncryptor;
  oEncryptor.SetCryptData(oParams);

  std::unique_ptr<unsigned char[]> pPlain;
  uint32_t nPlain = 0;
  // The whole source is in memory before anything is written, which is why source and target may
  // be the same file.
  if (!ReadSource(sSourcePath, pPlain, nPlain)) return false;
  if (!oEncryptor.SetPassword(sPassword)) return false;

  std::unique_ptr<unsigned char[]> pPackage;
  // Runs while the helper thread is still deriving the password keys; GetCryptData below waits for
  // them.
  const uint32_t nPackage = oEncryptor.Encrypt(pPlain.get(), nPlain, pPackage);
  // Released early, so the plain data and the package are not both held while the file is written
  // and checked.
  pPlain.reset();
  if (nPackage == 0 || !oEncryptor.UpdateDataIntegrity(pPackage.get(), nPackage)) return false;
  oEncryptor.GetCryptData(oParams);
  // The only sign of a failed key derivation. The verifier value is made last, so it is filled
  // only if the whole chain succeeded.
  if (oParams.sEncryptedKeyValue.empty() || oParams.sEncryptedVerifierValue.empty()) return false;

  const std::string sInfo = EncryptionInfo(oParams);
  const std::string sId = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(sDocumentId);
  // Checked through the compound-file reader before it may replace anything.
  const NSFile::EFileReplace eReplaced =
      NSFile::ReplaceFileWith(sTargetPath, [&](const std::wstring& sTemporary) {
        return WritePackage(sTemporary, sInfo, sId, pPackage.get(), nPackage) &&
               CheckPackage(sTemporary, sInfo, sId, pPackage.get(), nPackage);
      });
  return eReplaced == NSFile::EFileReplace::Done;
}

std::string ReadCompoundStream(const std::wstring& sFilePath, const std::wstring& sStreamName) {
  CCompoundFile oFile(sFilePath);
  if (!oFile.Open(false)) return std::string();
  CCompoundStream oStream(oFile, sStreamName);
  // Read in chunks, so that a damaged size field is never trusted for allocation.
  std::string sData;
  char arChunk[65536];
  // A stream of 100000 bytes is read as 65536 and then 34464.
  for (uint64_t nLeft = oStream.GetSize(); nLeft > 0;) {
    const uint64_t nWant = std::min<uint64_t>(nLeft, sizeof(arChunk));
    const uint64_t nRead = oStream.Read(reinterpret_cast<uint8_t*>(arChunk), nWant);
    // Without this a stream shorter than its stated size would loop forever. The bytes read so far
    // are still returned.
    if (nRead == 0) break;
    sData.append(arChunk, nRead);
    nLeft -= nRead;
  }
  return sData;
}

bool WriteCompoundStream(const std::wstring& sFilePath, const std::wstring& sStreamName,
                         const std::string& sData) {
  CCompoundFile oFile(sFilePath);
  if (!oFile.Open(true)) return false;
  bool bDone = false;
  {
    // The inner block ends the stream's life before the file it refers to is closed.
    CCompoundStream oStream(oFile, sStreamName, true, sData.size());
    // SetSize follows the write to cut off a longer old content: with 40 new bytes over 100 old
    // ones, 60 old bytes would otherwise remain. An invalid stream stops the chain before anything
    // is written.
    bDone = oStream.IsValid() &&
            oStream.Write(reinterpret_cast<const uint8_t*>(sData.data()), sData.size()) ==
                sData.size() &&
            oStream.SetSize(static_cast<int64_t>(sData.size())) && oStream.Flush();
  }
  oFile.Close();
  return bDone;
}
