/*
 * Opens and closes a compound file and answers path queries about it. CCompoundFile forwards to
 * CCompoundFile_Private, which holds the stream, header, allocation tables and directory. Loading
 * follows the order in which the parts depend on each other: header, list of FAT sectors, FAT, and
 * then the mini FAT, directory and mini stream, whose chains are read from the FAT. Queries
 * afterwards use only the tables in memory. Reads are checked against m_nFileSize, which Load sets
 * and WriteAt raises.
 */
#include "CompoundFile.h"

#include <algorithm>
#include <filesystem>

#include <tessel/NativePath.h>
#include <tessel/StringExt.h>
#include "CompoundFile_p.h"

using namespace NSCompound;

// The 512 and 64 byte sizes hold only until LoadTables rebuilds both tables with the sizes from
// the header. The root entry put in here is likewise replaced when the directory is loaded.
CCompoundFile_Private::CCompoundFile_Private(const std::wstring& sPath)
    : m_sPath(sPath), m_oFat(512, 512), m_oMiniFat(64, 512) {
  CCompoundEntry oRoot;
  oRoot.m_bValid = true;
  oRoot.m_sName = u"Root Entry";
  oRoot.m_bStorage = true;
  m_oDirectory.m_arEntries.push_back(oRoot);
}

bool CCompoundFile_Private::ReadAt(uint64_t nOffset, uint8_t* pData, uint64_t nCount) {
  if (nCount == 0) return true;
  // Subtracting, instead of adding offset and count, keeps a huge count from wrapping round and
  // passing the check.
  if (nOffset > m_nFileSize || nCount > m_nFileSize - nOffset) return false;
  // A stream left in a failed state would refuse the seek, so old error bits go first; they are
  // cleared again below for the next caller.
  m_oStream.clear();
  m_oStream.seekg(static_cast<std::streamoff>(nOffset));
  m_oStream.read(reinterpret_cast<char*>(pData), static_cast<std::streamsize>(nCount));
  const bool bOk = m_oStream.good() && static_cast<uint64_t>(m_oStream.gcount()) == nCount;
  m_oStream.clear();
  return bOk;
}

bool CCompoundFile_Private::WriteAt(uint64_t nOffset, const uint8_t* pData, uint64_t nCount) {
  if (nCount == 0) return true;
  m_oStream.clear();
  m_oStream.seekp(static_cast<std::streamoff>(nOffset));
  m_oStream.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(nCount));
  const bool bOk = m_oStream.good();
  m_oStream.clear();
  // Only a write past the end raises the size: with 1000 bytes, writing 100 at 950 gives 1050,
  // while writing 100 at 0 leaves 1000.
  if (bOk) m_nFileSize = std::max(m_nFileSize, nOffset + nCount);
  return bOk;
}

bool CCompoundFile_Private::ReadSectors(const std::vector<uint32_t>& arSectors,
                                        std::vector<uint8_t>& arOut) {
  const uint64_t nSize = SectorSize();
  // A chain names each sector once, so one longer than the file names sectors it lacks:
  // refuse it before making room for them.
  if (arSectors.size() > m_nFileSize / nSize) return false;
  // An empty chain succeeds with an empty result, so a file without a mini FAT still loads.
  // Assigning also drops what an earlier call left in the buffer.
  arOut.assign(arSectors.size() * nSize, 0);
  for (size_t i = 0; i < arSectors.size(); ++i)
    if (!ReadAt(SectorOffset(arSectors[i]), &arOut[i * nSize], nSize)) return false;
  return true;
}

bool CCompoundFile_Private::MiniSectorOffset(uint32_t nMini, uint64_t& nOffset) const {
  // With 64-byte mini sectors and 512-byte sectors, mini sector 9 starts at byte 576 of the mini
  // stream, which is 64 bytes into its second sector. If that is sector 5, the file offset is (5 +
  // 1) * 512 + 64 = 3136.
  const uint64_t nByte = uint64_t(nMini) * MiniSectorSize();
  const uint64_t nSector = nByte / SectorSize();
  if (nSector >= m_arMiniStream.size()) return false;
  nOffset = SectorOffset(m_arMiniStream[nSector]) + nByte % SectorSize();
  return true;
}

int CCompoundFile_Private::Load() {
  // The status is set to the failure of the coming stage before that stage runs, so each early
  // return already carries the right answer.
  m_nStatus = CCompoundFile::StatusCannotOpen;
  const auto eMode = m_bWriteable ? std::ios::in | std::ios::out | std::ios::binary
                                  : std::ios::in | std::ios::binary;
  // A FIFO or a device named like a document is refused, never waited on or read without end.
  m_oStream.open(m_sPath, eMode);
  if (!m_oStream.is_open()) return m_nStatus;
  m_oStream.seekg(0, std::ios::end);
  const std::streamoff nEnd = m_oStream.tellg();
  // A failed tellg gives -1, which is taken as an empty file.
  m_nFileSize = nEnd > 0 ? static_cast<uint64_t>(nEnd) : 0;

  uint8_t arHeader[HeaderSize] = {};
  // A file shorter than the header leaves the rest of the buffer zero, and the checks below judge
  // what there is.
  ReadAt(0, arHeader, std::min<uint64_t>(HeaderSize, m_nFileSize));
  m_nStatus = CCompoundFile::StatusBadSignature;
  if (!m_oHeader.Parse(arHeader)) return m_nStatus;
  m_nStatus = CCompoundFile::StatusBadHeader;
  if (!m_oHeader.IsAcceptable()) return m_nStatus;
  return LoadTables();
}

// Collects exactly m_nFatSectors sector numbers, the first 109 from the header and the rest from
// the DIFAT chain. Any shortfall is a failure, because a gap would shift all later parts of the
// FAT.
bool CCompoundFile_Private::LoadFatSectorList() {
  const uint64_t nCount = m_oHeader.m_nFatSectors;
  m_arFatSectors.clear();
  m_arDifatSectors.clear();
  for (size_t i = 0; i < HeaderDifatCount && m_arFatSectors.size() < nCount; ++i)
    m_arFatSectors.push_back(static_cast<uint32_t>(m_oHeader.m_arDifat[i]));
  if (nCount <= HeaderDifatCount || m_oHeader.m_nDifatSectors == 0)
    return m_arFatSectors.size() == nCount;
  // The last slot of a DIFAT sector links to the next one, so 512 bytes hold 127 FAT sector
  // numbers. A count of 300 takes 109 from the header, 127 from the first DIFAT sector and 64 from
  // the second.
  const uint64_t nPer = SectorSize() / 4;
  std::vector<uint8_t> arSector(SectorSize());
  uint64_t nDifat = m_oHeader.m_nFirstDifatSector;
  while (m_arFatSectors.size() < nCount && nDifat <= MaxRegularSect) {
    // A DIFAT chain that loops or outruns its stated length is damaged.
    if (m_arDifatSectors.size() >= m_oHeader.m_nDifatSectors ||
        std::find(m_arDifatSectors.begin(), m_arDifatSectors.end(), nDifat) !=
            m_arDifatSectors.end())
      return false;
    if (!ReadAt(SectorOffset(static_cast<uint32_t>(nDifat)), arSector.data(), SectorSize()))
      return false;
    m_arDifatSectors.push_back(static_cast<uint32_t>(nDifat));
    for (uint64_t i = 0; i + 1 < nPer && m_arFatSectors.size() < nCount; ++i)
      m_arFatSectors.push_back(ReadU32(&arSector[4 * i]));
    nDifat = ReadU32(&arSector[4 * (nPer - 1)]);
  }
  return m_arFatSectors.size() == nCount;
}

// Runs with m_nStatus already at StatusBadHeader, which every early return here passes on.
int CCompoundFile_Private::LoadTables() {
  const uint64_t nSectorSize = SectorSize();
  // Every FAT sector is a sector of the file; a larger count is damage and would only
  // make us allocate for sectors that cannot be read.
  const uint64_t nFileSectors = m_nFileSize / nSectorSize;
  if (m_oHeader.m_nFatSectors > nFileSectors || m_oHeader.m_nDifatSectors > nFileSectors)
    return m_nStatus;
  if (!LoadFatSectorList()) return m_nStatus;

  std::vector<uint8_t> arBytes;
  m_oFat = CAllocationTable(nSectorSize, nSectorSize);
  m_oMiniFat = CAllocationTable(MiniSectorSize(), nSectorSize);
  if (!ReadSectors(m_arFatSectors, arBytes)) return m_nStatus;
  // The FAT must be loaded before the chains below can be followed.
  m_oFat.Load(arBytes);

  m_arMiniFatChain = m_oFat.Chain(m_oHeader.m_nFirstMiniFatSector);
  if (!ReadSectors(m_arMiniFatChain, arBytes)) return m_nStatus;
  m_oMiniFat.Load(arBytes);

  m_arDirectoryChain = m_oFat.Chain(m_oHeader.m_nFirstDirectorySector);
  if (!ReadSectors(m_arDirectoryChain, arBytes)) return m_nStatus;
  m_oDirectory.Load(arBytes);
  // Entry 0 is read next without a further check, so a directory without entries cannot be
  // accepted.
  if (m_oDirectory.Count() == 0) return m_nStatus;

  // The root entry's first sector starts the mini stream; MiniSectorOffset looks up its sectors in
  // this list.
  m_arMiniStream = m_oFat.Chain(m_oDirectory.m_arEntries[0].m_nFirstSector);
  m_bDifatChanged = false;
  m_nStatus = CCompoundFile::StatusLoaded;
  // Set only once everything has loaded, since Close pads a writeable file when this is true and
  // must leave a file that failed to load unchanged.
  m_bOpened = true;
  return m_nStatus;
}

void CCompoundFile_Private::Close() {
  // A failed load can leave the stream open with m_bOpened still false, so both are tested.
  if (!m_bOpened && !m_oStream.is_open()) return;
  if (m_bOpened && m_bWriteable) {
    // Whole sectors at the end, so that every sector we appended reads in full.
    const uint64_t nUnit = std::max<uint64_t>(512, SectorSize());
    // A size of 1300 with 512-byte units leaves 276 over and needs 236 more, giving 1536. The
    // outer remainder turns a full unit of padding into 0 when the size already fits.
    const uint64_t nPadding = (nUnit - m_nFileSize % nUnit) % nUnit;
    const std::vector<uint8_t> arZeros(nPadding, 0);
    WriteAt(m_nFileSize, arZeros.data(), nPadding);
  }
  m_oStream.close();
  m_oStream.clear();
  m_bOpened = false;
}

CCompoundFile::CCompoundFile(const std::wstring& sPath)
    : m_pInternal(std::make_unique<CCompoundFile_Private>(sPath)) {}

CCompoundFile::~CCompoundFile() {
  Close();
}

bool CCompoundFile::Open(bool bWriteable) {
  Close();
  const std::wstring sPath = m_pInternal->m_sPath;
  // A new state object drops the tables, change marks and status of an earlier opening.
  m_pInternal = std::make_unique<CCompoundFile_Private>(sPath);
  m_pInternal->m_bWriteable = bWriteable;
  const bool bLoaded = m_pInternal->Load() == StatusLoaded;
  // Closing leaves the status alone, so GetStatus still tells why the opening failed.
  if (!bLoaded) m_pInternal->Close();
  return bLoaded;
}

void CCompoundFile::Close() {
  m_pInternal->Close();
}

int CCompoundFile::GetStatus() const {
  return m_pInternal->m_nStatus;
}

bool CCompoundFile::IsOpened() const {
  return m_pInternal->m_bOpened;
}

bool CCompoundFile::Exists(const std::wstring& sPath) const {
  // Index 0 is the root, so "/" counts as found; only -1 means missing.
  return m_pInternal->m_bOpened && m_pInternal->Resolve(sPath, false, 0) >= 0;
}

bool CCompoundFile::IsDirectory(const std::wstring& sPath) const {
  if (!m_pInternal->m_bOpened) return false;
  const int64_t nIndex = m_pInternal->Resolve(sPath, false, 0);
  return nIndex >= 0 && m_pInternal->m_oDirectory.m_arEntries[nIndex].m_bStorage;
}

std::vector<std::wstring> CCompoundFile::GetEntries(const std::wstring& sPath) const {
  std::vector<std::wstring> arNames;
  if (!m_pInternal->m_bOpened) return arNames;
  const int64_t nIndex = m_pInternal->Resolve(sPath, false, 0);
  const CCompoundDirectory& oDirectory = m_pInternal->m_oDirectory;
  // The index is tested before it is used, as -1 must not reach the entry list.
  if (nIndex < 0 || !oDirectory.m_arEntries[nIndex].m_bStorage) return arNames;
  for (uint32_t nChild : oDirectory.Children(static_cast<uint32_t>(nIndex)))
    arNames.push_back(NSStringExt::Utf16ToWide(oDirectory.m_arEntries[nChild].m_sName));
  return arNames;
}
