// Opens the input as a compound file, walks every storage and reads every stream, then
// adds a stream in place on a copy, so that loading, walking, reading and writing all
// meet damaged input.
#include <docservices/CompoundFile.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring TempPath() {
  return L"/tmp/docservices-fuzz-compound-" + std::to_wstring(getpid()) + L".cfb";
}

void Walk(CCompoundFile& oFile, const std::wstring& sPath, int nDepth) {
  if (nDepth > 8) return;
  for (const std::wstring& sName : oFile.GetEntries(sPath)) {
    const std::wstring sChild = (sPath == L"/" ? L"" : sPath) + L"/" + sName;
    if (oFile.IsDirectory(sChild)) {
      Walk(oFile, sChild, nDepth + 1);
      continue;
    }
    CCompoundStream oStream(oFile, sChild);
    uint8_t arBuffer[4096];
    while (oStream.Read(arBuffer, sizeof(arBuffer)) == sizeof(arBuffer)) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::wstring sPath = TempPath();
  const std::string sNarrow(sPath.begin(), sPath.end());
  FILE* pFile = fopen(sNarrow.c_str(), "wb");
  if (!pFile) return 0;
  if (nSize) fwrite(pData, 1, nSize, pFile);
  fclose(pFile);
  {
    CCompoundFile oFile(sPath);
    if (oFile.Open(true)) {
      Walk(oFile, L"/", 0);
      CCompoundStream oStream(oFile, L"DocumentID", true, 30);
      const std::string sId(30, 'i');
      oStream.Write(reinterpret_cast<const uint8_t*>(sId.data()), sId.size());
      oStream.SetSize(5000);
      oStream.Flush();
      oFile.Close();
      CCompoundFile oAgain(sPath);
      if (oAgain.Open(false)) Walk(oAgain, L"/", 0);
    }
  }
  remove(sNarrow.c_str());
  return 0;
}
