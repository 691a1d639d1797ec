#include "Docfile_p.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <tessel/StringExt.h>

namespace NSStorage {

namespace {

HRESULT ErrorFromErrno(int nError, HRESULT hrDefault) {
  switch (nError) {
    case ENOENT:
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return STG_E_ACCESSDENIED;
    case EEXIST:
      return STG_E_FILEALREADYEXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return STG_E_MEDIUMFULL;
    default:
      return hrDefault;
  }
}

}  // namespace

CDocfile::~CDocfile() {
  if (m_nFile >= 0) close(m_nFile);
}

HRESULT CDocfile::Create(const std::wstring& sPath, bool bReplace) {
  const std::string sNative = NSStringExt::WideToUtf8(sPath);
  const int nFlags = O_RDWR | O_CREAT | O_CLOEXEC | (bReplace ? O_TRUNC : O_EXCL);
  m_nFile = open(sNative.c_str(), nFlags, 0666);
  if (m_nFile < 0) return ErrorFromErrno(errno, STG_E_ACCESSDENIED);
  return Save();
}

HRESULT CDocfile::Save() {
  const std::vector<uint8_t> arImage = BuildCompoundImage(m_arStreams);
  size_t nDone = 0;
  while (nDone < arImage.size()) {
    const ssize_t nWritten =
        pwrite(m_nFile, arImage.data() + nDone, arImage.size() - nDone, static_cast<off_t>(nDone));
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return ErrorFromErrno(nWritten < 0 ? errno : ENOSPC, STG_E_WRITEFAULT);
    nDone += static_cast<size_t>(nWritten);
  }
  // A stream replaced by a shorter one leaves the file shorter than before.
  if (ftruncate(m_nFile, static_cast<off_t>(arImage.size())) != 0)
    return ErrorFromErrno(errno, STG_E_WRITEFAULT);
  return S_OK;
}

}  // namespace NSStorage
