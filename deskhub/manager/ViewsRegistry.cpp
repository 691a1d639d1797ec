// The manager's views: ids, the id-to-view map, routing of events to views, the
// save dialog's answer and the shutdown order.
#include <deskhub/ApplicationManager.h>

#include <deskhub/ApplicationCEF.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "ApplicationManager_p.h"
#include "bridge/PluginCatalog.h"
#include "host/AsyncFileReader.h"
#include "views/CookieStore.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/NoMemory.h>
#include <win/processenv.h>

#include <algorithm>
#include <memory>
#include <vector>

using NSEditorApi::CKelCefMenuEvent;
using NSEditorApi::CKelMenuEvent;
namespace MenuEventType = NSEditorApi::MenuEventType;

namespace {

typedef std::lock_guard<std::recursive_mutex> RegistryGuard;

// One added reference per forward; the view's Apply consumes it. The use keeps the view
// from being deleted under the call.
void Forward(const CViewUse& view, CKelMenuEvent* event) {
  if (view) view->Apply(NSEditorApi::CKelRef<CKelMenuEvent>::Share(event).Detach());
}

void SendNewEvent(const CViewUse& view, int type) {
  if (view) view->Apply(new CKelMenuEvent(type));
}

// The view id kept in the first field of the records that carry one.
int RecordViewId(const CKelMenuEvent* event) {
  using namespace NSEditorApi;
  IMenuEventDataBase* data = event->GetData();
  if (auto* r = dynamic_cast<CKelSpellCheckType*>(data)) return r->get_EditorId();
  if (auto* r = dynamic_cast<CKelSaveDialog*>(data)) return r->get_Id();
  if (auto* r = dynamic_cast<CKelLocalSaveFileDialog*>(data)) return r->get_Id();
  if (auto* r = dynamic_cast<CKelLocalOpenFileDialog*>(data)) return r->get_Id();
  if (auto* r = dynamic_cast<CKelDownloadFileInfo*>(data)) return r->get_Id();
  return -1;
}

int SenderId(const CKelMenuEvent* event) {
  auto* cef = dynamic_cast<const CKelCefMenuEvent*>(event);
  return cef ? cef->GetSenderId() : -1;
}

// The host names a plugin archive: installed (or not) before the views refresh.
void InstallNamedPlugin(const CKelMenuEvent* event, const CKelApplicationSettings& settings) {
  auto* record = dynamic_cast<NSEditorApi::CKelFilePath*>(event->GetData());
  if (!record || record->get_Path().empty()) return;
  CPluginCatalog catalog;
  catalog.systemPluginsPath = settings.systemPluginsPath;
  catalog.userPluginsPath = settings.userPluginsPath;
  catalog.InstallFromArchive(record->get_Path());
}

// The listener hears an update of a download under the view that started it.
void ForwardDownloadUpdate(const CKelMenuEvent* event, NSEditorApi::CKelCefMenuEventListener* listener) {
  NSEditorApi::IMenuEventDataBase* record = event->GetData();
  if (!listener || !record) return;
  CKelCefMenuEvent* update = new CKelCefMenuEvent(MenuEventType::DownloadUpdate);
  update->SetSenderId(RecordViewId(event));
  update->SetData(NSEditorApi::CKelRef<NSEditorApi::IMenuEventDataBase>::Share(record).Detach());
  listener->OnEvent(update);
}

}  // namespace

namespace {

// The next id no registered view has (a reporter the host made may hold an id ahead of
// the counter). The registry's lock is held.
int DrawViewId(CViewsRegistry& r) {
  do ++r.lastId;
  while (r.views.count(r.lastId));
  return r.lastId;
}

// The id a reporter's data names when it is free: a page's reporter drew it, a host may
// choose one. -1, 0 or the id of a registered view get a fresh one instead.
int ReporterViewId(CViewsRegistry& r, int named) {
  RegistryGuard guard(r.lock);
  return named > 0 && !r.views.count(named) ? named : DrawViewId(r);
}

}  // namespace

int CKelApplicationManager::GenerateNextViewId() {
  CViewsRegistry& r = m_pInternal->m_oViews;
  RegistryGuard guard(r.lock);
  return DrawViewId(r);
}

// Registers a new view of the kind under the id; live windows + 1. Null when memory runs
// out, or when another view took the id meanwhile: a registered view is never replaced
// (it would never hear the close and the application never finish closing). Then
// nothing is registered and nothing is kept.
template <typename View>
View* RegisterNewView(CKelApplicationManager* manager, CViewsRegistry& r,
                      CCefViewWidgetImpl* widget, int id) {
  return NSNoMemory::OrFailed(static_cast<View*>(nullptr), [&]() -> View* {
    auto view = std::make_unique<View>(widget, id);
    view->SetAppManager(manager);
    RegistryGuard guard(r.lock);
    if (!r.views.emplace(id, view.get()).second) return nullptr;
    ++r.liveWindows;
    return view.release();
  });
}

CCefView* CKelApplicationManager::CreateCefView(CCefViewWidgetImpl* widget) {
  return RegisterNewView<CCefView>(this, m_pInternal->m_oViews, widget, GenerateNextViewId());
}

CCefViewEditor* CKelApplicationManager::CreateCefEditor(CCefViewWidgetImpl* widget) {
  CCefViewEditor* view =
      RegisterNewView<CCefViewEditor>(this, m_pInternal->m_oViews, widget, GenerateNextViewId());
  if (view) NSNoMemory::OrNothing([&] { m_pInternal->SendEditorsCount(); });
  return view;
}

bool CKelApplicationManager_Private::KeepReporterData(int parentViewId, CKelReporterData* data) {
  std::unique_ptr<CKelReporterData> owned(data);
  if (!owned) return false;
  std::lock_guard<std::mutex> guard(m_oPendingReportersLock);
  const size_t kept =
      std::count_if(m_arPendingReporters.begin(), m_arPendingReporters.end(),
                    [parentViewId](const auto& e) { return e.first == parentViewId; });
  // Kept data may be in the host's hands: a page asking again gets nothing more.
  if (kept >= kMaxPendingReporters) return false;
  m_arPendingReporters.emplace_back(parentViewId, std::move(owned));
  return true;
}

void CKelApplicationManager_Private::DropReporterData(int parentViewId) {
  std::vector<std::unique_ptr<CKelReporterData>> dropped;
  std::lock_guard<std::mutex> guard(m_oPendingReportersLock);
  for (auto it = m_arPendingReporters.begin(); it != m_arPendingReporters.end();) {
    if (it->first != parentViewId) {
      ++it;
      continue;
    }
    dropped.push_back(std::move(it->second));
    it = m_arPendingReporters.erase(it);
  }
}

bool CKelApplicationManager_Private::TakeReporterData(CKelReporterData* data) {
  std::lock_guard<std::mutex> guard(m_oPendingReportersLock);
  auto found = std::find_if(m_arPendingReporters.begin(), m_arPendingReporters.end(),
                            [data](const auto& e) { return e.second.get() == data; });
  if (found == m_arPendingReporters.end()) return false;
  found->second.release();
  m_arPendingReporters.erase(found);
  return true;
}

size_t CKelApplicationManager_Private::PendingReporterCount() {
  std::lock_guard<std::mutex> guard(m_oPendingReportersLock);
  return m_arPendingReporters.size();
}

CCefViewEditor* CKelApplicationManager::CreateCefPresentationReporter(CCefViewWidgetImpl* widget,
                                                                      CKelReporterData* data) {
  if (!data) return nullptr;
  // Kept data is taken over now, and so is data the host made itself; data taken before
  // or freed with its view is refused unread (no second free, no read of freed memory).
  if (!m_pInternal->TakeReporterData(data) && !CKelReporterData::IsLive(data)) return nullptr;
  const std::unique_ptr<CKelReporterData> owned(data);
  // The id was drawn when the page asked for the reporter.
  CViewsRegistry& r = m_pInternal->m_oViews;
  data->ReporterId = ReporterViewId(r, data->ReporterId);
  CCefViewEditor* view = RegisterNewView<CCefViewEditor>(this, r, widget, data->ReporterId);
  if (!view) return nullptr;
  NSNoMemory::OrNothing([&] {
    m_pInternal->SendEditorsCount();
    view->LoadReporter(data);
    if (!data->LocalRecoverFolder.empty()) view->OpenReporter(data->LocalRecoverFolder);
  });
  return view;
}

void CKelApplicationManager::DestroyCefView(int id, bool discardChanges) {
  NSNoMemory::OrNothing([&] {
    CViewsRegistry& r = m_pInternal->m_oViews;
    if (id == -1) {
      for (const CViewUse& view : r.TakeAll()) SendNewEvent(view, MenuEventType::CloseView);
      return;
    }
    CViewUse view = r.Use(id);
    {
      RegistryGuard guard(r.lock);
      auto found = r.views.find(id);
      if (found == r.views.end()) return;
      r.views.erase(found);
    }
    SendNewEvent(
        view, discardChanges ? MenuEventType::CloseViewDiscardChanges : MenuEventType::CloseView);
    m_pInternal->SendEditorsCount();
  });
}

CCefView* CKelApplicationManager::GetViewById(int id) {
  CViewsRegistry& r = m_pInternal->m_oViews;
  RegistryGuard guard(r.lock);
  auto found = r.views.find(id);
  return found == r.views.end() ? nullptr : found->second;
}

CCefView* CKelApplicationManager::GetViewByUrl(const std::wstring& url) {
  if (url.empty()) return nullptr;
  return NSNoMemory::OrFailed(static_cast<CCefView*>(nullptr), [&]() -> CCefView* {
    // Each view is asked with the registry let go: a view answers under its own lock.
    for (const CViewUse& view : m_pInternal->m_oViews.UseAll())
      if (view->GetUrl() == url || view->GetOriginalUrl() == url || view->GetUrlAsLocal() == url)
        return view.get();
    return nullptr;
  });
}

std::vector<int> CKelApplicationManager::GetViewsId() {
  return NSNoMemory::OrFailed(std::vector<int>(), [&] {
    CViewsRegistry& r = m_pInternal->m_oViews;
    RegistryGuard guard(r.lock);
    std::vector<int> ids;
    for (const auto& entry : r.views) ids.push_back(entry.first);
    return ids;
  });
}

void CKelApplicationManager::SetEventToAllMainWindows(CKelMenuEvent* event) {
  const NSEditorApi::CKelRef<CKelMenuEvent> held =
      NSEditorApi::CKelRef<CKelMenuEvent>::Adopt(event);
  if (!event) return;
  NSNoMemory::OrNothing([&] {
    for (const CViewUse& view : m_pInternal->m_oViews.UseAll())
      if (view->GetType() == cvwtSimple) Forward(view, event);
  });
}

// Holds no lock while it calls a view, the page requests, the listener or the hooks:
// they take locks of their own (see the lock order in ApplicationManager_p.h). A view is
// held in use over its call: the host may delete it on its own thread meanwhile.
void CKelApplicationManager::Apply(CKelMenuEvent* event) {
  const NSEditorApi::CKelRef<CKelMenuEvent> held =
      NSEditorApi::CKelRef<CKelMenuEvent>::Adopt(event);
  if (!event) return;
  CViewsRegistry& r = m_pInternal->m_oViews;
  NSNoMemory::OrNothing([&] {
    switch (event->GetType()) {
      case MenuEventType::SpellCheckResult:
      case MenuEventType::SaveLocalFileResult:
      case MenuEventType::AddImage:
      case MenuEventType::OpenFileDialog:
        Forward(r.Use(RecordViewId(event)), event);
        break;
      case MenuEventType::UIThreadMessage:
      case MenuEventType::FileDialogResult:
      case MenuEventType::ConfirmSignature:
        Forward(r.Use(SenderId(event)), event);
        break;
      case MenuEventType::KeyboardLayout:
        for (const CViewUse& view : r.UseAll()) Forward(view, event);
        break;
      case MenuEventType::LoadScript:
        m_pInternal->RequestScript(event);
        break;
      case MenuEventType::PluginsChanged:
        InstallNamedPlugin(event, m_oSettings);
        for (const CViewUse& view : r.UseAll()) SendNewEvent(view, MenuEventType::PluginsChanged);
        break;
      case MenuEventType::DownloadUpdate:
        ForwardDownloadUpdate(event, GetEventListener());
        break;
      case MenuEventType::SaveDialog:
        if (auto* record = dynamic_cast<NSEditorApi::CKelSaveDialog*>(event->GetData())) {
          {
            RegistryGuard guard(r.lock);
            r.saveDialogViewId = record->get_Id();
          }
          StartSaveDialog(record->get_FilePath(), record->get_IdDownload());
        }
        break;
      case MenuEventType::SetCryptoPasswords:
        if (auto* record = dynamic_cast<NSEditorApi::CKelFilePath*>(event->GetData()))
          m_pInternal->SetCryptoPasswords(*record);
        break;
      case MenuEventType::ExportCryptoData:
        if (auto* record = dynamic_cast<NSEditorApi::CKelFilePath*>(event->GetData()))
          m_pInternal->ExportCryptoData(*record);
        break;
      default:
        if (CApplicationManagerAdditionalBase* hook = m_pInternal->m_pAdditional.get())
          hook->ApplyManagerEvent(event);
        break;
    }
  });
}

void CKelApplicationManager::EndSaveDialog(const std::wstring& path, unsigned int downloadId) {
  NSNoMemory::OrNothing([&] {
    CViewsRegistry& r = m_pInternal->m_oViews;
    int viewId = -1;
    {
      RegistryGuard guard(r.lock);
      viewId = r.saveDialogViewId;
    }
    CViewUse view = r.Use(viewId);
    if (!view) return;
    auto record =
        NSEditorApi::CKelRef<NSEditorApi::CKelSaveDialog>::Adopt(new NSEditorApi::CKelSaveDialog());
    record->put_FilePath(KelPlatformPathW(path));
    record->put_Id(view->GetId());
    record->put_IdDownload(downloadId);
    // A file already at the path stays until a finished download replaces it whole.
    CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::SaveDialog);
    event->SetData(record.Detach());
    view->Apply(event);
  });
}

void CKelApplicationManager::CancelDownload(unsigned int downloadId) {
  NSNoMemory::OrNothing([&] {
    CViewsRegistry& r = m_pInternal->m_oViews;
    RegistryGuard guard(r.lock);
    r.cancelledDownloads.insert(downloadId);
  });
}

// Each step runs even when memory ran out in an earlier one.
void CKelApplicationManager::CloseApplication() {
  NSNoMemory::OrNothing([] { StopAllAsyncFileReaders(); });
  NSNoMemory::OrNothing([&] { m_pInternal->StopFontsCheck(); });
  // After the fonts check, so that a font list's loader ends its wait at once; a fetch in
  // hand ends and no other starts.
  NSNoMemory::OrNothing([&] { m_pInternal->StopScriptLoaders(); });
  NSNoMemory::OrNothing([&] { StopSpellChecker(); });
  if (m_pInternal->m_pKeyboardTimer) m_pInternal->m_pKeyboardTimer->Stop();
  DestroyCefView(-1, true);
  NSNoMemory::OrNothing([&] { m_pInternal->CloseWorkers(); });
  if (CApplicationCEF* application = GetApplication()) application->Close();
}

void CKelApplicationManager::OnDestroyWindow() {
  CViewsRegistry& r = m_pInternal->m_oViews;
  {
    RegistryGuard guard(r.lock);
    // A window reported twice must not end the loop a second time.
    if (r.liveWindows <= 0) return;
    if (--r.liveWindows > 0) return;
  }
  NSKelCookieStore::FlushStore();
  if (CApplicationCEF* application = GetApplication()) application->ExitMessageLoop();
}
