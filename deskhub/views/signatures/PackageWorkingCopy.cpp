#include "signatures/PackageWorkingCopy_p.h"

#include <deskhub/ApplicationManager.h>

#include "docservices/ConverterRun.h"
#include "docservices/ConverterTask.h"
#include "docservices/FileLocker.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/TemporaryFile.h>
#include <tessel/ZipBuffer.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

std::wstring Wide(const std::string& utf8) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8);
}

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// Entry names are relative paths with '/' between parts; anything that could climb
// out of the working folder, name a drive, or name one file in two ways (an empty or "."
// part, or bytes that are no UTF-8, which the wide path turns into U+FFFD like others) is
// refused; a package's part names are UTF-8. A folder's name ends in '/'.
bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos || name.find('\0') != std::string::npos ||
      Utf8(Wide(name)) != name)
    return false;
  const size_t end = name.back() == '/' ? name.size() - 1 : name.size();
  size_t start = 0;
  while (start <= end) {
    size_t stop = name.find('/', start);
    if (stop == std::string::npos || stop > end) stop = end;
    const std::string part = name.substr(start, stop - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = stop + 1;
  }
  return true;
}

bool WriteFile(const std::wstring& path, const unsigned char* data, unsigned int length) {
  NSFile::CFileBinary file;
  if (!file.CreateFileW(path)) return false;
  const bool written = length == 0 || file.WriteFile(data, length);
  return file.CloseFile() && written;
}

// The parts the package brings: the folder's files once unpacked, each one's name relative
// to the folder.
bool Unpack(CZipBuffer& zip, const std::wstring& folder, std::vector<std::wstring>* parts) {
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
    parts->push_back(Wide(name));
  }
  return true;
}

// Signature parts come and go with signing and removing; every other part unpacked must
// still be there when the folder is packed back. A folder removed or emptied meanwhile
// (another program cleaning the temporary folder) would else become a package without
// the document.
bool IsSignaturePart(const std::wstring& name) {
  static const std::wstring kSignatures = L"_xmlsignatures/";
  return name.compare(0, kSignatures.size(), kSignatures) == 0;
}

bool HoldsUnpackedParts(const std::vector<std::wstring>& packed,
                        const std::vector<std::wstring>& unpacked) {
  const std::set<std::wstring> there(packed.begin(), packed.end());
  for (const std::wstring& part : unpacked)
    if (!IsSignaturePart(part) && !there.count(part)) return false;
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

// Runs the converter program on one task; true when it answers 0.
bool Convert(CKelApplicationManager* manager, const std::wstring& task,
             const NSConverterRun::StopAsked& stop) {
  if (!manager) return false;
  NSConverterRun::CTaskFile file;
  if (!file.Write(NSFile::CFileBinary::GetTempPath(), L"signature-task.xml", task)) return false;
  return NSConverterRun::RunConverter(manager->m_oSettings.converterPath + L"/fmtconv", file,
                                      false, stop) == 0;
}

std::wstring FontsFolder(CKelApplicationManager* manager) {
  return manager ? manager->m_oSettings.fontsCachePath : std::wstring();
}

}  // namespace

CPackageWorkingCopy::CPackageWorkingCopy(CKelApplicationManager* manager,
                                         NSConverterRun::StopAsked stop)
    : m_pManager(manager), m_fStop(std::move(stop)) {}

CPackageWorkingCopy::~CPackageWorkingCopy() {
  if (!m_sFolder.empty()) NSDirectory::DeleteDirectory(m_sFolder);
}

void CPackageWorkingCopy::TakeLock(std::unique_ptr<CFileLocker> lock) { m_pLock = std::move(lock); }

bool CPackageWorkingCopy::Open(const std::wstring& sourcePath, const std::wstring& password,
                               int format) {
  m_sSourcePath = sourcePath;
  m_sPassword = password;
  m_nFormat = format;
  std::vector<uint8_t> bytes;
  if (password.empty()) {
    if (!NSFile::CFileBinary::ReadAllBytes(sourcePath, bytes)) return false;
  } else {
    const NSFile::CTemporaryFile plain(L"PASS");
    if (plain.Path().empty() ||
        !Convert(m_pManager, NSConverterTask::DecryptTask(sourcePath, plain.Path(), format,
                                                          password, FontsFolder(m_pManager)),
                 m_fStop) ||
        !NSFile::CFileBinary::ReadAllBytes(plain.Path(), bytes))
      return false;
  }
  if (bytes.empty()) return false;
  CZipBuffer zip;
  if (!zip.open(bytes.data(), static_cast<unsigned int>(bytes.size()))) return false;
  m_sFolder = NSDirectory::CreateDirectoryWithUniqueName(L"");
  if (m_sFolder.empty()) return false;
  m_arParts.clear();
  if (Unpack(zip, m_sFolder, &m_arParts)) return true;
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
  const std::vector<std::wstring> names = PartNames(folder);
  bool read = HoldsUnpackedParts(names, m_arParts);
  for (const std::wstring& name : names) {
    std::vector<uint8_t> part;
    read = read && NSFile::CFileBinary::ReadAllBytes(folder + L"/" + name, part);
    zip.addFile(Utf8(name), part.data(), static_cast<unsigned int>(part.size()));
  }
  NSDirectory::DeleteDirectory(folder);
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!read || !zip.save(data, length)) return 1;
  std::unique_ptr<unsigned char[]> packed(data);
  std::vector<uint8_t> document(packed.get(), packed.get() + length);
  if (!m_sPassword.empty() && !Encrypt(&document)) return 1;

  // The document is replaced only by a complete new file, so a failing write never
  // leaves it half written or gone. The view's lock is let go first: the new file
  // takes the old one's place, and the view locks it afterwards.
  if (m_pLock) m_pLock->Unlock();
  m_pLock.reset();
  return NSFile::ReplaceFileContent(m_sSourcePath, document.data(), document.size()) ==
                 NSFile::EFileReplace::Done
             ? 0
             : 1;
}

bool CPackageWorkingCopy::Encrypt(std::vector<uint8_t>* package) const {
  const NSFile::CTemporaryFile plain(L"PASS"), encrypted(L"OL");
  if (plain.Path().empty() || encrypted.Path().empty()) return false;
  NSFile::CFileBinary file;
  if (!file.CreateFileW(plain.Path()) || !file.WriteFile(package->data(), package->size()) ||
      !file.CloseFile())
    return false;
  std::vector<uint8_t> result;
  if (!Convert(m_pManager, NSConverterTask::RepackTask(plain.Path(), encrypted.Path(), m_nFormat,
                                                       m_sPassword, FontsFolder(m_pManager)),
               m_fStop) ||
      !NSFile::CFileBinary::ReadAllBytes(encrypted.Path(), result) || result.empty())
    return false;
  package->swap(result);
  return true;
}
