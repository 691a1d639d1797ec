// The compound-file header and the two allocation tables.
#include "CompoundFile_p.h"

#include <algorithm>
#include <cstring>

namespace NSCompound {

// Converts the header and the allocation tables between their little-endian file bytes and memory.
// CCompoundHeader reads and writes its fields at fixed offsets, with Parse checking just the
// signature and IsAcceptable judging the values afterwards. CAllocationTable holds one entry per
// unit, the number of the next unit in its chain or a marker. Set records which table sectors
// changed, and SerializeSector produces the bytes of one such sector.
uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more shifted by 24 as
  // an int would run into the sign bit.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace NSCompound

using namespace NSCompound;

namespace {
const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
}

// Describes a new file: shifts 9 and 6 give 512-byte sectors and 64-byte mini sectors. It starts
// as changed because no file holds it yet.
CCompoundHeader::CCompoundHeader()
    : m_nSectorShift(9),
      m_nMiniSectorShift(6),
      m_nFatSectors(0),
      m_nFirstDirectorySector(0),
      m_nMiniStreamCutoff(4096),
      m_nFirstMiniFatSector(0),
      m_nMiniFatSectors(0),
      m_nFirstDifatSector(EndOfChain),
      m_nDifatSectors(0),
      m_bChanged(true) {
  m_arDifat.fill(FreeSect);
}

// The caller supplies at least 0x4C + 4 * HeaderDifatCount bytes; no length is checked here. A
// wrong signature leaves the fields untouched.
bool CCompoundHeader::Parse(const uint8_t* p) {
  if (std::memcmp(p, kSignature, sizeof(kSignature)) != 0) return false;
  m_nSectorShift = ReadU16(p + 0x1E);
  m_nMiniSectorShift = ReadU16(p + 0x20);
  m_nFatSectors = ReadU32(p + 0x2C);
  m_nFirstDirectorySector = ReadU32(p + 0x30);
  m_nMiniStreamCutoff = ReadU32(p + 0x38);
  // A zero cutoff is taken as the usual 4096, which also lets it pass IsAcceptable.
  if (m_nMiniStreamCutoff == 0) m_nMiniStreamCutoff = 4096;
  m_nFirstMiniFatSector = ReadU32(p + 0x3C);
  m_nMiniFatSectors = ReadU32(p + 0x40);
  m_nFirstDifatSector = ReadU32(p + 0x44);
  m_nDifatSectors = ReadU32(p + 0x48);
  for (size_t i = 0; i < HeaderDifatCount; ++i) m_arDifat[i] = ReadU32(p + 0x4C + 4 * i);
  m_bChanged = false;
  return true;
}

bool CCompoundHeader::IsAcceptable() const {
  // Extra DIFAT sectors make sense only once the header's own slots are all used. The shift range
  // 7 to 30 allows sectors from 128 bytes to 1 GiB.
  return m_nMiniStreamCutoff == 4096 && m_nFatSectors != 0 &&
         (m_nFatSectors >= HeaderDifatCount || m_nDifatSectors == 0) &&
         m_nMiniSectorShift <= m_nSectorShift && m_nSectorShift >= 7 && m_nSectorShift <= 30;
}

// The FAT count comes from arFatSectors, not from m_nFatSectors. The header takes the first
// HeaderDifatCount sector numbers; any beyond them do not fit here.
void CCompoundHeader::Serialize(uint8_t* p, const std::vector<uint32_t>& arFatSectors,
                                uint64_t nDirectorySectors) const {
  // Shift 12, 4096-byte sectors, is written as version 4; every other shift as version 3.
  const bool bVersion4 = m_nSectorShift == 12;
  std::memset(p, 0, HeaderSize);
  std::memcpy(p, kSignature, sizeof(kSignature));
  WriteU16(p + 0x18, 0x003E);
  WriteU16(p + 0x1A, bVersion4 ? 4 : 3);
  WriteU16(p + 0x1C, 0xFFFE);
  WriteU16(p + 0x1E, static_cast<uint16_t>(m_nSectorShift));
  WriteU16(p + 0x20, static_cast<uint16_t>(m_nMiniSectorShift));
  // Version 3 files must leave the directory-sector count at zero.
  WriteU32(p + 0x28, bVersion4 ? static_cast<uint32_t>(nDirectorySectors) : 0);
  WriteU32(p + 0x2C, static_cast<uint32_t>(arFatSectors.size()));
  WriteU32(p + 0x30, static_cast<uint32_t>(m_nFirstDirectorySector));
  WriteU32(p + 0x38, static_cast<uint32_t>(m_nMiniStreamCutoff));
  WriteU32(p + 0x3C, static_cast<uint32_t>(m_nFirstMiniFatSector));
  WriteU32(p + 0x40, static_cast<uint32_t>(m_nMiniFatSectors));
  WriteU32(p + 0x44, static_cast<uint32_t>(m_nFirstDifatSector));
  WriteU32(p + 0x48, static_cast<uint32_t>(m_nDifatSectors));
  for (size_t i = 0; i < HeaderDifatCount; ++i)
    WriteU32(p + 0x4C + 4 * i, i < arFatSectors.size() ? arFatSectors[i] : FreeSect);
}

CAllocationTable::CAllocationTable(uint64_t nUnitSize, uint64_t nSectorSize)
    : m_nUnitSize(nUnitSize), m_nSectorSize(nSectorSize) {}

void CAllocationTable::Load(const std::vector<uint8_t>& arBytes) {
  // Trailing bytes that do not fill an entry are dropped: 10 bytes give 2 entries.
  m_arEntries.resize(arBytes.size() / 4);
  for (size_t i = 0; i < m_arEntries.size(); ++i) m_arEntries[i] = ReadU32(&arBytes[4 * i]);
  m_setChanged.clear();
  m_bMayHaveFree = true;
  m_nFreeSearchStart = 0;
}

// Units past the end read as free, which also pads the last sector in SerializeSector.
uint32_t CAllocationTable::Get(uint64_t nUnit) const {
  return nUnit < m_arEntries.size() ? m_arEntries[nUnit] : FreeSect;
}

void CAllocationTable::Set(uint64_t nUnit, uint32_t nValue) {
  if (nUnit >= m_arEntries.size()) m_arEntries.resize(nUnit + 1, FreeSect);
  m_arEntries[nUnit] = nValue;
  // A freed unit pulls the search start back, otherwise FindFree would begin behind it and miss
  // it.
  if (nValue == FreeSect) {
    m_bMayHaveFree = true;
    m_nFreeSearchStart = std::min(m_nFreeSearchStart, nUnit);
  }
  // Keys are table sectors, not units: with 128 entries per sector, unit 300 marks key 2.
  m_setChanged.insert(nUnit / EntriesPerSector());
}

// Does not claim the unit: until Set stores a value, a second call gives the same answer. With no
// free entry found it answers the table's size, the index at which Set would append. Remembering
// the last position spares a rescan of the filled front.
uint64_t CAllocationTable::FindFree() {
  if (m_bMayHaveFree) {
    const uint64_t nStart = std::min<uint64_t>(m_nFreeSearchStart, m_arEntries.size());
    auto it = std::find(m_arEntries.begin() + static_cast<std::ptrdiff_t>(nStart),
                        m_arEntries.end(), FreeSect);
    m_nFreeSearchStart = static_cast<uint64_t>(it - m_arEntries.begin());
    if (it != m_arEntries.end()) return m_nFreeSearchStart;
    m_bMayHaveFree = false;
  }
  return m_arEntries.size();
}

std::vector<uint32_t> CAllocationTable::Chain(uint64_t nStart) const {
  std::vector<uint32_t> arChain;
  std::vector<bool> arSeen(m_arEntries.size(), false);
  uint64_t nUnit = nStart;
  // End markers are larger than any index in the table, so they stop the walk, and arSeen stops a
  // chain that loops. Entries {2, EndOfChain, 1} walked from 0 give 0, 2, 1.
  while (nUnit < m_arEntries.size() && !arSeen[nUnit]) {
    arSeen[nUnit] = true;
    arChain.push_back(static_cast<uint32_t>(nUnit));
    nUnit = m_arEntries[nUnit];
  }
  return arChain;
}

// nKey counts sectors as m_setChanged does, and pOut needs room for four bytes per entry.
void CAllocationTable::SerializeSector(uint64_t nKey, uint8_t* pOut) const {
  const uint64_t nPer = EntriesPerSector();
  for (uint64_t i = 0; i < nPer; ++i) WriteU32(pOut + 4 * i, Get(nKey * nPer + i));
}
