// The view's side of local documents: the open and save conversions on the
// converter threads, the load gate, the end of a save with its name-information file,
// recent-files entry and host events, the lock on the open file, and the formats a
// document can be saved to.
#include "CefView_p.h"

#include <deskhub/ApplicationManager.h>

#include "ViewServices.h"

#include "CloudCryptoUpload.h"
#include "FileDigest_p.h"
#include "docservices/FormatCodes.h"
#include "docservices/ConverterRun.h"
#include "docservices/NameInfo.h"
#include "host/WindowUtil.h"
#include "signatures/SignatureTexts_p.h"

#include <cef/cef_process_message.h>

#include <tessel/File.h>
#include <win/processenv.h>

#include <algorithm>

namespace MenuEventType = NSEditorApi::MenuEventType;

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What a save ends with when the host's dialog gave no path.
constexpr int kSaveCancelled = 22136;

bool AsksForOptions(int code) {
  return code == 89 || code == 90 || code == 91;
}

}  // namespace

void CCefView_Private::StartOpenConversion() {
  IViewServices* services = NSViewServices::Of(m_pManager);
  CSignatureCheckingConverter& open = m_oOpenConverter;
  // The thread's inputs change only while it stands still.
  open.Stop();
  // What the manager says is read before the lock: it is never called with m_lock held.
  const std::wstring templates =
      services ? services->Settings().converterPath + L"/empty/" : std::wstring();
  const bool signatureSupport = services && services->Settings().signatureSupport;
  const CConverterSettings settings = ConverterSettingsOf(services);
  std::unique_lock<std::mutex> guard(m_lock);
  CViewDocumentWork& work = m_oDocWork;
  std::wstring compare;
  if (!m_sComparePath.empty()) {
    if (work.openSource.empty()) work.openSource = m_sLocalFilePath;
    // The page's "content ready" hands over the document to compare.
    if (work.openSource == m_sComparePath) compare = m_sComparePath;
  } else {
    work.openSource = m_sLocalFilePath;
    // A new document's template: the page sees only the part below the templates folder.
    if (templates.size() > 7 && StartsWith(m_sLocalFilePath, templates))
      m_sLocalFilePath.erase(0, templates.size());
  }
  ++work.openConversionRuns;
  if (!services) return;
  open.m_oSettings = settings;
  open.m_pEvents = this;
  open.m_oInfo.m_sFileSrc = work.openSource;
  open.m_oInfo.m_sRecoveryDir = m_sRecoveryFolder;
  open.m_oInfo.m_nFileType = m_nLocalFileFormat;
  open.m_oInfo.m_sPassword = m_sDocumentPassword;
  open.m_sName = m_sNewDocumentName;
  open.m_sExtraText = work.openOptions;
  open.m_sFileToCompare = compare;
  open.m_bCompareIsAddress = !compare.empty() && m_bCompareIsUrl;
  open.m_bSignatureSupport = signatureSupport;
  open.m_fOnSignatures = [this](std::unique_ptr<COOXMLVerifier> verifier) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pSignatureVerifier = std::move(verifier);
  };
  open.m_fOnNativeViewer = [this] { CountNativeViewerStep(true); };
  if (open.Start(0)) return;
  // No thread to be had: the open ends as one whose converter could not start.
  guard.unlock();
  int notStarted = NSConverterRun::kNotStarted;
  OnConvertToEditorEnd(notStarted);
}

void CCefView_Private::CountNativeViewerStep(bool fromConversion) {
  std::wstring path, folder;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    CViewDocumentWork& work = m_oDocWork;
    if (fromConversion) {
      work.nativeViewerReady = true;
      work.nativeViewerPath = m_oOpenConverter.GetNativeViewerPath();
    }
    ++work.nativeViewerSteps;
    if (fromConversion ? work.nativeViewerSteps < 2 : !work.nativeViewerReady) return;
    path = work.nativeViewerPath;
    folder = m_sRecoveryFolder;
  }
  IViewServices* services = NSViewServices::Of(m_pManager);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("native_viewer_onopened");
  message->GetArgumentList()->SetString(0, path);
  message->GetArgumentList()->SetString(1, services ? services->Settings().fontsCachePath : L"");
  message->GetArgumentList()->SetString(2, folder);
  SendToPage(message);
}

void CCefView_Private::OnConvertToEditorEnd(int& error) {
  const int code = error;
  std::wstring compare, folder;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCloseRequested || m_bClosed) return;
    compare = m_oOpenConverter.m_sFileToCompare;
    folder = m_sRecoveryFolder;
    if (compare.empty()) m_nOpenResult = code;
  }
  if (compare.empty()) return CountLoadStep();
  if (AsksForOptions(code)) return SendOptionsRequest(code, compare);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("oncompare_loadend");
  message->GetArgumentList()->SetInt(0, code);
  message->GetArgumentList()->SetString(1, folder + L"/compare");
  SendToPage(message);
  std::lock_guard<std::mutex> guard(m_lock);
  m_sComparePath.clear();
  m_bCompareIsUrl = false;
  m_oDocWork.openSource = m_sLocalFilePath;
}

void CCefView_Private::SendOptionsRequest(int code, const std::wstring& path) {
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create("onlocaldocument_additionalparams");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, code);
  if (code == 90 || code == 91) {
    args->SetString(1, NSFileDigest::Sha256Base64(path));
    const std::wstring info = NSFileDigest::SanitisePackageInfo(path);
    if (!info.empty()) args->SetString(2, info);
  }
  SendToPage(message);
}

void CCefView_Private::CountLoadStep() {
  std::wstring path;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (++m_oDocWork.loadSteps != 2) return;
    if (AsksForOptions(m_nOpenResult)) {
      // The page's options restart the conversion, whose end is the second step again.
      m_oDocWork.loadSteps = 1;
      path = m_sLocalFilePath;
    }
  }
  if (!path.empty()) return SendOptionsRequest(m_nOpenResult, path);
  SendLoadEnd();
}

void CCefView_Private::SendLoadEnd() {
  std::wstring folder, path, signatures;
  bool ownFile, encrypted;
  IViewServices* services = NSViewServices::Of(m_pManager);
  NSFonts::IApplicationFonts* fonts = services ? services->ApplicationFonts() : nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    signatures = SignaturesToJson(m_pSignatureVerifier.get(), fonts);
    if (!m_sNewDocumentName.empty()) m_sLocalFilePath = m_sRecoveryFolder + L"/" + m_sNewDocumentName;
    folder = m_sRecoveryFolder;
    path = m_sLocalFilePath;
    ownFile = m_bOwnFile;
    encrypted = m_bEncryptedDocument;
    // Our own lock would make the file look busy.
    if (m_pDocumentLock && m_pDocumentLock->GetPath() == path) m_pDocumentLock.reset();
  }
  if (encrypted) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onload_crypt_document");
    message->GetArgumentList()->SetString(0, folder + L"/Editor.bin");
    SendToPage(message);
    return;
  }
  const int lockState = ownFile ? GetFileLockState(path) : 0;
  if (lockState == 0) LockLocalFile();
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onlocaldocument_loadend");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, folder);
  args->SetString(1, path);
  args->SetBool(2, ownFile);
  args->SetString(3, signatures);
  args->SetInt(4, lockState);
  SendToPage(message);
  // A read-only or busy file opens all the same, but its next save asks for a path.
  if (lockState != 0) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bOwnFile = false;
  }
}

void CCefView_Private::LockLocalFile() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_bOwnFile || !NSFile::CFileBinary::Exists(m_sLocalFilePath)) return;
  if (m_pDocumentLock && m_pDocumentLock->GetPath() != m_sLocalFilePath) m_pDocumentLock.reset();
  if (m_pDocumentLock) return;
  m_pDocumentLock = std::make_unique<CFileLocker>(m_sLocalFilePath);
  m_pDocumentLock->Lock();
}

NSConverterRun::StopAsked CCefView_Private::ConverterStop() {
  return [this] { return CloseBegun(); };
}

void CCefView_Private::StopConversions() {
  m_oOpenConverter.Stop();
  m_oSaveConverter.Stop();
  m_oDownloadAsConverter.Stop();
}

namespace {

// The page's parameters go into the task as they stand; they may add options but never
// name the files and folders the converter reads and writes, nor end the task.
bool IsSafeExtraTask(const std::string& text) {
  for (const char* refused : {"<m_sFile", "<m_sTempDir", "<m_sFontDir", "<m_sAllFontsPath",
                              "<m_sThemeDir", "TaskQueueDataConvert", "<!", "<?"})
    if (text.find(refused) != std::string::npos) return false;
  return true;
}

}  // namespace

void CCefView_Private::StartDownloadAs(const std::wstring& path) {
  IViewServices* services = NSViewServices::Of(m_pManager);
  m_oDownloadAsConverter.Stop();
  int format;
  std::string params;
  std::wstring folder;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    format = m_oDocWork.cryptoDownloadAsFormat;
    params = m_oDocWork.cryptoDownloadAsParams;
    folder = m_sRecoveryFolder;
  }
  if (!services || !IsSafeExtraTask(params)) {
    int refused = NSConverterRun::kNotStarted;
    OnConvertFromEditorEnd(refused, std::wstring());
    return;
  }
  CSimpleConverter& convert = m_oDownloadAsConverter;
  convert.m_oSettings = services->ConverterSettings(LiveViewId());
  convert.m_sWorkFolder = folder;
  convert.m_sTarget = path;
  convert.m_nFormat = format;
  convert.m_sExtraTextUtf8 = params;
  convert.m_pEvents = this;
  if (convert.Start(0)) return;
  int notStarted = NSConverterRun::kNotStarted;
  OnConvertFromEditorEnd(notStarted, std::wstring());
}

void CCefView_Private::StartSaveConversion(const std::wstring& path, int format) {
  m_oSaveConverter.Stop();
  const CConverterSettings settings = ConverterSettingsOf(NSViewServices::Of(m_pManager));
  std::unique_lock<std::mutex> guard(m_lock);
  CViewDocumentWork& work = m_oDocWork;
  CSaveConversionRequest request;
  request.path = path.empty() ? m_sLocalFilePath : path;
  request.sourceFormat = m_nLocalFileFormat;
  request.format = format == -1 ? m_nLocalFileFormat : format;
  request.sourceFile = m_sRecoveryFolder + L"/Editor.bin";
  request.password = m_sDocumentPassword;
  request.documentId = work.saveDocumentId;
  request.saveParams = work.saveParams;
  request.retina = work.retina;
  // Document id and parameters serve one save only.
  work.saveDocumentId.clear();
  work.saveParams.clear();
  if (RunSaveConversion(request, settings)) return;
  guard.unlock();
  ReportSaveNotStarted(request.password);
}

void CCefView_Private::StartEncryptedBuild(const std::wstring& password,
                                           const std::wstring& documentId) {
  m_oSaveConverter.Stop();
  const CConverterSettings settings = ConverterSettingsOf(NSViewServices::Of(m_pManager));
  std::unique_lock<std::mutex> guard(m_lock);
  int format = m_nLocalFileFormat != 0 ? m_nLocalFileFormat : 65;
  if (m_nPageEditorType == etSpreadsheet) format = 257;
  if (m_nPageEditorType == etPresentation) format = 129;
  CSaveConversionRequest build;
  build.path = m_sLocalFilePath;
  build.sourceFormat = m_nLocalFileFormat;
  build.format = format;
  build.sourceFile = m_sRecoveryFolder + L"/" + kEncryptedBuildSource;
  build.password = password;
  build.documentId = documentId;
  build.encryptedBuild = true;
  if (RunSaveConversion(build, settings)) return;
  guard.unlock();
  ReportSaveNotStarted(password);
}

// No thread to be had: the save ends as one whose converter could not start. m_lock is
// not held.
void CCefView_Private::ReportSaveNotStarted(const std::wstring& password) {
  int notStarted = NSConverterRun::kNotStarted;
  OnConvertFromEditorEnd(notStarted, password);
}

// The converter's settings for this view (none without a manager); never with m_lock
// held, since it asks the manager.
CConverterSettings CCefView_Private::ConverterSettingsOf(IViewServices* services) {
  return services ? services->ConverterSettings(LiveViewId()) : CConverterSettings();
}

// The caller holds m_lock and has stopped the save thread. False when the thread could
// not start (the caller reports it with m_lock let go).
bool CCefView_Private::RunSaveConversion(const CSaveConversionRequest& request,
                                         const CConverterSettings& settings) {
  IViewServices* services = NSViewServices::Of(m_pManager);
  CKELFileConverterFromEditor& save = m_oSaveConverter;
  m_oDocWork.saveConversions.push_back(request);
  if (m_oDocWork.saveConversions.size() > CViewDocumentWork::kKeptConversions)
    m_oDocWork.saveConversions.erase(m_oDocWork.saveConversions.begin());
  if (!services) return true;

  save.m_oSettings = settings;
  save.m_pEvents = this;
  save.m_oInfo.m_sFileSrc = request.path;
  save.m_oInfo.m_sRecoveryDir = m_sRecoveryFolder;
  save.m_oInfo.m_nFileType = request.format;
  save.m_oInfo.m_sPassword = request.password;
  save.m_oInfo.m_sJsonParams = request.saveParams;
  save.m_oInfo.m_sDocumentInfo = request.documentId;
  save.m_bIsRetina = request.retina;
  // The page's encrypted binary, named like an opened file of the work folder.
  if (request.encryptedBuild) save.m_sOriginalFileNameCrossPlatform = kEncryptedBuildSource;
  save.m_pLocker = nullptr;
  m_nSaveSourceFormat = m_nLocalFileFormat;
  // A lock on another file than the target goes; one on the target writes the save.
  if (m_pDocumentLock && m_pDocumentLock->GetPath() != request.path) {
    m_pDocumentLock.reset();
  } else if (m_pDocumentLock && m_sUrlAsLocal.empty()) {
    m_pLockInSave = std::move(m_pDocumentLock);
    save.m_pLocker = m_pLockInSave.get();
  }
  return save.Start(0);
}

void CCefView_Private::OnConvertFromEditorEnd(int& error, const std::wstring& password) {
  bool downloadAs = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCloseRequested || m_bClosed) return;
    if (m_oDocWork.cryptoDownloadAsFormat != -1) {
      m_oDocWork.cryptoDownloadAsFormat = -1;
      m_oDocWork.cryptoDownloadAsParams.clear();
      downloadAs = true;
    }
  }
  if (downloadAs) {
    SendToPage(CefProcessMessage::Create("crypto_download_as_end"));
    return;
  }
  OnSaveEnd(error, password);
}

namespace {

// The end of a save: the converter's result and target, and the view's state then.
struct CSaveOutcome {
  int code = 0;
  std::wstring password;
  int target = 0;  // the format saved to
  std::wstring savePath;
  int current = 0;  // the document's format
  std::wstring parentUrl;
  std::wstring folder;   // the recovery folder
  bool asLocal = false;  // an open-as-local document: the page builds its encrypted file
  IViewServices* services = nullptr;
  NSEditorApi::CKelCefMenuEventListener* listener = nullptr;
  int viewId = -1;
};

// Ends the save in the view's state and reads what the rest of its end needs.
CSaveOutcome TakeSaveOutcome(CCefView_Private& p, int code, const std::wstring& password) {
  CSaveOutcome save;
  save.code = code;
  save.password = password;
  save.services = NSViewServices::Of(p.m_pManager);
  save.target = p.m_oSaveConverter.m_oInfo.m_nFileType;
  save.savePath = p.m_oSaveConverter.m_oInfo.m_sFileSrc;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_nSaveSourceFormat = -1;
    p.m_oDocWork.retina = false;
    // The lock the save wrote through is the document's again.
    if (p.m_pLockInSave) p.m_pDocumentLock = std::move(p.m_pLockInSave);
    save.current = p.m_nLocalFileFormat;
    save.parentUrl = p.m_sParentUrl;
    save.folder = p.m_sRecoveryFolder;
    save.asLocal = !p.m_sUrlAsLocal.empty();
  }
  save.listener = save.services ? save.services->GetEventListener() : nullptr;
  save.viewId = p.LiveViewId();
  return save;
}

// A copy in another kind of file: a form made from another document, or a fixed-layout
// or picture file on either side. The document's own file stays what it was.
bool IsExport(int target, int current) {
  using namespace NSFormatCodes;
  return (target == 85 && current != 85) || (target & GroupFixedLayout) ||
         (current & GroupFixedLayout) || (target & GroupImage);
}

// The host's save is over: it hears whether the document's own file was replaced.
void RaiseSaved(CCefView_Private& p, int viewId, bool notReplaced) {
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_bSaveRequested = false;
  }
  auto* saved = new NSEditorApi::CKelDocumentOnSaveData();
  saved->put_Id(viewId);
  saved->put_IsNotReplaced(notReplaced);
  p.RaiseToHost(MenuEventType::DocumentSaved, saved);
}

}  // namespace

void CCefView_Private::EndSaveNotMade() {
  IViewServices* services = NSViewServices::Of(m_pManager);
  if (services && services->GetEventListener()) RaiseSaved(*this, LiveViewId(), true);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onlocaldocument_onsaveend");
  message->GetArgumentList()->SetString(0, "");
  message->GetArgumentList()->SetInt(1, 1);
  SendToPage(message);
}

namespace {

// An encrypted document's saved file: the password and the file's digest for the page.
void AddDigest(CefRefPtr<CefListValue> args, const CSaveOutcome& save, const std::wstring& path) {
  if (save.code != 0 || save.password.empty() || path.empty()) return;
  args->SetString(2, save.password);
  args->SetString(3, NSFileDigest::Sha256Base64(path));
}

// An export, or a save the host's dialog cancelled.
void EndSaveKeepingFile(CCefView_Private& p, const CSaveOutcome& save, bool exported) {
  using namespace NSFormatCodes;
  if (exported && save.code == 0 && !(save.target & GroupImage) && save.services)
    save.services->AddRecent(save.savePath, save.target, L"", L"", save.parentUrl, 0);
  if (!exported) return p.EndSaveNotMade();
  if (save.listener) RaiseSaved(p, save.viewId, true);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onlocaldocument_onsaveend");
  message->GetArgumentList()->SetString(0, "");
  message->GetArgumentList()->SetInt(1, 1);
  AddDigest(message->GetArgumentList(), save, save.savePath);
  p.SendToPage(message);
}

// The host hears the document's new name; the saved event follows at once, or, in a
// crypto mode, once the page has built the encrypted file.
void AnnounceSavedFile(CCefView_Private& p, const CSaveOutcome& save) {
  auto* name = new NSEditorApi::CKelDocumentName();
  name->put_Name(NSFile::GetFileName(save.savePath));
  name->put_Path(KelPlatformPathW(save.savePath));
  name->put_Url(L"");
  name->put_Id(save.viewId);
  p.RaiseToHost(MenuEventType::DocumentName, name);
  if (GetViewCryptoMode(&p) != 0) {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_oDocWork.saveAfterBuild = true;
  } else {
    RaiseSaved(p, save.viewId, false);
  }
}

// The saved file is the document's own file from now on.
void AdoptSavedFile(CCefView_Private& p, const CSaveOutcome& save) {
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_bOwnFile = true;
    p.m_sLocalFilePath = save.savePath;
    p.m_nLocalFileFormat = save.target;
  }
  p.LockLocalFile();
  if (!save.folder.empty())
    NSNameInfo::Write(save.folder, save.target, NSFile::GetFileName(save.savePath));
  if (save.services) save.services->AddRecent(save.savePath, save.target, L"", L"", save.parentUrl, 0);
  if (save.listener) AnnounceSavedFile(p, save);
}

// The page hears the save's end: the file, or a failure.
void SendSaveEnd(CCefView_Private& p, const CSaveOutcome& save) {
  std::wstring localPath;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    localPath = save.asLocal ? save.savePath : p.m_sLocalFilePath;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(
      save.asLocal ? "build_crypted_file_end" : "onlocaldocument_onsaveend");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, save.code == 0 ? localPath : std::wstring());
  args->SetInt(1, save.code == 0 ? 0 : 2);
  AddDigest(args, save, save.code == 0 ? localPath : std::wstring());
  p.SendToPage(message);
}

}  // namespace

void CCefView_Private::OnSaveEnd(int code, const std::wstring& password) {
  const CSaveOutcome save = TakeSaveOutcome(*this, code, password);
  const bool exported = IsExport(save.target, save.current);
  if (exported || code == kSaveCancelled) {
    EndSaveKeepingFile(*this, save, exported);
    return;
  }
  if (!save.asLocal && code == 0 && NSFile::CFileBinary::Exists(save.savePath))
    AdoptSavedFile(*this, save);
  SendSaveEnd(*this, save);
}

void CCefView_Private::GetSaveFormats(std::vector<int>& formats) {
  using namespace NSFormatCodes;
  int code;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    code = m_nLocalFileFormat;
  }
  const bool restricted = GetViewCryptoMode(this) != 0;
  // Codes in the second list of a row are offered only outside a crypto mode.
  auto add = [&](std::initializer_list<int> always, std::initializer_list<int> open) {
    formats.insert(formats.end(), always);
    if (!restricted) formats.insert(formats.end(), open);
  };
  if (code & GroupTextDocument) {
    add({65}, {76});
    add({67}, {79, 68, 69, 70, 73, 72});
    add({513}, {521});
  } else if (code & GroupSpreadsheet) {
    add({257}, {262});
    add({259}, {266, 260});
    add({513}, {521});
  } else if (code & GroupPresentation) {
    add({129}, {135});
    add({131}, {138});
    add({513}, {521, 1029, 1025});
  } else if (code & GroupFixedLayout) {
    formats.push_back(513);
    if (!restricted && code != 513) formats.push_back(521);
    add({65}, {76});
    add({67}, {79, 68, 69, 70, 73, 72});
  }
}

bool CCefView_Private::IsSaveFormat() {
  std::vector<int> formats;
  GetSaveFormats(formats);
  int code;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    code = m_nLocalFileFormat;
  }
  for (int format : formats)
    if (format == code) return true;
  return false;
}
