/*
 * Reserves names for converter output, then puts the finished file or unpacked images in place
 * through tessel, folding the library's results into 0 or kReplaceFailed.
 */
#include "docservices/ConverterOutput_p.h"

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>

namespace NSConverterOutput {

std::wstring FreshName(const std::wstring& folder) {
  const std::wstring name = NSFile::CFileBinary::CreateTempFileWithUniqueName(folder, L"OL");
  if (!name.empty()) NSFile::CFileBinary::Remove(name);
  return name;
}

int ReplaceTarget(const std::wstring& output, const std::wstring& target) {
  // The library takes the target first, the reverse of this function's order. Any result but Done
  // counts as failure.
  return NSFile::ReplaceFileWithCopy(target, output) == NSFile::EFileReplace::Done ? 0
                                                                                   : kReplaceFailed;
}

int UnpackImages(const std::wstring& zip, const std::wstring& folder) {
  NSDirectory::CreateDirectories(folder);
  return CDovoviUtils().ExtractToDirectory(zip, folder) == 0 ? 0 : kReplaceFailed;
}

}  // namespace NSConverterOutput
