#include "docservices/ConverterOutput_p.h"

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>

#include <filesystem>
#include <system_error>

namespace NSConverterOutput {

std::wstring FreshName(const std::wstring& folder) {
  const std::wstring name = NSFile::CFileBinary::CreateTempFileWithUniqueName(folder, L"OL");
  if (!name.empty()) NSFile::CFileBinary::Remove(name);
  return name;
}

int ReplaceTarget(const std::wstring& output, const std::wstring& target) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status old = fs::status(fs::path(target), error);
  if (!error && fs::exists(old)) fs::permissions(fs::path(output), old.permissions(), error);
  return NSFile::CFileBinary::Move(output, target) ? 0 : kReplaceFailed;
}

int UnpackImages(const std::wstring& zip, const std::wstring& folder) {
  NSDirectory::CreateDirectories(folder);
  return CDovoviUtils().ExtractToDirectory(zip, folder) == 0 ? 0 : kReplaceFailed;
}

}  // namespace NSConverterOutput
