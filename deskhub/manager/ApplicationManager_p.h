// Not part of the interface: the application manager's private part, shared by the
// core's subsystems.
#pragma once

#include <deskhub/ApplicationManager.h>

#include "ApplicationManagerAdditional.h"
#include "ExternalCloudInfo.h"
#include "docservices/KelKeychain.h"
#include "RecentFileRecord.h"
#include "ViewsRegistry_p.h"
#include "bridge/LocalFileAccessList.h"
#include "bridge/PluginCatalog.h"

#include <tessel/CriticalSection.h>

#include <atomic>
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

class CKelApplicationManager_Private : public NSKelCrypto::IKelKeyChainListener {
 public:
  explicit CKelApplicationManager_Private(CKelApplicationManager* manager);
  virtual ~CKelApplicationManager_Private();

  // Counted, starting at 1; the manager holds the only reference.
  void AddRef() { m_refs.fetch_add(1); }
  void Release() {
    if (m_refs.fetch_sub(1) == 1) delete this;
  }

  // --- persisted parameters (main thread) ---
  std::wstring GetSettingsPath() const;
  // Empties the parameters and fills them from "settings.xml" ("default" skipped,
  // the first of two equal names wins).
  void LoadUserSettings();
  // Writes the map (the parameters when null) and applies the keys the core follows.
  void SaveUserSettings(const std::map<std::string, std::string>* values = nullptr);
  // One start-up argument split at its first '='.
  void SetCommandLineParameter(const std::string& key, const std::string& value);

  // "work_temp" in the cache folder, created when missing.
  std::wstring GetWorkTempDirectory();

  // --- recent files and recovery folders (recents lock) ---
  void LoadRecents();
  void SaveRecents(bool send);
  std::wstring GetRecentsJson();
  void LoadRecovers();
  // List changes (recents lock); each sends the changed list to the start pages.
  void AddRecent(const std::wstring& path, const int& format, const std::wstring& url,
                 const std::wstring& externalCloud, const std::wstring& parent, int crypted);
  void RemoveRecent(const int& id);
  void RemoveAllRecents();
  void SendRecovers();
  void RemoveRecover(const int& id, bool deleteFolder);
  void RemoveAllRecovers();
  // Consumes one reference: every start-page view gets the event.
  void SendEventToMainViews(NSEditorApi::CKelMenuEvent* event);
  // A tab a page asked for: its address and the address of the page that asked.
  void AddPendingNewTab(const std::wstring& url, const std::wstring& opener);
  // Runs the script in the main frame of every view that has a browser.
  void CallInAllWindows(const std::wstring& script);

  // --- crypto ---
  void StartKeychain();
  void OnKeyChain(const unsigned char* protectedKey, unsigned int protectedSize,
                  const unsigned char* plainKey, unsigned int plainSize) override;

  CKelApplicationManager* m_pMain;
  NSEditorApi::CKelCefMenuEventListener* m_pListener = nullptr;
  CApplicationCEF* m_pApplication = nullptr;
  std::unique_ptr<CApplicationManagerAdditionalBase> m_pAdditional;

  bool m_bDebugInfoSupport = false;
  bool m_bExperimentalFeatures = false;
  bool m_bIsOnlyOneWindowMode = false;
  bool m_bConverterLogging = false;
  bool m_bIsEnableKeyboardChecker = true;

  std::map<std::string, std::string> m_mapSettings;
  double m_dForceDisplayScale = -1;

  NSCriticalSection::CRITICAL_SECTION m_oCS_Scripts;
  NSCriticalSection::CRITICAL_SECTION m_oCS_Recents;
  NSCriticalSection::CRITICAL_SECTION m_oCS_SystemMessage;

  std::vector<CRecentFileRecord> m_arRecents;
  std::vector<CRecentFileRecord> m_arRecovers;
  std::wstring m_sAdditionalEditorParams;

  std::map<int, CCryptoModeRecord> m_mapCrypto;
  int m_nCurrentCryptoMode = 0;
  std::vector<unsigned char> m_protectedKey;
  std::vector<unsigned char> m_plainKey;
  std::unique_ptr<NSKelCrypto::CKelKeychain> m_pKeychain;
  bool m_bCryptoDisabledForLocal = false;
  bool m_bCryptoDisabledForInternalCloud = false;
  bool m_bCryptoDisabledForExternalCloud = false;

  std::vector<CPluginCatalog::ExternalPluginRecord> m_arExternalPlugins;
  std::vector<CExternalCloudInfo> m_arProviders;

  CLocalFileAccessList m_oLocalFiles;
  CViewsRegistry m_oViews;
  std::wstring m_sRendererProcessVariable;

  // Origins (scheme://host[:port]) of the portals the host loaded into views: the
  // pages that may send cloud requests.
  std::mutex m_oPortalsLock;
  std::vector<std::wstring> m_arConfiguredPortals;
  // The page services' stand-ins: the last keyboard layout sent to the views, and
  // the spell-check tasks waiting for a checker (this edition has none built in).
  std::atomic<int> m_nKeyboardLayout{-1};
  struct CSpellCheckTask {
    int viewId = -1;
    std::string task;  // UTF-8 JSON, as the page sent it
    int64_t frameId = 0;
  };
  std::mutex m_oSpellCheckLock;
  std::vector<CSpellCheckTask> m_arSpellCheckTasks;
  // A page's script request (event 6001, scripts lock): a script already at its
  // destination goes to the view at once; others wait here for a fetch, which this
  // edition does not make yet.
  void RequestScript(NSEditorApi::CKelMenuEvent* event);
  struct CScriptRequest {
    int viewId = -1;
    int64_t frameId = -1;
    std::wstring url;
  };
  std::map<std::wstring, std::vector<CScriptRequest>> m_mapScriptRequests;
  // Tabs pages asked for, not yet opened: {address, opener's address}.
  std::mutex m_oPendingNewTabsLock;
  std::vector<std::pair<std::wstring, std::wstring>> m_arPendingNewTabs;

 private:
  std::atomic<int> m_refs{1};
};

// The process-wide system-scaling decision: SaveUserSettings may decide "no" before
// the first question.
void KelDecideNoSystemScaling();
// Replaces the process-wide DPI checker (not deleting the old one).
void KelSetDpiChecker(CKelDpiChecker* checker);
