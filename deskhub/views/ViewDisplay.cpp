// A view's size, zoom and device scale, its print pages' orientation and its cloud.
#include <deskhub/CefView.h>

#include <cef/cef_task.h>
#include <cef/cef_thread_rules.h>

#include "CefView_p.h"
#include "ClientHandler_p.h"
#include "ViewDisplay.h"
#include "ViewServices.h"
#include "ViewUrl.h"

#include <cmath>

namespace {

// Null for a client of another kind (tests give views plain ones).
CKelClientHandler* ClientOf(const CefRefPtr<CefClient>& client) {
  // A dynamic_cast of a null client yields null too, so callers need one check for both cases.
  return dynamic_cast<CKelClientHandler*>(client.get());
}

}  // namespace

double NSViewDisplay::ZoomScale(double monitorScale, double forcedScale) {
  return forcedScale > 0 ? forcedScale : monitorScale;
}

// Does its work on the browser's UI thread, reposting itself when called elsewhere; the captured
// reference keeps the object alive until the task runs. m_lock is taken in short stretches and is
// not held during calls to the host or the services.
void CCefView_Private::UpdateZoom() {
  IViewServices* services = NSViewServices::Of(m_pManager);
  if (!services || services->IsUseSystemScaling() || !services->HasDpiChecker()) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bZoomTracking) return;
  }
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CCefView_Private> self(this);
    CefPostTask(TID_UI, CefCreateClosureTask([self] { self->UpdateZoom(); }));
    return;
  }
  CefRefPtr<CefBrowser> browser;
  {
    std::lock_guard<std::mutex> guard(m_lock);
      // Tested here, after the possible thread hop, because closing may have begun while the task
      // was queued.
      if (!m_pWidget || m_bCloseRequested || m_bClosing) return;
    browser = m_pBrowser;
  }
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host) return;
  unsigned int dpiX = 0, dpiY = 0;
  const double scale = NSViewDisplay::ZoomScale(
      services->MonitorScale(host->GetWindowHandle(), &dpiX, &dpiY), services->ForcedScale());
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Small differences count as no change: 1.5 to 1.50005 returns here, while 1.5 to 1.75 is
    // stored and applied.
    if (std::fabs(scale - m_dDeviceScale) <= 0.0001) return;
    m_dDeviceScale = scale;
  }
  // A scale below 1 is remembered but leaves the page's zoom alone; GetDeviceScale ignores such a
  // value as well.
  if (scale < 1) return;
  host->SetZoomLevel(NSViewUrl::ZoomLevelForScale(scale));
  host->NotifyScreenInfoChanged();
  host->WasResized();
}

void CCefView::moveEvent() {
  CCefViewWidgetImpl* widget = GetWidgetImpl();
  if (!widget) return;
  widget->UpdateSize();
  m_pInternal->UpdateZoom();
  CefRefPtr<CefBrowser> browser = m_pInternal->Browser();
  if (CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr)
    host->NotifyMoveOrResizeStarted();
}

// Returns false only for a system-scaled client of our kind that reports a resize since loading;
// otherwise true.
bool CCefView::isDoubleResizeEvent() {
  CefRefPtr<CefClient> client;
  {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    client = m_pInternal->m_pClient;
  }
  CKelClientHandler* kel = ClientOf(client);
  if (!kel) return true;
  const bool loadedSince = kel->TakeResizeAfterLoad();
  if (!kel->IsSystemScaling()) return true;
  return !loadedSince;
}

// Prefers the scale UpdateZoom stored. Below 1 it asks the monitor without storing the answer, and
// falls back to 1.0 when there is no browser host or no services.
double CCefView::GetDeviceScale() {
  {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    if (m_pInternal->m_dDeviceScale >= 1) return m_pInternal->m_dDeviceScale;
  }
  CefRefPtr<CefBrowser> browser = m_pInternal->Browser();
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  IViewServices* services = NSViewServices::Of(m_pInternal->m_pManager);
  if (!host || !services) return 1.0;
  unsigned int dpiX = 0, dpiY = 0;
  return services->MonitorScale(host->GetWindowHandle(), &dpiX, &dpiY);
}

int CCefView::GetPrintPageOrientation(int index) {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  const std::vector<CPrintPageRecord>& pages = m_pInternal->m_oPrintData.m_arPages;
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) return 0;
  // 1 means wider than high: 297 by 210 gives 1, while 210 by 297 and a square page give 0, as
  // does an index out of range.
  return pages[index].Width > pages[index].Height ? 1 : 0;
}

void CCefView::SetExternalCloud(const std::wstring& provider) {
  CCefView_Private& p = *m_pInternal;
  // These two names set only the own-cloud flag; the external-cloud fields keep their values.
  if (provider == L"kel" || provider == L"vantor") {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_bOwnCloud = true;
    return;
  }
  std::wstring pattern;
  bool crypto = false;
  // Looked up before locking because FindProvider takes m_lock itself, and a std::mutex must not
  // be locked twice by one thread.
  const bool found = p.FindProvider(provider, &pattern, &crypto);
  std::lock_guard<std::mutex> guard(p.m_lock);
  p.m_bExternalCloud = found;
  // An unknown provider clears the flag only; the id and pattern from an earlier call remain.
  if (!found) return;
  p.m_sExternalCloudId = provider;
  p.m_sExternalCloudPattern = pattern;
  p.m_bProviderCryptoSupport = crypto;
}

// Copies the manager pointer under the lock and asks the services after releasing it. Without
// services the outputs stay untouched, so callers initialise them first.
bool CCefView_Private::FindProvider(const std::wstring& provider, std::wstring* pattern,
                                    bool* crypto) {
  CKelApplicationManager* manager;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    manager = m_pManager;
  }
  IViewServices* services = NSViewServices::Of(manager);
  return services && services->FindProvider(provider, pattern, crypto);
}

// Unlike SetExternalCloud, marks the view as external even when the lookup fails.
void CCefView_Private::MarkExternalCloud(const std::wstring& provider) {
  std::wstring pattern;
  bool crypto = false;
  FindProvider(provider, &pattern, &crypto);
  std::lock_guard<std::mutex> guard(m_lock);
  m_bExternalCloud = true;
  m_sExternalCloudId = provider;
  m_sExternalCloudPattern = pattern;
  m_bProviderCryptoSupport = crypto;
}

// True means the page was asked, not that a build is needed.
bool CCefViewEditor::CheckCloudCryptoNeedBuild() {
  {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    if (!m_pInternal->m_bEncryptedDocument || m_pInternal->m_bRendererCrashed ||
        m_pInternal->m_bLoadErrorShown)
      return false;
  }
  m_pInternal->SendToPage(CefProcessMessage::Create("is_need_build_crypted_file"));
  return true;
}
