// Feeds the input to CryptUnprotectData as a blob (with and without entropy and a
// description asked for), under a fixed per-user key, so that the blob's header and
// length fields meet damaged input.
#include <win/dpapi.h>
#include <win/processenv.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string& KeyPath() {
  static std::string sPath = "/tmp/win-crypt-fuzz-" + std::to_string(getpid()) + ".key";
  return sPath;
}

void RemoveKey() {
  unlink(KeyPath().c_str());
}

void UseFixedKey() {
  static bool bDone = false;
  if (bDone) return;
  bDone = true;
  const std::string& sPath = KeyPath();
  std::atexit(RemoveKey);
  unlink(sPath.c_str());
  const int nFile = open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (nFile < 0) return;
  const std::string sKey(32, '\x5A');
  const bool bWritten = write(nFile, sKey.data(), sKey.size()) == 32;
  close(nFile);
  if (bWritten) KelSetDataProtectionKeyFile(std::wstring(sPath.begin(), sPath.end()).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  UseFixedKey();
  std::vector<uint8_t> arBlob(pData, pData + nSize);
  DATA_BLOB oIn{static_cast<DWORD>(arBlob.size()), arBlob.empty() ? nullptr : arBlob.data()};
  uint8_t arEntropy[3] = {1, 2, 3};
  DATA_BLOB oEntropy{sizeof(arEntropy), arEntropy};
  for (DATA_BLOB* pEntropy : {static_cast<DATA_BLOB*>(nullptr), &oEntropy}) {
    DATA_BLOB oOut{0, nullptr};
    LPWSTR pDescription = nullptr;
    if (CryptUnprotectData(&oIn, &pDescription, pEntropy, nullptr, nullptr, 0, &oOut)) {
      LocalFree(oOut.pbData);
      LocalFree(pDescription);
    }
  }
  return 0;
}
