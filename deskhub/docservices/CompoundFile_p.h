// Not part of the interface: the working state of a compound file and its parts.
#pragma once

#include <tessel/RegularFile.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace NSCompound {
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t MaxRegularSect = 0xFFFFFFFA;
constexpr uint32_t NoStream = 0xFFFFFFFF;
constexpr size_t HeaderSize = 512;
constexpr size_t HeaderDifatCount = 109;
constexpr size_t EntrySize = 128;
constexpr uint64_t MaxStreamSize = 0xFFFFFFFF;

uint16_t ReadU16(const uint8_t* p);
uint32_t ReadU32(const uint8_t* p);
void WriteU16(uint8_t* p, uint16_t v);
void WriteU32(uint8_t* p, uint32_t v);
}  // namespace NSCompound

class CCompoundHeader {
 public:
  CCompoundHeader();
  // Reads the fields of a 512-byte header; false when the signature is wrong.
  bool Parse(const uint8_t* pData);
  // The checks a header must pass before its tables are read.
  bool IsAcceptable() const;
  // 512 bytes; major version 4 for 4096-byte sectors (which also carry the number of
  // directory sectors), else 3.
  void Serialize(uint8_t* pData, const std::vector<uint32_t>& arFatSectors,
                 uint64_t nDirectorySectors) const;

  uint64_t SectorSize() const { return uint64_t(1) << m_nSectorShift; }
  uint64_t MiniSectorSize() const { return uint64_t(1) << m_nMiniSectorShift; }

  uint64_t m_nSectorShift;
  uint64_t m_nMiniSectorShift;
  uint64_t m_nFatSectors;
  uint64_t m_nFirstDirectorySector;
  uint64_t m_nMiniStreamCutoff;
  uint64_t m_nFirstMiniFatSector;
  uint64_t m_nMiniFatSectors;
  uint64_t m_nFirstDifatSector;
  uint64_t m_nDifatSectors;
  std::array<uint64_t, NSCompound::HeaderDifatCount> m_arDifat;
  bool m_bChanged;
};

// The FAT (unit: sector) or the mini FAT (unit: mini sector). Both are stored in whole
// sectors, so a changed entry n marks table sector n / (sector size / 4).
class CAllocationTable {
 public:
  CAllocationTable(uint64_t nUnitSize, uint64_t nSectorSize);

  void Load(const std::vector<uint8_t>& arBytes);
  size_t Length() const { return m_arEntries.size(); }
  uint32_t Get(uint64_t nUnit) const;
  // Grows the table when needed; marks the table sector holding the entry changed.
  void Set(uint64_t nUnit, uint32_t nValue);
  uint64_t FindFree();
  // The units of the chain from nStart, ending at a special value, an entry outside the
  // table or the first unit seen twice (a loop).
  std::vector<uint32_t> Chain(uint64_t nStart) const;
  void SerializeSector(uint64_t nKey, uint8_t* pOut) const;

  uint64_t EntriesPerSector() const { return m_nSectorSize / 4; }

  uint64_t m_nUnitSize;
  uint64_t m_nSectorSize;
  std::vector<uint32_t> m_arEntries;
  std::set<uint64_t> m_setChanged;
  bool m_bMayHaveFree = true;
  // Entries below this index are known not to be free, so that appending many units
  // does not scan the table from its start each time.
  uint64_t m_nFreeSearchStart = 0;
};

struct CCompoundEntry {
  bool m_bValid = false;
  char16_t m_chPrefix = u' ';  // control character taken off the front of the name
  std::u16string m_sName;      // UTF-16 units, as stored and ordered by the format
  bool m_bStorage = false;
  uint64_t m_nSize = 0;
  uint32_t m_nFirstSector = NSCompound::EndOfChain;
  uint32_t m_nLeft = NSCompound::NoStream;
  uint32_t m_nRight = NSCompound::NoStream;
  uint32_t m_nChild = NSCompound::NoStream;
  // Class id, state bits and times as read, written back unchanged.
  std::array<uint8_t, 36> m_arKept{};
};

// Shorter names first; equal lengths compare UTF-16 unit by unit, no case folding.
int CompareEntryNames(const std::u16string& a, const std::u16string& b);

class CCompoundDirectory {
 public:
  void Load(const std::vector<uint8_t>& arBytes);
  uint32_t Count() const { return static_cast<uint32_t>(m_arEntries.size()); }
  bool IsLink(uint32_t nIndex) const { return nIndex != 0 && nIndex < Count(); }
  // Children of a storage in tree order (left, entry, right), skipping invalid entries
  // and any entry reached a second time.
  std::vector<uint32_t> Children(uint32_t nStorage) const;
  void MarkChanged(uint32_t nIndex, uint64_t nSectorSize);
  // One directory sector; entry 0 is always written as the root.
  void SerializeSector(uint64_t nKey, uint64_t nSectorSize, uint32_t nMiniStreamStart,
                       uint64_t nMiniStreamSize, uint8_t* pOut) const;

  std::vector<CCompoundEntry> m_arEntries;
  std::set<uint64_t> m_setChanged;

 private:
  void SerializeEntry(uint32_t nIndex, uint32_t nMiniStreamStart, uint64_t nMiniStreamSize,
                      uint8_t* pOut) const;
};

class CCompoundFile_Private {
 public:
  explicit CCompoundFile_Private(const std::wstring& sPath);

  int Load();
  void Close();
  bool Flush();

  // Entry index of a path or -1. Creating (read-write files only) adds missing storages
  // and a last stream of size nSize.
  int64_t Resolve(const std::wstring& sPath, bool bCreate, uint64_t nSize);

  // Exact reads and writes at a file offset; false on a short read or failed write.
  bool ReadAt(uint64_t nOffset, uint8_t* pData, uint64_t nCount);
  bool WriteAt(uint64_t nOffset, const uint8_t* pData, uint64_t nCount);
  bool ReadSectors(const std::vector<uint32_t>& arSectors, std::vector<uint8_t>& arOut);

  uint64_t SectorSize() const { return m_oHeader.SectorSize(); }
  uint64_t MiniSectorSize() const { return m_oHeader.MiniSectorSize(); }
  uint64_t SectorOffset(uint32_t nSector) const { return (uint64_t(nSector) + 1) * SectorSize(); }
  // File offset of a mini sector, or false when the mini stream does not hold it.
  bool MiniSectorOffset(uint32_t nMini, uint64_t& nOffset) const;

  // Appends a sector to a chain of sectors, growing the FAT (and DIFAT) as needed.
  bool AppendSector(std::vector<uint32_t>& arChain);
  // Appends a mini sector to a chain, growing the mini FAT and the mini stream as needed.
  bool AppendMiniSector(std::vector<uint32_t>& arChain);
  void FreeChain(const std::vector<uint32_t>& arChain, bool bMini);
  void MarkEntryChanged(uint32_t nIndex) { m_oDirectory.MarkChanged(nIndex, SectorSize()); }

  std::wstring m_sPath;
  NSFile::CRegularFileStream m_oStream;
  int m_nStatus = 1;
  bool m_bOpened = false;
  bool m_bWriteable = false;
  uint64_t m_nFileSize = 0;

  CCompoundHeader m_oHeader;
  CCompoundDirectory m_oDirectory;
  CAllocationTable m_oFat;
  CAllocationTable m_oMiniFat;
  std::vector<uint32_t> m_arDirectoryChain;
  std::vector<uint32_t> m_arMiniFatChain;
  std::vector<uint32_t> m_arMiniStream;
  std::vector<uint32_t> m_arFatSectors;  // every FAT sector, header DIFAT ones first
  std::vector<uint32_t> m_arDifatSectors;
  bool m_bDifatChanged = false;

 private:
  int LoadTables();
  bool LoadFatSectorList();
  bool EnsureFatCovers(uint64_t nEntry);
  bool TakeFatUnit(uint32_t nMark, uint64_t& nUnit);
  bool AddFatSector();
  int64_t FindChild(uint32_t nParent, const std::u16string& sName, int64_t& nRemembered) const;
  int64_t CreateChild(uint32_t nParent, const std::u16string& sName, bool bStorage, uint64_t nSize,
                      int64_t nRemembered);
  bool EnsureDirectorySlot(uint32_t nIndex);
  bool FlushDifat();
};
