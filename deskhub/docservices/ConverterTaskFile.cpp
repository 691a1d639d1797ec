/*
 * Stores one converter task text as a file and removes it when its CTaskFile object ends. Write
 * puts a text without a password straight into the given folder and a text with one into a fresh
 * subfolder; m_sPrivateFolder and m_sPath record which, and the destructor goes by them.
 */
#include "docservices/ConverterRun.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>

namespace NSConverterRun {
namespace {

bool CarriesPassword(const std::wstring& text) {
  return text.find(L"<m_sPassword>") != std::wstring::npos ||
         text.find(L"<m_sSavePassword>") != std::wstring::npos;
}

// Replaced as a whole and readable by the user alone, so the file never exists with wider
// rights or half written.
bool WriteOwnerOnly(const std::wstring& path, const std::wstring& text) {
  const std::string bytes = NSFile::CUtf8Converter::GetUtf8StringFromUnicode2(
      text.c_str(), static_cast<long>(text.size()), true);
  return NSFile::ReplaceFileContent(path, bytes.data(), bytes.size(), NSFile::OwnFile(0600)) ==
         NSFile::EFileReplace::Done;
}

}  // namespace

CTaskFile::~CTaskFile() {
  // A folder made for a password goes whole, even when m_bKeep is set.
  if (!m_sPrivateFolder.empty()) {
    NSDirectory::DeleteDirectory(m_sPrivateFolder);
  } else if (!m_sPath.empty() && !m_bKeep) {
    NSFile::CFileBinary::Remove(m_sPath);
  }
}

bool CTaskFile::Write(const std::wstring& folder, const std::wstring& name,
                      const std::wstring& text) {
  m_sFolder = folder;
  if (text.empty()) return false;  // a refused task
  std::wstring target = folder;
  if (CarriesPassword(text)) {
    m_sPrivateFolder = NSDirectory::CreateDirectoryWithUniqueName(folder);
    if (m_sPrivateFolder.empty()) return false;
    target = m_sPrivateFolder;
  }
  if (WriteOwnerOnly(target + L"/" + name, text)) {
    m_sPath = target + L"/" + name;
    return true;
  }
  // Nothing usable was written; with the name cleared as well, the destructor does not delete the
  // folder a second time.
  if (!m_sPrivateFolder.empty()) NSDirectory::DeleteDirectory(m_sPrivateFolder);
  m_sPrivateFolder.clear();
  return false;
}

}  // namespace NSConverterRun
