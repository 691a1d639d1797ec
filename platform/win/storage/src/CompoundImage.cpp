// Layout of a new compound file, in this order after the header: the sectors of the
// large streams, the mini stream, the mini FAT, the directory, the FAT and the DIFAT.
// Every chain is a run of consecutive sectors.
#include "CompoundImage_p.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace NSStorage {

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFatMark = 0xFFFFFFFD;
constexpr uint32_t kDifatMark = 0xFFFFFFFC;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint64_t kSector = 512;
constexpr uint64_t kMini = 64;
constexpr uint64_t kCutoff = 4096;
constexpr uint64_t kIdsPerSector = kSector / 4;
constexpr uint64_t kHeaderFatSlots = 109;

uint64_t Units(uint64_t nBytes, uint64_t nUnit) {
  return (nBytes + nUnit - 1) / nUnit;
}

void Put16(std::vector<uint8_t>& arOut, uint64_t nAt, uint16_t v) {
  arOut[nAt] = static_cast<uint8_t>(v);
  arOut[nAt + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& arOut, uint64_t nAt, uint32_t v) {
  for (int i = 0; i < 4; ++i) arOut[nAt + i] = static_cast<uint8_t>(v >> (8 * i));
}

char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

struct CTreeNode {
  uint32_t nLeft = kNone;
  uint32_t nRight = kNone;
  bool bRed = false;
};

// Balanced tree over sorted entries [nBegin, nEnd): every empty link lies within one
// level, so making the deepest level red gives a valid red-black tree.
uint32_t BuildTree(const std::vector<uint32_t>& arSorted, size_t nBegin, size_t nEnd, size_t nDepth,
                   size_t nRedDepth, std::vector<CTreeNode>& arNodes) {
  if (nBegin >= nEnd) return kNone;
  const size_t nMiddle = nBegin + (nEnd - nBegin) / 2;
  const uint32_t nEntry = arSorted[nMiddle];
  CTreeNode& oNode = arNodes[nEntry];
  oNode.bRed = nDepth == nRedDepth && nDepth > 0;
  const uint32_t nLeft = BuildTree(arSorted, nBegin, nMiddle, nDepth + 1, nRedDepth, arNodes);
  const uint32_t nRight = BuildTree(arSorted, nMiddle + 1, nEnd, nDepth + 1, nRedDepth, arNodes);
  arNodes[nEntry].nLeft = nLeft;
  arNodes[nEntry].nRight = nRight;
  return nEntry;
}

size_t TreeDepth(size_t nCount) {
  size_t nDepth = 0;
  while ((size_t(2) << nDepth) - 1 < nCount) ++nDepth;
  return nDepth;
}

// Places the streams, sizes the tables, then writes each part into one buffer.
class CImageBuilder {
 public:
  explicit CImageBuilder(const std::vector<CStreamData>& arStreams)
      : m_arStreams(arStreams),
        m_arStart(arStreams.size(), kEnd),
        m_arInMini(arStreams.size(), false) {}

  std::vector<uint8_t> Build() {
    PlaceStreams();
    SizeTables();
    m_arOut.assign((m_nDifatStart + m_nDifat + 1) * kSector, 0);
    WriteData();
    WriteTables();
    WriteDirectory();
    WriteDifat();
    WriteHeader();
    return std::move(m_arOut);
  }

 private:
  static uint64_t Offset(uint64_t nSector) { return (nSector + 1) * kSector; }

  static void Run(std::vector<uint32_t>& arTable, uint64_t nFirst, uint64_t nCount) {
    for (uint64_t k = 0; k < nCount; ++k)
      arTable[nFirst + k] = k + 1 < nCount ? static_cast<uint32_t>(nFirst + k + 1) : kEnd;
  }

  void PlaceStreams() {
    for (size_t i = 0; i < m_arStreams.size(); ++i) {
      const uint64_t nSize = m_arStreams[i].arData.size();
      if (nSize == 0) continue;
      m_arInMini[i] = nSize < kCutoff;
      uint64_t& nNext = m_arInMini[i] ? m_nMiniUnits : m_nBigSectors;
      m_arStart[i] = static_cast<uint32_t>(nNext);
      nNext += Units(nSize, m_arInMini[i] ? kMini : kSector);
    }
  }

  // The FAT covers every sector including its own and the DIFAT's, so grow both until
  // they stop changing.
  void SizeTables() {
    m_nMiniSectors = Units(m_nMiniUnits * kMini, kSector);
    m_nMiniFatSectors = Units(m_nMiniUnits * 4, kSector);
    m_nDirSectors = Units((m_arStreams.size() + 1) * 128, kSector);
    const uint64_t nData = m_nBigSectors + m_nMiniSectors + m_nMiniFatSectors + m_nDirSectors;
    for (;;) {
      const uint64_t nFat = Units(nData + m_nFat + m_nDifat, kIdsPerSector);
      const uint64_t nDifat =
          nFat > kHeaderFatSlots ? Units(nFat - kHeaderFatSlots, kIdsPerSector - 1) : 0;
      if (nFat == m_nFat && nDifat == m_nDifat) break;
      m_nFat = nFat;
      m_nDifat = nDifat;
    }
    m_nMiniStart = m_nBigSectors;
    m_nMiniFatStart = m_nMiniStart + m_nMiniSectors;
    m_nDirStart = m_nMiniFatStart + m_nMiniFatSectors;
    m_nFatStart = m_nDirStart + m_nDirSectors;
    m_nDifatStart = m_nFatStart + m_nFat;
  }

  void WriteData() {
    for (size_t i = 0; i < m_arStreams.size(); ++i) {
      const std::vector<uint8_t>& arData = m_arStreams[i].arData;
      if (arData.empty()) continue;
      const uint64_t nAt = m_arInMini[i] ? Offset(m_nMiniStart) + uint64_t(m_arStart[i]) * kMini
                                         : Offset(m_arStart[i]);
      std::memcpy(&m_arOut[nAt], arData.data(), arData.size());
    }
  }

  void WriteTables() {
    std::vector<uint32_t> arFat(m_nFat * kIdsPerSector, kFree);
    std::vector<uint32_t> arMiniFat(m_nMiniFatSectors * kIdsPerSector, kFree);
    for (size_t i = 0; i < m_arStreams.size(); ++i) {
      const uint64_t nSize = m_arStreams[i].arData.size();
      if (nSize == 0) continue;
      if (m_arInMini[i])
        Run(arMiniFat, m_arStart[i], Units(nSize, kMini));
      else
        Run(arFat, m_arStart[i], Units(nSize, kSector));
    }
    Run(arFat, m_nMiniStart, m_nMiniSectors);
    Run(arFat, m_nMiniFatStart, m_nMiniFatSectors);
    Run(arFat, m_nDirStart, m_nDirSectors);
    for (uint64_t k = 0; k < m_nFat; ++k) arFat[m_nFatStart + k] = kFatMark;
    for (uint64_t k = 0; k < m_nDifat; ++k) arFat[m_nDifatStart + k] = kDifatMark;
    for (uint64_t k = 0; k < arMiniFat.size(); ++k)
      Put32(m_arOut, Offset(m_nMiniFatStart) + 4 * k, arMiniFat[k]);
    for (uint64_t k = 0; k < arFat.size(); ++k)
      Put32(m_arOut, Offset(m_nFatStart) + 4 * k, arFat[k]);
  }

  void WriteEntry(uint64_t nIndex, const std::u16string& sName, uint8_t nType, bool bRed,
                  uint32_t nLeft, uint32_t nRight, uint32_t nChild, uint32_t nFirst,
                  uint64_t nSize) {
    const uint64_t nAt = Offset(m_nDirStart) + nIndex * 128;
    for (size_t c = 0; c < sName.size(); ++c) Put16(m_arOut, nAt + 2 * c, sName[c]);
    Put16(m_arOut, nAt + 64, static_cast<uint16_t>(2 * sName.size() + 2));
    m_arOut[nAt + 66] = nType;
    m_arOut[nAt + 67] = bRed ? 0 : 1;
    Put32(m_arOut, nAt + 68, nLeft);
    Put32(m_arOut, nAt + 72, nRight);
    Put32(m_arOut, nAt + 76, nChild);
    Put32(m_arOut, nAt + 116, nFirst);
    Put32(m_arOut, nAt + 120, static_cast<uint32_t>(nSize));
  }

  // Root first, then the streams as one balanced red-black sibling tree.
  void WriteDirectory() {
    const uint32_t nStreams = static_cast<uint32_t>(m_arStreams.size());
    std::vector<uint32_t> arSorted(nStreams);
    std::iota(arSorted.begin(), arSorted.end(), 0);
    std::sort(arSorted.begin(), arSorted.end(), [&](uint32_t a, uint32_t b) {
      return CompareStoredNames(m_arStreams[a].sName, m_arStreams[b].sName) < 0;
    });
    std::vector<CTreeNode> arNodes(nStreams);
    const uint32_t nTreeRoot =
        BuildTree(arSorted, 0, nStreams, 0, nStreams ? TreeDepth(nStreams) : 0, arNodes);
    const auto fnIndex = [](uint32_t n) { return n == kNone ? kNone : n + 1; };
    WriteEntry(0, u"Root Entry", 5, false, kNone, kNone, fnIndex(nTreeRoot),
               m_nMiniSectors ? static_cast<uint32_t>(m_nMiniStart) : kEnd, m_nMiniUnits * kMini);
    for (uint32_t i = 0; i < nStreams; ++i)
      WriteEntry(i + 1, m_arStreams[i].sName, 2, arNodes[i].bRed, fnIndex(arNodes[i].nLeft),
                 fnIndex(arNodes[i].nRight), kNone, m_arStart[i], m_arStreams[i].arData.size());
    // Unused slots: all zero but for the three links.
    for (uint64_t k = nStreams + 1; k < m_nDirSectors * (kSector / 128); ++k)
      for (uint64_t nLink = 68; nLink <= 76; nLink += 4)
        Put32(m_arOut, Offset(m_nDirStart) + k * 128 + nLink, kNone);
  }

  // FAT sector numbers beyond the header's 109 slots.
  void WriteDifat() {
    for (uint64_t d = 0; d < m_nDifat; ++d) {
      const uint64_t nAt = Offset(m_nDifatStart + d);
      for (uint64_t k = 0; k + 1 < kIdsPerSector; ++k) {
        const uint64_t nFatIndex = kHeaderFatSlots + d * (kIdsPerSector - 1) + k;
        Put32(m_arOut, nAt + 4 * k,
              nFatIndex < m_nFat ? static_cast<uint32_t>(m_nFatStart + nFatIndex) : kFree);
      }
      Put32(m_arOut, nAt + 4 * (kIdsPerSector - 1),
            d + 1 < m_nDifat ? static_cast<uint32_t>(m_nDifatStart + d + 1) : kEnd);
    }
  }

  void WriteHeader() {
    static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(m_arOut.data(), kSignature, sizeof(kSignature));
    Put16(m_arOut, 0x18, 0x003E);
    Put16(m_arOut, 0x1A, 3);
    Put16(m_arOut, 0x1C, 0xFFFE);
    Put16(m_arOut, 0x1E, 9);
    Put16(m_arOut, 0x20, 6);
    Put32(m_arOut, 0x2C, static_cast<uint32_t>(m_nFat));
    Put32(m_arOut, 0x30, static_cast<uint32_t>(m_nDirStart));
    Put32(m_arOut, 0x38, static_cast<uint32_t>(kCutoff));
    Put32(m_arOut, 0x3C, m_nMiniFatSectors ? static_cast<uint32_t>(m_nMiniFatStart) : kEnd);
    Put32(m_arOut, 0x40, static_cast<uint32_t>(m_nMiniFatSectors));
    Put32(m_arOut, 0x44, m_nDifat ? static_cast<uint32_t>(m_nDifatStart) : kEnd);
    Put32(m_arOut, 0x48, static_cast<uint32_t>(m_nDifat));
    for (uint64_t k = 0; k < kHeaderFatSlots; ++k)
      Put32(m_arOut, 0x4C + 4 * k, k < m_nFat ? static_cast<uint32_t>(m_nFatStart + k) : kFree);
  }

  const std::vector<CStreamData>& m_arStreams;
  std::vector<uint32_t> m_arStart;  // first mini sector or sector of each stream
  std::vector<bool> m_arInMini;
  uint64_t m_nBigSectors = 0, m_nMiniUnits = 0;
  uint64_t m_nMiniSectors = 0, m_nMiniFatSectors = 0, m_nDirSectors = 0;
  uint64_t m_nFat = 0, m_nDifat = 0;
  uint64_t m_nMiniStart = 0, m_nMiniFatStart = 0, m_nDirStart = 0, m_nFatStart = 0;
  uint64_t m_nDifatStart = 0;
  std::vector<uint8_t> m_arOut;
};

}  // namespace

int CompareStoredNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t ca = UpperUnit(a[i]), cb = UpperUnit(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

std::vector<uint8_t> BuildCompoundImage(const std::vector<CStreamData>& arStreams) {
  return CImageBuilder(arStreams).Build();
}

}  // namespace NSStorage
