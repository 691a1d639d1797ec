#include "UserKeyFile_p.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <tessel/StringExt.h>

namespace NSDataProtection {

namespace {

std::mutex& PathLock() {
  static std::mutex oLock;
  return oLock;
}

std::string& OverriddenPath() {
  static std::string sPath;
  return sPath;
}

std::string DefaultPath() {
  const char* pData = std::getenv("XDG_DATA_HOME");
  std::string sBase;
  if (pData && *pData == '/') {
    sBase = pData;
  } else {
    const char* pHome = std::getenv("HOME");
    sBase = std::string(pHome && *pHome ? pHome : "/tmp") + "/.local/share";
  }
  return sBase + "/kel-workbench/data-protection.key";
}

// Makes every missing folder of the path, private to the user.
void MakeParentFolders(const std::string& sPath) {
  for (size_t nAt = sPath.find('/', 1); nAt != std::string::npos; nAt = sPath.find('/', nAt + 1))
    mkdir(sPath.substr(0, nAt).c_str(), 0700);
}

bool FillRandom(uint8_t* pData, size_t nSize) {
  size_t nDone = 0;
  while (nDone < nSize) {
    const ssize_t nGot = getrandom(pData + nDone, nSize - nDone, 0);
    if (nGot < 0 && errno == EINTR) continue;
    if (nGot <= 0) return false;
    nDone += static_cast<size_t>(nGot);
  }
  return true;
}

bool WriteAll(int nFile, const uint8_t* pData, size_t nSize) {
  size_t nDone = 0;
  while (nDone < nSize) {
    const ssize_t nWritten = write(nFile, pData + nDone, nSize - nDone);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return false;
    nDone += static_cast<size_t>(nWritten);
  }
  return true;
}

// A new key file, written under a temporary name and linked into place, so that a
// reader never sees a short key and two processes never both create one.
bool CreateKeyFile(const std::string& sPath) {
  MakeParentFolders(sPath);
  std::string sTemp = sPath + ".XXXXXX";
  const int nFile = mkstemp(sTemp.data());
  if (nFile < 0) return false;
  uint8_t arKey[kUserKeySize];
  bool bOk = fchmod(nFile, 0600) == 0 && FillRandom(arKey, sizeof(arKey)) &&
             WriteAll(nFile, arKey, sizeof(arKey)) && fsync(nFile) == 0;
  explicit_bzero(arKey, sizeof(arKey));
  bOk = close(nFile) == 0 && bOk;
  // link fails with EEXIST when another process won the race; its key then holds.
  if (bOk && link(sTemp.c_str(), sPath.c_str()) != 0 && errno != EEXIST) bOk = false;
  unlink(sTemp.c_str());
  return bOk;
}

}  // namespace

std::string UserKeyFilePath() {
  std::lock_guard<std::mutex> oGuard(PathLock());
  return OverriddenPath().empty() ? DefaultPath() : OverriddenPath();
}

void SetUserKeyFilePath(const std::wstring& sPath) {
  std::lock_guard<std::mutex> oGuard(PathLock());
  OverriddenPath() = NSStringExt::WideToUtf8(sPath);
}

bool LoadUserKey(bool bCreate, uint8_t (&arKey)[kUserKeySize], DWORD& nError) {
  const std::string sPath = UserKeyFilePath();
  // Never waits: a FIFO in the key's place would block the open until another process opened
  // its other end. What was opened must be a regular file (checked below).
  int nFile = open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (nFile < 0 && errno == ENOENT && bCreate) {
    if (!CreateKeyFile(sPath)) {
      nError = ERROR_ACCESS_DENIED;
      return false;
    }
    nFile = open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  }
  if (nFile < 0) {
    nError = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return false;
  }
  struct stat oStat;
  bool bOk = fstat(nFile, &oStat) == 0 && S_ISREG(oStat.st_mode) && oStat.st_uid == geteuid() &&
             (oStat.st_mode & 077) == 0 && oStat.st_size == static_cast<off_t>(kUserKeySize);
  size_t nDone = 0;
  while (bOk && nDone < kUserKeySize) {
    const ssize_t nRead = read(nFile, arKey + nDone, kUserKeySize - nDone);
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead <= 0)
      bOk = false;
    else
      nDone += static_cast<size_t>(nRead);
  }
  close(nFile);
  if (!bOk) {
    explicit_bzero(arKey, kUserKeySize);
    nError = ERROR_ACCESS_DENIED;
  }
  return bOk;
}

}  // namespace NSDataProtection
