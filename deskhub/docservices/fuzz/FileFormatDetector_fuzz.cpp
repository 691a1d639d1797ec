// Runs format detection on the input under a few names, so that the compound-file, zip,
// leading-byte and extension paths all see damaged input.
#include <docservices/FileFormatDetector.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static const char* const kExtensions[] = {".docx", ".html", ".bin"};
  for (const char* sExtension : kExtensions) {
    const std::string sPath =
        "/tmp/docservices-fuzz-detect-" + std::to_string(getpid()) + sExtension;
    FILE* pFile = fopen(sPath.c_str(), "wb");
    if (!pFile) return 0;
    if (nSize) fwrite(pData, 1, nSize, pFile);
    fclose(pFile);
    CFileFormatDetector oDetector;
    oDetector.DetectFormat(std::wstring(sPath.begin(), sPath.end()));
    remove(sPath.c_str());
  }
  return 0;
}
