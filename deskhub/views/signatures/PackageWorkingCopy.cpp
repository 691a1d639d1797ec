#include "signatures/PackageWorkingCopy_p.h"

#include <tessel/Directory.h>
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

}  // namespace

CPackageWorkingCopy::CPackageWorkingCopy(CKelApplicationManager* manager) : m_pManager(manager) {}

CPackageWorkingCopy::~CPackageWorkingCopy() {
  if (!m_sFolder.empty()) NSDirectory::DeleteDirectory(m_sFolder);
}

bool CPackageWorkingCopy::Open(const std::wstring& sourcePath, const std::wstring& password) {
  m_sSourcePath = sourcePath;
  m_sPassword = password;
  if (!password.empty()) return false;
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(sourcePath, bytes) || bytes.empty()) return false;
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

  // The document is replaced only by a complete new file, so a failing write never
  // leaves it half written or gone.
  return NSFile::ReplaceFileContent(m_sSourcePath, packed.get(), length) ==
                 NSFile::EFileReplace::Done
             ? 0
             : 1;
}
