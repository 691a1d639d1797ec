#include "docservices/FileConverterToEditor.h"

#include "docservices/ConverterRun.h"
#include "docservices/ConverterTask.h"
#include "docservices/FormatCodes.h"
#include "docservices/NameInfo.h"

#include <netreach/FileDownloader.h>

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/NoMemory.h>

#include <algorithm>
#include <cwctype>

namespace {

int EditorTypeOfFormat(int format) {
  if (format & NSFormatCodes::GroupSpreadsheet) return 2;
  if (format & NSFormatCodes::GroupPresentation) return 1;
  return 0;
}

int NewFileKindOfFormat(int format) {
  if (format & NSFormatCodes::GroupPresentation) return 1;
  if (format & NSFormatCodes::GroupSpreadsheet) return 2;
  return 0;
}

// The editor type written at the start of a binary: XLSY spreadsheet, PPTY
// presentation, anything else (or nothing readable) text.
int EditorTypeOfBinary(const std::wstring& path) {
  NSFile::CFileBinary file;
  if (!file.OpenFile(path) || file.GetFileSize() <= 4) return 0;
  unsigned char head[4] = {};
  unsigned long got = 0;
  if (!file.ReadFile(head, 4, got)) return 0;
  const std::string signature(reinterpret_cast<const char*>(head), 4);
  if (signature == "XLSY") return 2;
  if (signature == "PPTY") return 1;
  return 0;
}

std::wstring WithoutExtension(const std::wstring& path) {
  const std::wstring extension = NSFile::GetFileExtention(path);
  return extension.empty() ? path : path.substr(0, path.size() - extension.size() - 1);
}

// Copies a file into the work folder whole. A copy that failed part way (a full disk) is
// removed, so that nothing takes it for the document; a missing source touches nothing.
bool CopyWhole(const std::wstring& from, const std::wstring& to) {
  if (NSFile::CFileBinary::Copy(from, to)) return true;
  if (NSFile::CFileBinary::Exists(from)) NSFile::CFileBinary::Remove(to);
  return false;
}

// An HTML page's "<name>_files" folder beside it travels with it (its files only); false
// when one of them could not be copied whole.
bool CopyPageFiles(const std::wstring& source, const std::wstring& workFolder) {
  const std::wstring pageFiles = WithoutExtension(source) + L"_files";
  if (!NSDirectory::Exists(pageFiles)) return true;
  const std::wstring copy = workFolder + L"/" + NSFile::GetFileName(pageFiles);
  NSDirectory::CreateDirectory(copy);
  for (const std::wstring& file : NSDirectory::GetFiles(pageFiles))
    if (!CopyWhole(file, copy + L"/" + NSFile::GetFileName(file))) return false;
  return true;
}

// The local name of a fetched document: only the extension of the address's last path
// part is kept (it tells the converter the format), so no page-given text reaches a path.
std::wstring FetchedFileName(const std::wstring& url) {
  std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  const size_t scheme = path.find(L"://");
  if (scheme != std::wstring::npos) path.erase(0, scheme + 3);
  const size_t slash = path.rfind(L'/');
  const std::wstring last = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
  const size_t dot = last.rfind(L'.');
  if (dot == std::wstring::npos) return L"fetched";
  const std::wstring extension = last.substr(dot + 1);
  const bool plain = !extension.empty() && extension.size() <= 5 &&
                     std::all_of(extension.begin(), extension.end(), [](wchar_t c) {
                       return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                              (c >= L'0' && c <= L'9');
                     });
  return plain ? L"fetched." + extension : L"fetched";
}

bool IsEmptyFile(const std::wstring& path) {
  NSFile::CFileBinary file;
  return file.OpenFile(path) && file.GetFileSize() == 0;
}

}  // namespace

CKELFileConverterToEditor::~CKELFileConverterToEditor() {
  CBaseThread::Stop();
}

void CKELFileConverterToEditor::Stop() {
  m_bNativeViewerOpened = false;
  CBaseThread::Stop();
}

void CKELFileConverterToEditor::CheckSignatures(const std::wstring&) {}

// An open that runs out of memory ends as one whose converter could not start: the page
// hears of it instead of waiting.
int CKELFileConverterToEditor::ThreadProc() {
  m_bStopped = false;
  int result = NSNoMemory::OrFailed(NSConverterRun::kNotStarted, [&] {
    if (!m_sFileToCompare.empty()) return Compare();
    if (NSFile::CFileBinary::Exists(m_oInfo.m_sRecoveryDir + L"/Editor.bin")) return Reopen();
    return Open();
  });
  if (!m_bStopped && m_pEvents) m_pEvents->OnConvertToEditorEnd(result);
  return 0;
}

int CKELFileConverterToEditor::Compare() {
  const std::wstring folder = m_oInfo.m_sRecoveryDir + L"/compare";
  if (NSDirectory::Exists(folder)) NSDirectory::DeleteDirectory(folder);
  NSDirectory::CreateDirectory(folder);
  std::wstring copy;
  if (m_bCompareIsAddress) {
    copy = folder + L"/" + FetchedFileName(m_sFileToCompare);
    const NSNetwork::CDownloadOutcome fetched = NSNetwork::DownloadFile(
        NSFile::CUtf8Converter::GetUtf8StringFromUnicode(m_sFileToCompare), copy,
        [this] { return !WaitForStop(0); });
    if (fetched.result == NSNetwork::EDownloadResult::Stopped) {
      m_bStopped = true;
      return 0;
    }
    if (fetched.result != NSNetwork::EDownloadResult::Done) return kFetchFailed;
  } else {
    copy = folder + L"/" + NSFile::GetFileName(m_sFileToCompare);
    if (!CopyWhole(m_sFileToCompare, copy)) return kCopyFailed;
  }
  const std::wstring extra = m_sExtraText;
  m_sExtraText.clear();
  NSConverterRun::CTaskFile task;
  int code = NSConverterRun::kNotStarted;
  if (task.Write(folder, L"params.xml",
                 NSConverterTask::CompareTask(copy, folder, extra, m_oSettings.fontsCacheFolder)))
    code = NSConverterRun::RunConverter(m_oSettings.ConverterPath(), task, m_oSettings.logging,
                                        StopAskedOfThread());
  if (code == NSConverterRun::kStopped) m_bStopped = true;
  // A fetched document was only needed for the conversion; a later run fetches it again.
  if (m_bCompareIsAddress) NSFile::CFileBinary::Remove(copy);
  return code;
}

int CKELFileConverterToEditor::Reopen() {
  SendEditorType(EditorTypeOfBinary(m_oInfo.m_sRecoveryDir + L"/Editor.bin"));
  return 0;
}

int CKELFileConverterToEditor::Open() {
  std::wstring source = m_oInfo.m_sFileSrc;
  const int format = m_oInfo.m_nFileType;
  SendEditorType(EditorTypeOfFormat(format));
  m_sCopyPath =
      m_oInfo.m_sRecoveryDir + L"/" + (m_sName.empty() ? NSFile::GetFileName(source) : m_sName);
  if (format == NSFormatCodes::Html) {
    const std::wstring extension = NSLocaleFree::AsciiUpper(NSFile::GetFileExtention(m_sCopyPath));
    if (extension != L"HTML" && extension != L"HTM") m_sCopyPath += L".html";
    if (!CopyPageFiles(source, m_oInfo.m_sRecoveryDir)) return kCopyFailed;
  }
  source = CorrectPathW(source);
  m_sCopyPath = CorrectPathW(m_sCopyPath);
  if (IsEmptyFile(source) && m_oSettings.newFilePath)
    source = m_oSettings.newFilePath(NewFileKindOfFormat(format));
  // The copy's own answer counts: a copy cut short by a full disk still exists.
  const bool copied = CopyWhole(source, m_sCopyPath);
  const bool sourceExists = NSFile::CFileBinary::Exists(source);
  if (!copied && sourceExists) return kCopyFailed;
  // Without a source, a copy the folder already holds is taken.
  if (!NSFile::CFileBinary::Exists(m_sCopyPath) ||
      (!sourceExists && NSFile::CFileBinary::GetFileSize(m_sCopyPath) == 0))
    return kCopyFailed;
  if (format & NSFormatCodes::GroupFixedLayout) return WaitForNativeViewer();
  return Convert();
}

int CKELFileConverterToEditor::WaitForNativeViewer() {
  m_sNativeViewerPath = m_sCopyPath;
  m_bNativeViewerBusy = true;
  OnNativeViewerDocument();
  while (m_bNativeViewerBusy)
    if (WaitForStop(100)) {
      m_bNativeViewerBusy = false;
      m_bStopped = true;
    }
  return 0;
}

void CKELFileConverterToEditor::WriteNativeViewerData(const std::string& data) {
  std::vector<uint8_t> bytes;
  const size_t semicolon = data.find(';');
  if (!m_oInfo.m_sPassword.empty() && semicolon != std::string::npos)
    NSFile::CBase64Converter::Decode(data.substr(semicolon + 1), bytes);
  else
    bytes.assign(data.begin(), data.end());
  // Replaced whole: a write that fails part way keeps the document the folder held.
  if (!m_oInfo.m_sRecoveryDir.empty())
    NSFile::ReplaceFileContent(m_oInfo.m_sRecoveryDir + L"/Editor.bin", bytes.data(), bytes.size());
  m_bNativeViewerBusy = false;
}

int CKELFileConverterToEditor::Convert() {
  const std::wstring& folder = m_oInfo.m_sRecoveryDir;
  NSNameInfo::Write(folder, m_oInfo.m_nFileType, NSFile::GetFileName(m_sCopyPath));
  const std::wstring extra = m_sExtraText;
  m_sExtraText.clear();
  if (!WaitForFonts()) {
    m_bStopped = true;
    return 0;
  }
  NSConverterRun::CTaskFile task;
  if (!task.Write(
          folder, L"params_from.xml",
          NSConverterTask::OpenTask(m_sCopyPath, folder, extra, m_oSettings.fontsCacheFolder)))
    return NSConverterRun::kNotStarted;
  if (m_oSettings.keepTaskFiles) task.Keep();
  const int code = NSConverterRun::RunConverter(m_oSettings.ConverterPath(), task,
                                                m_oSettings.logging, StopAskedOfThread());
  if (code == NSConverterRun::kStopped) m_bStopped = true;
  if (code == 0) CheckSignatures(m_sCopyPath);
  return code;
}
