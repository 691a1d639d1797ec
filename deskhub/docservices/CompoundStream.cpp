// One stream of a compound file: reading, writing in place and resizing.
#include "CompoundFile.h"

#include <algorithm>

#include "CompoundFile_p.h"

using namespace NSCompound;

// Maps a stream's byte positions onto the fixed-size units of a compound file. The CCompoundStream
// constructor resolves a path to a directory entry and loads the entry's unit chain. Read and
// Write then split each request at unit boundaries and turn m_nPosition into an index in m_arChain
// and from there into a file offset. The entry's size alone decides which allocation table owns
// the chain, so Write settles the size through SetSize before it adds units. SetSize moves the
// data when the size crosses the cutoff.
class CCompoundStream_Private {
 public:
  CCompoundEntry& Entry() { return m_pFile->m_oDirectory.m_arEntries[m_nEntry]; }
  // Follows the current m_nSize, so the answer can flip as soon as the size is changed. Code that
  // frees a chain has to ask before it stores the new size.
  bool IsMini() { return Entry().m_nSize < m_pFile->m_oHeader.m_nMiniStreamCutoff; }
  uint64_t UnitSize() { return IsMini() ? m_pFile->MiniSectorSize() : m_pFile->SectorSize(); }
  bool UnitOffset(uint32_t nUnit, uint64_t& nOffset);
  void LoadChain();
  bool GrowChain(uint64_t nUnits);
  uint64_t Read(uint8_t* pBuffer, uint64_t nCount);
  uint64_t Write(const uint8_t* pData, uint64_t nCount);
  bool SetSize(uint64_t nSize);

  // Not owned: it points into the CCompoundFile given to the constructor, which has to outlive the
  // stream.
  CCompoundFile_Private* m_pFile = nullptr;
  uint32_t m_nEntry = 0;
  std::wstring m_sPath;
  uint64_t m_nPosition = 0;
  std::vector<uint32_t> m_arChain;  // mini sectors below the cutoff, else sectors
};

bool CCompoundStream_Private::UnitOffset(uint32_t nUnit, uint64_t& nOffset) {
  if (IsMini()) return m_pFile->MiniSectorOffset(nUnit, nOffset);
  nOffset = m_pFile->SectorOffset(nUnit);
  return true;
}

void CCompoundStream_Private::LoadChain() {
  m_arChain = (IsMini() ? m_pFile->m_oMiniFat : m_pFile->m_oFat).Chain(Entry().m_nFirstSector);
}

bool CCompoundStream_Private::GrowChain(uint64_t nUnits) {
  const bool bMini = IsMini();
  while (m_arChain.size() < nUnits)
    if (!(bMini ? m_pFile->AppendMiniSector(m_arChain) : m_pFile->AppendSector(m_arChain)))
      return false;
  // An empty chain gets its first unit here, so the directory entry must learn the new start.
  // Growth at the tail leaves the entry alone.
  if (!m_arChain.empty() && m_arChain[0] != Entry().m_nFirstSector) {
    Entry().m_nFirstSector = m_arChain[0];
    m_pFile->MarkEntryChanged(m_nEntry);
  }
  return true;
}

// Answers the bytes delivered and advances m_nPosition by the same number. A failed read or a
// chain shorter than the size ends the loop with a short count.
uint64_t CCompoundStream_Private::Read(uint8_t* pBuffer, uint64_t nCount) {
  const uint64_t nSize = Entry().m_nSize;
  if (!pBuffer || nCount == 0 || m_nPosition >= nSize) return 0;
  nCount = std::min(nCount, nSize - m_nPosition);
  const uint64_t nUnitSize = UnitSize();
  uint64_t nDone = 0;
  while (nDone < nCount) {
    const uint64_t nIndex = m_nPosition / nUnitSize;
    const uint64_t nInUnit = m_nPosition % nUnitSize;
    // With 512-byte units and position 700, the index is 1 and the offset inside the unit 188, so
    // this round takes at most 324 bytes.
    const uint64_t nTake = std::min(nUnitSize - nInUnit, nCount - nDone);
    uint64_t nOffset = 0;
    if (nIndex >= m_arChain.size() || !UnitOffset(m_arChain[nIndex], nOffset) ||
        !m_pFile->ReadAt(nOffset + nInUnit, pBuffer + nDone, nTake))
      break;
    nDone += nTake;
    m_nPosition += nTake;
  }
  return nDone;
}

uint64_t CCompoundStream_Private::Write(const uint8_t* pData, uint64_t nCount) {
  if (!pData || nCount == 0 || !m_pFile->m_bWriteable) return 0;
  const uint64_t nEnd = m_nPosition + nCount;
  // The second test catches a sum that wrapped around 64 bits, since SetPosition accepts any
  // value.
  if (nEnd > MaxStreamSize || nEnd < m_nPosition) return 0;
  // Must come before UnitSize and GrowChain: crossing the cutoff replaces m_arChain and changes
  // the unit size. Growing 4000 bytes to 4200 at cutoff 4096 leaves mini sectors, and with
  // 512-byte sectors the next line then asks for 9 units.
  if (nEnd > Entry().m_nSize && !SetSize(nEnd)) return 0;
  const uint64_t nUnitSize = UnitSize();
  if (!GrowChain((nEnd + nUnitSize - 1) / nUnitSize)) return 0;
  uint64_t nDone = 0;
  while (nDone < nCount) {
    const uint64_t nInUnit = m_nPosition % nUnitSize;
    const uint64_t nTake = std::min(nUnitSize - nInUnit, nCount - nDone);
    uint64_t nOffset = 0;
    if (!UnitOffset(m_arChain[m_nPosition / nUnitSize], nOffset) ||
        !m_pFile->WriteAt(nOffset + nInUnit, pData + nDone, nTake))
      break;
    nDone += nTake;
    m_nPosition += nTake;
  }
  return nDone;
}

bool CCompoundStream_Private::SetSize(uint64_t nSize) {
  if (!m_pFile->m_bWriteable || nSize > MaxStreamSize) return false;
  CCompoundEntry& oEntry = Entry();
  const uint64_t nCutoff = m_pFile->m_oHeader.m_nMiniStreamCutoff;
  const uint64_t nOld = oEntry.m_nSize;
  // An empty stream owns no units and starts at ENDOFCHAIN; readers reject anything else.
  if (nSize == 0) {
    // IsMini is asked while the old size still stands. With the size already 0, a large stream's
    // sectors would be freed in the mini table.
    m_pFile->FreeChain(m_arChain, IsMini());
    m_arChain.clear();
    oEntry.m_nFirstSector = EndOfChain;
    oEntry.m_nSize = 0;
    m_pFile->MarkEntryChanged(m_nEntry);
    return true;
  }
  // Both sizes use the same table, so the chain stays valid and only the size is recorded. Write
  // adds units when data arrives.
  if ((nOld < nCutoff) == (nSize < nCutoff)) {
    oEntry.m_nSize = nSize;
    m_pFile->MarkEntryChanged(m_nEntry);
    return true;
  }
  // Moving across the cutoff: keep the bytes that survive, and change nothing when they
  // cannot all be read, rather than free the old chain and lose them.
  const uint64_t nPosition = m_nPosition;
  std::vector<uint8_t> arKept(std::min(nOld, nSize));
  m_nPosition = 0;
  if (Read(arKept.data(), arKept.size()) != arKept.size()) {
    m_nPosition = nPosition;
    return false;
  }
  // As above, the old chain is released under the old size. Storing nSize afterwards switches
  // UnitSize and GrowChain to the other table.
  m_pFile->FreeChain(m_arChain, IsMini());
  m_arChain.clear();
  oEntry.m_nFirstSector = EndOfChain;
  oEntry.m_nSize = nSize;
  m_pFile->MarkEntryChanged(m_nEntry);
  m_nPosition = 0;
  // Cannot recurse into SetSize: the kept bytes never exceed nSize, which the entry already holds.
  const bool bOk = arKept.empty() || Write(arKept.data(), arKept.size()) == arKept.size();
  m_nPosition = std::min(nPosition, nSize);
  return bOk;
}

CCompoundStream::CCompoundStream(CCompoundFile& oFile, const std::wstring& sPath, bool bCreate,
                                 uint64_t nSize) {
  CCompoundFile_Private* pFile = oFile.m_pInternal.get();
  if (!pFile->m_bOpened || nSize > MaxStreamSize) return;
  const int64_t nIndex = pFile->Resolve(sPath, bCreate, nSize);
  // Leaving m_pInternal null marks the stream invalid; the public methods test it and answer 0 or
  // false.
  if (nIndex < 0 || pFile->m_oDirectory.m_arEntries[nIndex].m_bStorage) return;
  m_pInternal = std::make_unique<CCompoundStream_Private>();
  m_pInternal->m_pFile = pFile;
  m_pInternal->m_nEntry = static_cast<uint32_t>(nIndex);
  m_pInternal->m_sPath = sPath;
  // Comes last because the chain lookup needs both m_pFile and m_nEntry.
  m_pInternal->LoadChain();
}

CCompoundStream::~CCompoundStream() = default;

bool CCompoundStream::IsValid() const {
  return m_pInternal != nullptr;
}

uint64_t CCompoundStream::GetSize() const {
  return m_pInternal ? m_pInternal->Entry().m_nSize : 0;
}

uint64_t CCompoundStream::GetPosition() const {
  return m_pInternal ? m_pInternal->m_nPosition : 0;
}

void CCompoundStream::SetPosition(uint64_t nPosition) {
  if (m_pInternal) m_pInternal->m_nPosition = nPosition;
}

uint64_t CCompoundStream::Read(uint8_t* pBuffer, uint64_t nCount) {
  return m_pInternal ? m_pInternal->Read(pBuffer, nCount) : 0;
}

uint64_t CCompoundStream::Write(const uint8_t* pData, uint64_t nCount) {
  return m_pInternal ? m_pInternal->Write(pData, nCount) : 0;
}

bool CCompoundStream::SetSize(int64_t nSize) {
  return m_pInternal && nSize >= 0 && m_pInternal->SetSize(static_cast<uint64_t>(nSize));
}

bool CCompoundStream::Flush() {
  return m_pInternal && m_pInternal->m_pFile->Flush();
}
