/*
 * Numbers indirect objects, writes them and then writes the index by which a reader finds them.
 * Add gives each object its number and entry; WriteToStream on the newest section first has
 * WriteObjects write the objects of the whole chain, which fills in the entries' offsets, and only
 * then picks the table or the stream form. Both forms read those offsets, so the objects must be
 * written first. For a free entry the same offset field holds the number of the next free object.
 * CXrefRegistration covers the time in which an object is registered but its constructor may still
 * throw.
 */
#include "Xref.h"

#include <algorithm>
#include <exception>

#include "Encrypt.h"
#include "Objects.h"
#include "Stream.h"
#include "Utils.h"

namespace Scribo {
namespace {

constexpr uint64_t kMaxTableOffset = 9999999999;

// Counts how many bytes hold the value, with a minimum of one: 0 and 255 give 1, 256 gives 2,
// 65536 gives 3.
int BytesFor(uint64_t value) {
  int bytes = 1;
  while (value >>= 8) ++bytes;
  return bytes;
}

// Highest byte first, padded with zero bytes: 0x1234 in 3 bytes is 00 12 34. Bytes above the given
// width are dropped, so the width must come from the largest value to be stored.
void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

CXref::CXref(CDocument* document, uint32_t firstId)
    : m_pDocument(document), m_unStart(firstId), m_pTrailer(std::make_unique<CDictObject>()) {
  // The entry keeps its default type 'f'. Because it takes index 0, the first object added to such
  // a section gets number 1.
  if (firstId == 0) {
    auto entry = std::make_unique<TXrefEntry>();
    entry->genNo = MAX_GENERATION_NUM;
    m_arrEntries.push_back(std::move(entry));
  }
}

CXref::CXref(CDocument* document, uint32_t objectId, uint32_t prevGen)
    : m_pDocument(document), m_unStart(objectId), m_pTrailer(std::make_unique<CDictObject>()) {
  auto entry = std::make_unique<TXrefEntry>();
  // The clamp comes before the addition, so the sum cannot pass the limit: 3 gives 4, while 65534
  // and 65535 both give 65535.
  entry->genNo = std::min<uint32_t>(prevGen, MAX_GENERATION_NUM - 1) + 1;
  m_arrEntries.push_back(std::move(entry));
}

CXref::~CXref() {
  for (auto& entry : m_arrEntries) delete entry->obj;
  // The chain can be long; unlink it iteratively rather than by recursion.
  CXref* prev = m_pPrev;
  while (prev) {
    // Each section is cut off from its predecessor before it is deleted. Its destructor then finds
    // no chain behind it, and no section is deleted twice.
    CXref* next = prev->m_pPrev;
    prev->m_pPrev = nullptr;
    delete prev;
    prev = next;
  }
}

bool CXref::Add(CObjectBase* object) {
  if (!object || object->IsIndirect() || object->IsParented()) return false;
  // Both refusals come before the object is changed, so a refused object has no number or indirect
  // flag from here.
  if (m_arrEntries.size() >= LIMIT_MAX_XREF_ELEMENT) return false;
  auto entry = std::make_unique<TXrefEntry>();
  entry->type = 'n';
  entry->obj = object;
  // The number is taken before the entry is appended, while the size still equals the new entry's
  // index. In a section from 12 with no entries the object becomes 12, the next one 13.
  object->SetRef(m_unStart + static_cast<uint32_t>(m_arrEntries.size()), 0);
  object->SetIndirect();
  m_arrEntries.push_back(std::move(entry));
  return true;
}

// Searches from the back, where the latest registrations are. The entry is freed in place and not
// erased, since an object's number follows from its index and erasing would shift all later ones.
void CXref::Forget(const CObjectBase* object) {
  for (auto entry = m_arrEntries.rbegin(); entry != m_arrEntries.rend(); ++entry) {
    if ((*entry)->obj != object) continue;
    (*entry)->obj = nullptr;
    (*entry)->type = 'f';
    return;
  }
}

// Keeps the section only when Add accepted the object, so a refused registration is never taken
// back. The count of exceptions in flight is remembered for the destructor to compare with.
CXrefRegistration::CXrefRegistration(CXref* xref, CObjectBase* object)
    : m_pXref(xref && xref->Add(object) ? xref : nullptr),
      m_pObject(object),
      m_nUncaught(std::uncaught_exceptions()) {}

CXrefRegistration::~CXrefRegistration() {
  // A higher count than at construction means the scope is being left by a new exception.
  // Comparing counts, not just testing for an exception, keeps this right when the object is built
  // while another exception is already unwinding.
  if (m_pXref && std::uncaught_exceptions() > m_nUncaught) m_pXref->Forget(m_pObject);
}

void CXref::KeepGeneration(const CObjectBase* object) {
  for (auto& entry : m_arrEntries) {
    if (entry->obj == object) entry->genNo = std::min(object->GetGenNo(), MAX_GENERATION_NUM);
  }
}

const TXrefEntry* CXref::GetEntry(size_t index) const {
  return index < m_arrEntries.size() ? m_arrEntries[index].get() : nullptr;
}

// Lists the sections from this one to the oldest. It holds at least this section, so callers may
// use back() without a check.
std::vector<CXref*> CXref::Chain() {
  std::vector<CXref*> chain;
  for (CXref* xref = this; xref; xref = xref->m_pPrev) chain.push_back(xref);
  return chain;
}

void CXref::WriteObjects(CStream* stream, CEncrypt* encrypt) {
  TXrefEntry* lastFree = nullptr;
  for (CXref* xref : Chain()) {
    for (size_t i = 0; i < xref->m_arrEntries.size(); ++i) {
      TXrefEntry* entry = xref->m_arrEntries[i].get();
      if (entry->type == 'f') {
        // Links the free entries as they are met: the previous one receives this one's number.
        // With free entries 0 and 4 in a section from 0, entry 0 gets 4 and entry 4 gets 0 after
        // the loop.
        if (lastFree) lastFree->byteOffset = xref->m_unStart + i;
        lastFree = entry;
        continue;
      }
      // Taken just before the object number is written, because a cross-reference offset must
      // point at that number.
      entry->byteOffset = static_cast<uint64_t>(stream->Tell());
      const uint32_t id = xref->m_unStart + static_cast<uint32_t>(i);
      // Must precede the object's value: the strings and body in it call InitKey for the object
      // named here.
      if (encrypt) encrypt->SetRef(id, static_cast<uint16_t>(entry->genNo));
      stream->WriteUInt(id);
      stream->WriteChar(' ');
      stream->WriteUInt(entry->genNo);
      stream->WriteStr(" obj\n");
      stream->WriteValue(entry->obj, encrypt);
      stream->WriteStr("\nendobj\n");
    }
  }
  if (lastFree) lastFree->byteOffset = 0;
}

void CXref::WriteToStream(CStream* stream, CEncrypt* encrypt, bool streamForm) {
  WriteObjects(stream, encrypt);
  // A table line holds ten digits of offset; past that only the stream form can point at
  // the objects instead of at the lowest digits of their offsets.
  if (!streamForm) {
    for (CXref* xref : Chain())
      for (const auto& entry : xref->m_arrEntries)
        if (entry->type == 'n' && entry->byteOffset > kMaxTableOffset) streamForm = true;
  }
  if (streamForm)
    WriteXrefStream(stream);
  else
    WriteTable(stream);
}

void CXref::WriteTable(CStream* stream) {
  m_nAddr = stream->Tell();
  stream->WriteStr("xref\n");
  for (CXref* xref : Chain()) {
    if (xref->m_arrEntries.empty()) continue;
    stream->WriteUInt(xref->m_unStart);
    stream->WriteChar(' ');
    stream->WriteUInt(xref->m_arrEntries.size());
    stream->WriteChar('\n');
    for (const auto& entry : xref->m_arrEntries) {
      char line[21];
      // Width 11 writes ten digits and a terminating zero, and the returned position is that zero,
      // which the space then overwrites. Offset 15 with generation 0 gives "0000000015 00000 n"
      // and a CR LF.
      char* p = UtilsUIToA(line, static_cast<int64_t>(entry->byteOffset), 11);
      *p++ = ' ';
      p = UtilsUIToA(p, entry->genNo, 6);
      *p++ = ' ';
      *p++ = entry->type;
      *p++ = '\r';
      *p++ = '\n';
      // Each line is exactly 20 bytes, 10 + 1 + 5 + 1 + 1 + 2, since readers find an entry by
      // multiplying its index by 20.
      stream->Write(reinterpret_cast<const uint8_t*>(line), p - line);
    }
  }
  WriteTrailer(stream);
}

void CXref::WriteTrailer(CStream* stream) {
  const std::vector<CXref*> chain = Chain();
  CXref* oldest = chain.back();
  m_pTrailer->Add("Size", static_cast<int32_t>(oldest->GetNextId()));
  m_unWrittenNextId = oldest->GetNextId();
  if (chain.size() > 1) m_pTrailer->Add("Prev", static_cast<int32_t>(oldest->m_nAddr));
  stream->WriteStr("trailer\n");
  // No cipher is passed: the trailer is not part of a numbered object and stays readable.
  stream->Write(m_pTrailer.get(), nullptr);
  stream->WriteStr("\nstartxref\n");
  stream->WriteUInt(static_cast<uint64_t>(m_nAddr));
  stream->WriteStr("\n%%EOF\n");
}

void CXref::WriteXrefStream(CStream* stream) {
  std::vector<CXref*> sorted = Chain();
  CXref* oldest = sorted.back();
  const uint32_t ownId = oldest->GetNextId();
  // Equal first numbers: the section met later in the chain (the older one) goes first.
  std::reverse(sorted.begin(), sorted.end());
  // Ascending first numbers let extendRun join neighbouring sections. The sort must be stable, or
  // the order set by the reversal would be lost for equal numbers.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](CXref* a, CXref* b) { return a->m_unStart < b->m_unStart; });

  const int64_t ownOffset = stream->Tell();
  sorted.front()->m_nAddr = ownOffset;

  // Field widths come from the data, so offsets past 16 MB and high free-list links fit.
  uint64_t widest = static_cast<uint64_t>(ownOffset);
  uint32_t highestGen = 0;
  for (CXref* xref : sorted) {
    for (const auto& entry : xref->m_arrEntries) {
      widest = std::max(widest, entry->byteOffset);
      highestGen = std::max(highestGen, entry->genNo);
    }
  }
  const int w2 = std::max(3, BytesFor(widest));
  const int w3 = std::max(2, BytesFor(highestGen));

  std::vector<uint8_t> packed;
  auto* index = new CArrayObject();
  uint32_t runStart = 0;
  uint32_t runCount = 0;
  // Joins sections whose numbers follow on. Three entries from 0 and two from 3 become one run "0
  // 5"; a section from 10 then stores that pair and opens a new run.
  auto extendRun = [&](uint32_t first, uint32_t count) {
    if (first == runStart + runCount) {
      runCount += count;
      return;
    }
    // An empty run (no section at object 0) is left out: some readers misplace the entries
    // that follow an empty subsection.
    if (runCount) {
      index->Add(static_cast<int32_t>(runStart));
      index->Add(static_cast<int32_t>(runCount));
    }
    runStart = first;
    runCount = count;
  };
  for (CXref* xref : sorted) {
    if (xref->m_arrEntries.empty()) continue;
    extendRun(xref->m_unStart, static_cast<uint32_t>(xref->m_arrEntries.size()));
    for (const auto& entry : xref->m_arrEntries) {
      // Type 1 is an object in use, type 0 a free one. The rows must be packed in the same order
      // as the runs in Index, because the rows carry no object numbers.
      packed.push_back(entry->type == 'n' ? 1 : 0);
      PutBigEndian(packed, entry->byteOffset, w2);
      PutBigEndian(packed, entry->genNo, w3);
    }
  }
  extendRun(ownId, 1);
  // extendRun stores a run only when the next one begins, so the last is stored here.
  index->Add(static_cast<int32_t>(runStart));
  index->Add(static_cast<int32_t>(runCount));
  packed.push_back(1);
  PutBigEndian(packed, static_cast<uint64_t>(ownOffset), w2);
  PutBigEndian(packed, 0, w3);

  // The data is compressed in memory first because the dictionary, with a direct Length, is
  // written ahead of it.
  CMemoryStream raw;
  raw.Write(packed.data(), packed.size());
  CMemoryStream compressed;
  compressed.WriteStream(&raw, STREAM_FILTER_FLATE_DECODE, nullptr);

  CDictObject* dict = m_pTrailer.get();
  dict->Add("Type", "XRef");
  dict->Add("Size", static_cast<int32_t>(ownId + 1));
  if (sorted.size() > 1) dict->Add("Prev", static_cast<int32_t>(oldest->m_nAddr));
  auto* widths = new CArrayObject();
  widths->Add(1);
  widths->Add(static_cast<int32_t>(w2));
  widths->Add(static_cast<int32_t>(w3));
  dict->Add("W", widths);
  dict->Add("Index", index);
  dict->Add("Length", static_cast<int32_t>(compressed.Size()));
  dict->Add("Filter", "FlateDecode");

  stream->WriteUInt(ownId);
  stream->WriteStr(" 0 obj\n");
  // With a direct Length this call writes the dictionary only, so the keywords and the body follow
  // by hand. A cross-reference stream is never encrypted, hence no cipher.
  stream->Write(dict, nullptr);
  stream->WriteStr("\nstream\r\n");
  stream->Write(compressed.GetBuffer(), static_cast<size_t>(compressed.Size()));
  stream->WriteStr("\nendstream\nendobj\nstartxref\n");
  stream->WriteUInt(static_cast<uint64_t>(ownOffset));
  stream->WriteStr("\n%%EOF\n");
  m_nAddr = ownOffset;
  m_unWrittenNextId = ownId + 1;
}

}  // namespace Scribo
