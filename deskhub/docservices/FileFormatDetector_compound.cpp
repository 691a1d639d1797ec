// Format tests on the streams and storages of a compound file.
#include "FileFormatDetector.h"

#include <tessel/StringExt.h>

#include <string>

#include "CompoundFile.h"
#include "FileFormatDetector_p.h"
#include "FormatCodes.h"

using namespace NSFormatCodes;

namespace {

// Reads up to nCount bytes from the start of a stream; the answer is what was really read.
std::string ReadStreamStart(CCompoundFile& oFile, const std::wstring& sPath, size_t nCount) {
  CCompoundStream oStream(oFile, sPath);
  std::string sData(nCount, '\0');
  // Cut to what was read, so an empty string means that nothing could be read; the tests below
  // take that as a missing stream.
  sData.resize(oStream.Read(reinterpret_cast<uint8_t*>(&sData[0]), nCount));
  return sData;
}

// The whole stream, grown chunk by chunk so that a stated size is never trusted for
// allocation.
std::string ReadWholeStream(CCompoundFile& oFile, const std::wstring& sPath) {
  CCompoundStream oStream(oFile, sPath);
  std::string sData;
  char arChunk[65536];
  for (;;) {
    const uint64_t nRead = oStream.Read(reinterpret_cast<uint8_t*>(arChunk), sizeof(arChunk));
    if (nRead == 0) break;
    sData.append(arChunk, nRead);
  }
  return sData;
}

bool HasChildren(CCompoundFile& oFile, const std::wstring& sPath) {
  return !oFile.GetEntries(sPath).empty();
}

}  // namespace

// Needs a readable "WordDocument" stream and no children under "DataSpaces", the storage that
// IsEncryptedPackageWithoutInfo requires.
bool CFileFormatDetector::IsDocFile(CCompoundFile& oFile) {
  const std::string sHead = ReadStreamStart(oFile, L"WordDocument", 64);
  if (sHead.empty() || HasChildren(oFile, L"DataSpaces")) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(sHead.data());
  const uint8_t b0 = p[0];
  // The mark is two bytes, such as EC A5. The size is checked first because a one-byte stream
  // passes the empty test and has no p[1].
  if (sHead.size() >= 2 && (b0 == 0xEC || b0 == 0xDC || b0 == 0xDB) && p[1] == 0xA5) {
    m_pInternal->m_nFormat = Doc;
  } else if (NSDetectorText::TagHolds(p, sHead.size(), 60, "html", true)) {
    // A four-letter word at the last allowed position, 59, ends at byte 63, just inside the 64
    // bytes read. The return skips the macro test below.
    m_pInternal->m_nFormat = HtmlInDoc;
    return true;
  }
  if (oFile.IsDirectory(L"Macros")) m_pInternal->m_bMacros = true;
  return true;
}

bool CFileFormatDetector::IsXlsFile(CCompoundFile& oFile) {
  static const wchar_t* const kNames[] = {L"Workbook", L"Book", L"WORKBOOK", L"BOOK", L"book"};
  bool bFound = false;
  // Ten bytes are enough, as only a non-empty stream under one of the names counts; the content is
  // not examined.
  for (const wchar_t* sName : kNames)
    if (!ReadStreamStart(oFile, sName, 10).empty()) {
      bFound = true;
      break;
    }
  if (!bFound) return false;
  // The flag is only raised here, so a value set earlier stays.
  if (oFile.IsDirectory(L"_VBA_PROJECT_CUR")) m_pInternal->m_bMacros = true;
  m_pInternal->m_nFormat = Xls;
  return true;
}

bool CFileFormatDetector::IsPptFile(CCompoundFile& oFile) {
  if (ReadStreamStart(oFile, L"PowerPoint Document", 10).empty()) return false;
  m_pInternal->m_nFormat = Ppt;
  return true;
}

bool CFileFormatDetector::IsEncryptedPackage(CCompoundFile& oFile) {
  // Cleared before the test, so a negative answer leaves no id from an earlier file.
  m_pInternal->m_sDocumentId.clear();
  if (!oFile.Exists(L"EncryptionInfo")) return false;
  m_pInternal->m_nFormat = EncryptedPackage;
  m_pInternal->m_sDocumentId = NSStringExt::Utf8ToWide(ReadWholeStream(oFile, L"DocumentID"));
  return true;
}

bool CFileFormatDetector::IsEncryptedPackageWithoutInfo(CCompoundFile& oFile) {
  m_pInternal->m_sDocumentId.clear();
  // "EncryptionInfo" must be absent here and present in IsEncryptedPackage, so one file cannot
  // pass both tests.
  if (!HasChildren(oFile, L"DataSpaces") || oFile.Exists(L"EncryptionInfo") ||
      !oFile.Exists(L"EncryptedPackage"))
    return false;
  m_pInternal->m_nFormat = EncryptedPackageWithoutInfo;
  return true;
}

bool CFileFormatDetector::IsVbaProject(CCompoundFile& oFile) {
  // All three parts are required: a readable "PROJECT" stream, a "VBA" storage and a readable
  // "dir" stream inside it.
  if (ReadStreamStart(oFile, L"PROJECT", 10).empty() || !oFile.IsDirectory(L"VBA") ||
      ReadStreamStart(oFile, L"VBA/dir", 10).empty())
    return false;
  m_pInternal->m_nFormat = VbaProject;
  return true;
}
