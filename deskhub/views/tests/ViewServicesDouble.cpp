/*
 * Puts a layer between the views and a manager's services that a test can steer and read. The
 * constructor keeps the services it finds in m_real and registers itself in their place, so calls
 * meant for the manager arrive here first. Where a test has set an answer, that answer is
 * returned; otherwise the call goes on to m_real. What a test sets and what the views hand over
 * share m_lock, which is let go before m_real is called, so manager code may call back in without
 * a deadlock.
 */
#include "ViewServicesDouble.h"

#include "ApplicationManagerAdditional.h"
#include "ViewsRegistry.h"
#include "print/PrintData_p.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/MenuEvents.h>

namespace kel_test {

// The services in place are looked up in the initializer list, before Register replaces them.
// Looked up afterwards, m_real would be this object and each forwarded call would recurse without
// end.
ViewServicesDouble::ViewServicesDouble(CKelApplicationManager* manager)
    : m_manager(manager), m_real(NSViewServices::Of(manager)) {
  NSViewServices::Register(m_manager, this);
}

// A manager gone first has withdrawn its services; nothing is registered again then.
ViewServicesDouble::~ViewServicesDouble() {
  // Puts back what the constructor found, so doubles stacked on one manager must go in the reverse
  // order of their making.
  if (NSViewServices::Of(m_manager) == this) NSViewServices::Register(m_manager, m_real);
}

// Replacing the hook destroys the former one, and with it what an earlier EditionHook call
// returned, so set it before the views use it. A null hook brings the manager's own back.
void ViewServicesDouble::SetEditionHook(std::unique_ptr<CApplicationManagerAdditionalBase> hook) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hook = std::move(hook);
}

// Returns a copy made under the lock, so a test can walk it while views on other threads add
// tasks.
std::vector<ViewServicesDouble::SpellCheckTask> ViewServicesDouble::SpellCheckTasks() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_spellChecks;
}

// Entries stay in order of arrival, duplicates included. TakePendingOpener asks only the manager,
// so taking an opener there does not shorten this list.
std::vector<std::pair<std::wstring, std::wstring>> ViewServicesDouble::PendingNewTabs() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_newTabs;
}

// The pointer returned stays owned by the double or by the manager; the caller must not delete it.
CApplicationManagerAdditionalBase* ViewServicesDouble::EditionHook() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hook) return m_hook.get();
  }
  return m_real->EditionHook();
}

// Recorded before it is passed on, so a test that sees an effect of the manager's spell check also
// finds the task here.
void ViewServicesDouble::SpellCheck(int viewId, const std::string& task, int64_t frameId) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_spellChecks.push_back({viewId, task, frameId});
  }
  m_real->SpellCheck(viewId, task, frameId);
}

void ViewServicesDouble::AddPendingNewTab(const std::wstring& url, const std::wstring& opener) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_newTabs.emplace_back(url, opener);
  }
  m_real->AddPendingNewTab(url, opener);
}

// Everything else is the manager's own.
CViewsRegistry& ViewServicesDouble::Views() { return m_real->Views(); }
std::vector<int> ViewServicesDouble::GetViewsId() { return m_real->GetViewsId(); }
void ViewServicesDouble::OnDestroyWindow() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted before the manager hears of it, so whatever its OnDestroyWindow sets off already
    // finds the new count.
    ++m_windowsGone;
  }
  m_real->OnDestroyWindow();
}

int ViewServicesDouble::WindowsGone() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_windowsGone;
}
void ViewServicesDouble::CancelDownload(unsigned int id) { m_real->CancelDownload(id); }
void ViewServicesDouble::AddFileToLocalResolver(const std::wstring& path) {
  m_real->AddFileToLocalResolver(path);
}
std::wstring ViewServicesDouble::TakePendingOpener(const std::wstring& url) {
  return m_real->TakePendingOpener(url);
}

bool ViewServicesDouble::KeepReporterData(int parentViewId, CKelReporterData* data) {
  return m_real->KeepReporterData(parentViewId, data);
}

void ViewServicesDouble::DropReporterData(int parentViewId) {
  m_real->DropReporterData(parentViewId);
}
NSEditorApi::CKelCefMenuEventListener* ViewServicesDouble::GetEventListener() {
  return m_real->GetEventListener();
}
// An empty function removes the answer, and Apply then passes save dialogs on to the manager
// again.
void ViewServicesDouble::SetSaveDialogAnswer(
    std::function<std::wstring(const std::wstring& name)> answer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_saveDialogAnswer = std::move(answer);
}

// Answers a download's save dialog in the manager's place when an answer is set, and passes other
// events on untouched. The event is used up either way: the forwarded one is left to m_real, the
// answered one is released here, and doing both would release it twice.
void ViewServicesDouble::Apply(NSEditorApi::CKelMenuEvent* event) {
  std::function<std::wstring(const std::wstring&)> answer;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The function is copied so that it runs without m_lock. It may then call the double itself,
    // which would deadlock on this non-recursive mutex.
    answer = m_saveDialogAnswer;
  }
  // A null event, another type or data of another class all leave dialog null, and the event is
  // then forwarded.
  auto* dialog = event && event->GetType() == NSEditorApi::MenuEventType::SaveDialog
                     ? dynamic_cast<NSEditorApi::CKelSaveDialog*>(event->GetData())
                     : nullptr;
  if (!answer || !dialog) return m_real->Apply(event);
  {
    // An answered dialog does not reach m_real->Apply, so the asking view's id is stored in the
    // registry here, before EndSaveDialog runs. The registry has its own lock, held just for this
    // write and not while the answer runs.
    std::lock_guard<std::recursive_mutex> guard(Views().lock);
    Views().saveDialogViewId = dialog->get_Id();
  }
  const std::wstring path = answer(dialog->get_FilePath());
  // The id and the path are read before Release, since the dialog data belongs to the event and
  // may go with it.
  const unsigned int id = dialog->get_IdDownload();
  event->Release();
  m_manager->EndSaveDialog(path, id);
}
void ViewServicesDouble::CallInAllWindows(const std::wstring& script) {
  m_real->CallInAllWindows(script);
}
// Hands out the manager's own lock, not one of the double's, so views and manager still exclude
// each other.
NSCriticalSection::CRITICAL_SECTION& ViewServicesDouble::SystemMessageLock() {
  return m_real->SystemMessageLock();
}
CKelApplicationSettings& ViewServicesDouble::Settings() { return m_real->Settings(); }
// The reference leads into the manager's own value, so a view writing through it changes the
// manager's mode.
int& ViewServicesDouble::PrintPageFitMode() { return m_real->PrintPageFitMode(); }
CPrintSettings ViewServicesDouble::PrintSettings() { return m_real->PrintSettings(); }
std::wstring ViewServicesDouble::GetExternalSchemeName() { return m_real->GetExternalSchemeName(); }
void ViewServicesDouble::SendKeyboardAttack() { m_real->SendKeyboardAttack(); }
double ViewServicesDouble::MonitorScale(HWND window, unsigned int* dpiX, unsigned int* dpiY) {
  return m_real->MonitorScale(window, dpiX, dpiY);
}
std::vector<std::wstring> ViewServicesDouble::ConfiguredPortals() {
  return m_real->ConfiguredPortals();
}
void ViewServicesDouble::NoteConfiguredPortal(const std::wstring& origin) {
  m_real->NoteConfiguredPortal(origin);
}
std::vector<std::wstring> ViewServicesDouble::ProviderEditorPages() {
  return m_real->ProviderEditorPages();
}
void ViewServicesDouble::AddRecent(const std::wstring& path, int format, const std::wstring& url,
                                   const std::wstring& externalCloud, const std::wstring& parent,
                                   int crypted) {
  m_real->AddRecent(path, format, url, externalCloud, parent, crypted);
}
void ViewServicesDouble::SaveRecents(bool send) { m_real->SaveRecents(send); }
// An empty list counts as set: the views then find no recovered document, and the manager is not
// asked.
void ViewServicesDouble::SetRecoverPaths(std::vector<std::wstring> paths) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_recoverPaths = std::move(paths);
}
// With two paths set, index 1 gives the second, while 2 and -1 return false and leave *path alone.
// The set paths serve recovered documents only; with recover false the manager answers.
bool ViewServicesDouble::RecentPath(bool recover, int index, std::wstring* path) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (recover && m_recoverPaths) {
      if (index < 0 || index >= static_cast<int>(m_recoverPaths->size())) return false;
      *path = (*m_recoverPaths)[static_cast<size_t>(index)];
      return true;
    }
  }
  return m_real->RecentPath(recover, index, path);
}
void ViewServicesDouble::RemoveRecent(int id) { m_real->RemoveRecent(id); }
void ViewServicesDouble::RemoveAllRecents() { m_real->RemoveAllRecents(); }
void ViewServicesDouble::SendRecovers() { m_real->SendRecovers(); }
void ViewServicesDouble::RemoveRecover(int id, bool deleteFolder) {
  m_real->RemoveRecover(id, deleteFolder);
}
void ViewServicesDouble::RemoveAllRecovers() { m_real->RemoveAllRecovers(); }
bool ViewServicesDouble::RecentRecord(bool recover, int id, CRecentFileRecord* record) {
  return m_real->RecentRecord(recover, id, record);
}
std::wstring ViewServicesDouble::AdditionalEditorParams() { return m_real->AdditionalEditorParams(); }
std::wstring ViewServicesDouble::GetWorkTempDirectory() { return m_real->GetWorkTempDirectory(); }
CConverterSettings ViewServicesDouble::ConverterSettings(int viewId) {
  return m_real->ConverterSettings(viewId);
}
// Replaces all three values at once, so a field left at -1 goes back to the manager's answer even
// if an earlier call had set it.
void ViewServicesDouble::SetCryptoSettings(const CryptoSettings& settings) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_crypto = settings;
}
int ViewServicesDouble::GetCryptoMode() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Zero is a set mode too; only negative values fall through to the manager.
    if (m_crypto.mode >= 0) return m_crypto.mode;
  }
  return m_real->GetCryptoMode();
}
std::vector<int> ViewServicesDouble::GetSupportCryptoModes() {
  return m_real->GetSupportCryptoModes();
}
// Changes the manager's mode only. While a test has set a mode here, GetCryptoMode goes on
// returning that one.
bool ViewServicesDouble::SetCryptoMode(const std::string& password, int mode) {
  return m_real->SetCryptoMode(password, mode);
}
bool ViewServicesDouble::CryptoDisabledForLocal() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Three states in one int: -1 asks the manager, 0 answers false, 1 answers true.
    if (m_crypto.disabledForLocal >= 0) return m_crypto.disabledForLocal != 0;
  }
  return m_real->CryptoDisabledForLocal();
}
bool ViewServicesDouble::CryptoDisabledForExternalCloud() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_crypto.disabledForExternalCloud >= 0) return m_crypto.disabledForExternalCloud != 0;
  }
  return m_real->CryptoDisabledForExternalCloud();
}
void ViewServicesDouble::Logout(const std::wstring& address) { m_real->Logout(address); }
bool ViewServicesDouble::GetDebugInfoSupport() { return m_real->GetDebugInfoSupport(); }
void ViewServicesDouble::SetStartPageParams(const std::wstring& query, const std::wstring& lang) {
  m_real->SetStartPageParams(query, lang);
}
std::wstring ViewServicesDouble::StartPageQuery() { return m_real->StartPageQuery(); }
std::wstring ViewServicesDouble::StartPageLanguage() { return m_real->StartPageLanguage(); }
bool ViewServicesDouble::IsUseSystemScaling() { return m_real->IsUseSystemScaling(); }
void ViewServicesDouble::SetExternalPlugins(
    std::vector<CPluginCatalog::ExternalPluginRecord> records) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_externalPlugins = std::move(records);
}
bool ViewServicesDouble::HasDpiChecker() { return m_real->HasDpiChecker(); }
double ViewServicesDouble::ForcedScale() { return m_real->ForcedScale(); }
std::vector<CPluginCatalog::ExternalPluginRecord> ViewServicesDouble::ExternalPlugins() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A list set empty is still returned, which hides the manager's plugins from the views.
    if (m_externalPlugins) return *m_externalPlugins;
  }
  return m_real->ExternalPlugins();
}
std::string ViewServicesDouble::CryptoModePassword(int mode) {
  return m_real->CryptoModePassword(mode);
}
// Adds to what FindProvider knows, without a check for duplicates. ProviderEditorPages does not
// list the page, as it asks the manager alone.
void ViewServicesDouble::AddProvider(const std::wstring& id, const std::wstring& editorPage,
                                     bool cryptoSupport) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_providers.push_back(Provider{id, editorPage, cryptoSupport});
}
// Added providers are searched first, in the order they were added, so one hides a manager's
// provider with the same id, and the first of two equal ids wins. Either output pointer may be
// null when the match is found here.
bool ViewServicesDouble::FindProvider(const std::wstring& id, std::wstring* editorPage,
                                      bool* cryptoSupport) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Provider& provider : m_providers) {
      if (provider.id != id) continue;
      if (editorPage) *editorPage = provider.editorPage;
      if (cryptoSupport) *cryptoSupport = provider.cryptoSupport;
      return true;
    }
  }
  return m_real->FindProvider(id, editorPage, cryptoSupport);
}

}  // namespace kel_test
