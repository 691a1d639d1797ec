// Resolving '/'-separated paths to directory entries, creating missing ones on request.
#include <tessel/StringExt.h>
#include "CompoundFile_p.h"

using namespace NSCompound;

namespace {

// One leading slash is dropped and a trailing one adds nothing: "/a/b" and "a/b/" both give "a",
// "b", and "/" gives no parts. A doubled slash yields an empty part, as in "a//b".
std::vector<std::u16string> SplitPath(const std::wstring& sPath) {
  std::vector<std::u16string> arParts;
  size_t nStart = (!sPath.empty() && sPath[0] == L'/') ? 1 : 0;
  while (nStart < sPath.size()) {
    size_t nEnd = sPath.find(L'/', nStart);
    if (nEnd == std::wstring::npos) nEnd = sPath.size();
    arParts.push_back(NSStringExt::WideToUtf16(sPath.substr(nStart, nEnd - nStart)));
    nStart = nEnd + 1;
  }
  return arParts;
}

}  // namespace

// Answers the child's index or -1. On a miss, nRemembered is the last entry compared, under which
// CreateChild hangs the new one, or -1 to attach it directly to the parent.
int64_t CCompoundFile_Private::FindChild(uint32_t nParent, const std::u16string& sName,
                                         int64_t& nRemembered) const {
  const std::vector<CCompoundEntry>& arEntries = m_oDirectory.m_arEntries;
  nRemembered = -1;
  const CCompoundEntry& oParent = arEntries[nParent];
  if (oParent.m_bValid && oParent.m_nChild < m_oDirectory.Count()) {
    uint32_t nIndex = oParent.m_nChild;
    // At most one step per entry: a sibling link that loops ends the search.
    for (uint32_t nSteps = 0; nSteps < m_oDirectory.Count(); ++nSteps) {
      const CCompoundEntry& oEntry = arEntries[nIndex];
      if (!oEntry.m_bValid) {
        // A broken entry makes the place reached unreliable, so the new child will go to the top
        // of the tree instead.
        nRemembered = -1;
        break;
      }
      const int nOrder = CompareEntryNames(oEntry.m_sName, sName);
      if (nOrder == 0) return nIndex;
      nRemembered = nIndex;
      const uint32_t nNext = nOrder < 0 ? oEntry.m_nRight : oEntry.m_nLeft;
      if (!m_oDirectory.IsLink(nNext)) break;
      nIndex = nNext;
    }
  }
  // Other writers order siblings differently (case-insensitively, with the prefix), so a
  // miss in the tree search is checked against every child before anything is created.
  for (uint32_t nChild : m_oDirectory.Children(nParent))
    if (arEntries[nChild].m_sName == sName) return nChild;
  return -1;
}

// Makes the directory chain long enough for the entry: with 4 entries per sector, slot 8 has key 2
// and needs three sectors.
bool CCompoundFile_Private::EnsureDirectorySlot(uint32_t nIndex) {
  const uint64_t nKey = nIndex / (SectorSize() / EntrySize);
  while (nKey >= m_arDirectoryChain.size()) {
    const bool bFirst = m_arDirectoryChain.empty();
    if (!AppendSector(m_arDirectoryChain)) return false;
    // The header names the start of the chain, so it changes only when the chain gets its first
    // sector.
    if (bFirst) {
      m_oHeader.m_nFirstDirectorySector = m_arDirectoryChain[0];
      m_oHeader.m_bChanged = true;
    }
  }
  return true;
}

int64_t CCompoundFile_Private::CreateChild(uint32_t nParent, const std::u16string& sName,
                                           bool bStorage, uint64_t nSize, int64_t nRemembered) {
  std::vector<CCompoundEntry>& arEntries = m_oDirectory.m_arEntries;
  // Slot 0 belongs to the root, so the search for an unused entry starts at 1.
  uint32_t nSlot = 1;
  while (nSlot < arEntries.size() && arEntries[nSlot].m_bValid) ++nSlot;
  // The sector is secured before any entry is touched, so a failure here leaves the tree as it
  // was. The limit keeps the index clear of NoStream.
  if (nSlot >= NoStream - 1 || !EnsureDirectorySlot(nSlot)) return -1;
  // Growing the list can move its entries, so references into it are taken only after this.
  if (nSlot == arEntries.size()) arEntries.emplace_back();

  CCompoundEntry oEntry;
  oEntry.m_bValid = true;
  oEntry.m_sName = sName;
  oEntry.m_bStorage = bStorage;
  oEntry.m_nSize = bStorage ? 0 : nSize;
  if (nRemembered < 0) {
    // The parent's former child tree moves to the new entry's right link, so none of the existing
    // children are lost.
    oEntry.m_nRight = arEntries[nParent].m_nChild;
    arEntries[nParent].m_nChild = nSlot;
    MarkEntryChanged(nParent);
  } else {
    CCompoundEntry& oSibling = arEntries[nRemembered];
    // The same comparison as in FindChild picks the side, so a later search arrives here: next to
    // "b", a new "aa" goes right because the shorter name sorts first. Whatever hung on that side
    // passes to the new entry.
    if (CompareEntryNames(oSibling.m_sName, sName) < 0) {
      oEntry.m_nLeft = oSibling.m_nRight;
      oSibling.m_nRight = nSlot;
    } else {
      oEntry.m_nRight = oSibling.m_nLeft;
      oSibling.m_nLeft = nSlot;
    }
    MarkEntryChanged(static_cast<uint32_t>(nRemembered));
  }
  // Replacing the whole entry also clears the prefix, kept bytes and links of an earlier user of
  // the slot.
  arEntries[nSlot] = oEntry;
  MarkEntryChanged(nSlot);
  return nSlot;
}

// Starts at the root and goes down one part at a time. "/" has no parts and gives 0, the root
// itself, while an empty path gives -1.
int64_t CCompoundFile_Private::Resolve(const std::wstring& sPath, bool bCreate, uint64_t nSize) {
  if (sPath.empty() || m_oDirectory.Count() == 0) return -1;
  const std::vector<std::u16string> arParts = SplitPath(sPath);
  uint32_t nCurrent = 0;
  for (size_t i = 0; i < arParts.size(); ++i) {
    // Only storages have children; a path through a stream names nothing.
    if (!m_oDirectory.m_arEntries[nCurrent].m_bStorage) return -1;
    const bool bLast = i + 1 == arParts.size();
    int64_t nRemembered = -1;
    int64_t nFound = FindChild(nCurrent, arParts[i], nRemembered);
    if (nFound < 0) {
      if (!bCreate || !m_bWriteable || arParts[i].empty()) return -1;
      // Only the last part becomes a stream: creating "a/b/c" makes storages "a" and "b", then
      // stream "c" with size nSize.
      nFound = CreateChild(nCurrent, arParts[i], !bLast, nSize, nRemembered);
      if (nFound < 0) return -1;
    }
    nCurrent = static_cast<uint32_t>(nFound);
  }
  return nCurrent;
}
