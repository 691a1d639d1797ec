/*
 * Connects the CEF callbacks of one browser to its view: creation and closing, load steps, load
 * errors, renderer crashes and the local-file check. The callbacks run on CEF's UI thread and
 * fetch the view through View(), which yields null once OnBeforeClose has let it go. Fields of the
 * view are mostly copied or set under the view's own lock, in short scopes that end before other
 * code is called. Calls on the public CCefView go through WithView to the main thread, while
 * events for the host leave through RaiseToHost once a listener is known to exist.
 */
#include "ClientHandler_p.h"

#include <cef/cef_thread_rules.h>

#include <deskhub/ApplicationManager.h>

#include <tessel/ScriptLiteral.h>

#include <win/winuser.h>

#include "CefView_p.h"
#include "SystemPlugins.h"
#include "ViewServices.h"
#include "ViewUrl.h"
#include "dispatch/RequestSenders_p.h"

using namespace NSEditorApi;

namespace {

constexpr char kCrashPage[] = "veveveduve://crash.html";
constexpr wchar_t kLoadErrorPage[] = L"veveveduve://loaderror.html";
// Pages of editors after this version take the crypto mode from remote addresses too.
constexpr int kCryptoModeRemoteVersion = 5020299;

}  // namespace

// The base gets this pointer before m_pView and m_pJSDialog are constructed, so nothing in the
// base's constructor may call back through it.
CKelClientHandler::CKelClientHandler(CCefView_Private* view)
    : client::ClientHandler(this, false, std::string()),
      m_pView(view),
      m_pJSDialog(new CKelCefJSDialogHandler()) {}

CKelClientHandler::~CKelClientHandler() = default;

// Returns a counted reference copied under m_lock, so a caller's view outlives a close that
// happens meanwhile. Callers must expect null.
CefRefPtr<CCefView_Private> CKelClientHandler::View() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pView;
}

// Only the manager pointer is read under the view's lock; the services are looked up after its
// release. A null view gives null, so a non-null result also proves that the view exists.
IViewServices* CKelClientHandler::Services(CefRefPtr<CCefView_Private> view) {
  if (!view) return nullptr;
  CKelApplicationManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    manager = view->m_pManager;
  }
  return NSViewServices::Of(manager);
}

void CKelClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  client::ClientHandler::OnAfterCreated(browser);
  // The first browser wins: a later one reported to this client changes neither the stored browser
  // and id nor the view.
  if (m_pBrowser) return;
  m_pBrowser = browser;
  m_nBrowserId = browser ? browser->GetIdentifier() : 0;
  if (CefRefPtr<CCefView_Private> view = View()) view->OnBrowserCreated(browser);
}

bool CKelClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  client::ClientHandler::DoClose(browser);
  // The host's widget may go before the browser has finished closing.
  if (CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr)
    if (HWND window = host->GetWindowHandle()) SetParent(window, nullptr);
  if (CefRefPtr<CCefView_Private> view = View()) {
    std::lock_guard<std::mutex> guard(view->m_lock);
    view->m_bClosing = true;
  }
  // The base's answer is ignored: false tells CEF to go on with its standard close.
  return false;
}

void CKelClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  client::ClientHandler::OnBeforeClose(browser);
  CefRefPtr<CCefView_Private> view;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Swapping under the lock makes View() return null from here on, while the local reference
    // keeps the view alive for OnBrowserClosed, which runs with m_lock released.
    std::swap(view, m_pView);
  }
  if (view) view->OnBrowserClosed();
}

// The queued lambda holds its own reference, so the private view lasts until f has run. When the
// public view is gone, f is skipped without notice to the caller.
void CKelClientHandler::WithView(CefRefPtr<CCefView_Private> view,
                                 std::function<void(CCefView&)> f) {
  if (!view) return;
  // The host owns and deletes views on its main thread: asked there, the view is
  // either still there or already forgotten.
  RunOnMainThread([view, f] {
    CCefView* publicView;
    {
      std::lock_guard<std::mutex> guard(view->m_lock);
      publicView = view->m_pView;
    }
    // Called after the lock is released, so f may use view methods that take the same lock.
    if (publicView) f(*publicView);
  });
}

// Shared by the start of a load and its end. The zoom fields are written together before moveEvent
// is requested, so they are in place when it runs.
void CKelClientHandler::NoteLoadStep(CefRefPtr<CCefView_Private> view) {
  m_bResizeAfterLoad = true;
  if (!view) return;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    view->m_bZoomTracking = true;
    view->m_dDeviceScale = -1.0;
  }
  WithView(view, [](CCefView& v) { v.moveEvent(); });
}

void CKelClientHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading,
                                             bool canGoBack, bool canGoForward) {
  KEL_CHECK_THREAD(TID_UI);
  client::ClientHandler::OnLoadingStateChange(browser, isLoading, canGoBack, canGoForward);
  if (isLoading) return;
  CefRefPtr<CCefView_Private> view = View();
  NoteLoadStep(view);
  IViewServices* services = Services(view);
  // The flag is only raised here; a later load with system scaling off does not lower it.
  if (services && services->IsUseSystemScaling()) m_bSystemScaling = true;
}

void CKelClientHandler::LoadingStateChanged(bool isLoading, bool, bool) {
  if (isLoading) return;
  CefRefPtr<CCefView_Private> view = View();
  IViewServices* services = Services(view);
  // No separate check of view is needed: Services returns null for a null view.
  if (services && services->GetEventListener())
    view->RaiseToHost(MenuEventType::PageLoaded, nullptr);
}

// The frame is not examined, so a subframe that starts loading repeats the step too.
void CKelClientHandler::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {
  KEL_CHECK_THREAD(TID_UI);
  NoteLoadStep(View());
}

// Sets the crypto mode in one frame's page, and the password only for a trusted main frame. It
// stops silently when there are no services, no frame or no permission.
void CKelClientHandler::SendCryptoMode(CefRefPtr<CCefView_Private> view,
                                       CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  IViewServices* services = Services(view);
  if (!services || !frame) return;
  CKelApplicationManager* manager;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    manager = view->m_pManager;
  }
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  const std::wstring mainUrl = main ? main->GetURL().ToWString() : L"file://";
  bool allowed;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    // Both conditions must hold. An external cloud without provider support is refused at any
    // version; a remote main page is refused at version 5020299 and accepted at 5020300.
    allowed = (!view->m_bExternalCloud || view->m_bProviderCryptoSupport) &&
              (!NSViewUrl::IsRemoteUrl(mainUrl) || view->m_nEditorsVersion > kCryptoModeRemoteVersion);
  }
  if (!allowed) return;
  // The password only goes to the view's own page, and only where it comes from the
  // core's folders or a portal the host opened: other frames learn the mode alone.
  const std::wstring frameUrl = frame->GetURL().ToWString();
  const bool trusted =
      frame->IsMain() && NSRequestSenders::ClassifySender(frameUrl, NSRequestSenders::SenderOriginsOf(
                                                                        manager)) !=
                             NSRequestSenders::SenderKind::kOther;
  const int mode = services->GetCryptoMode();
  // An untrusted frame gets an empty password, so the script has the same form in both cases.
  const std::string password = trusted ? services->CryptoModePassword(mode) : std::string();
  frame->ExecuteJavaScript("(function(){window.KelWorkbench.CryptoMode = " + std::to_string(mode) +
                               ";window.KelWorkbench.CryptoPassword = " +
                               JsStringLiteral(password) + ";})();",
                           frame->GetURL(), 0);
}

// Runs for each frame that finishes: the mode may go to subframes too, but the plugin list and
// OnMainFrameLoaded are for the main frame.
void CKelClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
  KEL_CHECK_THREAD(TID_UI);
  CefRefPtr<CCefView_Private> view = View();
  if (!view) return;
  SendCryptoMode(view, browser, frame);
  SendSystemPlugins(view, frame);
  if (frame && frame->IsMain()) view->OnMainFrameLoaded();
}

void CKelClientHandler::SendSystemPlugins(CefRefPtr<CCefView_Private> view,
                                          CefRefPtr<CefFrame> frame) {
  if (!frame || !frame->IsMain() || !view->m_bOnlyPassCryptoFlag) return;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    // The prefix has 8 characters. An empty or shorter address simply compares unequal, since
    // position 0 is valid in any string.
    if (view->m_sUrl.compare(0, 8, L"file:///") != 0) return;
  }
  if (view->LiveViewType() != cvwtSimple) return;
  IViewServices* services = Services(view);
  if (!services || !services->GetEventListener()) return;
  const std::vector<CPluginCatalog::ExternalPluginRecord> records = services->ExternalPlugins();
  if (records.empty()) return;
  const CKelApplicationSettings& settings = services->Settings();
  // Allocated after the last early return, so no exit leaves the list without a receiver.
  auto* list = new CKelSystemExternalPlugins();
  list->get_Items() = NSSystemPlugins::Items(records, settings.systemPluginsPath,
                                             settings.userPluginsPath, services->StartPageQuery());
  view->RaiseToHost(MenuEventType::SystemPlugins, list);
}

void CKelClientHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    int errorCode, const CefString&, const CefString&) {
  KEL_CHECK_THREAD(TID_UI);
  CefRefPtr<CCefView_Private> view = View();
  // -3 is CEF's ERR_ABORTED, reported for cancelled navigations. Without this test, a navigation
  // that a handler stops on purpose would replace the page with the error page.
  if (!view || !frame || !frame->IsMain() || errorCode == -3) return;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    view->m_bLoadErrorShown = true;
  }
  WithView(view, [](CCefView& v) { v.load(kLoadErrorPage); });
}

void CKelClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                                  cef_termination_status_t) {
  KEL_CHECK_THREAD(TID_UI);
  // The router hears of it first, so that it can drop the queries still pending for the dead
  // renderer.
  if (CefRefPtr<CefMessageRouterBrowserSide> router = GetMessageRouter())
    router->OnRenderProcessTerminated(browser);
  // Loaded straight into the browser, so the crash page appears even when the view is already
  // gone.
  if (CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr)
    main->LoadURL(kCrashPage);
  CefRefPtr<CCefView_Private> view = View();
  if (!view) return;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    view->m_bRendererCrashed = true;
  }
  IViewServices* services = Services(view);
  if (services && services->GetEventListener())
    view->RaiseToHost(MenuEventType::RendererCrashed, nullptr);
}

// The decision depends on the address of the asking page as well as the target. Without a page the
// answer is false; without a view a null manager is passed on.
bool CKelClientHandler::OnBeforePageLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> page,
                                         const CefString& url) {
  KEL_CHECK_THREAD(TID_UI);
  CKelApplicationManager* manager = nullptr;
  if (CefRefPtr<CCefView_Private> view = View()) {
    std::lock_guard<std::mutex> viewGuard(view->m_lock);
    manager = view->m_pManager;
  }
  if (!page) return false;
  return NSRequestSenders::MayLoadLocalFile(page->GetURL().ToWString(), url.ToWString(),
                                            manager);
}
