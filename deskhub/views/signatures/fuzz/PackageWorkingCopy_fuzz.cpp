// Damaged document packages through the signature working copy: unpacking and packing
// back never crash, never read out of bounds and never write outside the working folder.
#include "signatures/PackageWorkingCopy_p.h"

#include <tessel/File.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring folder = NSFile::CFileBinary::GetTempPath();
  const std::wstring path = NSFile::CFileBinary::CreateTempFileWithUniqueName(folder, L"FUZ");
  if (path.empty()) return 0;
  {
    NSFile::CFileBinary file;
    if (file.CreateFileW(path)) {
      if (size) file.WriteFile(data, static_cast<unsigned long>(size));
      file.CloseFile();
    }
  }
  CPackageWorkingCopy copy(nullptr);
  if (copy.Open(path, L"")) copy.Close(false);
  NSFile::CFileBinary::Remove(path);
  return 0;
}
