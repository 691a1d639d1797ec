/*
 * Gives the application manager its default behaviour on top of a private part that the
 * constructor creates and the destructor deletes. Host choices are stored in that part, and the
 * answers for new renderers and new documents are built from it together with m_oSettings. The
 * crypto values and the local-file list, which the browser's IO thread also reads, are touched
 * under their own locks. Work that may allocate runs through NSNoMemory, so that running out of
 * memory ends in a fixed failure value or a dropped change.
 */
#include <deskhub/ApplicationManager.h>

#include <deskhub/DpiChecker.h>

#include "ApplicationManager_p.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/NoMemory.h>

#include <win/keyboard.h>
#include <win/winuser.h>

CKelApplicationManager::CKelApplicationManager()
    : printPageFitMode(2),
      printPaperWidth(-1),
      printPaperHeight(-1),
      printEnlarge(false),
      printRotate(true),
      printPrintableArea(false),
      m_pInternal(new CKelApplicationManager_Private(this)) {
  // The hook is in place before the registration below, because EditionHook hands out this pointer
  // as it stands.
  m_pInternal->m_pAdditional = std::make_unique<CApplicationManagerAdditionalBase>();
  NSViewServices::Register(this, m_pInternal);
}

// The order matters. The services are withdrawn before the object behind them goes, and the
// private part is deleted here in the body because its destructor still reads m_oSettings through
// m_pMain. KelSetDpiChecker does not delete the old checker, so that is done first and the pointer
// is then cleared.
CKelApplicationManager::~CKelApplicationManager() {
  NSViewServices::Withdraw(this);
  delete m_pInternal;
  m_pInternal = nullptr;
  delete GetDpiChecker();
  KelSetDpiChecker(nullptr);
}

void CKelApplicationManager::OnNeedCheckKeyboard() {}

bool CKelApplicationManager::IsPlatformKeyboardSupport() {
  return true;
}

int CKelApplicationManager::GetPlatformKeyboardLayout() {
  // The focus window's thread types with the layout of the Windows layer's table.
  (void)GetFocus();
  const uintptr_t layout = reinterpret_cast<uintptr_t>(GetKeyboardLayout(0));
  // The low word of a layout handle is its language identifier: 0x04090409 gives 0x0409, which is
  // 1033.
  return static_cast<int>(layout & 0xFFFF);
}

// Shows no dialog: the request ends at once with an empty path under the same download id.
void CKelApplicationManager::StartSaveDialog(const std::wstring&, unsigned int downloadId) {
  EndSaveDialog(L"", downloadId);
}

bool CKelApplicationManager::IsExternalEventLoop() {
  return false;
}

IExternalMessageLoop* CKelApplicationManager::GetExternalMessageLoop() {
  return nullptr;
}

void CKelApplicationManager::ExternalMessageLoop_OnExecute(void*) {}

void CKelApplicationManager::ExternalMessageLoop_OnTimeout() {}

// Null when memory runs out.
NSKelCrypto::CKelKeychain* CKelApplicationManager::GetKeychainEngine() {
  // Each call makes a new keychain, with the private part as the listener that receives its keys
  // through OnKeyChain.
  return NSNoMemory::OrFailed(static_cast<NSKelCrypto::CKelKeychain*>(nullptr),
                              [&] { return new NSKelCrypto::CKelKeychain(m_pInternal); });
}

// The new checker is only returned, not made the process-wide one; that takes KelSetDpiChecker.
CKelDpiChecker* CKelApplicationManager::InitDpiChecker() {
  return new CKelDpiChecker(this);
}

void CKelApplicationManager::SetEventListener(NSEditorApi::CKelCefMenuEventListener* listener) {
  m_pInternal->m_pListener = listener;
}

NSEditorApi::CKelCefMenuEventListener* CKelApplicationManager::GetEventListener() {
  return m_pInternal->m_pListener;
}

void CKelApplicationManager::SetApplication(CApplicationCEF* application) {
  m_pInternal->m_pApplication = application;
  NSNoMemory::OrNothing([&] {
    // recoverPath must be set before the application is attached, since this is where the folder
    // gets made.
    if (!NSDirectory::Exists(m_oSettings.recoverPath))
      NSDirectory::CreateDirectories(m_oSettings.recoverPath);
  });
}

CApplicationCEF* CKelApplicationManager::GetApplication() {
  return m_pInternal->m_pApplication;
}

void CKelApplicationManager::SetDebugInfoSupport(bool on) {
  m_pInternal->m_bDebugInfoSupport = on;
}

bool CKelApplicationManager::GetDebugInfoSupport() {
  return m_pInternal->m_bDebugInfoSupport;
}

void CKelApplicationManager::InitAdditionalEditorParams(const std::wstring& params) {
  NSNoMemory::OrNothing([&] { m_pInternal->m_sAdditionalEditorParams = params; });
}

void CKelApplicationManager::AddFileToLocalResolver(const std::wstring& path) {
  NSNoMemory::OrNothing([&] {
    // Files are added on the main and UI threads while the IO thread asks about them, so both
    // sides take this lock.
    std::lock_guard<std::mutex> guard(m_pInternal->m_oLocalFilesLock);
    m_pInternal->m_oLocalFiles.AddFile(path);
  });
}

bool CKelApplicationManager::IsResolveLocalFile(const std::wstring& path) {
  return NSNoMemory::OrFailed(false, [&]() -> bool {
    std::lock_guard<std::mutex> guard(m_pInternal->m_oLocalFilesLock);
    return m_pInternal->m_oLocalFiles.IsInAllowedFolder(path);
  });
}

int CKelApplicationManager::GetCryptoMode() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_oCryptoLock);
  return m_pInternal->m_nCurrentCryptoMode;
}

std::wstring CKelApplicationManager::GetExternalSchemeName() {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    // The fallback equals the base hook's answer, so having no hook gives the same scheme name as
    // the base one.
    if (!m_pInternal->m_pAdditional) return L"vt-office";
    return m_pInternal->m_pAdditional->GetExternalSchemeName();
  });
}

std::string CKelApplicationManager::GetLibraryPathVariable() {
  return std::string();
}

std::wstring CKelApplicationManager::GetNewFilePath(int kind) {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    const std::wstring& params = m_pInternal->m_sAdditionalEditorParams;
    std::wstring lang;
    size_t at = params.find(L"lang=");
    if (at != std::wstring::npos) {
      size_t start = at + 5;
      size_t end = params.find(L'&', start);
      // For "a=1&lang=de-DE&b=2", at is 4, start is 9 and end is 14, which gives "de-DE". When
      // lang is the last parameter there is no '&', and the rest of the text is taken.
      lang = params.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    }
    std::wstring empty = m_oSettings.converterPath + L"/empty/";
    // A language named in the parameters but without a folder of its own falls back to en-US.
    std::wstring language = NSDirectory::Exists(empty + lang) ? lang + L"/" : L"en-US/";
    std::wstring extension = kind == 1 ? L"pptx" : kind == 2 ? L"xlsx" : L"docx";
    std::wstring path = empty + language + L"new." + extension;
    // The template directly under "empty" is used only when the language folder lacks one. If
    // neither exists, the language path is still returned, so a result does not prove that the
    // file is there.
    if (!NSFile::CFileBinary::Exists(path) &&
        NSFile::CFileBinary::Exists(empty + L"new." + extension))
      return empty + L"new." + extension;
    return path;
  });
}

// The extension must equal a table entry exactly. The result is -1 both for an extension not
// listed and when memory runs out, so a caller cannot tell the two apart.
int CKelApplicationManager::GetFileFormatByExtentionForSave(const std::wstring& path) {
  return NSNoMemory::OrFailed(-1, [&]() -> int {
    static const struct {
      const wchar_t* extension;
      int code;
    } kFormats[] = {{L"docx", 65},  {L"docxf", 86}, {L"oform", 85}, {L"dotx", 76},  {L"odt", 67},
                    {L"ott", 79},   {L"rtf", 68},   {L"txt", 69},   {L"html", 70},  {L"xlsx", 257},
                    {L"xltx", 262}, {L"ods", 259},  {L"ots", 266},  {L"csv", 260},  {L"epub", 72},
                    {L"jpg", 1025}, {L"pptx", 129}, {L"potx", 135}, {L"odp", 131},  {L"otp", 138},
                    {L"pdf", 513},  {L"fb2", 73},   {L"png", 1029}, {L"jpeg", 1025}};
    std::wstring extension = NSFile::GetFileExtention(path);
    for (const auto& f : kFormats)
      if (extension == f.extension) return f.code;
    return -1;
  });
}

// The argument is ignored: whatever its value, this enters the scripts lock, and each call needs a
// matching UnlockCS. That lock is a leaf, so no view or listener may be called while it is held.
void CKelApplicationManager::LockCS(int) {
  m_pInternal->m_oCS_Scripts.Enter();
}

void CKelApplicationManager::UnlockCS(int) {
  m_pInternal->m_oCS_Scripts.Leave();
}

void CKelApplicationManager::SetRendererProcessVariable(const std::wstring& value) {
  NSNoMemory::OrNothing([&] {
    std::lock_guard<std::mutex> guard(m_pInternal->m_oCryptoLock);
    m_pInternal->m_sRendererProcessVariable = value;
  });
}

std::vector<std::string> CKelApplicationManager::GetRendererStartupProperties() {
  return NSNoMemory::OrFailed(std::vector<std::string>(), [&]() -> std::vector<std::string> {
    auto utf8 = [](const std::wstring& text) {
      return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
    };
    CKelApplicationManager_Private* p = m_pInternal;
    // Read together on the IO thread, while the host may change them.
    bool anyCryptoMode = false;
    int cryptoMode = 0;
    // Copied out so that the lock is released before the text is built: GetWorkTempDirectory below
    // takes another lock, and nothing may be called under the crypto lock.
    std::wstring variable;
    {
      std::lock_guard<std::mutex> guard(p->m_oCryptoLock);
      anyCryptoMode = !p->m_mapCrypto.empty();
      cryptoMode = p->m_nCurrentCryptoMode;
      variable = p->m_sRendererProcessVariable;
    }
    // Two flags in one number: 1 for password-only crypto, counted only if some crypto mode is
    // known, and 2 for protection support. Both give 3; onlyPassCrypto with an empty mode map and
    // protection on gives 2.
    int onlyPass = (m_oSettings.onlyPassCrypto && anyCryptoMode ? 1 : 0) +
                   (m_oSettings.protectionSupport ? 2 : 0);
    // Each entry is "name=value" in UTF-8. If memory runs out the whole list comes back empty,
    // never partly filled.
    return {"onlypass=" + std::to_string(onlyPass),
            "cryptomode=" + std::to_string(cryptoMode),
            "system_plugins_path=" + utf8(m_oSettings.systemPluginsPath),
            "user_plugins_path=" + utf8(m_oSettings.userPluginsPath),
            "cookie_path=" + utf8(m_oSettings.cookiesPath),
            "app_data_path=" + utf8(m_oSettings.userDataPath),
            p->m_bDebugInfoSupport ? "debug_mode=true" : "debug_mode=false",
            "fonts_cache_path=" + utf8(m_oSettings.fontsCachePath),
            "tmp_folder=" + utf8(p->GetWorkTempDirectory()),
            "recovers_folder=" + utf8(m_oSettings.recoverPath),
            "renderer_process_variable=" + utf8(variable)};
  });
}
