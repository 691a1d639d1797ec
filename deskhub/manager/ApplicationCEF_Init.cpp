// The start-up of every process of the core (CApplicationCEF::Init_CEF).
#include <deskhub/ApplicationCEF.h>

#include <deskhub/ApplicationManager.h>
#include <deskhub/DpiChecker.h>

#include "ApplicationCEF_p.h"
#include "KelClientAppBrowser.h"
#include "bridge/PluginCatalog.h"
#include "host/SubprocessStart.h"
#include "ApplicationManager_p.h"
#include "SchemeInstall.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/ModuleFolder.h>
#include <tessel/StringExt.h>
#include <tessel/StringUtils.h>
#include <tessel/SystemUtils.h>

#include <win/processenv.h>

#include <cstdio>

namespace {

// Backslashes become slashes, so the paths built from this folder with "/" have one form.
std::wstring ProcessDirectory() {
  std::wstring folder = NSFile::GetProcessDirectory();
  NSStringUtils::string_replace(folder, L"\\", L"/");
  return folder;
}

// The subprocess program beside the running program, as a host ships it; else the one an
// installation of the core puts in its libexec folder, found from the library's own file.
std::wstring SubprocessProgram() {
  const std::wstring name = std::wstring(L"subhost") + kKelExecutableSuffix;
  const std::wstring beside = ProcessDirectory() + L"/" + name;
  if (NSFile::CFileBinary::Exists(beside)) return beside;
  // A static object's address lies inside this library's image, which is what ties the search to
  // the library; a stack variable's address would not.
  static const int here = 0;
  const std::wstring installed = NSFile::GetCarriedPath(
      &here,
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(DESKHUB_SUBHOST_FROM_LIBRARY) + L"/" + name,
      L"", L"");
  // If no installed copy is found either, the path beside the program is returned although nothing
  // exists there.
  return installed.empty() ? beside : installed;
}

// The converter folder goes first, so that its programs and libraries win. A folder the
// list would split (a ':' in the program's folder) stays out, and PATH stays as it was.
void PutConverterFirstInPath() {
  const std::wstring folder = ProcessDirectory() + L"/converter";
  std::wstring old;
  // The first call returns the size with the closing NUL, the second the length without it, so the
  // second resize drops the NUL: for "/bin" these are 5 and 4. An unset PATH gives 0 and leaves
  // the old text empty.
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size > 0) {
    old.resize(size);
    old.resize(GetEnvironmentVariableW(L"PATH", old.data(), size));
  }
  if (!NSSystemUtils::IsPathListEntry(folder)) {
    std::fprintf(stderr,
                 "deskhub: the converter folder \"%s\" cannot join PATH, whose entries are "
                 "split at '%c'; PATH is left as it was.\n",
                 NSStringExt::WideToUtf8(folder).c_str(),
                 static_cast<char>(NSSystemUtils::kPathListSeparator));
    return;
  }
  SetEnvironmentVariableW(L"PATH", NSSystemUtils::PrependPathListEntry(folder, old).c_str());
}

// The browser process gets the app that knows the manager; the other kinds get just the parameters
// and the device scale choice.
CefRefPtr<client::ClientApp> CreateClientApp(ClientProcessKind kind,
                                             CKelApplicationManager* manager) {
  const std::map<std::string, std::string>& parameters = manager->m_pInternal->m_mapSettings;
  if (kind == ClientProcessKind_Browser) return new CKelClientAppBrowser(parameters, manager);
  return CreateSubprocessApp(kind, parameters, ForceUnitDeviceScale());
}

// Saved settings are loaded first, so that arguments are applied on top of them, and the save
// follows both. The loop starts at 0, so argv[0] passes through SetCommandLineParameter as well.
// Null entries are skipped.
void ApplyArguments(CKelApplicationManager_Private* p, int argc, char* argv[]) {
  p->LoadUserSettings();
  for (int i = 0; i < argc; ++i) {
    if (!argv[i]) continue;
    std::pair<std::string, std::string> kv = SplitArgument(argv[i]);
    p->SetCommandLineParameter(kv.first, kv.second);
  }
  p->SaveUserSettings();
  PutConverterFirstInPath();
}

CefSettings BrowserSettings(CKelApplicationManager* manager, client::MainContextImpl* context,
                            bool internalLoop) {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.browser_subprocess_path = SubprocessProgram();
  context->FillSettings(settings);
  // With an internal loop CEF runs its UI thread itself, which goes with the multi-threaded loop
  // object Init_CEF creates. With an external loop the host has to pump through
  // DoMessageLoopEvent.
  if (internalLoop) settings.multi_threaded_message_loop = 1;
  // The values from here on are set after FillSettings, so they win over what it may have filled
  // in. Cache and user data share one folder.
  const std::wstring& cache = manager->m_oSettings.cachePath;
  settings.cache_path = cache;
  settings.user_data_path = cache;
  settings.persist_session_cookies = 1;
  settings.log_file = cache + L"/log.log";
  // This turns off writing to the log file, although its path is set.
  settings.log_severity = LOGSEVERITY_DISABLE;
  return settings;
}

// Takes over what the plugin catalog found. It runs in the browser process, once the framework is
// up.
void ReadPlugins(CKelApplicationManager* manager) {
  CKelApplicationManager_Private* p = manager->m_pInternal;
  CPluginCatalog catalog;
  catalog.systemPluginsPath = manager->m_oSettings.systemPluginsPath;
  catalog.userPluginsPath = manager->m_oSettings.userPluginsPath;
  catalog.GetPluginGuids();
  {
    // The lock covers the crypto map and the current mode, and is released before the settings are
    // saved. An id already in the map keeps its record, since emplace does not overwrite.
    std::lock_guard<std::mutex> guard(p->m_oCryptoLock);
    for (const auto& entry : catalog.cryptoPlugins)
      p->m_mapCrypto.emplace(entry.first, CCryptoModeRecord{entry.first, "", entry.second});
    p->m_nCurrentCryptoMode = 0;
  }
  // This comes after ApplyArguments, so the default replaces a crypto mode that was saved earlier
  // or given as an argument, and each start begins with mode 0.
  p->SetCommandLineParameter("--crypto-mode", "default");
  p->SaveUserSettings();
  p->m_bCryptoDisabledForLocal = catalog.cryptoDisabledForLocal;
  p->m_bCryptoDisabledForInternalCloud = catalog.cryptoDisabledForInternalCloud;
  p->m_bCryptoDisabledForExternalCloud = catalog.cryptoDisabledForExternalCloud;
  p->m_arExternalPlugins.insert(p->m_arExternalPlugins.end(), catalog.externalPlugins.begin(),
                                catalog.externalPlugins.end());
}

// The host's own variables come last, so an entry named APPLICATION_NAME or COMPANY_NAME overrides
// the value set here. One that cannot be set does not stop the rest.
void SetEnvironment(const CKelApplicationSettings& settings) {
  SetEnvironmentVariableUtf8("APPLICATION_NAME", settings.productName);
  SetEnvironmentVariableUtf8("COMPANY_NAME", settings.companyName);
  for (const auto& entry : settings.environmentVariables)
    SetEnvironmentVariableUtf8(entry.first, entry.second);
}

void FillLocalFileAccess(CKelApplicationManager* manager) {
  CKelApplicationManager_Private* p = manager->m_pInternal;
  const CKelApplicationSettings& s = manager->m_oSettings;
  // Fetched before the lock is taken, so that this call does not run under it.
  const std::wstring workTemp = p->GetWorkTempDirectory();
  // The browser's IO thread may already serve the scheme.
  std::lock_guard<std::mutex> guard(p->m_oLocalFilesLock);
  p->m_oLocalFiles.SetFolders(s.fontsCachePath, L"");
  p->m_oLocalFiles.AddFolder(s.recoverPath);
  // Of the user plugins folder, pages reach only these three entries.
  p->m_oLocalFiles.AddFolderWithFiles(
      s.userPluginsPath, {L"cloud_crypto.xml", L"addons", L"advanced_crypto_data.docx"});
  p->m_oLocalFiles.AddFolder(s.systemPluginsPath);
  p->m_oLocalFiles.AddFolder(workTemp);
}

// Each file is replaced whole: another instance's pages may be reading it, a failed copy (a
// full disk) keeps the copy there was, and a link in the file's place is replaced itself,
// never written through.
bool RefreshFile(const std::wstring& from, const std::wstring& to) {
  return NSDirectory::CreateDirectories(NSFile::GetDirectoryName(to)) &&
         NSFile::ReplaceFileWithCopy(to, from, NSFile::SFileReplaceRules{-1, false, false}) ==
             NSFile::EFileReplace::Done;
}

// Copies the shared plugin files from the system folder into the user one. A file that fails to
// copy does not stop the others. Files that have left the system "v1" folder stay in the user's
// copy, unlike the two single files below, which are removed when their source is gone.
void RefreshSharedPluginFiles(const CKelApplicationSettings& s) {
  if (!NSDirectory::Exists(s.userPluginsPath)) NSDirectory::CreateDirectories(s.userPluginsPath);
  const std::wstring from = s.systemPluginsPath + L"/v1";
  // The part after the source folder is kept, so subfolders survive: with "/sys/v1" as the source,
  // "/sys/v1/a/b.js" lands in "v1/a/b.js" of the user folder. This relies on GetFiles returning
  // paths that begin with the folder it was given.
  for (const std::wstring& file : NSDirectory::GetFiles(from, true))
    RefreshFile(file, s.userPluginsPath + L"/v1" + file.substr(from.size()));
  for (const wchar_t* name : {L"/pluginBase.js", L"/plugins.css"}) {
    const std::wstring target = s.userPluginsPath + name;
    if (!NSFile::CFileBinary::Exists(s.systemPluginsPath + name))
      NSFile::CFileBinary::Remove(target);
    else
      RefreshFile(s.systemPluginsPath + name, target);
  }
}

}  // namespace

// Returns -1 on failure, a subprocess's exit code once its work is done, or 0 when the browser
// process is ready. As a subprocess may also end with 0, the caller tells the two apart with
// IsChromiumSubprocess.
int CApplicationCEF::Init_CEF(CKelApplicationManager* manager, int argc, char* argv[]) {
  if (!m_pInternal || !manager) return -1;
  // A checker that is already set is kept, so a host can install its own before this call.
  if (!CKelApplicationManager::GetDpiChecker()) KelSetDpiChecker(manager->InitDpiChecker());
  m_pInternal->m_pManager = manager;
  CKelApplicationManager_Private* p = manager->m_pInternal;

  // CEF wants this early in the process, before the framework starts and windows exist.
  CefEnableHighDPISupport();
  CefMainArgs mainArgs(GetModuleHandleW(nullptr));
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(GetCommandLineW());

  ClientProcessKind kind = client::ClientApp::GetProcessKind(commandLine);
  // Subprocesses skip this: they must not rewrite the user settings, and they inherit the PATH
  // changed here from the browser process.
  if (kind == ClientProcessKind_Browser) ApplyArguments(p, argc, argv);
  if (p->m_bExperimentalFeatures) {
    manager->m_oSettings.signatureSupport = true;
    manager->m_oSettings.onlyPassCrypto = true;
    manager->m_oSettings.protectionSupport = true;
  }

  m_pInternal->m_app = CreateClientApp(kind, manager);
  // In a subprocess this call blocks until the work is over and returns its exit code. In the
  // browser process it returns -1 at once, and the start-up goes on below.
  m_pInternal->m_nSubprocessExitCode =
      CefExecuteProcess(mainArgs, m_pInternal->m_app.get(), nullptr);
  if (m_pInternal->m_nSubprocessExitCode >= 0) return m_pInternal->m_nSubprocessExitCode;

  m_pInternal->m_context = std::make_unique<client::MainContextImpl>(commandLine, false);
  manager->SetApplication(this);
  bool internalLoop = !manager->IsExternalEventLoop();
  // With an external loop m_loop stays null, which RunMessageLoop answers with -1.
  if (internalLoop)
    m_pInternal->m_loop = std::make_unique<client::MainMessageLoopMultithreadedWin>();
  // The holder takes ownership of the host's loop, and Close destroys it.
  m_pInternal->m_pHostLoop.reset(manager->GetExternalMessageLoop());
  CefSettings settings = BrowserSettings(manager, m_pInternal->m_context.get(), internalLoop);
  // A framework that cannot start (no thread to be had) is reported, not run on without.
  if (!m_pInternal->m_context->StartFramework(mainArgs, settings, m_pInternal->m_app.get(),
                                              nullptr)) {
    std::fprintf(stderr, "the browser framework could not start\n");
    return -1;
  }
  // CEF accepts scheme factories once it is initialized, so this follows StartFramework. Requests
  // may then arrive before the folders are filled in further down, which is why
  // FillLocalFileAccess takes a lock.
  InstallKelSchemeFactory(manager);

  ReadPlugins(manager);
  p->StartKeychain();
  ReadProviderConfigs(ProcessDirectory() + L"/providers", p->m_arProviders);
  SetEnvironment(manager->m_oSettings);
  p->LoadRecents();
  p->LoadRecovers();
  FillLocalFileAccess(manager);
  // Temporary files made through CFileBinary now go to the work folder, the same one
  // FillLocalFileAccess has just added for pages.
  NSFile::CFileBinary::SetTempPath(p->GetWorkTempDirectory());
  RefreshSharedPluginFiles(manager->m_oSettings);
  return 0;
}
