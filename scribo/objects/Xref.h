// Cross-reference sections: each numbers the indirect objects registered in it and owns
// them; sections are chained from the newest (the head) to the oldest, and the head writes
// every object of the chain followed by a classic table or a cross-reference stream.
//
// Offsets and object numbers are kept wide: the table and the stream size their fields from
// the data, so large files and high object numbers never wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Scribo {

class CDocument;
class CDictObject;
class CEncrypt;
class CObjectBase;
class CStream;

constexpr size_t LIMIT_MAX_XREF_ELEMENT = 8388607;
constexpr uint32_t MAX_GENERATION_NUM = 65535;

struct TXrefEntry {
  char type = 'f';          // 'n' in use, 'f' free
  uint64_t byteOffset = 0;  // position in the file; for a free entry the next free number
  uint32_t genNo = 0;
  CObjectBase* obj = nullptr;  // owned; null for a free entry
};

class CXref;

// Registers an object from its own constructor (see CXref::Add) and takes the registration
// back when the constructor does not finish, as when an allocation after it fails: a section
// must never own an object that was never made. True when the object was registered.
class CXrefRegistration {
 public:
  CXrefRegistration(CXref* xref, CObjectBase* object);
  ~CXrefRegistration();
  CXrefRegistration(const CXrefRegistration&) = delete;
  CXrefRegistration& operator=(const CXrefRegistration&) = delete;
  explicit operator bool() const { return m_pXref != nullptr; }

 private:
  CXref* m_pXref;
  CObjectBase* m_pObject;
  int m_nUncaught;
};

class CXref {
 public:
  // An empty section starting at `firstId`; a section from 0 starts with the free entry of
  // object 0 (generation 65535). `document` may be null (a section of no document).
  CXref(CDocument* document, uint32_t firstId);
  // A one-entry section marking `objectId` free with generation min(prevGen + 1, 65535).
  CXref(CDocument* document, uint32_t objectId, uint32_t prevGen);
  CXref(const CXref&) = delete;
  CXref& operator=(const CXref&) = delete;
  // Deletes every registered object, the trailer and the rest of the chain.
  ~CXref();

  // Registers a direct, parentless object: it gets the next number, generation 0 and the
  // indirect flag, and the section owns it. False when the object is null, already indirect
  // or parented, or the section is full; the caller then still owns it.
  bool Add(CObjectBase* object);

  // Takes back the registration of an object that is going away unmade (its constructor
  // failed after registering it): its entry becomes free and owns nothing.
  void Forget(const CObjectBase* object);

  // An existing file's object read back at its own number keeps its generation: the entry
  // of the object takes the generation the object carries. Nothing for an object not here.
  void KeepGeneration(const CObjectBase* object);

  CDictObject* GetTrailer() const { return m_pTrailer.get(); }
  uint32_t GetFirstId() const { return m_unStart; }
  size_t GetCount() const { return m_arrEntries.size(); }
  const TXrefEntry* GetEntry(size_t index) const;
  // Next object number after this section.
  uint32_t GetNextId() const { return m_unStart + static_cast<uint32_t>(m_arrEntries.size()); }
  int64_t GetAddr() const { return m_nAddr; }
  void SetAddr(int64_t addr) { m_nAddr = addr; }
  CXref* GetPrev() const { return m_pPrev; }
  // The section takes ownership of `prev` and of the chain behind it.
  void SetPrev(CXref* prev) { m_pPrev = prev; }
  CDocument* GetDocument() const { return m_pDocument; }

  // Called on the head: writes every in-use object of the chain, then a classic table and
  // trailer, or with `streamForm` one cross-reference stream, then startxref and %%EOF.
  void WriteToStream(CStream* stream, CEncrypt* encrypt, bool streamForm);
  // After WriteToStream on the head: the first object number the written part leaves unused.
  // A cross-reference stream takes a number of its own; a later update that used it again
  // would have its strings read undecrypted, as that stream's are.
  uint32_t GetWrittenNextId() const { return m_unWrittenNextId; }
  void WriteTrailer(CStream* stream);

 private:
  std::vector<CXref*> Chain();
  void WriteObjects(CStream* stream, CEncrypt* encrypt);
  void WriteTable(CStream* stream);
  void WriteXrefStream(CStream* stream);

  CDocument* m_pDocument;
  uint32_t m_unStart;
  std::vector<std::unique_ptr<TXrefEntry>> m_arrEntries;
  int64_t m_nAddr = 0;
  uint32_t m_unWrittenNextId = 0;
  CXref* m_pPrev = nullptr;
  std::unique_ptr<CDictObject> m_pTrailer;
};

}  // namespace Scribo
