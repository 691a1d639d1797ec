#include "signatures/PackageWorkingCopy_p.h"

#include <deskhub/CefView.h>

#include "ViewServices.h"
#include "docservices/ConverterRun.h"
#include "docservices/ConverterTask.h"
#include "docservices/PackageProtection.h"

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/ZipBuffer.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Entry names are relative paths with '/' between parts; anything that could climb
// out of the working folder or name a drive is refused.
bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos || name.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::wstring Wide(const std::string& utf8) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8);
}

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

bool WriteFile(const std::wstring& path, const unsigned char* data, unsigned int length) {
  NSFile::CFileBinary file;
  if (!file.CreateFileW(path)) return false;
  const bool written = length == 0 || file.WriteFile(data, length);
  return file.CloseFile() && written;
}

bool Unpack(CZipBuffer& zip, const std::wstring& folder) {
  for (const std::string& name : zip.getPaths()) {
    if (!IsSafeEntryName(name)) return false;
    if (name.back() == '/') {
      NSDirectory::CreateDirectories(folder + L"/" + Wide(name));
      continue;
    }
    unsigned char* data = nullptr;
    unsigned int length = 0;
    if (!zip.getFile(name, data, length)) return false;
    const std::wstring target = folder + L"/" + Wide(name);
    NSDirectory::CreateDirectories(NSFile::GetDirectoryName(target));
    if (!WriteFile(target, data, length)) return false;
  }
  return true;
}

// The package's parts, "[Content_Types].xml" first as packages usually have it.
std::vector<std::wstring> PartNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const std::wstring& file : NSDirectory::GetFiles(folder, true))
    names.push_back(file.substr(folder.size() + 1));
  std::stable_partition(names.begin(), names.end(),
                        [](const std::wstring& name) { return name == L"[Content_Types].xml"; });
  return names;
}

// A fresh name in the system temporary folder; the empty file that reserves it is removed.
std::wstring FreshTempName(const std::wstring& prefix) {
  const std::wstring name =
      NSFile::CFileBinary::CreateTempFileWithUniqueName(NSFile::CFileBinary::GetTempPath(), prefix);
  if (!name.empty()) NSFile::CFileBinary::Remove(name);
  return name;
}

}  // namespace

// Runs one password task: the task file is private (0600 in a 0700 folder) and goes with
// the run. The converter's exit code, or kNotStarted.
int CPackageWorkingCopy::RunPasswordTask(const std::wstring& task) {
  IViewServices* services = NSViewServices::Of(m_pManager);
  if (!services) return NSConverterRun::kNotStarted;
  const CConverterSettings settings = services->ConverterSettings(-1);
  NSConverterRun::CTaskFile file;
  if (!file.Write(NSFile::CFileBinary::GetTempPath(), L"params_package.xml", task))
    return NSConverterRun::kNotStarted;
  return NSConverterRun::RunConverter(settings.ConverterPath(), file, false);
}

std::wstring CPackageWorkingCopy::FontsFolder() const {
  IViewServices* services = NSViewServices::Of(m_pManager);
  return services ? services->Settings().fontsCachePath : std::wstring();
}

CPackageWorkingCopy::CPackageWorkingCopy(CKelApplicationManager* manager) : m_pManager(manager) {}

CPackageWorkingCopy::~CPackageWorkingCopy() {
  if (!m_sFolder.empty()) NSDirectory::DeleteDirectory(m_sFolder);
}

bool CPackageWorkingCopy::Open(const std::wstring& sourcePath, const std::wstring& password) {
  m_sSourcePath = sourcePath;
  m_sPassword = password;
  // A protected document is opened by the converter into a plain package first.
  std::wstring package = sourcePath;
  if (!password.empty()) {
    package = FreshTempName(L"PASS");
    const int format = CCefViewEditor::GetFileFormat(sourcePath);
    if (package.empty() ||
        RunPasswordTask(NSConverterTask::DecryptTask(sourcePath, package, format, password,
                                                     FontsFolder())) != 0) {
      NSFile::CFileBinary::Remove(package);
      return false;
    }
  }
  std::vector<uint8_t> bytes;
  const bool read = NSFile::CFileBinary::ReadAllBytes(package, bytes) && !bytes.empty();
  if (!password.empty()) NSFile::CFileBinary::Remove(package);
  if (!read) return false;
  CZipBuffer zip;
  if (!zip.open(bytes.data(), static_cast<unsigned int>(bytes.size()))) return false;
  m_sFolder = NSDirectory::CreateDirectoryWithUniqueName(L"");
  if (m_sFolder.empty()) return false;
  if (Unpack(zip, m_sFolder)) return true;
  NSDirectory::DeleteDirectory(m_sFolder);
  m_sFolder.clear();
  return false;
}

int CPackageWorkingCopy::Close(bool discard) {
  if (m_sFolder.empty()) return 1;
  const std::wstring folder = m_sFolder;
  m_sFolder.clear();
  if (discard) {
    NSDirectory::DeleteDirectory(folder);
    return 0;
  }
  CZipBuffer zip;
  zip.create();
  bool read = true;
  for (const std::wstring& name : PartNames(folder)) {
    std::vector<uint8_t> part;
    read = read && NSFile::CFileBinary::ReadAllBytes(folder + L"/" + name, part);
    zip.addFile(Utf8(name), part.data(), static_cast<unsigned int>(part.size()));
  }
  NSDirectory::DeleteDirectory(folder);
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!read || !zip.save(data, length)) return 1;
  std::unique_ptr<unsigned char[]> packed(data);

  if (!m_sPassword.empty()) return RepackWithPassword(packed.get(), length);
  // The document is replaced only by a complete new file, so a failing write never
  // leaves it half written or gone.
  return NSFile::ReplaceFileContent(m_sSourcePath, packed.get(), length) ==
                 NSFile::EFileReplace::Done
             ? 0
             : 1;
}

// The converter turns the packed folder into the protected document, written beside the
// document and moved over it only when whole. 0, the converter's code, or 1.
int CPackageWorkingCopy::RepackWithPassword(const unsigned char* packed, unsigned int length) {
  const std::wstring extension = NSFile::GetFileExtention(m_sSourcePath);
  const std::wstring zip = FreshTempName(L"PASS") + (extension.empty() ? L"" : L"." + extension);
  if (NSFile::ReplaceFileContent(zip, packed, length, 0600) != NSFile::EFileReplace::Done) {
    NSFile::CFileBinary::Remove(zip);
    return 1;
  }
  const int format = CCefViewEditor::GetFileFormat(m_sSourcePath);
  int code = NSConverterRun::kNotStarted;
  const NSFile::EFileReplace replaced =
      NSFile::ReplaceFileWith(m_sSourcePath, [&](const std::wstring& output) {
        code = RunPasswordTask(
            NSConverterTask::RepackTask(zip, output, format, m_sPassword, FontsFolder()));
        return code == 0 &&
               NSPackageProtection::ProtectPackage(output, format, m_sPassword, std::wstring());
      });
  NSFile::CFileBinary::Remove(zip);
  if (replaced == NSFile::EFileReplace::Done) return 0;
  return code != 0 ? code : 1;
}
