// Reads the input as a crypto-mode key file, with a full key and without one (as the
// renderer reads it), so that every length field meets damaged input.
#include <docservices/CryptoModeKeyFile.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string sPath = "/tmp/docservices-fuzz-keyfile-" + std::to_string(getpid());
  FILE* pFile = fopen(sPath.c_str(), "wb");
  if (!pFile) return 0;
  const bool bWritten = nSize == 0 || fwrite(pData, 1, nSize, pFile) == nSize;
  fclose(pFile);
  if (bWritten) {
    const std::wstring sWide(sPath.begin(), sPath.end());
    for (const std::string& sKey : {std::string(256, 'K'), std::string()}) {
      std::vector<CCryptoModeKeyRecord> arRecords;
      ReadCryptoModeFile(arRecords, "", sKey, sWide);
    }
  }
  unlink(sPath.c_str());
  return 0;
}
