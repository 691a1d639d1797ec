// What the views need of the application manager: its views registry, the events
// it raises to the host, its settings and hook, the recent-file lists and the crypto
// modes. The manager implements it and registers it for its lifetime; views reach
// the manager only through it (and the public settings record), so the views
// library does not link the manager.
//
// Threads: as the manager's operations of the same names; the registry and the
// recent lists carry their own locks. No operation throws.
#pragma once

#include "bridge/PluginCatalog.h"
#include "docservices/ConverterSettings.h"

#include <tessel/CriticalSection.h>

#include <win/windef.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CApplicationManagerAdditionalBase;
class CCefView;
class CKelApplicationSettings;
class CKelApplicationManager;
struct CPrintSettings;
class CRecentFileRecord;
struct CViewsRegistry;
struct CKelReporterData;
namespace NSFonts {
class IApplicationFonts;
}
namespace NSEditorApi {
class CKelCefMenuEventListener;
class CKelMenuEvent;
}  // namespace NSEditorApi

constexpr size_t kMaxPendingReporters = 4;

class IViewServices {
 public:
  // --- the views registry ---
  // Views are looked up through Views().Use: held in use, never as bare pointers.
  virtual CViewsRegistry& Views() = 0;
  virtual std::vector<int> GetViewsId() = 0;
  // A view's window is gone; the last one ends the message loop.
  virtual void OnDestroyWindow() = 0;
  virtual void CancelDownload(unsigned int downloadId) = 0;
  virtual void AddFileToLocalResolver(const std::wstring& path) = 0;
  // A tab a page asked for: its address and the address of the page that asked.
  virtual void AddPendingNewTab(const std::wstring& url, const std::wstring& opener) = 0;
  // The opener of the first pending tab whose address equals url, both without their
  // query; that tab leaves the list. Empty when none waits for url.
  virtual std::wstring TakePendingOpener(const std::wstring& url) = 0;

  // --- events to the host and to every page ---
  virtual NSEditorApi::CKelCefMenuEventListener* GetEventListener() = 0;
  // Routes an event to its views; consumes one reference.
  virtual void Apply(NSEditorApi::CKelMenuEvent* event) = 0;
  virtual void CallInAllWindows(const std::wstring& script) = 0;
  // Held while a page's system message joins or leaves the start page's queue, outside
  // the main view's lock; never while a page is told.
  virtual NSCriticalSection::CRITICAL_SECTION& SystemMessageLock() = 0;

  // --- settings, the edition hook and page services ---
  // The manager's settings record and its print fit mode (how pages fit the paper).
  virtual CKelApplicationSettings& Settings() = 0;
  virtual int& PrintPageFitMode() = 0;
  // The fonts the manager's fonts check found; null until it has. Not owned: they live as
  // long as the manager.
  virtual NSFonts::IApplicationFonts* ApplicationFonts() = 0;
  // The paper, enlarging, turning and printable-area settings beside the fit mode.
  virtual CPrintSettings PrintSettings() = 0;
  virtual std::wstring GetExternalSchemeName() = 0;
  // The edition's hook; null when none.
  virtual CApplicationManagerAdditionalBase* EditionHook() = 0;
  virtual void SendKeyboardAttack() = 0;
  virtual void SpellCheck(int viewId, const std::string& task, int64_t frameId) = 0;
  // The raw dpi of the window's monitor into the outputs, and the scale the core
  // gives those dpi.
  virtual double MonitorScale(HWND window, unsigned int* dpiX, unsigned int* dpiY) = 0;
  // Portal origins the host loaded into views, in loading order, and the editor-page
  // address patterns of the configured cloud providers.
  virtual std::vector<std::wstring> ConfiguredPortals() = 0;
  virtual void NoteConfiguredPortal(const std::wstring& origin) = 0;
  virtual std::vector<std::wstring> ProviderEditorPages() = 0;

  // --- recent files and recovery folders ---
  virtual void AddRecent(const std::wstring& path, int format, const std::wstring& url,
                         const std::wstring& externalCloud, const std::wstring& parent,
                         int crypted) = 0;
  virtual void SaveRecents(bool send) = 0;
  // The path of an entry of the recent (recover false) or recovery list; false when
  // the index is outside the list.
  virtual bool RecentPath(bool recover, int index, std::wstring* path) = 0;
  virtual void RemoveRecent(int id) = 0;
  virtual void RemoveAllRecents() = 0;
  virtual void SendRecovers() = 0;
  virtual void RemoveRecover(int id, bool deleteFolder) = 0;
  virtual void RemoveAllRecovers() = 0;
  // A copy of the entry with that id of the recent (recover false) or recovery list;
  // false when no entry has it.
  virtual bool RecentRecord(bool recover, int id, CRecentFileRecord* record) = 0;

  // --- presentation reporters ---
  // Takes over the data of a reporter a page asked for and keeps it until the host makes
  // the reporter from it (CreateCefPresentationReporter takes it over), the view that
  // asked ends or the manager goes: data the host got in an event stays valid till then.
  // False (the data freed at once, to be raised to no one) when that view already has
  // kMaxPendingReporters the host has not taken.
  virtual bool KeepReporterData(int parentViewId, CKelReporterData* data) = 0;
  // The view ended: the data of its reporters the host never made is freed.
  virtual void DropReporterData(int parentViewId) = 0;

  // --- opening documents ---
  // The extra editor-page parameters the host set (may be empty).
  virtual std::wstring AdditionalEditorParams() = 0;
  // The folder for files fetched for a view; created when missing.
  virtual std::wstring GetWorkTempDirectory() = 0;
  // What a converter thread of the view takes from the manager.
  virtual CConverterSettings ConverterSettings(int viewId) = 0;

  // --- crypto modes ---
  virtual int GetCryptoMode() = 0;
  virtual std::vector<int> GetSupportCryptoModes() = 0;
  // False when the mode's new password could not be kept (nothing then changed).
  virtual bool SetCryptoMode(const std::string& password, int mode) = 0;
  virtual bool CryptoDisabledForLocal() = 0;
  virtual bool CryptoDisabledForExternalCloud() = 0;
  // Deletes every cookie of the portal at the address.
  virtual void Logout(const std::wstring& address) = 0;

  // --- fonts check ---
  // True while the fonts check runs (the font list script is being written).
  virtual bool IsFontsCheckRunning() { return false; }
  // True once the check has found the fonts and written the font list.
  virtual bool IsFontsReady() { return false; }

  // --- the start page ---
  // View 1's address query (from "?") and its "lang" value ("default" without one).
  virtual void SetStartPageParams(const std::wstring& query, const std::wstring& lang) {
    (void)query, (void)lang;
  }
  virtual std::wstring StartPageQuery() { return std::wstring(); }
  virtual std::wstring StartPageLanguage() { return std::wstring(); }

  // --- the clients' policies ---
  virtual bool GetDebugInfoSupport() { return false; }
  virtual bool IsUseSystemScaling() { return false; }
  // Pages are zoomed for the monitor's scale only with a DPI checker; the scale the
  // settings force ("force-scale") stands for the monitor's when above 0.
  virtual bool HasDpiChecker() { return false; }
  virtual double ForcedScale() { return -1.0; }
  // The plugin folders' external plugins, in the catalog's order.
  virtual std::vector<CPluginCatalog::ExternalPluginRecord> ExternalPlugins() { return {}; }
  // The configured cloud provider of that id: its editor-page pattern and whether it
  // supports encryption; false when none has the id.
  virtual bool FindProvider(const std::wstring& id, std::wstring* editorPage, bool* cryptoSupport) {
    (void)id, (void)editorPage, (void)cryptoSupport;
    return false;
  }
  // The stored text of a crypto mode (UTF-8); empty for mode 0 or when none is stored.
  virtual std::string CryptoModePassword(int mode) {
    (void)mode;
    return std::string();
  }

 protected:
  ~IViewServices() = default;
};

namespace NSViewServices {

// The manager registers its services at construction and withdraws them before it
// is destroyed. Any thread.
void Register(const CKelApplicationManager* manager, IViewServices* services);
void Withdraw(const CKelApplicationManager* manager);
// The services of the manager; null for a null or unregistered manager.
IViewServices* Of(const CKelApplicationManager* manager);

}  // namespace NSViewServices
