// Layout of the tables of a compound file, placed after the data sectors the large streams
// were written to: the mini stream, the mini FAT, the directory, the FAT and the DIFAT,
// each a run of consecutive sectors, and the header that names them.
#include "CompoundImage_p.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace NSStorage {

namespace {

constexpr uint32_t kFree = kFreeSector;
constexpr uint32_t kEnd = kEndOfChain;
// The sectors of the FAT and DIFAT carry these marks in the FAT instead of chain links; they are
// found through the header and the DIFAT.
constexpr uint32_t kFatMark = 0xFFFFFFFD;
constexpr uint32_t kDifatMark = 0xFFFFFFFC;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint64_t kSector = kSectorSize;
constexpr uint64_t kMini = 64;
constexpr uint64_t kCutoff = kMiniCutoff;
constexpr uint64_t kIdsPerSector = kSector / 4;
// These slots start at 0x4C and fill the 512-byte header exactly: 76 + 109 * 4 = 512.
constexpr uint64_t kHeaderFatSlots = 109;

// Rounds up: 100 bytes take two units of 64, and 0 bytes take none.
uint64_t Units(uint64_t nBytes, uint64_t nUnit) {
  return (nBytes + nUnit - 1) / nUnit;
}

// Both writers store the low byte first, whatever the host's byte order, and need nAt plus the
// width to lie within arOut.
void Put16(std::vector<uint8_t>& arOut, uint64_t nAt, uint16_t v) {
  arOut[nAt] = static_cast<uint8_t>(v);
  arOut[nAt + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& arOut, uint64_t nAt, uint32_t v) {
  for (int i = 0; i < 4; ++i) arOut[nAt + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Folds ASCII and Latin-1 letters; 0xF7 is the division sign and has no upper case. Other units
// are compared as they are.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Links are stream indexes, not positions in the sorted order; WriteDirectory turns them into
// directory entry numbers.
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
  // With five entries the root is position 2, its children are 1 and 4, and positions 0 and 3 lie
  // at depth 2 and become red.
  const size_t nMiddle = nBegin + (nEnd - nBegin) / 2;
  const uint32_t nEntry = arSorted[nMiddle];
  CTreeNode& oNode = arNodes[nEntry];
  // The root has to be black, so a tree of a single node is not coloured although its only level
  // is the deepest.
  oNode.bRed = nDepth == nRedDepth && nDepth > 0;
  const uint32_t nLeft = BuildTree(arSorted, nBegin, nMiddle, nDepth + 1, nRedDepth, arNodes);
  const uint32_t nRight = BuildTree(arSorted, nMiddle + 1, nEnd, nDepth + 1, nRedDepth, arNodes);
  arNodes[nEntry].nLeft = nLeft;
  arNodes[nEntry].nRight = nRight;
  return nEntry;
}

// Zero-based depth of the deepest level for nCount nodes. Depth d has room for 2^(d+1) - 1 nodes,
// so 3 nodes give 1 and 4 nodes give 2.
size_t TreeDepth(size_t nCount) {
  size_t nDepth = 0;
  while ((size_t(2) << nDepth) - 1 < nCount) ++nDepth;
  return nDepth;
}

// Places the small streams, sizes the tables, then writes each part into the tail buffer.
class CTailBuilder {
 public:
  // Keeps references to both arguments, which must outlive the builder. Start sectors begin as
  // kEnd, which is what empty streams keep.
  CTailBuilder(const std::vector<std::shared_ptr<CStreamData>>& arStreams,
               const std::vector<uint32_t>& arDataFat)
      : m_arStreams(arStreams),
        m_arDataFat(arDataFat),
        m_nDataSectors(arDataFat.size()),
        m_arStart(arStreams.size(), kEnd),
        m_arInMini(arStreams.size(), false) {}

  // The order matters: placing the streams gives the mini sector count, sizing turns it into
  // sector positions, and the writers need those positions and the buffers. The result is moved
  // out, so a builder serves for one call.
  CCompoundTail Build() {
    PlaceStreams();
    SizeTables();
    // Covers the sectors from the end of the stream data to the end of the DIFAT. The zero fill
    // supplies padding, name terminators and the fields no writer sets.
    m_oTail.arSectors.assign((m_nDifatStart + m_nDifat - m_nDataSectors) * kSector, 0);
    m_oTail.arHeader.assign(kSector, 0);
    WriteMiniStream();
    WriteTables();
    WriteDirectory();
    WriteDifat();
    WriteHeader();
    return std::move(m_oTail);
  }

 private:
  // Offset of a tail sector in the tail buffer.
  uint64_t Offset(uint64_t nSector) const { return (nSector - m_nDataSectors) * kSector; }

  // Chains consecutive sectors: first 5 and count 3 gives 5 to 6, 6 to 7 and 7 to the end mark. A
  // count of 0 writes nothing.
  static void Run(std::vector<uint32_t>& arTable, uint64_t nFirst, uint64_t nCount) {
    for (uint64_t k = 0; k < nCount; ++k)
      arTable[nFirst + k] = k + 1 < nCount ? static_cast<uint32_t>(nFirst + k + 1) : kEnd;
  }

  void PlaceStreams() {
    for (size_t i = 0; i < m_arStreams.size(); ++i) {
      const CStreamData& oStream = *m_arStreams[i];
      if (oStream.nSize == 0) continue;
      // Must agree with the cutoff in the header, from which a reader decides where a stream lies:
      // 4095 bytes go to the mini stream, 4096 to sectors of their own.
      m_arInMini[i] = oStream.nSize < kCutoff;
      if (!m_arInMini[i]) {
        m_arStart[i] = oStream.arSectors.front();
        continue;
      }
      // Counted in mini sectors: after a 100-byte stream at 0 the next one starts at 2.
      m_arStart[i] = static_cast<uint32_t>(m_nMiniUnits);
      m_nMiniUnits += Units(oStream.nSize, kMini);
    }
  }

  // The FAT covers every sector including its own and the DIFAT's, so grow both until
  // they stop changing.
  void SizeTables() {
    m_nMiniSectors = Units(m_nMiniUnits * kMini, kSector);
    m_nMiniFatSectors = Units(m_nMiniUnits * 4, kSector);
    // One entry more than there are streams, for the root. Four entries fit a sector, so three
    // streams need one sector and four need two.
    m_nDirSectors = Units((m_arStreams.size() + 1) * 128, kSector);
    const uint64_t nData = m_nDataSectors + m_nMiniSectors + m_nMiniFatSectors + m_nDirSectors;
    // With 128 other sectors the first pass gives one FAT sector, the second sees 129 and gives
    // two, and the third sees 130, still two, and stops.
    for (;;) {
      const uint64_t nFat = Units(nData + m_nFat + m_nDifat, kIdsPerSector);
      // A DIFAT sector lists 127 FAT sectors, as its last slot links to the next one. The first is
      // needed when the FAT reaches 110 sectors.
      const uint64_t nDifat =
          nFat > kHeaderFatSlots ? Units(nFat - kHeaderFatSlots, kIdsPerSector - 1) : 0;
      if (nFat == m_nFat && nDifat == m_nDifat) break;
      m_nFat = nFat;
      m_nDifat = nDifat;
    }
    // File sector numbers, in the order the parts are laid out. An empty part shares its start
    // with the next one, so its count must be checked before the start is used.
    m_nMiniStart = m_nDataSectors;
    m_nMiniFatStart = m_nMiniStart + m_nMiniSectors;
    m_nDirStart = m_nMiniFatStart + m_nMiniFatSectors;
    m_nFatStart = m_nDirStart + m_nDirSectors;
    m_nDifatStart = m_nFatStart + m_nFat;
  }

  void WriteMiniStream() {
    for (size_t i = 0; i < m_arStreams.size(); ++i) {
      if (!m_arInMini[i]) continue;
      const std::vector<uint8_t>& arData = m_arStreams[i]->arSmall;
      // The mini stream is one consecutive run, so a mini sector number times 64 is a plain byte
      // offset into it.
      const uint64_t nAt = Offset(m_nMiniStart) + uint64_t(m_arStart[i]) * kMini;
      std::memcpy(&m_oTail.arSectors[nAt], arData.data(), arData.size());
    }
  }

  // The data sectors keep the chains they were written with.
  void WriteTables() {
    // Sized in whole sectors; slots past the last sector of the file stay marked free.
    std::vector<uint32_t> arFat(m_nFat * kIdsPerSector, kFree);
    std::copy(m_arDataFat.begin(), m_arDataFat.end(), arFat.begin());
    std::vector<uint32_t> arMiniFat(m_nMiniFatSectors * kIdsPerSector, kFree);
    for (size_t i = 0; i < m_arStreams.size(); ++i)
      if (m_arInMini[i]) Run(arMiniFat, m_arStart[i], Units(m_arStreams[i]->nSize, kMini));
    Run(arFat, m_nMiniStart, m_nMiniSectors);
    Run(arFat, m_nMiniFatStart, m_nMiniFatSectors);
    Run(arFat, m_nDirStart, m_nDirSectors);
    for (uint64_t k = 0; k < m_nFat; ++k) arFat[m_nFatStart + k] = kFatMark;
    for (uint64_t k = 0; k < m_nDifat; ++k) arFat[m_nDifatStart + k] = kDifatMark;
    for (uint64_t k = 0; k < arMiniFat.size(); ++k)
      Put32(m_oTail.arSectors, Offset(m_nMiniFatStart) + 4 * k, arMiniFat[k]);
    for (uint64_t k = 0; k < arFat.size(); ++k)
      Put32(m_oTail.arSectors, Offset(m_nFatStart) + 4 * k, arFat[k]);
  }

  // The name may have at most 31 units, so that it and its terminator fit the 64 bytes before the
  // length field.
  void WriteEntry(uint64_t nIndex, const std::u16string& sName, uint8_t nType, bool bRed,
                  uint32_t nLeft, uint32_t nRight, uint32_t nChild, uint32_t nFirst,
                  uint64_t nSize) {
    std::vector<uint8_t>& arOut = m_oTail.arSectors;
    const uint64_t nAt = Offset(m_nDirStart) + nIndex * 128;
    for (size_t c = 0; c < sName.size(); ++c) Put16(arOut, nAt + 2 * c, sName[c]);
    // Length in bytes with the terminator: "Root Entry" has 10 units and gives 22.
    Put16(arOut, nAt + 64, static_cast<uint16_t>(2 * sName.size() + 2));
    arOut[nAt + 66] = nType;
    arOut[nAt + 67] = bRed ? 0 : 1;
    Put32(arOut, nAt + 68, nLeft);
    Put32(arOut, nAt + 72, nRight);
    Put32(arOut, nAt + 76, nChild);
    Put32(arOut, nAt + 116, nFirst);
    // Just the low 32 bits are stored; the four bytes after them stay zero.
    Put32(arOut, nAt + 120, static_cast<uint32_t>(nSize));
  }

  // Root first, then the streams as one balanced red-black sibling tree.
  void WriteDirectory() {
    const uint32_t nStreams = static_cast<uint32_t>(m_arStreams.size());
    std::vector<uint32_t> arSorted(nStreams);
    // Sorts indexes rather than streams: stream i stays in entry i + 1, and the order shows only
    // in the tree links.
    std::iota(arSorted.begin(), arSorted.end(), 0);
    std::sort(arSorted.begin(), arSorted.end(), [&](uint32_t a, uint32_t b) {
      return CompareStoredNames(m_arStreams[a]->sName, m_arStreams[b]->sName) < 0;
    });
    std::vector<CTreeNode> arNodes(nStreams);
    const uint32_t nTreeRoot =
        BuildTree(arSorted, 0, nStreams, 0, nStreams ? TreeDepth(nStreams) : 0, arNodes);
    // Entry 0 is the root, hence the shift by one. kNone is passed through, since adding 1 would
    // wrap it to 0 and link to the root entry.
    const auto fnIndex = [](uint32_t n) { return n == kNone ? kNone : n + 1; };
    // The root's child is the top of the stream tree, and its start and size describe the mini
    // stream.
    WriteEntry(0, u"Root Entry", 5, false, kNone, kNone, fnIndex(nTreeRoot),
               m_nMiniSectors ? static_cast<uint32_t>(m_nMiniStart) : kEnd, m_nMiniUnits * kMini);
    for (uint32_t i = 0; i < nStreams; ++i)
      WriteEntry(i + 1, m_arStreams[i]->sName, 2, arNodes[i].bRed, fnIndex(arNodes[i].nLeft),
                 fnIndex(arNodes[i].nRight), kNone, m_arStart[i], m_arStreams[i]->nSize);
    // Unused slots: all zero but for the three links.
    for (uint64_t k = nStreams + 1; k < m_nDirSectors * (kSector / 128); ++k)
      for (uint64_t nLink = 68; nLink <= 76; nLink += 4)
        Put32(m_oTail.arSectors, Offset(m_nDirStart) + k * 128 + nLink, kNone);
  }

  // FAT sector numbers beyond the header's 109 slots.
  void WriteDifat() {
    for (uint64_t d = 0; d < m_nDifat; ++d) {
      const uint64_t nAt = Offset(m_nDifatStart + d);
      for (uint64_t k = 0; k + 1 < kIdsPerSector; ++k) {
        // The second DIFAT sector begins with FAT sector 109 + 127 = 236.
        const uint64_t nFatIndex = kHeaderFatSlots + d * (kIdsPerSector - 1) + k;
        Put32(m_oTail.arSectors, nAt + 4 * k,
              nFatIndex < m_nFat ? static_cast<uint32_t>(m_nFatStart + nFatIndex) : kFree);
      }
      Put32(m_oTail.arSectors, nAt + 4 * (kIdsPerSector - 1),
            d + 1 < m_nDifat ? static_cast<uint32_t>(m_nDifatStart + d + 1) : kEnd);
    }
  }

  void WriteHeader() {
    static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::vector<uint8_t>& arOut = m_oTail.arHeader;
    std::memcpy(arOut.data(), kSignature, sizeof(kSignature));
    Put16(arOut, 0x18, 0x003E);
    Put16(arOut, 0x1A, 3);
    Put16(arOut, 0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 for 512 and 6, below, for 64. They must stay in
    // step with kSector and kMini.
    Put16(arOut, 0x1E, 9);
    Put16(arOut, 0x20, 6);
    Put32(arOut, 0x2C, static_cast<uint32_t>(m_nFat));
    Put32(arOut, 0x30, static_cast<uint32_t>(m_nDirStart));
    Put32(arOut, 0x38, static_cast<uint32_t>(kCutoff));
    // A part that does not exist gets the end mark, because its computed start belongs to the part
    // that follows.
    Put32(arOut, 0x3C, m_nMiniFatSectors ? static_cast<uint32_t>(m_nMiniFatStart) : kEnd);
    Put32(arOut, 0x40, static_cast<uint32_t>(m_nMiniFatSectors));
    Put32(arOut, 0x44, m_nDifat ? static_cast<uint32_t>(m_nDifatStart) : kEnd);
    Put32(arOut, 0x48, static_cast<uint32_t>(m_nDifat));
    for (uint64_t k = 0; k < kHeaderFatSlots; ++k)
      Put32(arOut, 0x4C + 4 * k, k < m_nFat ? static_cast<uint32_t>(m_nFatStart + k) : kFree);
  }

  const std::vector<std::shared_ptr<CStreamData>>& m_arStreams;
  const std::vector<uint32_t>& m_arDataFat;
  const uint64_t m_nDataSectors;
  std::vector<uint32_t> m_arStart;  // first mini sector or sector of each stream
  // False for empty streams too, so the mini stream and mini FAT writers pass over them.
  std::vector<bool> m_arInMini;
  uint64_t m_nMiniUnits = 0;
  uint64_t m_nMiniSectors = 0, m_nMiniFatSectors = 0, m_nDirSectors = 0;
  uint64_t m_nFat = 0, m_nDifat = 0;
  uint64_t m_nMiniStart = 0, m_nMiniFatStart = 0, m_nDirStart = 0, m_nFatStart = 0;
  uint64_t m_nDifatStart = 0;
  CCompoundTail m_oTail;
};

}  // namespace

// Length decides first, so "z" comes before "ab"; case is ignored among names of equal length.
// Zero means that two names count as the same. The directory tree is sorted by this order, and a
// search must follow it too.
int CompareStoredNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t ca = UpperUnit(a[i]), cb = UpperUnit(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Works in memory alone. arDataFat has one entry per data sector already placed, and its size is
// the number of the first tail sector.
CCompoundTail BuildCompoundTail(const std::vector<std::shared_ptr<CStreamData>>& arStreams,
                                const std::vector<uint32_t>& arDataFat) {
  return CTailBuilder(arStreams, arDataFat).Build();
}

}  // namespace NSStorage
