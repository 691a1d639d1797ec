// The storage and stream objects handed out by StgCreateDocfile.
#include <win/Storage.h>

#include <memory>

#include <tessel/StringExt.h>

#include "Docfile_p.h"

namespace NSStorage {

namespace {

// BuildCompoundTail needs streams under 4 GiB, and Write keeps them there.
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFF;
// Counted in UTF-16 units, so a character beyond U+FFFF takes two of the 31.
constexpr size_t kMaxNameUnits = 31;

bool HasWriteAccess(DWORD grfMode) {
  return (grfMode & (STGM_WRITE | STGM_READWRITE)) != 0;
}

bool IsValidName(const std::u16string& sName) {
  if (sName.empty() || sName.size() > kMaxNameUnits) return false;
  for (char16_t c : sName)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

// Each stream object shares the CDocfile with the storage, so the file stays open, and its final
// Commit waits, until the last of them is released. A new object starts with one reference, which
// belongs to the caller.
class CStream final : public IStream {
 public:
  CStream(std::shared_ptr<CDocfile> pFile, std::shared_ptr<CStreamData> pData)
      : m_pFile(std::move(pFile)), m_pData(std::move(pData)) {}

  ULONG AddRef() override { return ++m_nRefs; }
  ULONG Release() override {
    const ULONG nRefs = --m_nRefs;
    if (nRefs == 0) delete this;
    return nRefs;
  }

  // There is no seeking, so the position is always the stream's end.
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb != 0) return STG_E_INVALIDPOINTER;
    // The sectors of a replaced stream are already marked free, and Append doesn't look at
    // bReplaced, so writes must stop here. Being ahead of the cb test, this refuses empty writes
    // too.
    if (m_pData->bReplaced) return STG_E_REVERTED;
    if (cb == 0) return S_OK;
    if (m_pData->nSize + cb > kMaxStreamSize) return STG_E_MEDIUMFULL;
    const HRESULT hr = m_pFile->Append(*m_pData, static_cast<const uint8_t*>(pv), cb);
    // Append takes all of the bytes or none, so the count is either cb or the 0 set above.
    if (hr == S_OK && pcbWritten) *pcbWritten = cb;
    return hr;
  }

 private:
  // Private, so that outside code can end an object only through Release.
  ~CStream() override = default;

  std::shared_ptr<CDocfile> m_pFile;
  std::shared_ptr<CStreamData> m_pData;
  ULONG m_nRefs = 1;
};

class CStorage final : public IStorage {
 public:
  explicit CStorage(std::shared_ptr<CDocfile> pFile) : m_pFile(std::move(pFile)) {}

  ULONG AddRef() override { return ++m_nRefs; }
  ULONG Release() override {
    const ULONG nRefs = --m_nRefs;
    if (nRefs == 0) delete this;
    return nRefs;
  }

  HRESULT CreateStream(const WCHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                       IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (!pwcsName) return STG_E_INVALIDPOINTER;
    if (reserved1 != 0 || reserved2 != 0 || !HasWriteAccess(grfMode) ||
        (grfMode & STGM_TRANSACTED) != 0)
      return STG_E_INVALIDFLAG;
    // The name is checked after conversion because the limit counts UTF-16 units, and one WCHAR
    // may become two of them.
    const std::u16string sName = NSStringExt::WideToUtf16(pwcsName);
    if (!IsValidName(sName)) return STG_E_INVALIDNAME;
    // PutStream replaces without asking, so a match must be turned down here unless STGM_CREATE
    // allows it.
    if (m_pFile->FindStream(sName) && (grfMode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
    *ppstm = new CStream(m_pFile, m_pFile->PutStream(sName));
    return S_OK;
  }

  HRESULT Commit(DWORD) override { return m_pFile->Commit(); }

 private:
  ~CStorage() override = default;

  std::shared_ptr<CDocfile> m_pFile;
  ULONG m_nRefs = 1;
};

}  // namespace

}  // namespace NSStorage

HRESULT StgCreateDocfile(const WCHAR* pwcsName, DWORD grfMode, DWORD reserved,
                         IStorage** ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (!pwcsName) return STG_E_INVALIDPOINTER;
  if (reserved != 0 || !NSStorage::HasWriteAccess(grfMode) || (grfMode & STGM_TRANSACTED) != 0)
    return STG_E_INVALIDFLAG;
  auto pFile = std::make_shared<NSStorage::CDocfile>();
  // A failure lets go of pFile, whose destructor closes whatever Create opened.
  const HRESULT hr = pFile->Create(pwcsName, (grfMode & STGM_CREATE) != 0);
  if (hr != S_OK) return hr;
  *ppstgOpen = new NSStorage::CStorage(std::move(pFile));
  return S_OK;
}
