#include "CloudCryptoUpload.h"

#include <cef/cef_thread_rules.h>

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "FileDigest_p.h"
#include "bridge/ScriptText.h"
#include "docservices/ConverterRun.h"
#include "docservices/EcmaEncryption.h"
#include "docservices/FileFormatDetector.h"
#include "docservices/FormatCodes.h"
#include "ViewServices.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/StringUtils.h>

#include <algorithm>
#include <utility>

namespace {

std::wstring XmlEscaped(const std::wstring& text) {
  NSStringUtils::CStringBuilder builder;
  builder.WriteEncodeXmlString(text);
  return builder.GetData();
}

int DetectedFormat(const std::wstring& path) {
  CFileFormatDetector detector;
  return detector.DetectFormat(path) ? detector.GetFormat() : 0;
}

// A new empty folder "CC_<unique>" in the temporary folder; the copy keeps the
// source's file name inside it.
std::wstring NewCopyPath(const std::wstring& source) {
  const std::wstring temp = NSFile::CFileBinary::GetTempPath();
  std::wstring folder = NSFile::CFileBinary::CreateTempFileWithUniqueName(temp, L"CC_");
  if (folder.empty()) return std::wstring();
  NSFile::CFileBinary::Remove(folder);
  const size_t dot = folder.rfind(L'.');
  if (dot != std::wstring::npos && dot > temp.size()) folder.erase(dot);
  if (!NSDirectory::CreateDirectory(folder)) return std::wstring();
  return folder + L"/" + NSFile::GetFileName(source);
}

void RemoveCopy(const std::wstring& copy) {
  if (copy.empty()) return;
  NSFile::CFileBinary::Remove(copy);
  NSDirectory::DeleteDirectory(NSFile::GetDirectoryName(copy));
}

}  // namespace

bool IsEncryptableFormat(int format) {
  static const int kFormats[] = {65,  67,  76,  79,  85,  86,  129, 131,
                                 135, 138, 257, 259, 262, 266, 513};
  return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

int GetViewCryptoMode(CCefView_Private* view) {
  IViewServices* shared = view ? NSViewServices::Of(view->m_pManager) : nullptr;
  if (!shared) return 0;
  int mode = shared->GetCryptoMode();
  // The manager is asked before the view's lock is taken.
  const bool offForExternalCloud = shared->CryptoDisabledForExternalCloud();
  const bool offForLocal = shared->CryptoDisabledForLocal();
  std::lock_guard<std::mutex> guard(view->m_lock);
  if (view->m_bExternalCloud && (!view->m_bProviderCryptoSupport || offForExternalCloud))
    mode = 0;
  if (offForLocal && !view->m_sRecoveryFolder.empty())
    return view->m_sUrlAsLocal.empty() ? 0 : mode;
  return mode;
}

CCloudCryptoUpload::CCloudCryptoUpload(CCefView_Private* view, CKelApplicationManager* manager,
                                       bool removeSources, int64_t frame,
                                       std::vector<std::wstring> files)
    : m_pView(view),
      m_pManager(manager),
      m_files(std::move(files)),
      m_nFrame(frame),
      m_bRemoveSources(removeSources) {}

// Sources still listed were never uploaded whole: they stay, only the copies go.
CCloudCryptoUpload::~CCloudCryptoUpload() {
  for (const std::wstring& copy : m_copies) RemoveCopy(copy);
}

CefRefPtr<CefFrame> CCloudCryptoUpload::GetFrame() {
  CefRefPtr<CefBrowser> browser = m_pView ? m_pView->Browser() : nullptr;
  return browser ? browser->GetFrame(m_nFrame) : nullptr;
}

bool CCloudCryptoUpload::RunScript(const std::string& script) {
  CefRefPtr<CefFrame> frame = GetFrame();
  if (!frame) return false;
  frame->ExecuteJavaScript(script, frame->GetURL(), 0);
  return true;
}

void CCloudCryptoUpload::Prepare() {
  KEL_CHECK_THREAD(TID_UI);
  m_copies.clear();
  for (const std::wstring& file : m_files) {
    const int format = DetectedFormat(file);
    const bool encryptable =
        format != 0 && format != NSFormatCodes::EncryptedPackage && IsEncryptableFormat(format);
    m_copies.push_back(encryptable ? NewCopyPath(file) : std::wstring());
  }
  Next();
}

void CCloudCryptoUpload::Next() {
  KEL_CHECK_THREAD(TID_UI);
  if (m_files.empty()) return Finish();
  if (!m_copies.front().empty() && GetFrame())
    RunScript("window.KelWorkbench.sendSystemMessage({ type : \"generatePassword\" });");
  else
    Upload(m_files.front(), false);
}

void CCloudCryptoUpload::Encrypt(const std::wstring& password, const std::wstring& documentInfo) {
  KEL_CHECK_THREAD(TID_UI);
  RunScript(
      "window.onSystemMessage && window.onSystemMessage({ type : \"operation\", block : true, "
      "opType : 1 });");
  if (m_files.empty()) return Finish();
  const int encrypted = EncryptFirstFile(password, documentInfo);
  // The view closes: the copy the converter left half-written goes, the page hears no more.
  if (encrypted == NSConverterRun::kStopped) return RemoveCopy(std::exchange(m_copies.front(), {}));
  if (encrypted != 0) return Upload(m_files.front(), false);
  if (!GetFrame()) return Upload(m_files.front(), false);
  const std::string hash = NSFileDigest::Sha256Base64(m_copies.front());
  // The page stores the password under the digest; its texts go in as string
  // literals, so quotes in a password arrive intact.
  RunScript(
      "window.KelWorkbench.sendSystemMessage({ type : \"setPasswordByFile\", "
      "isNeedMessage : true, hash : " +
      JsStringLiteral(hash) + ", password : " + JsStringLiteral(password) +
      ", docinfo : " + JsStringLiteral(documentInfo) + " });");
}

// The converter writes the copy with the password. A converter that leaves the copy
// plain (this build's stand-in encrypts nothing) has it made an ECMA-376 encrypted
// package here, so a copy the page uploads as encrypted never goes out in the clear.
int CCloudCryptoUpload::EncryptFirstFile(const std::wstring& password,
                                         const std::wstring& documentInfo) {
  const std::wstring& source = m_files.front();
  const std::wstring& copy = m_copies.front();
  if (copy.empty()) return 1;
  IViewServices* services = NSViewServices::Of(m_pManager);
  if (!services) return 1;
  const CKelApplicationSettings& settings = services->Settings();
  const std::wstring task =
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?><TaskQueueDataConvert><m_sFileFrom>" +
      XmlEscaped(source) + L"</m_sFileFrom><m_sFileTo>" + XmlEscaped(copy) +
      L"</m_sFileTo><m_nFormatTo>" + std::to_wstring(DetectedFormat(source)) +
      L"</m_nFormatTo><m_sSavePassword>" + XmlEscaped(password) +
      L"</m_sSavePassword><m_sDocumentID>" + XmlEscaped(documentInfo) +
      L"</m_sDocumentID><m_sFontDir>" + XmlEscaped(settings.fontsCachePath) +
      L"</m_sFontDir></TaskQueueDataConvert>";
  int code = NSConverterRun::kNotStarted;
  {
    // The task holds the password: private to the user (0600 in a 0700 folder) and
    // gone as soon as the converter has ended.
    NSConverterRun::CTaskFile taskFile;
    if (!taskFile.Write(NSFile::CFileBinary::GetTempPath(), L"params_to_crypto.xml", task))
      return NSConverterRun::kNotStarted;
    code = NSConverterRun::RunConverter(settings.converterPath + L"/fmtconv", taskFile, false,
                                        m_pView ? m_pView->ConverterStop() : nullptr);
  }
  if (code != 0) return code;
  if (DetectedFormat(copy) == NSFormatCodes::EncryptedPackage) return 0;
  return EncryptFileToPackage(copy, copy, password, documentInfo) ? 0 : 1;
}

void CCloudCryptoUpload::Save() {
  KEL_CHECK_THREAD(TID_UI);
  if (m_files.empty()) return Finish();
  Upload(m_copies.front(), true);
}

void CCloudCryptoUpload::End() {
  KEL_CHECK_THREAD(TID_UI);
  if (m_files.empty()) return;
  const std::wstring file = m_files.front();
  const std::wstring copy = m_copies.empty() ? std::wstring() : m_copies.front();
  m_files.erase(m_files.begin());
  if (!m_copies.empty()) m_copies.erase(m_copies.begin());
  // Only a file the page was given to upload has had its upload end.
  if (m_bRemoveSources && m_bFirstHanded) NSFile::CFileBinary::Remove(file);
  m_bFirstHanded = false;
  RemoveCopy(copy);
  if (m_files.empty()) return Finish();
  Next();
}

void CCloudCryptoUpload::Upload(const std::wstring& path, bool encrypted) {
  KEL_CHECK_THREAD(TID_UI);
  // The page uploads the file it is told of: the path as the file system names it, a '\\'
  // being a character of a name.
  if (RunScript("if (window.on_cloud_crypto_upload) { window.on_cloud_crypto_upload(" +
                JsStringLiteral(path) + ", " + (encrypted ? "true" : "false") + "); }"))
    m_bFirstHanded = true;
}

void CCloudCryptoUpload::Finish() {
  KEL_CHECK_THREAD(TID_UI);
  RunScript(
      "window.on_cloud_crypto_upload = undefined;window.onSystemMessage({ type : \"upload_end\" "
      "});");
  // The view drops the run: this object ends with the local below.
  std::unique_ptr<CCloudCryptoUpload> self;
  if (m_pView) {
    std::lock_guard<std::mutex> guard(m_pView->m_lock);
    if (m_pView->m_oDocWork.upload.get() == this) self = std::move(m_pView->m_oDocWork.upload);
  }
}
