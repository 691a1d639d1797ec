// Directory entries of a compound file: loading, sibling-tree order and serialising.
#include "CompoundFile_p.h"

#include <algorithm>
#include <cstring>

using namespace NSCompound;

namespace {

constexpr size_t kMaxNameUnits = 31;  // 32 units including the terminating zero

// Decodes one 128-byte entry and never rejects it: a bad one comes back with m_bValid false, so an
// entry's index keeps matching its place in the directory.
CCompoundEntry ParseEntry(const uint8_t* p, bool bFirst) {
  CCompoundEntry oEntry;
  const uint16_t nNameBytes = ReadU16(p + 64);
  if (nNameBytes >= 2) {
    // The length field counts bytes including the terminating zero, so 22 gives 22 / 2 - 1 = 10
    // units. The cap at 64 holds a damaged length to 31 units, inside the name field.
    const size_t nUnits = std::min<size_t>(nNameBytes, 64) / 2 - 1;
    for (size_t i = 0; i < nUnits; ++i) oEntry.m_sName += static_cast<char16_t>(ReadU16(p + 2 * i));
  }
  // The control character is split off so that lookups compare only the rest of the name;
  // StoredName puts it back on writing.
  if (!oEntry.m_sName.empty() && oEntry.m_sName[0] < 32) {
    oEntry.m_chPrefix = oEntry.m_sName[0];
    oEntry.m_sName.erase(0, 1);
  }
  const uint8_t nType = p[66];
  // Types 1, 2 and 5 are storage, stream and root. A zero name length is forgiven for the first
  // entry only, because the root is found by index and not by name.
  oEntry.m_bValid = (nType == 1 || nType == 2 || nType == 5) && (nNameBytes != 0 || bFirst);
  // Also true for unused types, so it means something only when m_bValid is set.
  oEntry.m_bStorage = nType != 2;
  oEntry.m_nLeft = ReadU32(p + 68);
  oEntry.m_nRight = ReadU32(p + 72);
  oEntry.m_nChild = ReadU32(p + 76);
  std::memcpy(oEntry.m_arKept.data(), p + 80, oEntry.m_arKept.size());
  oEntry.m_nFirstSector = ReadU32(p + 116);
  oEntry.m_nSize = ReadU32(p + 120);
  return oEntry;
}

void WriteEmptyEntry(uint8_t* p) {
  // Zero is an entry number, so the three links need NoStream to say "none".
  std::memset(p, 0, EntrySize);
  WriteU32(p + 68, NoStream);
  WriteU32(p + 72, NoStream);
  WriteU32(p + 76, NoStream);
}

void WriteName(uint8_t* p, const std::u16string& sUnits) {
  for (size_t i = 0; i < sUnits.size(); ++i) WriteU16(p + 2 * i, sUnits[i]);
  // Ten units give 22, the inverse of ParseEntry. The terminating zero itself comes from the
  // caller having cleared the entry, and the name must be at most 31 units or it would run into
  // this length field.
  WriteU16(p + 64, static_cast<uint16_t>(2 * sUnits.size() + 2));
}

// Cut to the units the format can hold without splitting a surrogate pair.
std::u16string StoredName(const CCompoundEntry& oEntry) {
  std::u16string sUnits;
  // The default prefix is a space (32), so only a real control character passes this test. It uses
  // up one of the 31 units.
  if (oEntry.m_chPrefix < 32) sUnits += oEntry.m_chPrefix;
  sUnits += oEntry.m_sName;
  if (sUnits.size() > kMaxNameUnits) {
    sUnits.resize(kMaxNameUnits);
    if (sUnits.back() >= 0xD800 && sUnits.back() <= 0xDBFF) sUnits.pop_back();
  }
  return sUnits;
}

}  // namespace

// Length decides first, so "z" sorts before "aa". FindChild and CreateChild must both use this
// order, or a new entry would be put where the tree search does not look.
int CompareEntryNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

void CCompoundDirectory::Load(const std::vector<uint8_t>& arBytes) {
  m_arEntries.clear();
  m_setChanged.clear();
  // Trailing bytes short of a whole entry are ignored.
  for (size_t nOffset = 0; nOffset + EntrySize <= arBytes.size(); nOffset += EntrySize)
    m_arEntries.push_back(ParseEntry(&arBytes[nOffset], nOffset == 0));
}

std::vector<uint32_t> CCompoundDirectory::Children(uint32_t nStorage) const {
  std::vector<uint32_t> arResult;
  if (nStorage >= Count() || !m_arEntries[nStorage].m_bValid) return arResult;
  std::vector<bool> arSeen(Count(), false);
  std::vector<uint32_t> arStack;
  uint32_t nCurrent = m_arEntries[nStorage].m_nChild;
  // In-order walk with an explicit stack: a crafted deep tree cannot exhaust the call
  // stack, and an entry reached twice is not entered again.
  for (;;) {
    while (IsLink(nCurrent) && !arSeen[nCurrent] && m_arEntries[nCurrent].m_bValid) {
      // Marked on entering rather than on visiting, so a left link back to an entry still on the
      // stack also stops the descent.
      arSeen[nCurrent] = true;
      arStack.push_back(nCurrent);
      nCurrent = m_arEntries[nCurrent].m_nLeft;
    }
    if (arStack.empty()) break;
    const uint32_t nVisit = arStack.back();
    arStack.pop_back();
    arResult.push_back(nVisit);
    // The right subtree comes after its entry: child 2 with left 1 and right 3 yields 1, 2, 3.
    nCurrent = m_arEntries[nVisit].m_nRight;
  }
  return arResult;
}

void CCompoundDirectory::MarkChanged(uint32_t nIndex, uint64_t nSectorSize) {
  // The key is a position in the directory chain, not a sector number: with 512-byte sectors, 4
  // entries fit in each, so entry 5 marks key 1.
  m_setChanged.insert(nIndex / (nSectorSize / EntrySize));
}

void CCompoundDirectory::SerializeSector(uint64_t nKey, uint64_t nSectorSize,
                                         uint32_t nMiniStreamStart, uint64_t nMiniStreamSize,
                                         uint8_t* pOut) const {
  const uint64_t nPer = nSectorSize / EntrySize;
  for (uint64_t i = 0; i < nPer; ++i) {
    const uint64_t nIndex = nKey * nPer + i;
    uint8_t* p = pOut + i * EntrySize;
    if (nIndex < Count())
      SerializeEntry(static_cast<uint32_t>(nIndex), nMiniStreamStart, nMiniStreamSize, p);
    else
      WriteEmptyEntry(p);
  }
}

void CCompoundDirectory::SerializeEntry(uint32_t nIndex, uint32_t nMiniStreamStart,
                                        uint64_t nMiniStreamSize, uint8_t* p) const {
  const CCompoundEntry& oEntry = m_arEntries[nIndex];
  std::memset(p, 0, EntrySize);
  // The kept bytes fill offsets 80 to 115, which none of the field writes below touch.
  std::memcpy(p + 80, oEntry.m_arKept.data(), oEntry.m_arKept.size());
  if (nIndex == 0) {
    WriteName(p, u"Root Entry");
    p[66] = 5;
    WriteU32(p + 68, NoStream);
    WriteU32(p + 72, NoStream);
    WriteU32(p + 76, oEntry.m_nChild);
    // The root's start and size describe the mini stream, so they come from the caller and not
    // from the entry.
    WriteU32(p + 116, nMiniStreamStart);
    WriteU32(p + 120, static_cast<uint32_t>(nMiniStreamSize));
    return;
  }
  WriteName(p, StoredName(oEntry));
  p[66] = !oEntry.m_bValid ? 0 : oEntry.m_bStorage ? 1 : 2;
  p[67] = 1;
  WriteU32(p + 68, oEntry.m_nLeft);
  WriteU32(p + 72, oEntry.m_nRight);
  WriteU32(p + 76, oEntry.m_nChild);
  // A storage has no data of its own, so any start and size its entry was loaded with are
  // replaced.
  WriteU32(p + 116, oEntry.m_bStorage ? FreeSect : oEntry.m_nFirstSector);
  WriteU32(p + 120, oEntry.m_bStorage ? 0 : static_cast<uint32_t>(oEntry.m_nSize));
}
