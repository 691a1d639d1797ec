#include <deskhub/CefView.h>

#include <cef/cef_thread_rules.h>

#include <deskhub/ApplicationManager.h>

#include "ViewServices.h"
#include <deskhub/DpiChecker.h>

#include "CefView_p.h"
#include "ClientHandler_p.h"
#include "CookieStore.h"
#include "OpenDocuments_p.h"
#include "ViewUrl.h"
#include "ViewsRegistry.h"
#include "dispatch/RequestSenders_p.h"
#include "dispatch/Requests_Signatures_p.h"

#include <cef/cef_task.h>
#include <tessel/NoMemory.h>

#include <win/winuser.h>

#include <climits>
#include <cwchar>

using NSEditorApi::CKelCefMenuEvent;
using NSEditorApi::CKelMenuEvent;
namespace MenuEventType = NSEditorApi::MenuEventType;

CCefView_Private::CCefView_Private(CCefView* view, CCefViewWidgetImpl* widget)
    : m_pView(view),
      m_nViewId(view ? view->GetId() : -1),
      m_pWidget(widget),
      m_pLinkedWidget(widget) {}

CKelCefMenuEvent* CCefView_Private::NewEvent(int type) const {
  CKelCefMenuEvent* event = new CKelCefMenuEvent(type);
  event->SetSenderId(m_nViewId);
  return event;
}

void CCefView_Private::ForgetWidget(CCefViewWidgetImpl* widget) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_pWidget == widget) m_pWidget = nullptr;
  if (m_pLinkedWidget == widget) m_pLinkedWidget = nullptr;
}

CCefViewWidgetImpl::~CCefViewWidgetImpl() {
  if (CCefView_Private* view = CCefView_Private::Of(m_pCefView)) view->ForgetWidget(this);
}

void CCefView_Private::OnCloseEvent() {
  // The host may delete the view from OnRelease or on ViewClosed: this part stays.
  const auto self = NSEditorApi::CKelRef<CCefView_Private>::Share(this);
  CCefViewWidgetImpl* widget = nullptr;
  CefRefPtr<CefBrowser> browser;
  bool pending = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCloseRequested) return;
    m_bCloseRequested = true;
    widget = m_pWidget;
    m_pWidget = nullptr;
    browser = m_pBrowser;
    pending = m_pClient && !m_pBrowser && !m_bClosed;
  }
  DropWaitingSignatures(this, browser);
  StopConversions();
  StopDownloads();
  if (widget) widget->OnRelease();
  if (browser) {
    // Forced, on the browser's UI thread (here when that thread does not run); the
    // client reports the window gone.
    if (CefCurrentlyOn(TID_UI) || !CefPostTask(TID_UI, CefCreateClosureTask([browser] {
                                                 browser->GetHost()->CloseBrowser(true);
                                               })))
      browser->GetHost()->CloseBrowser(true);
  } else if (!pending) {
    // No browser will come: the view's window counts as gone at once. A browser
    // still being made is closed as soon as it exists.
    if (MarkClosed()) NotifyWindowGone();
  }
}

void CCefView_Private::NotifyWindowGone() {
  CKelApplicationManager* manager;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bWindowGoneTold) return;
    m_bWindowGoneTold = true;
    manager = m_pWindowOwner;
  }
  if (IViewServices* services = NSViewServices::Of(manager)) services->OnDestroyWindow();
}

bool CCefView_Private::RequestBrowser(const std::wstring& url, bool editor) {
  CefBrowserSettings settings;
  settings.javascript_access_clipboard = STATE_ENABLED;
  settings.plugins = STATE_DISABLED;
  settings.universal_access_from_file_urls = STATE_ENABLED;
  settings.file_access_from_file_urls = STATE_ENABLED;
  settings.background_color = editor ? 0xFFF4F4F4 : 0xFFFFFFFF;
  CefWindowInfo window;
  CefRefPtr<CKelClientHandler> client = new CKelClientHandler(this);
  if (IViewServices* services = NSViewServices::Of(m_pManager))
    client->ScriptDialogs().leavePagesAtOnce = services->GetDebugInfoSupport();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pWidget)
      window.SetAsChild(m_pWidget->cef_handle, 0, 0, m_pWidget->cef_width, m_pWidget->cef_height);
    window.style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    m_pClient = client;
  }
  if (CefBrowserHost::CreateBrowser(window, client, url, settings, nullptr)) return true;
  std::lock_guard<std::mutex> guard(m_lock);
  m_pClient = nullptr;
  return false;
}

void CCefView_Private::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  bool closeNow;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pBrowser = browser;
    // Closed meanwhile, or its view deleted: its close reports the window gone.
    closeNow = m_bCloseRequested || !m_pView;
  }
  if (closeNow) browser->GetHost()->CloseBrowser(true);
}

bool CCefView_Private::SendToPage(CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefBrowser> browser = Browser();
  return browser && message && browser->SendProcessMessage(PID_RENDERER, message);
}

void CCefView_Private::RaiseToHost(int type, NSEditorApi::IMenuEventDataBase* record) {
  IViewServices* services = NSViewServices::Of(m_pManager);
  Raise(services ? services->GetEventListener() : nullptr, LiveViewId(), type, record);
}

int CCefView_Private::LiveViewId() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pView ? m_nViewId : -1;
}

void CCefView_Private::Raise(NSEditorApi::CKelCefMenuEventListener* listener, int senderId,
                             int type, NSEditorApi::IMenuEventDataBase* record) {
  auto held = NSEditorApi::CKelRef<NSEditorApi::IMenuEventDataBase>::Adopt(record);
  if (!listener || senderId == -1) return;
  CKelCefMenuEvent* event = new CKelCefMenuEvent(type);
  event->SetSenderId(senderId);
  event->SetData(held.Detach());
  listener->OnEvent(event);
}

void CCefView_Private::OnMainFrameLoaded() {
  KEL_CHECK_THREAD(TID_UI);
  CCefViewWidgetImpl* widget = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bLoadedPending) return;
    m_bLoadedPending = false;
    if (!m_bCloseRequested) widget = m_pWidget;
  }
  if (widget) widget->OnLoaded();
}

void CCefView_Private::OnBrowserClosed() {
  KEL_CHECK_THREAD(TID_UI);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pBrowser = nullptr;
    m_pClient = nullptr;
  }
  // The host deletes views on its main thread: there the closed step cannot meet a
  // view half deleted. A host running its own loop in place of the core's gets it here.
  CefRefPtr<CCefView_Private> self(this);
  client::ClientHandler::RunOnRunningMainLoop([self] {
    // The step may have run when the host deleted the view; the window is gone only now.
    self->MarkClosed();
    self->NotifyWindowGone();
  });
}

CefRefPtr<CefBrowser> CCefView_Private::Browser() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pBrowser;
}

CCefView::CCefView(CCefViewWidgetImpl* widget, int id)
    : m_nId(id),
      m_eWrapperType(cvwtSimple),
      m_pInternal(
          NSEditorApi::CKelRef<CCefView_Private>::Adopt(new CCefView_Private(this, widget))) {
  if (widget && !widget->m_pCefView) widget->m_pCefView = this;
}

CCefView::~CCefView() {
  CefRefPtr<CefBrowser> browser;
  CCefViewWidgetImpl* linked = nullptr;
  CKelApplicationManager* manager = nullptr;
  // A view the host deletes leaves the registry, so no lookup finds it freed, and other
  // threads' calls to it end first.
  m_pInternal->EndUses();
  // The closed step runs while the view still names its manager: the host hears
  // ViewClosed now, even when the browser closes later.
  m_pInternal->MarkClosed();
  bool browserComing;
  {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    // A browser that exists or is being made closes later and then reports the window
    // gone: a view the host makes meanwhile keeps the message loop running.
    browserComing = m_pInternal->m_pClient != nullptr;
    browser = m_pInternal->m_pBrowser;
    linked = m_pInternal->m_pLinkedWidget;
    manager = m_pInternal->m_pManager;
    m_pInternal->m_pLinkedWidget = nullptr;
    m_pInternal->m_pWidget = nullptr;
    m_pInternal->m_pManager = nullptr;  // the host may delete views after the manager
    m_pInternal->m_pView = nullptr;     // posted work finds the view gone
    m_pInternal->m_pClient = nullptr;   // the client keeps the private part until it closes
  }
  if (!browserComing) m_pInternal->NotifyWindowGone();
  // A widget that outlives its view must not reach back into it.
  if (linked && linked->m_pCefView == this) linked->m_pCefView = nullptr;
  // Reporters this view asked for and the host never made go with it.
  if (IViewServices* services = NSViewServices::Of(manager)) services->DropReporterData(m_nId);
  if (browser && browser->GetHost()) browser->GetHost()->CloseBrowser(true);
  // The converters call the view back; none may outlive it.
  m_pInternal->StopConversions();
  m_pInternal->StopDownloads();
  m_pInternal.Reset(nullptr);
}

namespace {

// An editor's provider document: named by the parameter OpenUrl appended, or by the
// provider set before the load (a recent entry's); the pending name goes either way.
void MarkProviderOfLoad(CCefView_Private& p, std::wstring* url) {
  std::wstring provider;
  const bool named = NSViewUrl::TakeExternalCloudParameter(url, &provider);
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    if (!named) provider = p.m_sPendingExternalCloud;
    p.m_sPendingExternalCloud.clear();
  }
  if (!provider.empty()) p.MarkExternalCloud(provider);
}

// A document address in place of a page: a comparison with another view's document,
// or a portal document opened as a local file.
struct CDocumentAddress {
  bool compare = false;
  bool openAsLocal = false;
  int copyOf = -1;  // the compared view's id; -1 when the address names none
  bool any() const { return compare || openAsLocal; }
};

// A view id as a compare address writes it; -1 unless it is a whole non-negative int.
int ViewIdOf(const std::wstring& text) {
  wchar_t* end = nullptr;
  const long id = std::wcstol(text.c_str(), &end, 10);
  if (end && *end == 0 && !text.empty() && id >= 0 && id <= INT_MAX) return static_cast<int>(id);
  return -1;
}

// m_lock held.
bool NoteCompareAddress(CCefView_Private& p, const std::wstring& url, CDocumentAddress& address) {
  NSViewUrl::CompareRequest compare;
  if (!NSViewUrl::ParseCompareUrl(url, &compare)) return false;
  p.m_sComparePath = compare.path;
  p.m_bCompareIsUrl = compare.kind != L"file";
  address.compare = true;
  address.copyOf = ViewIdOf(compare.viewId);
  return true;
}

// m_lock held.
void NoteOpenAsLocalAddress(CCefView_Private& p, const std::wstring& url,
                            CDocumentAddress& address) {
  const size_t open = url.find(L"<openaslocal>");
  const size_t close = url.find(L"</openaslocal>");
  if (open == std::wstring::npos || close == std::wstring::npos) return;
  p.m_sUrlAsLocal = url;
  p.m_sAsLocalDocumentUrl = url.substr(0, open);
  const size_t name = open + 13;
  p.m_sAsLocalDocumentName = close > name ? url.substr(name, close - name) : L"Document";
  address.openAsLocal = true;
}

// Records the address as requested (and a remote page's opener); the document it
// names, if any.
CDocumentAddress NoteRequestedAddress(CCefView_Private& p, const std::wstring& url, bool remote,
                                      const std::wstring& parentUrl) {
  CDocumentAddress address;
  std::lock_guard<std::mutex> guard(p.m_lock);
  if (remote) p.m_sParentUrl = parentUrl;
  p.m_sOriginalUrl = url;
  if (!NoteCompareAddress(p, url, address)) NoteOpenAsLocalAddress(p, url, address);
  return address;
}

// Only an editor opens documents; a comparison needs the other view's id.
void OpenDocumentAddress(CCefView& view, const CDocumentAddress& address) {
  if (view.GetType() != cvwtEditor || (address.compare && address.copyOf < 0)) return;
  auto* editor = static_cast<CCefViewEditor*>(&view);
  if (address.openAsLocal) editor->OpenLocalFile(std::wstring(), 0);
  else editor->OpenCopyAsRecoverFile(address.copyOf);
}

// The start page's parameters and language go to the manager.
void NoteStartPageParameters(IViewServices* services, int viewId, const std::wstring& url) {
  const size_t query = url.find(L'?');
  if (viewId == 1 && query != std::wstring::npos && services)
    services->SetStartPageParams(url.substr(query), NSViewUrl::QueryValue(url, L"lang", L"default"));
}

// The address the view shows from now on; "sso:" in front starts an own-cloud login,
// which a later plain load ends. m_lock held.
void NoteShownAddress(CCefView_Private& p, std::wstring& url) {
  if (url.compare(0, 4, L"sso:") == 0) {
    url.erase(0, 4);
    p.m_bOwnCloud = true;
  } else if (p.m_bBrowserRequested) {
    p.m_bOwnCloud = false;
  }
  p.m_sUrl = NSViewUrl::Normalize(url);
  p.m_setLoginHosts.clear();
}

// What a load asks of the manager and of an existing browser, done once the view's lock is
// released.
struct CLoadCalls {
  CKelApplicationManager* manager = nullptr;
  CefRefPtr<CefBrowser> existingBrowser;  // a later load navigates the existing page
  CefRefPtr<CefClient> client;
  bool needsBrowser = false;  // the first load: the view asks for its browser
};

// Records the load and what it asks of others; the folder the first browser's cookies go to
// (empty: left as it is).
CLoadCalls PrepareLoad(CCefView_Private& p, IViewServices* services, std::wstring& url,
                       std::wstring* cookiesFolder) {
  CLoadCalls calls;
  std::lock_guard<std::mutex> guard(p.m_lock);
  if (!p.m_pManager) return calls;
  calls.manager = p.m_pManager;
  NoteShownAddress(p, url);
  if (p.m_bBrowserRequested) {
    calls.existingBrowser = p.m_pBrowser;
    calls.client = p.m_pClient;
    return calls;
  }
  p.m_bBrowserRequested = true;
  *cookiesFolder = services ? services->Settings().cookiesPath : std::wstring();
  p.m_bFirstNavigation = true;
  p.m_bLoadedPending = true;
  p.m_sPortalAddress.clear();
  calls.needsBrowser = true;
  return calls;
}

// The page's first navigation after a later load may go anywhere.
void NavigateExistingPage(const CLoadCalls& calls, const std::wstring& url) {
  if (auto* client = dynamic_cast<CKelClientHandler*>(calls.client.get()))
    client->ResetNavigationCount();
  if (calls.existingBrowser) calls.existingBrowser->GetMainFrame()->LoadURL(url);
}

void TellWidgetAfterCreate(CCefView_Private& p) {
  CCefViewWidgetImpl* widget = nullptr;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    if (!p.m_bCloseRequested) widget = p.m_pWidget;
  }
  if (widget) widget->AfterCreate();
}

}  // namespace

void CCefView::load(const std::wstring& requested) {
  NSNoMemory::OrNothing([&] {
    CCefView_Private& p = *m_pInternal;
    IViewServices* services = NSViewServices::Of(p.m_pManager);
    std::wstring scheme = services ? services->GetExternalSchemeName() : std::wstring();
    std::wstring url = NSViewUrl::ResolveRequestedUrl(requested, scheme);
    // A remote page learns which page (or recent-files entry) asked for it.
    const bool remote = NSViewUrl::IsRemote(url);
    const std::wstring parentUrl =
        remote && services ? services->TakePendingOpener(url) : std::wstring();
    if (m_eWrapperType == cvwtEditor) MarkProviderOfLoad(p, &url);
    const CDocumentAddress document = NoteRequestedAddress(p, url, remote, parentUrl);
    if (document.any()) {
      OpenDocumentAddress(*this, document);
      return;
    }
    url = NSViewUrl::AddDesktopParameter(url);
    NoteStartPageParameters(services, m_nId, url);
    std::wstring cookiesFolder;
    const CLoadCalls calls = PrepareLoad(p, services, url, &cookiesFolder);
    if (!calls.manager) return;
    NSRequestSenders::NoteHostLoadedUrl(calls.manager, url);
    if (!calls.needsBrowser) {
      NavigateExistingPage(calls, url);
      return;
    }
    // Logins outlive the process: the browser's cookies live under the user data folder.
    if (!cookiesFolder.empty()) NSKelCookieStore::SetStoragePath(cookiesFolder);
    p.RequestBrowser(url, m_eWrapperType == cvwtEditor);
    // The host may delete the view from AfterCreate: then nothing more of it is used.
    const auto held = NSEditorApi::CKelRef<CCefView_Private>::Share(&p);
    TellWidgetAfterCreate(p);
    if (held->LiveViewId() != -1) focus(true);
  });
}

void CCefView::reload() {
  NSNoMemory::OrNothing([&] {
    std::wstring url;
    {
      std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
      url = m_pInternal->m_sUrl;
    }
    load(url);
  });
}



void CCefView::resizeEvent() {
  moveEvent();
}

void CCefView::focus(bool value) {
  if (!GetWidgetImpl()) return;
  if (CefRefPtr<CefBrowser> browser = m_pInternal->Browser()) browser->GetHost()->SetFocus(value);
}


CKelMenuEvent* CCefView::ApplySync(CKelMenuEvent*) {
  return nullptr;
}

CKelCefMenuEvent* CCefView::CreateCefEvent(int type) {
  return NSNoMemory::OrFailed(static_cast<CKelCefMenuEvent*>(nullptr), [&]() -> CKelCefMenuEvent* {
    CKelCefMenuEvent* event = new CKelCefMenuEvent(type);
    event->SetSenderId(m_nId);
    return event;
  });
}

int CCefView::GetId() {
  return m_nId;
}

CefViewWrapperType CCefView::GetType() {
  return m_eWrapperType;
}

CKelApplicationManager* CCefView::GetAppManager() {
  return m_pInternal->m_pManager;
}

void CCefView::SetAppManager(CKelApplicationManager* manager) {
  m_pInternal->m_pManager = manager;
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  m_pInternal->m_pWindowOwner = manager;
}

CCefViewWidgetImpl* CCefView::GetWidgetImpl() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bCloseRequested || m_pInternal->m_bClosing ? nullptr
                                                                    : m_pInternal->m_pWidget;
}

void CCefView::OnDestroyWidgetImpl() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  m_pInternal->m_pWidget = nullptr;
}

std::wstring CCefView::GetUrl() {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    return m_pInternal->m_sUrl;
  });
}

std::wstring CCefView::GetOriginalUrl() {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    return m_pInternal->m_sOriginalUrl;
  });
}

std::wstring CCefView::GetUrlAsLocal() {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    return m_pInternal->m_sUrlAsLocal;
  });
}

bool CCefView::GetModified() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bModified;
}

void CCefView::SetModified(bool value) {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  m_pInternal->m_bModified = value;
}


bool CCefView::IsDestroy() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bCloseRequested || m_pInternal->m_bClosed;
}

bool CCefView::IsPresentationReporter() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bPresentationReporter;
}

void CCefView::LoadReporter(CKelReporterData* data) {
  NSNoMemory::OrNothing([&] {
    if (!data) return;
    {
      std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
      m_pInternal->m_bPresentationReporter = true;
      m_pInternal->m_nReporterParentId = data->ParentId;
      m_pInternal->m_sReporterCryptoInfo = data->CryptoInfo;
      m_pInternal->m_sReporterVersion = data->Version;
    }
    load(NSOpenDocuments::ReporterAddress(data->Url));
  });
}

CCefViewEditor::CCefViewEditor(CCefViewWidgetImpl* widget, int id) : CCefView(widget, id) {
  m_eWrapperType = cvwtEditor;
}

// Calls under way end before any part of the editor goes.
CCefViewEditor::~CCefViewEditor() {
  m_pInternal->EndUses();
}

KelEditorType CCefViewEditor::GetEditorType() {
  return m_eType;
}

void CCefViewEditor::SetEditorType(KelEditorType type) {
  m_eType = type;
}
