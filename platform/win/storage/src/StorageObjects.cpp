// The storage and stream objects handed out by StgCreateDocfile.
#include <win/Storage.h>

#include <memory>

#include <tessel/StringExt.h>

#include "Docfile_p.h"

namespace NSStorage {

namespace {

constexpr uint64_t kMaxStreamSize = 0xFFFFFFFF;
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

class CStream final : public IStream {
 public:
  CStream(std::shared_ptr<CDocfile> pFile, size_t nIndex)
      : m_pFile(std::move(pFile)), m_nIndex(nIndex) {}

  ULONG AddRef() override { return ++m_nRefs; }
  ULONG Release() override {
    const ULONG nRefs = --m_nRefs;
    if (nRefs == 0) delete this;
    return nRefs;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb != 0) return STG_E_INVALIDPOINTER;
    if (cb == 0) return S_OK;
    std::vector<uint8_t>& arData = m_pFile->m_arStreams[m_nIndex].arData;
    if (m_nPosition + cb > kMaxStreamSize) return STG_E_MEDIUMFULL;
    const std::vector<uint8_t> arBefore = arData;
    if (arData.size() < m_nPosition + cb) arData.resize(m_nPosition + cb, 0);
    const auto* pBytes = static_cast<const uint8_t*>(pv);
    std::copy(pBytes, pBytes + cb, arData.begin() + static_cast<std::ptrdiff_t>(m_nPosition));
    const HRESULT hr = m_pFile->Save();
    if (hr != S_OK) {
      arData = arBefore;
      return hr;
    }
    m_nPosition += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

 private:
  ~CStream() override = default;

  std::shared_ptr<CDocfile> m_pFile;
  size_t m_nIndex;
  uint64_t m_nPosition = 0;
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
    const std::u16string sName = NSStringExt::WideToUtf16(pwcsName);
    if (!IsValidName(sName)) return STG_E_INVALIDNAME;

    std::vector<CStreamData>& arStreams = m_pFile->m_arStreams;
    size_t nIndex = 0;
    while (nIndex < arStreams.size() && CompareStoredNames(arStreams[nIndex].sName, sName) != 0)
      ++nIndex;
    const bool bExists = nIndex < arStreams.size();
    if (bExists && (grfMode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
    const std::vector<CStreamData> arBefore = arStreams;
    if (bExists)
      arStreams[nIndex] = CStreamData{sName, {}};
    else
      arStreams.push_back(CStreamData{sName, {}});
    const HRESULT hr = m_pFile->Save();
    if (hr != S_OK) {
      arStreams = arBefore;
      return hr;
    }
    *ppstm = new CStream(m_pFile, nIndex);
    return S_OK;
  }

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
  const HRESULT hr = pFile->Create(pwcsName, (grfMode & STGM_CREATE) != 0);
  if (hr != S_OK) return hr;
  *ppstgOpen = new NSStorage::CStorage(std::move(pFile));
  return S_OK;
}
