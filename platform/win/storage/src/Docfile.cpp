/*
 * Writes stream data straight into a compound file and keeps the matching FAT in memory. PutStream
 * gives a name its slot, Append grows the stream's chain at the end of m_arFat, and WriteToSectors
 * turns positions in the chain into file offsets for WriteAt. Data sector n lies at byte (n + 1) *
 * 512, since the header takes the first 512 bytes. New sectors land where the last Commit left its
 * tables, so m_bChanged records that another Commit is due, which the destructor makes if no
 * caller did.
 */
#include "Docfile_p.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include <tessel/NativePath.h>
#include <tessel/StringExt.h>

namespace NSStorage {

namespace {

// Leaves room below the special sector numbers for the tables of a file this large.
constexpr uint64_t kMaxDataSectors = 0xF0000000;

// hrDefault covers an errno not listed here, so the caller picks the code that fits: access denied
// when opening, write fault when writing.
HRESULT ErrorFromErrno(int nError, HRESULT hrDefault) {
  switch (nError) {
    case ENOENT:
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return STG_E_ACCESSDENIED;
    case EEXIST:
      return STG_E_FILEALREADYEXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return STG_E_MEDIUMFULL;
    default:
      return hrDefault;
  }
}

}  // namespace

CDocfile::~CDocfile() {
  if (m_nFile < 0) return;
  if (m_bChanged) Commit();
  close(m_nFile);
}

HRESULT CDocfile::Create(const std::wstring& sPath, bool bReplace) {
  std::string sNative;
  if (!NSFile::ToNativePath(sPath, sNative)) return STG_E_INVALIDNAME;
  const int nFlags = O_RDWR | O_CREAT | O_CLOEXEC | (bReplace ? O_TRUNC : O_EXCL);
  m_nFile = open(sNative.c_str(), nFlags, 0666);
  if (m_nFile < 0) return ErrorFromErrno(errno, STG_E_ACCESSDENIED);
  // Committing at once makes a full disk show up here rather than at the first stream. If it
  // fails, m_bChanged is still false, so the destructor closes the file without trying again.
  return Commit();
}

std::shared_ptr<CStreamData> CDocfile::FindStream(const std::u16string& sName) const {
  for (const std::shared_ptr<CStreamData>& pStream : m_arStreams)
    if (CompareStoredNames(pStream->sName, sName) == 0) return pStream;
  return nullptr;
}

std::shared_ptr<CStreamData> CDocfile::PutStream(const std::u16string& sName) {
  auto pNew = std::make_shared<CStreamData>();
  pNew->sName = sName;
  m_bChanged = true;
  for (std::shared_ptr<CStreamData>& pStream : m_arStreams) {
    if (CompareStoredNames(pStream->sName, sName) != 0) continue;
    // The freed entries stay in the table as holes: Append takes new sectors from the end only, so
    // no live chain picks them up.
    for (uint32_t nSector : pStream->arSectors) m_arFat[nSector] = kFreeSector;
    pStream->bReplaced = true;
    pStream = pNew;
    return pNew;
  }
  m_arStreams.push_back(pNew);
  return pNew;
}

HRESULT CDocfile::Append(CStreamData& oStream, const uint8_t* pData, uint64_t nCount) {
  const uint64_t nEnd = oStream.nSize + nCount;
  if (nEnd < kMiniCutoff) {
    oStream.arSmall.insert(oStream.arSmall.end(), pData, pData + nCount);
    oStream.nSize = nEnd;
    m_bChanged = true;
    return S_OK;
  }
  std::vector<uint32_t>& arSectors = oStream.arSectors;
  const size_t nOldFat = m_arFat.size();
  const size_t nOldChain = arSectors.size();
  const uint64_t nNeeded = (nEnd + kSectorSize - 1) / kSectorSize;
  if (nOldFat + (nNeeded - nOldChain) > kMaxDataSectors) return STG_E_MEDIUMFULL;
  // A new stream taken to 5000 bytes needs (5000 + 511) / 512 = 10 sectors. Each new one ends the
  // chain until the next is linked behind it.
  while (arSectors.size() < nNeeded) {
    const uint32_t nNew = static_cast<uint32_t>(m_arFat.size());
    m_arFat.push_back(kEndOfChain);
    if (!arSectors.empty()) m_arFat[arSectors.back()] = nNew;
    arSectors.push_back(nNew);
  }
  // The file changes from here on, even when the write fails half-way.
  m_bChanged = true;
  // A stream reaching the cutoff moves its bytes kept so far to its sectors.
  HRESULT hr = nOldChain == 0
                   ? WriteToSectors(arSectors, 0, oStream.arSmall.data(), oStream.arSmall.size())
                   : S_OK;
  if (hr == S_OK) hr = WriteToSectors(arSectors, oStream.nSize, pData, nCount);
  if (hr != S_OK) {
    // The new sectors are the last entries of m_arFat, so cutting it back drops exactly them. The
    // old last sector may point to a dropped one and must end its chain again.
    m_arFat.resize(nOldFat);
    arSectors.resize(nOldChain);
    if (!arSectors.empty()) m_arFat[arSectors.back()] = kEndOfChain;
    return hr;
  }
  oStream.nSize = nEnd;
  std::vector<uint8_t>().swap(oStream.arSmall);
  return S_OK;
}

HRESULT CDocfile::Commit() {
  const CCompoundTail oTail = BuildCompoundTail(m_arStreams, m_arFat);
  const uint64_t nTailAt = (m_arFat.size() + 1) * kSectorSize;
  HRESULT hr = WriteAt(nTailAt, oTail.arSectors.data(), oTail.arSectors.size());
  if (hr == S_OK) hr = WriteAt(0, oTail.arHeader.data(), oTail.arHeader.size());
  if (hr != S_OK) return hr;
  // Whatever lay past the tail (a longer tail of an earlier Commit) is no longer used.
  if (ftruncate(m_nFile, static_cast<off_t>(nTailAt + oTail.arSectors.size())) != 0)
    return ErrorFromErrno(errno, STG_E_WRITEFAULT);
  m_bChanged = false;
  return S_OK;
}

HRESULT CDocfile::WriteToSectors(const std::vector<uint32_t>& arSectors, uint64_t nFrom,
                                 const uint8_t* pData, uint64_t nCount) {
  uint64_t nDone = 0;
  while (nDone < nCount) {
    const uint64_t nPosition = nFrom + nDone;
    size_t nIndex = static_cast<size_t>(nPosition / kSectorSize);
    const uint64_t nFirst = arSectors[nIndex];
    // Suppose a chain holds sectors 0 to 9, 20 and 21, and 1000 bytes go in at 5000. The first run
    // is the 120 bytes left in sector 9, at file offset 5512; the second joins 20 and 21 for the
    // other 880.
    uint64_t nRun = kSectorSize - nPosition % kSectorSize;
    while (nRun < nCount - nDone && nIndex + 1 < arSectors.size() &&
           arSectors[nIndex + 1] == arSectors[nIndex] + 1) {
      nRun += kSectorSize;
      ++nIndex;
    }
    const uint64_t nTake = std::min(nRun, nCount - nDone);
    const uint64_t nAt = (nFirst + 1) * kSectorSize + nPosition % kSectorSize;
    const HRESULT hr = WriteAt(nAt, pData + nDone, nTake);
    if (hr != S_OK) return hr;
    nDone += nTake;
  }
  return S_OK;
}

HRESULT CDocfile::WriteAt(uint64_t nOffset, const uint8_t* pData, uint64_t nCount) {
  uint64_t nDone = 0;
  while (nDone < nCount) {
    const ssize_t nWritten =
        pwrite(m_nFile, pData + nDone, nCount - nDone, static_cast<off_t>(nOffset + nDone));
    if (nWritten < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a full disk; retrying it could loop forever.
    if (nWritten <= 0) return ErrorFromErrno(nWritten < 0 ? errno : ENOSPC, STG_E_WRITEFAULT);
    nDone += static_cast<uint64_t>(nWritten);
  }
  return S_OK;
}

}  // namespace NSStorage
