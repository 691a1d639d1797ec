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
  const size_t nStreams = arStreams.size();
  // Placement of each stream: first unit and whether it lives in the mini stream.
  std::vector<uint32_t> arStart(nStreams, kEnd);
  std::vector<bool> arInMini(nStreams, false);
  uint64_t nBigSectors = 0, nMiniUnits = 0;
  for (size_t i = 0; i < nStreams; ++i) {
    const uint64_t nSize = arStreams[i].arData.size();
    if (nSize == 0) continue;
    arInMini[i] = nSize < kCutoff;
    uint64_t& nNext = arInMini[i] ? nMiniUnits : nBigSectors;
    arStart[i] = static_cast<uint32_t>(nNext);
    nNext += Units(nSize, arInMini[i] ? kMini : kSector);
  }
  const uint64_t nMiniSectors = Units(nMiniUnits * kMini, kSector);
  const uint64_t nMiniFatSectors = Units(nMiniUnits * 4, kSector);
  const uint64_t nDirSectors = Units((nStreams + 1) * 128, kSector);
  const uint64_t nDataSectors = nBigSectors + nMiniSectors + nMiniFatSectors + nDirSectors;
  uint64_t nFat = 0, nDifat = 0;
  for (;;) {
    const uint64_t nNeedFat = Units(nDataSectors + nFat + nDifat, kIdsPerSector);
    const uint64_t nNeedDifat =
        nNeedFat > kHeaderFatSlots ? Units(nNeedFat - kHeaderFatSlots, kIdsPerSector - 1) : 0;
    if (nNeedFat == nFat && nNeedDifat == nDifat) break;
    nFat = nNeedFat;
    nDifat = nNeedDifat;
  }
  const uint64_t nMiniStart = nBigSectors;
  const uint64_t nMiniFatStart = nMiniStart + nMiniSectors;
  const uint64_t nDirStart = nMiniFatStart + nMiniFatSectors;
  const uint64_t nFatStart = nDirStart + nDirSectors;
  const uint64_t nDifatStart = nFatStart + nFat;
  const uint64_t nTotalSectors = nDifatStart + nDifat;

  std::vector<uint8_t> arOut((nTotalSectors + 1) * kSector, 0);
  const auto fnSector = [](uint64_t n) { return (n + 1) * kSector; };

  // FAT: consecutive runs, then the FAT and DIFAT marks.
  std::vector<uint32_t> arFat(nFat * kIdsPerSector, kFree);
  const auto fnRun = [](std::vector<uint32_t>& arTable, uint64_t nFirst, uint64_t nCount) {
    for (uint64_t k = 0; k < nCount; ++k)
      arTable[nFirst + k] = k + 1 < nCount ? static_cast<uint32_t>(nFirst + k + 1) : kEnd;
  };
  std::vector<uint32_t> arMiniFat(nMiniFatSectors * kIdsPerSector, kFree);
  for (size_t i = 0; i < nStreams; ++i) {
    const uint64_t nSize = arStreams[i].arData.size();
    if (nSize == 0) continue;
    if (arInMini[i])
      fnRun(arMiniFat, arStart[i], Units(nSize, kMini));
    else
      fnRun(arFat, arStart[i], Units(nSize, kSector));
  }
  fnRun(arFat, nMiniStart, nMiniSectors);
  fnRun(arFat, nMiniFatStart, nMiniFatSectors);
  fnRun(arFat, nDirStart, nDirSectors);
  for (uint64_t k = 0; k < nFat; ++k) arFat[nFatStart + k] = kFatMark;
  for (uint64_t k = 0; k < nDifat; ++k) arFat[nDifatStart + k] = kDifatMark;

  // Stream data.
  for (size_t i = 0; i < nStreams; ++i) {
    const std::vector<uint8_t>& arData = arStreams[i].arData;
    if (arData.empty()) continue;
    const uint64_t nAt =
        arInMini[i] ? fnSector(nMiniStart) + uint64_t(arStart[i]) * kMini : fnSector(arStart[i]);
    std::memcpy(&arOut[nAt], arData.data(), arData.size());
  }
  for (uint64_t k = 0; k < arMiniFat.size(); ++k)
    Put32(arOut, fnSector(nMiniFatStart) + 4 * k, arMiniFat[k]);
  for (uint64_t k = 0; k < arFat.size(); ++k) Put32(arOut, fnSector(nFatStart) + 4 * k, arFat[k]);

  // Directory: root, then the streams as one balanced red-black sibling tree.
  std::vector<uint32_t> arSorted(nStreams);
  std::iota(arSorted.begin(), arSorted.end(), 0);
  std::sort(arSorted.begin(), arSorted.end(), [&](uint32_t a, uint32_t b) {
    return CompareStoredNames(arStreams[a].sName, arStreams[b].sName) < 0;
  });
  std::vector<CTreeNode> arNodes(nStreams);
  const uint32_t nTreeRoot =
      BuildTree(arSorted, 0, nStreams, 0, nStreams ? TreeDepth(nStreams) : 0, arNodes);
  const uint64_t nDir = fnSector(nDirStart);
  const auto fnEntry = [&](uint64_t nIndex, const std::u16string& sName, uint8_t nType, bool bRed,
                           uint32_t nLeft, uint32_t nRight, uint32_t nChild, uint32_t nFirst,
                           uint64_t nSize) {
    const uint64_t nAt = nDir + nIndex * 128;
    for (size_t c = 0; c < sName.size(); ++c) Put16(arOut, nAt + 2 * c, sName[c]);
    Put16(arOut, nAt + 64, static_cast<uint16_t>(2 * sName.size() + 2));
    arOut[nAt + 66] = nType;
    arOut[nAt + 67] = bRed ? 0 : 1;
    Put32(arOut, nAt + 68, nLeft);
    Put32(arOut, nAt + 72, nRight);
    Put32(arOut, nAt + 76, nChild);
    Put32(arOut, nAt + 116, nFirst);
    Put32(arOut, nAt + 120, static_cast<uint32_t>(nSize));
  };
  const auto fnIndex = [](uint32_t n) { return n == kNone ? kNone : n + 1; };
  fnEntry(0, u"Root Entry", 5, false, kNone, kNone, fnIndex(nTreeRoot),
          nMiniSectors ? static_cast<uint32_t>(nMiniStart) : kEnd, nMiniUnits * kMini);
  for (uint32_t i = 0; i < nStreams; ++i)
    fnEntry(i + 1, arStreams[i].sName, 2, arNodes[i].bRed, fnIndex(arNodes[i].nLeft),
            fnIndex(arNodes[i].nRight), kNone, arStart[i], arStreams[i].arData.size());
  for (uint64_t k = nStreams + 1; k < nDirSectors * 4; ++k) {
    Put32(arOut, nDir + k * 128 + 68, kNone);
    Put32(arOut, nDir + k * 128 + 72, kNone);
    Put32(arOut, nDir + k * 128 + 76, kNone);
  }

  // DIFAT sectors beyond the header's 109 slots.
  for (uint64_t d = 0; d < nDifat; ++d) {
    const uint64_t nAt = fnSector(nDifatStart + d);
    for (uint64_t k = 0; k + 1 < kIdsPerSector; ++k) {
      const uint64_t nFatIndex = kHeaderFatSlots + d * (kIdsPerSector - 1) + k;
      Put32(arOut, nAt + 4 * k,
            nFatIndex < nFat ? static_cast<uint32_t>(nFatStart + nFatIndex) : kFree);
    }
    Put32(arOut, nAt + 4 * (kIdsPerSector - 1),
          d + 1 < nDifat ? static_cast<uint32_t>(nDifatStart + d + 1) : kEnd);
  }

  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(arOut.data(), kSignature, sizeof(kSignature));
  Put16(arOut, 0x18, 0x003E);
  Put16(arOut, 0x1A, 3);
  Put16(arOut, 0x1C, 0xFFFE);
  Put16(arOut, 0x1E, 9);
  Put16(arOut, 0x20, 6);
  Put32(arOut, 0x2C, static_cast<uint32_t>(nFat));
  Put32(arOut, 0x30, static_cast<uint32_t>(nDirStart));
  Put32(arOut, 0x38, static_cast<uint32_t>(kCutoff));
  Put32(arOut, 0x3C, nMiniFatSectors ? static_cast<uint32_t>(nMiniFatStart) : kEnd);
  Put32(arOut, 0x40, static_cast<uint32_t>(nMiniFatSectors));
  Put32(arOut, 0x44, nDifat ? static_cast<uint32_t>(nDifatStart) : kEnd);
  Put32(arOut, 0x48, static_cast<uint32_t>(nDifat));
  for (uint64_t k = 0; k < kHeaderFatSlots; ++k)
    Put32(arOut, 0x4C + 4 * k, k < nFat ? static_cast<uint32_t>(nFatStart + k) : kFree);
  return arOut;
}

}  // namespace NSStorage
