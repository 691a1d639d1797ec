// A test double of the manager's services to the views: registered for a manager in
// place of the manager's own, it passes every call on to them, except what a test
// replaces or watches: the edition hook, and the spell-check tasks and new tabs the
// views hand over (recorded, then passed on). Restores the manager's own services
// when it goes. Test programs only; any thread, as the services it stands for.
#pragma once

#include "ViewServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kel_test {

class ViewServicesDouble : public IViewServices {
 public:
  // manager must have registered its services and outlive the double.
  explicit ViewServicesDouble(CKelApplicationManager* manager);
  ~ViewServicesDouble();
  ViewServicesDouble(const ViewServicesDouble&) = delete;
  ViewServicesDouble& operator=(const ViewServicesDouble&) = delete;

  // The hook the views get in place of the manager's; owned by the double.
  void SetEditionHook(std::unique_ptr<CApplicationManagerAdditionalBase> hook);

  struct SpellCheckTask {
    int viewId;
    std::string task;
    int64_t frameId;
  };
  std::vector<SpellCheckTask> SpellCheckTasks();
  // (url, opener) of every tab a page asked for.
  std::vector<std::pair<std::wstring, std::wstring>> PendingNewTabs();
  // The host's save dialog for downloads: answers the offered name with a path (empty
  // gives the download up), through the manager's EndSaveDialog. Unset: the manager's
  // own answer.
  void SetSaveDialogAnswer(std::function<std::wstring(const std::wstring& name)> answer);
  // The crypto mode and the manager's crypto-disabled flags the views see; unset
  // (negative) values pass the manager's own on.
  struct CryptoSettings {
    int mode = -1;
    int disabledForLocal = -1;
    int disabledForExternalCloud = -1;
  };
  void SetCryptoSettings(const CryptoSettings& settings);

  // The plugin folders' external plugins the views learn of. Unset: the manager's own.
  void SetExternalPlugins(std::vector<CPluginCatalog::ExternalPluginRecord> records);
  // A cloud provider FindProvider knows besides the manager's own.
  void AddProvider(const std::wstring& id, const std::wstring& editorPage, bool cryptoSupport);
  // The recovered documents' paths the views find, by index. Unset: the manager's own.
  void SetRecoverPaths(std::vector<std::wstring> paths);
  // How often views reported their window gone (passed on to the manager).
  int WindowsGone();

  CViewsRegistry& Views() override;
  std::vector<int> GetViewsId() override;
  void OnDestroyWindow() override;
  void CancelDownload(unsigned int downloadId) override;
  void AddFileToLocalResolver(const std::wstring& path) override;
  void AddPendingNewTab(const std::wstring& url, const std::wstring& opener) override;
  std::wstring TakePendingOpener(const std::wstring& url) override;
  bool KeepReporterData(int parentViewId, CKelReporterData* data) override;
  void DropReporterData(int parentViewId) override;
  NSEditorApi::CKelCefMenuEventListener* GetEventListener() override;
  void Apply(NSEditorApi::CKelMenuEvent* event) override;
  void CallInAllWindows(const std::wstring& script) override;
  NSCriticalSection::CRITICAL_SECTION& SystemMessageLock() override;
  CKelApplicationSettings& Settings() override;
  NSFonts::IApplicationFonts* ApplicationFonts() override { return nullptr; }
  int& PrintPageFitMode() override;
  CPrintSettings PrintSettings() override;
  std::wstring GetExternalSchemeName() override;
  CApplicationManagerAdditionalBase* EditionHook() override;
  void SendKeyboardAttack() override;
  void SpellCheck(int viewId, const std::string& task, int64_t frameId) override;
  double MonitorScale(HWND window, unsigned int* dpiX, unsigned int* dpiY) override;
  std::vector<std::wstring> ConfiguredPortals() override;
  void NoteConfiguredPortal(const std::wstring& origin) override;
  std::vector<std::wstring> ProviderEditorPages() override;
  void AddRecent(const std::wstring& path, int format, const std::wstring& url,
                 const std::wstring& externalCloud, const std::wstring& parent,
                 int crypted) override;
  void SaveRecents(bool send) override;
  bool RecentPath(bool recover, int index, std::wstring* path) override;
  void RemoveRecent(int id) override;
  void RemoveAllRecents() override;
  void SendRecovers() override;
  void RemoveRecover(int id, bool deleteFolder) override;
  void RemoveAllRecovers() override;
  bool RecentRecord(bool recover, int id, CRecentFileRecord* record) override;
  std::wstring AdditionalEditorParams() override;
  std::wstring GetWorkTempDirectory() override;
  CConverterSettings ConverterSettings(int viewId) override;
  int GetCryptoMode() override;
  std::vector<int> GetSupportCryptoModes() override;
  bool SetCryptoMode(const std::string& password, int mode) override;
  bool CryptoDisabledForLocal() override;
  bool CryptoDisabledForExternalCloud() override;
  void Logout(const std::wstring& address) override;
  bool GetDebugInfoSupport() override;
  void SetStartPageParams(const std::wstring& query, const std::wstring& lang) override;
  std::wstring StartPageQuery() override;
  std::wstring StartPageLanguage() override;
  bool IsUseSystemScaling() override;
  bool HasDpiChecker() override;
  double ForcedScale() override;
  std::vector<CPluginCatalog::ExternalPluginRecord> ExternalPlugins() override;
  std::string CryptoModePassword(int mode) override;
  bool FindProvider(const std::wstring& id, std::wstring* editorPage, bool* cryptoSupport) override;

 private:
  CKelApplicationManager* m_manager;
  IViewServices* m_real;
  std::mutex m_lock;
  std::unique_ptr<CApplicationManagerAdditionalBase> m_hook;
  std::vector<SpellCheckTask> m_spellChecks;
  std::vector<std::pair<std::wstring, std::wstring>> m_newTabs;
  std::function<std::wstring(const std::wstring&)> m_saveDialogAnswer;
  std::optional<std::vector<CPluginCatalog::ExternalPluginRecord>> m_externalPlugins;
  std::optional<std::vector<std::wstring>> m_recoverPaths;
  CryptoSettings m_crypto;
  struct Provider {
    std::wstring id, editorPage;
    bool cryptoSupport;
  };
  std::vector<Provider> m_providers;
  int m_windowsGone = 0;
};

}  // namespace kel_test
