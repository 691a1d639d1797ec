// Not part of the interface: the application manager's private part, shared by the
// core's subsystems.
//
// Threads: as the manager's operations (ApplicationManager.h); each shared member names
// the lock or atomic that guards it.
#pragma once

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "views/ApplicationManagerAdditional.h"
#include "ExternalCloudInfo.h"
#include "docservices/KelKeychain.h"
#include "views/RecentFileRecord.h"
#include "views/ViewServices.h"
#include "views/ViewsRegistry.h"
#include "bridge/LocalFileAccessList.h"
#include "bridge/PluginCatalog.h"
#include "InstanceFolder.h"
#include "KeyboardChecker.h"
#include "ScriptLoader.h"
#include "UserSettings_p.h"
#include "spell/SpellChecker.h"

#include <tessel/CriticalSection.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A crypto mode the user may pick, with its stored data and plugin.
struct CCryptoModeRecord {
  int mode = 0;
  std::string password;  // kept in memory only; never written in clear
  std::string pluginId;
};

namespace NSFonts {
class IApplicationFonts;
}

class CKelApplicationManager_Private : public NSKelCrypto::IKelKeyChainListener,
                                       public IViewServices,
                                       public CCefScriptLoader::ICefScriptLoaderCallback {
 public:
  explicit CKelApplicationManager_Private(CKelApplicationManager* manager);
  virtual ~CKelApplicationManager_Private();

  // Owned by the manager alone, which deletes it.
  CKelApplicationManager_Private(const CKelApplicationManager_Private&) = delete;
  CKelApplicationManager_Private& operator=(const CKelApplicationManager_Private&) = delete;

  // --- persisted parameters (the host's main thread; a page's crypto-mode change saves
  // them on the browser's UI thread, so the map and the file are guarded by the settings
  // lock) ---
  std::wstring GetSettingsPath() const;
  // Empties the parameters and fills them from "settings.xml" ("default" skipped,
  // the first of two equal names wins).
  void LoadUserSettings();
  // Writes the map and applies the keys the core follows. Without a map, the parameters'
  // changes since the last save are merged into the file, which keeps every key they
  // did not change (another saver's), and the parameters become the file's entries.
  void SaveUserSettings(const std::map<std::string, std::string>* values = nullptr);
  // The changes merged into the file under the settings lock (the fallback map is
  // written when the file cannot be read); then the keys the core follows are applied.
  void SaveUserSettingChanges(const NSUserSettingsFile::Changes& changes,
                              const std::map<std::string, std::string>& fallback);
  // The keys the core follows, from the map just written.
  void ApplySavedSettings(const std::map<std::string, std::string>& map);
  // One start-up argument split at its first '='.
  void SetCommandLineParameter(const std::string& key, const std::string& value);

  // "work_temp" in the cache folder, shared by every instance over this user folder.
  std::wstring SharedWorkTempDirectory() const;
  // This instance's own folder inside "work_temp", created when missing (InstanceFolder.h):
  // the temporary path of the process, its renderers and its views.
  std::wstring GetWorkTempDirectory() override;
  // Whether another instance over this user folder lives (this one's folder is made first).
  bool OtherInstancesLive();
  // The shutdown cleanup, safe to repeat: removes this instance's work folder (and those
  // of ended instances), and the crypto plugins' temporary list when no other instance
  // lives. CloseApplication runs it, and so does the destructor, for hosts that never
  // called CloseApplication.
  void CloseWorkers();
  // Tells the start page's frames whether any editor view is registered; nothing
  // without a start page with a browser.
  void SendEditorsCount();

  // --- recent files and recovery folders (recents lock) ---
  void LoadRecents();
  // Writes the list (recents lock); with send, the start pages then hear it without it.
  void SaveRecents(bool send) override;
  void WriteRecentsFile();  // recents lock held
  std::wstring GetRecentsJson();
  std::wstring GetRecoversJson();
  void LoadRecovers();
  // The list as an event of type to every start page; no lock held.
  void SendListToMainViews(int type, const std::wstring& json);
  // List changes (recents lock over the change only); each then sends the changed list
  // to the start pages with no lock held, so two changes made at once on two threads
  // may reach a page in either order (each list is whole).
  void AddRecent(const std::wstring& path, int format, const std::wstring& url,
                 const std::wstring& externalCloud, const std::wstring& parent,
                 int crypted) override;
  void RemoveRecent(int id) override;
  void RemoveAllRecents() override;
  void SendRecovers() override;
  void RemoveRecover(int id, bool deleteFolder) override;
  void RemoveAllRecovers() override;
  bool RecentPath(bool recover, int index, std::wstring* path) override;
  bool RecentRecord(bool recover, int id, CRecentFileRecord* record) override;
  // Consumes one reference: every start-page view gets the event.
  void SendEventToMainViews(NSEditorApi::CKelMenuEvent* event);
  // A tab a page asked for: its address and the address of the page that asked.
  void AddPendingNewTab(const std::wstring& url, const std::wstring& opener) override;
  std::wstring TakePendingOpener(const std::wstring& url) override;
  bool KeepReporterData(int parentViewId, CKelReporterData* data) override;
  void DropReporterData(int parentViewId) override;
  // Takes data out of the kept ones (the host makes its reporter now); false when the
  // manager does not keep it (taken before, freed with its view, or never a page's):
  // then the pointer is not the manager's to read or free. Compares addresses only.
  bool TakeReporterData(CKelReporterData* data);
  // How many the manager keeps now, for tests.
  size_t PendingReporterCount();
  // Runs the script in the main frame of every view that has a browser.
  void CallInAllWindows(const std::wstring& script) override;

  // --- the rest of the views' services (ManagerViewServices.cpp) ---
  CViewsRegistry& Views() override { return m_oViews; }
  std::vector<int> GetViewsId() override;
  void OnDestroyWindow() override;
  void CancelDownload(unsigned int downloadId) override;
  void AddFileToLocalResolver(const std::wstring& path) override;
  NSEditorApi::CKelCefMenuEventListener* GetEventListener() override;
  void Apply(NSEditorApi::CKelMenuEvent* event) override;
  NSCriticalSection::CRITICAL_SECTION& SystemMessageLock() override { return m_oCS_SystemMessage; }
  std::wstring GetExternalSchemeName() override;
  CKelApplicationSettings& Settings() override { return m_pMain->m_oSettings; }
  NSFonts::IApplicationFonts* ApplicationFonts() override { return m_pApplicationFonts; }
  int& PrintPageFitMode() override { return m_pMain->printPageFitMode; }
  CPrintSettings PrintSettings() override;
  CApplicationManagerAdditionalBase* EditionHook() override { return m_pAdditional.get(); }
  void SendKeyboardAttack() override;
  void SpellCheck(int viewId, const std::string& task, int64_t frameId) override;
  double MonitorScale(HWND window, unsigned int* dpiX, unsigned int* dpiY) override;
  std::vector<std::wstring> ConfiguredPortals() override;
  void NoteConfiguredPortal(const std::wstring& origin) override;
  std::vector<std::wstring> ProviderEditorPages() override;
  int GetCryptoMode() override;
  std::vector<int> GetSupportCryptoModes() override;
  bool SetCryptoMode(const std::string& password, int mode) override;
  bool CryptoDisabledForLocal() override { return m_bCryptoDisabledForLocal; }
  bool CryptoDisabledForExternalCloud() override { return m_bCryptoDisabledForExternalCloud; }
  void Logout(const std::wstring& address) override;
  // What opening a document needs of the manager (ManagerDocumentServices.cpp).
  std::wstring AdditionalEditorParams() override { return m_sAdditionalEditorParams; }
  CConverterSettings ConverterSettings(int viewId) override;

  // --- crypto (CryptoMode.cpp) ---
  // "user.data" in the cookies folder; its process lock is this path + ".lock".
  std::wstring KeyFilePath() const;
  void StartKeychain();
  // The mode's password (when given and the mode is known) is written to "user.data"
  // first; only when the file keeps it are the password and the mode used, and the pages
  // told. False, changing nothing, when the file could not keep it (reported on stderr).
  bool ChangeCryptoMode(const std::string& password, int mode);
  // The key file's lock and process lock held: takes the stored passwords.
  void ReadKeyFile();
  // The key file's lock and process lock held: see CryptoMode.cpp.
  bool WriteKeyFile(int mode, const std::string& password);
  // "crypto-mode" saved and the pages told; no lock held.
  void AnnounceCryptoMode(int mode);
  // 8005: the current mode's password (mode 1 while none is on) from the record's file or
  // text; 8006: that password written to the record's path. Main or browser UI thread.
  void SetCryptoPasswords(const NSEditorApi::CKelFilePath& record);
  void ExportCryptoData(const NSEditorApi::CKelFilePath& record);
  void OnKeyChain(const unsigned char* protectedKey, unsigned int protectedSize,
                  const unsigned char* plainKey, unsigned int plainSize) override;

  CKelApplicationManager* m_pMain;
  NSEditorApi::CKelCefMenuEventListener* m_pListener = nullptr;
  CApplicationCEF* m_pApplication = nullptr;
  std::unique_ptr<CApplicationManagerAdditionalBase> m_pAdditional;

  // Set from the settings on the main or UI thread; read on the IO thread (renderer
  // start-up properties) and by the views and converter threads.
  std::atomic<bool> m_bDebugInfoSupport{false};
  bool m_bExperimentalFeatures = false;
  bool m_bIsOnlyOneWindowMode = false;
  std::atomic<bool> m_bConverterLogging{false};
  std::atomic<bool> m_bIsEnableKeyboardChecker{true};

  // Guards the parameter map and the writes and reads of "settings.xml". A leaf but for
  // the lock file "settings.xml.lock" (other processes' saves), taken inside it.
  std::mutex m_oSettingsLock;
  std::map<std::string, std::string> m_mapSettings;
  // The last look found a damaged "settings.xml" that could not be set aside: it was not
  // written over (each save looks again).
  bool m_bSettingsFileKept = false;
  NSUserSettingsFile::Changes m_mapSettingChanges;  // the parameters' unsaved changes
  std::atomic<double> m_dForceDisplayScale{-1};

  // The one lock order of deskhub, outer first:
  //   1. the system-message lock;
  //   2. the main view's own lock (over its system-message queue).
  // and, apart from those, the key-file lock before the crypto lock.
  // Every other lock is a leaf, held only over its own data: the settings lock, the recents
  // lock (the lists and their file), the crypto lock, the scripts lock, the views registry's
  // lock (m_oViews.lock), a view's lock elsewhere, the fonts-check lock, the portals,
  // start-page and pending lists' locks, the local-file list's lock and the scheme's
  // reader registry. No lock is held while a view, the
  // host's listener, an edition hook, the browser, a widget, a callback or a script
  // request is called, or while a thread is waited for. (Apply once held the registry
  // while a script request waited for the scripts lock, which a finishing fetch held
  // while it looked a view up; the recent lists once reached the start pages with the
  // recents lock held.)
  NSCriticalSection::CRITICAL_SECTION m_oCS_Scripts;
  NSCriticalSection::CRITICAL_SECTION m_oCS_Recents;
  NSCriticalSection::CRITICAL_SECTION m_oCS_SystemMessage;

  std::vector<CRecentFileRecord> m_arRecents;
  std::vector<CRecentFileRecord> m_arRecovers;
  std::wstring m_sAdditionalEditorParams;

  // Guards the crypto modes, the current mode and the renderer process variable: the
  // browser's IO thread reads them for every new renderer while the host changes them. A
  // leaf; nothing is called while it is held.
  std::mutex m_oCryptoLock;
  // Held over a crypto-mode change and the write of "user.data" that follows it, with the
  // file's process lock ("user.data.lock", other instances' changes) inside it; the one
  // lock taken with another inside it (the crypto lock). Nothing else is called under it.
  std::mutex m_oKeyFileLock;
  std::map<int, CCryptoModeRecord> m_mapCrypto;
  int m_nCurrentCryptoMode = 0;
  std::vector<unsigned char> m_protectedKey;
  std::vector<unsigned char> m_plainKey;
  std::unique_ptr<NSKelCrypto::CKelKeychain> m_pKeychain;
  // The keychain handed over its keys: until then "user.data" is never written, so a
  // file the keychain could not open now keeps its passwords.
  bool m_bKeychainReported = false;
  // While StartKeychain's check runs (on its thread, with both key-file locks held), and
  // whether mode 1 got a password then that the settings and pages are to hear of.
  bool m_bInKeychainCheck = false;
  bool m_bAnnounceAfterKeychain = false;
  bool m_bCryptoDisabledForLocal = false;
  bool m_bCryptoDisabledForInternalCloud = false;
  bool m_bCryptoDisabledForExternalCloud = false;

  std::vector<CPluginCatalog::ExternalPluginRecord> m_arExternalPlugins;
  std::vector<CExternalCloudInfo> m_arProviders;

  // This instance's work folder; the lock is a leaf.
  std::mutex m_oWorkTempLock;
  CInstanceFolder m_oWorkTemp;

  // The local-file access list the custom scheme consults: filled on the main and UI
  // threads (start-up, dropped and picked files), asked on the IO thread. Under
  // m_oLocalFilesLock, a leaf held only over the list's own work, which reads the file
  // system (links) but calls nothing else.
  std::mutex m_oLocalFilesLock;
  CLocalFileAccessList m_oLocalFiles;
  CViewsRegistry m_oViews;
  std::wstring m_sRendererProcessVariable;  // m_oCryptoLock

  // Origins (scheme://host[:port]) of the portals the host loaded into views: the
  // pages that may send cloud requests.
  std::mutex m_oPortalsLock;
  std::vector<std::wstring> m_arConfiguredPortals;
  // The keyboard-layout checker and its timer (null until StartKeyboardChecker; stopped
  // by CloseApplication and this object's destructor).
  CKelKeyboardChecker m_oKeyboardChecker;
  std::unique_ptr<CTimerKeyboardChecker> m_pKeyboardTimer;
  // The spell checker: its worker answers through the manager's Apply; stopped by
  // StopSpellChecker, CloseApplication and this object's destructor.
  std::unique_ptr<CKelSpellChecker> m_pSpellChecker;
  // A page's script request (event 6001, scripts lock): a script already at its
  // destination goes to the view at once; others wait here until the font list is
  // written or the script has been fetched, one fetch at a time, once per destination.
  void RequestScript(NSEditorApi::CKelMenuEvent* event);
  struct CScriptRequest {
    int viewId = -1;
    int64_t frameId = -1;
    std::wstring url;
  };
  std::map<std::wstring, std::vector<CScriptRequest>> m_mapScriptRequests;
  // The fetch in progress (both empty when none runs).
  std::wstring m_sScriptDownloadUrl;
  std::wstring m_sScriptDownloadDestination;
  // Loaders whose threads run or have ended; the ended ones go at the next request.
  std::vector<std::unique_ptr<CCefScriptLoader>> m_arScriptLoaders;
  bool m_bScriptLoadersStopped = false;  // at shutdown: no loader starts any more
  // Scripts lock held. False when no thread could be made for the loader (none is kept).
  bool StartScriptLoader(const std::wstring& address, const std::wstring& destination);

  // One answer to a frame: the script's destination, empty when it could not be had,
  // so that the page's loader fails the module.
  struct CScriptAnswer {
    int viewId = -1;
    int64_t frameId = -1;
    std::wstring address;
    std::wstring destination;
  };
  // Scripts lock held. The answers of requests that failed because their loaders could
  // not start (to be sent with the lock let go).
  std::vector<CScriptAnswer> StartScriptDownload(const std::wstring& address,
                                                 const std::wstring& destination);
  // The fetch ended (scripts lock): the answers to its requests, and the next waiting
  // script is being fetched.
  std::vector<CScriptAnswer> EndScriptDownload(bool succeeded);
  // Takes every request waiting for destination out (scripts lock) as answers.
  std::vector<CScriptAnswer> TakeScriptRequests(const std::wstring& address,
                                                const std::wstring& destination, bool succeeded);
  // Sends the answers to their views; without the scripts lock.
  void SendScriptAnswers(const std::vector<CScriptAnswer>& answers);
  void OnScriptLoaded(CCefScriptLoader* loader, int error) override;
  // Stops every loader and waits for them (shutdown; not under the scripts lock).
  void StopScriptLoaders();

  // --- fonts check (FontsCheck.cpp) ---
  class CFontsCheckThread;
  struct CFontsCheckDeleter {
    void operator()(CFontsCheckThread* thread) const;  // where the thread's type is complete
  };
  std::unique_ptr<CFontsCheckThread, CFontsCheckDeleter> m_pFontsCheck;
  // Guards the thread's pointer and the stops under way; a leaf: nothing is called or
  // waited for while it is held.
  std::mutex m_oFontsCheckLock;
  int m_nFontsCheckStops = 0;
  std::atomic<NSFonts::IApplicationFonts*> m_pApplicationFonts{nullptr};
  std::atomic<bool> m_bFontsCheckOver{false};
  // Tests only, set before a check starts: called on the check's thread at each step
  // where the fonts worker asks whether to go on.
  std::function<void()> m_fontsCheckStep;
  void StartFontsCheck();
  bool IsFontsCheckRunning() override;
  bool IsFontsReady() override { return m_pApplicationFonts.load() != nullptr; }
  bool GetDebugInfoSupport() override;
  bool IsUseSystemScaling() override;
  bool HasDpiChecker() override;
  double ForcedScale() override { return m_dForceDisplayScale; }
  std::vector<CPluginCatalog::ExternalPluginRecord> ExternalPlugins() override {
    return m_arExternalPlugins;
  }
  std::string CryptoModePassword(int mode) override;
  bool FindProvider(const std::wstring& id, std::wstring* editorPage, bool* cryptoSupport) override;
  // True once a check has ended, with fonts or without.
  bool IsFontsCheckOver() { return m_bFontsCheckOver; }
  void StopFontsCheck();
  // Reporter data pages asked for, not yet taken by the host: {parent view, data},
  // oldest first (a leaf lock).
  std::mutex m_oPendingReportersLock;
  std::vector<std::pair<int, std::unique_ptr<CKelReporterData>>> m_arPendingReporters;
  void SetStartPageParams(const std::wstring& query, const std::wstring& lang) override;
  std::wstring StartPageQuery() override;
  std::wstring StartPageLanguage() override;
  std::mutex m_oStartPageLock;  // guards the two below; nothing is called while held
  std::wstring m_sStartPageQuery;
  std::wstring m_sStartPageLanguage;
  // Tabs pages asked for, not yet opened: {address, opener's address}.
  std::mutex m_oPendingNewTabsLock;
  std::vector<std::pair<std::wstring, std::wstring>> m_arPendingNewTabs;
};

// A text as a JSON string (quotes, backslashes and control characters escaped), for
// the lists the start page parses.
std::wstring RecentFileJsonText(const std::wstring& text);

// True while an editor (of this or another running instance) holds the recovery
// folder's "rec.lock", or the lock is read-only.
bool IsRecoveryFolderInUse(const std::wstring& folder);

// The process-wide system-scaling decision: SaveUserSettings may decide "no" before
// the first question.
void KelDecideNoSystemScaling();
// Replaces the process-wide DPI checker (not deleting the old one).
void KelSetDpiChecker(CKelDpiChecker* checker);
