// Growing chains, the FAT, the DIFAT, the mini FAT and the mini stream, and writing the
// changed sectors back.
#include "CompoundFile_p.h"

using namespace NSCompound;

// Reserves a free FAT entry and marks it, but doesn't check that a FAT sector exists to store that
// entry; EnsureFatCovers does that afterwards.
bool CCompoundFile_Private::TakeFatUnit(uint32_t nMark, uint64_t& nUnit) {
  nUnit = m_oFat.FindFree();
  if (nUnit > MaxRegularSect) return false;
  m_oFat.Set(nUnit, nMark);
  return true;
}

bool CCompoundFile_Private::AddFatSector() {
  uint64_t nUnit = 0;
  if (!TakeFatUnit(FatSect, nUnit)) return false;
  const uint64_t nIndex = m_arFatSectors.size();
  m_arFatSectors.push_back(static_cast<uint32_t>(nUnit));
  if (nIndex >= HeaderDifatCount) {
    m_bDifatChanged = true;
    // The last slot of a DIFAT sector links to the next one, so a 512-byte sector lists 127 FAT
    // sectors. A new DIFAT sector is therefore needed at offsets 0, 127, 254 and so on past the
    // header's own slots.
    const uint64_t nPerDifat = SectorSize() / 4 - 1;
    if ((nIndex - HeaderDifatCount) / nPerDifat == m_arDifatSectors.size()) {
      uint64_t nDifat = 0;
      if (!TakeFatUnit(DifSect, nDifat)) return false;
      if (m_arDifatSectors.empty()) m_oHeader.m_nFirstDifatSector = nDifat;
      m_arDifatSectors.push_back(static_cast<uint32_t>(nDifat));
      m_oHeader.m_nDifatSectors = m_arDifatSectors.size();
    }
  }
  m_oHeader.m_nFatSectors = m_arFatSectors.size();
  m_oHeader.m_bChanged = true;
  return true;
}

bool CCompoundFile_Private::EnsureFatCovers(uint64_t nEntry) {
  // A new FAT or DIFAT sector takes an entry of its own, which may need yet another FAT
  // sector; so check against the table's whole length until it is covered.
  const uint64_t nPer = m_oFat.EntriesPerSector();
  // With 128 entries per sector and one FAT sector, entry 128 needs a length of 129, so a second
  // sector is added. The length is read again on each pass because AddFatSector may have raised
  // it.
  while (std::max<uint64_t>(nEntry + 1, m_oFat.Length()) > m_arFatSectors.size() * nPer)
    if (!AddFatSector()) return false;
  return true;
}

// Extends a FAT chain by one sector. The new unit is marked as the chain's end first, and the old
// tail is linked to it only once the FAT can hold its entry.
bool CCompoundFile_Private::AppendSector(std::vector<uint32_t>& arChain) {
  uint64_t nUnit = 0;
  if (!TakeFatUnit(EndOfChain, nUnit) || !EnsureFatCovers(nUnit)) return false;
  if (!arChain.empty()) m_oFat.Set(arChain.back(), static_cast<uint32_t>(nUnit));
  arChain.push_back(static_cast<uint32_t>(nUnit));
  return true;
}

// Works like AppendSector but in the mini FAT, then grows the two ordinary chains behind it: the
// one storing the mini FAT and the one storing the mini sectors' data.
bool CCompoundFile_Private::AppendMiniSector(std::vector<uint32_t>& arChain) {
  const uint64_t nUnit = m_oMiniFat.FindFree();
  if (nUnit > MaxRegularSect) return false;
  m_oMiniFat.Set(nUnit, EndOfChain);
  if (!arChain.empty()) m_oMiniFat.Set(arChain.back(), static_cast<uint32_t>(nUnit));
  arChain.push_back(static_cast<uint32_t>(nUnit));

  while (nUnit / m_oMiniFat.EntriesPerSector() >= m_arMiniFatChain.size()) {
    const bool bFirst = m_arMiniFatChain.empty();
    if (!AppendSector(m_arMiniFatChain)) return false;
    if (bFirst) m_oHeader.m_nFirstMiniFatSector = m_arMiniFatChain[0];
    m_oHeader.m_nMiniFatSectors = m_arMiniFatChain.size();
    m_oHeader.m_bChanged = true;
  }
  // With 64-byte mini sectors and 512-byte sectors, unit 8 starts at byte 512, so the stream needs
  // a second sector.
  while (nUnit * MiniSectorSize() / SectorSize() >= m_arMiniStream.size()) {
    if (!AppendSector(m_arMiniStream)) return false;
    // Directory entry 0 carries the mini stream's start and size, which Flush fills in, so it must
    // be rewritten when the stream grows.
    MarkEntryChanged(0);
  }
  return true;
}

// Only the table entries are released; the sectors' bytes and the caller's vector stay as they
// are.
void CCompoundFile_Private::FreeChain(const std::vector<uint32_t>& arChain, bool bMini) {
  CAllocationTable& oTable = bMini ? m_oMiniFat : m_oFat;
  for (uint32_t nUnit : arChain) oTable.Set(nUnit, FreeSect);
}

bool CCompoundFile_Private::FlushDifat() {
  const uint64_t nPer = SectorSize() / 4;
  std::vector<uint8_t> arSector(SectorSize());
  for (size_t d = 0; d < m_arDifatSectors.size(); ++d) {
    for (uint64_t i = 0; i + 1 < nPer; ++i) {
      // Numbering continues after the header's slots: with 127 per sector, the second DIFAT sector
      // starts at HeaderDifatCount + 127. Slots past the last FAT sector are written as free.
      const uint64_t nFat = HeaderDifatCount + d * (nPer - 1) + i;
      WriteU32(&arSector[4 * i], nFat < m_arFatSectors.size() ? m_arFatSectors[nFat] : FreeSect);
    }
    const bool bLast = d + 1 == m_arDifatSectors.size();
    WriteU32(&arSector[4 * (nPer - 1)], bLast ? EndOfChain : m_arDifatSectors[d + 1]);
    if (!WriteAt(SectorOffset(m_arDifatSectors[d]), arSector.data(), arSector.size())) return false;
  }
  return true;
}

namespace {

// Each key in setChanged is an index into arChain, which gives the sector to write. A key is
// erased only after its write succeeds, so a failed flush keeps it for the next try; a key beyond
// the chain is dropped without a write.
template <typename Serialize>
bool FlushSectors(CCompoundFile_Private& oFile, std::set<uint64_t>& setChanged,
                  const std::vector<uint32_t>& arChain, Serialize fnSerialize) {
  std::vector<uint8_t> arSector(oFile.SectorSize());
  for (auto it = setChanged.begin(); it != setChanged.end();) {
    if (*it < arChain.size()) {
      fnSerialize(*it, arSector.data());
      if (!oFile.WriteAt(oFile.SectorOffset(arChain[*it]), arSector.data(), arSector.size()))
        return false;
    }
    it = setChanged.erase(it);
  }
  return true;
}

}  // namespace

// Writes only what is marked as changed. A file that isn't open fails, while a read-only one
// succeeds with nothing written.
bool CCompoundFile_Private::Flush() {
  if (!m_bOpened) return false;
  if (!m_bWriteable) return true;
  if (m_oHeader.m_bChanged) {
    uint8_t arHeader[HeaderSize];
    m_oHeader.Serialize(arHeader, m_arFatSectors, m_arDirectoryChain.size());
    if (!WriteAt(0, arHeader, HeaderSize)) return false;
    m_oHeader.m_bChanged = false;
  }
  const bool bTables =
      FlushSectors(*this, m_oFat.m_setChanged, m_arFatSectors,
                   [&](uint64_t nKey, uint8_t* p) { m_oFat.SerializeSector(nKey, p); }) &&
      FlushSectors(*this, m_oMiniFat.m_setChanged, m_arMiniFatChain,
                   [&](uint64_t nKey, uint8_t* p) { m_oMiniFat.SerializeSector(nKey, p); });
  if (!bTables) return false;

  const uint64_t nPerSector = SectorSize() / EntrySize;
  // A key stands for a whole directory sector: with four entries per sector, key 2 covers entries
  // 8 to 11. The Count() bound matters when the last sector is only partly filled.
  for (uint64_t nKey : m_oDirectory.m_setChanged)
    for (uint64_t i = nKey * nPerSector; i < (nKey + 1) * nPerSector && i < m_oDirectory.Count();
         ++i)
      if (i != 0 && m_oDirectory.m_arEntries[i].m_bStorage) {
        m_oDirectory.m_arEntries[i].m_nFirstSector = FreeSect;
        m_oDirectory.m_arEntries[i].m_nSize = 0;
      }
  const uint32_t nMiniStart = m_arMiniStream.empty() ? FreeSect : m_arMiniStream[0];
  // The size is counted in whole sectors, so it can exceed the mini sectors in use.
  const uint64_t nMiniSize = m_arMiniStream.size() * SectorSize();
  if (!FlushSectors(*this, m_oDirectory.m_setChanged, m_arDirectoryChain,
                    [&](uint64_t nKey, uint8_t* p) {
                      m_oDirectory.SerializeSector(nKey, SectorSize(), nMiniStart, nMiniSize, p);
                    }))
    return false;
  if (m_bDifatChanged) {
    if (!FlushDifat()) return false;
    m_bDifatChanged = false;
  }
  m_oStream.flush();
  // The result is read before clear() resets the error bits, so a failure is reported and the
  // stream can still be used afterwards.
  const bool bOk = m_oStream.good();
  m_oStream.clear();
  return bOk;
}
