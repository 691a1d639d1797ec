#include "docservices/ConverterRun.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

namespace NSConverterRun {
namespace {

bool CarriesPassword(const std::wstring& text) {
  return text.find(L"<m_sPassword>") != std::wstring::npos ||
         text.find(L"<m_sSavePassword>") != std::wstring::npos;
}

// Written under a fresh unique name (made with mode 0600) and then renamed, so the
// file never exists with wider rights or half written.
bool WriteOwnerOnly(const std::wstring& folder, const std::wstring& path,
                    const std::wstring& text) {
  const std::wstring fresh = NSFile::CFileBinary::CreateTempFileWithUniqueName(folder, L"XML");
  if (fresh.empty()) return false;
  NSFile::CFileBinary file;
  bool written = file.OpenFile(fresh, true) && file.WriteStringUTF8(text, true);
  written = file.CloseFile() && written;
  if (written && NSFile::CFileBinary::Move(fresh, path)) return true;
  NSFile::CFileBinary::Remove(fresh);
  return false;
}

}  // namespace

CTaskFile::~CTaskFile() {
  if (!m_sPrivateFolder.empty()) {
    NSDirectory::DeleteDirectory(m_sPrivateFolder);
  } else if (!m_sPath.empty() && !m_bKeep) {
    NSFile::CFileBinary::Remove(m_sPath);
  }
}

bool CTaskFile::Write(const std::wstring& folder, const std::wstring& name,
                      const std::wstring& text) {
  m_sFolder = folder;
  std::wstring target = folder;
  if (CarriesPassword(text)) {
    m_sPrivateFolder = NSDirectory::CreateDirectoryWithUniqueName(folder);
    if (m_sPrivateFolder.empty()) return false;
    target = m_sPrivateFolder;
  }
  if (WriteOwnerOnly(target, target + L"/" + name, text)) {
    m_sPath = target + L"/" + name;
    return true;
  }
  if (!m_sPrivateFolder.empty()) NSDirectory::DeleteDirectory(m_sPrivateFolder);
  m_sPrivateFolder.clear();
  return false;
}

}  // namespace NSConverterRun
