// The navigation and link policy of a view's pages: mail addresses, the portal
// login of an own cloud, local pages that may not wander, and links that become
// tabs, downloads or external links. Popups never open inside the core.
#include "ClientHandler_p.h"

#include <cef/cef_parser.h>
#include <cef/cef_thread_rules.h>

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/ScriptLiteral.h>
#include <tessel/StringUtils.h>

#include "CefView_p.h"
#include "NavigationUrls.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"

#include <algorithm>
#include <initializer_list>
#include <set>

using namespace NSEditorApi;
using namespace NSNavigationUrls;

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// The view of the page (loads and downloads go through it) and its manager's services.
struct CNavigationContext {
  CefRefPtr<CCefView_Private> view;
  IViewServices* services = nullptr;
  // The view in use: handlers run on the browser's UI thread while the host may delete
  // the view on its own.
  CViewUse publicView() const { return CViewUse::Of(view.get()); }
  NSEditorApi::CKelCefMenuEventListener* listener() const {
    return services ? services->GetEventListener() : nullptr;
  }
};

// The hosts of the login, logged out; with the host's last two labels too when those
// are not the portal's.
void LogoutLoginHosts(IViewServices* services, const std::set<std::wstring>& hosts,
                      const std::wstring& portal, bool withDomains) {
  if (!services) return;
  for (const std::wstring& host : hosts) {
    services->Logout(host);
    if (!withDomains) continue;
    const size_t last = host.rfind(L'.');
    const size_t secondLast = last == std::wstring::npos || last == 0 ? std::wstring::npos
                                                                      : host.rfind(L'.', last - 1);
    if (secondLast == std::wstring::npos) continue;
    const std::wstring domain = host.substr(secondLast + 1);
    if (!Contains(portal, domain)) services->Logout(domain);
  }
}

// A link of an editor page written relative to its local document, when that file
// exists: its file:// address.
bool ResolveAgainstLocalDocument(CCefView_Private& view, std::wstring& url) {
  static const std::wstring kApps = L"/editors/web-apps/apps/";
  const size_t apps = url.find(kApps);
  if (!StartsWith(url, L"file://") || apps == std::wstring::npos) return false;
  const size_t main = url.find(L"/main", apps + kApps.size());
  if (main == std::wstring::npos || main + 6 > url.size()) return false;
  std::wstring localPath;
  {
    std::lock_guard<std::mutex> guard(view.m_lock);
    localPath = view.m_bOwnFile ? view.m_sLocalFilePath : std::wstring();
  }
  // '/' alone: a '\\' is a character of the document's Linux name.
  const size_t slash = localPath.rfind(L'/');
  if (localPath.empty() || slash == std::wstring::npos) return false;
  const std::wstring relative =
      CefURIDecode(url.substr(main + 6), true,
                   static_cast<cef_uri_unescape_rule_t>(UU_SPACES |
                                                        UU_SPOOFING_AND_CONTROL_CHARS))
          .ToWString();
  const std::wstring path = localPath.substr(0, slash) + L"/" + relative;
  if (relative.empty() || !NSFile::CFileBinary::Exists(path)) return false;
  const std::wstring encoded =
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(PercentEncodePath(path));
  url = StartsWith(path, L"//") || StartsWith(path, L"\\\\") ? encoded : L"file:///" + encoded;
  return true;
}


// --- the portal login of an own-cloud view ---

// One navigation of an own-cloud view, with what the login rules read of the view.
struct CPortalNavigation {
  std::wstring url;
  std::wstring portal;  // the portal's host (with port); empty until the first navigation
  bool first = false;   // this navigation named the portal
  bool externalCloud = false;
  // The portal's login page with nothing after it.
  bool IsAuthPage() const {
    return !first && !portal.empty() && EndsWith(url, portal + L"/auth.aspx");
  }
};

// False for a view that is not an own-cloud view. The first navigation names the
// portal; a later one through another host (but the login page) adds it to the login.
bool NotePortalNavigation(CCefView_Private& view, CPortalNavigation& navigation) {
  std::lock_guard<std::mutex> guard(view.m_lock);
  if (!view.m_bOwnCloud) return false;
  navigation.first = view.m_bFirstNavigation;
  if (navigation.first) {
    view.m_sPortalAddress = GetUrlBase(navigation.url, false);
    view.m_bFirstNavigation = false;
  }
  navigation.portal = view.m_sPortalAddress;
  navigation.externalCloud = view.m_bExternalCloud;
  if (navigation.first || navigation.portal.empty() || navigation.IsAuthPage()) return true;
  const std::wstring host = GetUrlBase(navigation.url, false);
  if (!host.empty() && host != navigation.portal) view.m_setLoginHosts.insert(host);
  return true;
}

std::set<std::wstring> LoginHosts(CCefView_Private& view) {
  std::lock_guard<std::mutex> guard(view.m_lock);
  return view.m_setLoginHosts;
}

const wchar_t kFilesInDesktopMode[] = L"Products/Files/?desktop=true";

// A step of the portal login: the address the view loads in place of the navigation,
// or empty when the step does not apply.
using PortalLoginStep = std::wstring (*)(CCefView_Private&, IViewServices*, const CPortalNavigation&);

std::wstring AuthPageInDesktopMode(CCefView_Private&, IViewServices*, const CPortalNavigation& n) {
  return n.IsAuthPage() ? L"sso:" + n.url + L"?desktop=true" : std::wstring();
}

// The portal hands its access token over: the host gets it, the login's other hosts
// are logged out and the portal opens its files page.
std::wstring TokenHandOver(CCefView_Private& view, IViewServices* services,
                           const CPortalNavigation& n) {
  const size_t token = n.url.find(L"?token=");
  if (token == std::wstring::npos) return std::wstring();
  const std::wstring portalUrl = n.url.substr(0, token);
  if (services && services->GetEventListener()) {
    auto* record = new CKelSSOToken();
    record->put_Url(portalUrl);
    record->put_Token(n.url.substr(token + 7));
    view.RaiseToHost(MenuEventType::SsoToken, record);
  }
  if (!n.portal.empty()) LogoutLoginHosts(services, LoginHosts(view), n.portal, false);
  return portalUrl + kFilesInDesktopMode;
}

// The portal's login page not yet in desktop mode: asked again in it, after the
// login's other hosts (and their domains) are logged out.
std::wstring LoginPageInDesktopMode(CCefView_Private& view, IViewServices* services,
                                    const CPortalNavigation& n) {
  if (n.portal.empty() || !Contains(n.url, n.portal + L"/auth.aspx?sup=") ||
      Contains(n.url, L"desktop=true"))
    return std::wstring();
  const std::wstring login = n.url + (EndsWith(n.url, L"&") ? L"desktop=true" : L"&desktop=true");
  LogoutLoginHosts(services, LoginHosts(view), n.portal, true);
  return L"sso:" + login;
}

// The portal's root: its files page in desktop mode.
std::wstring PortalRootToFiles(CCefView_Private&, IViewServices*, const CPortalNavigation& n) {
  const size_t slashes = n.url.find(L"//");
  const std::wstring afterScheme = slashes == std::wstring::npos ? n.url : n.url.substr(slashes + 2);
  if (n.portal.empty() || !StartsWith(n.portal + L"/", afterScheme) || Contains(n.url, L"desktop=true"))
    return std::wstring();
  return (EndsWith(n.url, L"/") ? n.url : n.url + L"/") + kFilesInDesktopMode;
}

// The portal's files page, in desktop mode (not an external cloud's).
std::wstring FilesPageInDesktopMode(CCefView_Private&, IViewServices*, const CPortalNavigation& n) {
  if (n.externalCloud || !EndsWith(NSLocaleFree::AsciiLower(n.url), L"/products/files/"))
    return std::wstring();
  return n.url + L"?desktop=true";
}

// In order: the first that applies ends the navigation.
constexpr PortalLoginStep kPortalLoginSteps[] = {AuthPageInDesktopMode, TokenHandOver,
                                                 LoginPageInDesktopMode, PortalRootToFiles,
                                                 FilesPageInDesktopMode};

// --- links a page opens ---

// What the link policy reads of the view, taken at once.
struct CLinkView {
  bool externalCloud = false;
  bool pendingSave = false;  // a save-dialog answer is pending: no download starts
  std::wstring providerId;
  std::wstring providerPattern;
};

CLinkView ReadLinkView(CCefView_Private* view) {
  CLinkView state;
  if (!view) return state;
  std::lock_guard<std::mutex> guard(view->m_lock);
  state.externalCloud = view->m_bExternalCloud;
  state.providerId = view->m_sExternalCloudId;
  state.providerPattern = view->m_sExternalCloudPattern;
  state.pendingSave = view->m_oDocWork.saveDialogPending;
  return state;
}

// The url lowered for the tests below; outside an external cloud a portal's ".aspx?"
// and ".ashx?" pages read like their short forms.
std::wstring LinkProbe(const std::wstring& url, bool externalCloud) {
  std::wstring probe = NSLocaleFree::AsciiLower(url);
  if (!externalCloud) {
    NSStringUtils::string_replace(probe, L".aspx?", L"?");
    NSStringUtils::string_replace(probe, L".ashx?", L"?");
  }
  return probe;
}

bool ContainsAny(const std::wstring& text, std::initializer_list<const wchar_t*> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&text](const wchar_t* part) { return Contains(text, part); });
}

bool IsDownloadLink(const std::wstring& probe) {
  return ContainsAny(probe, {L"filehandler?action=download", L"filehandler?action=view",
                             L"filehandler?action=bulk"});
}

// A portal document, or a provider's editor page in an external-cloud view; the
// latter's url is marked with the provider for the new view.
bool TakeAsDocument(std::wstring& url, const std::wstring& probe, const CLinkView& state) {
  if (ContainsAny(probe, {L"files/doceditor?fileid", L"files/httphandlers/filehandler?action="}))
    return true;
  if (!state.externalCloud || !UrlMatchesPattern(probe, state.providerPattern)) return false;
  url += L"desktop_editor_cloud_type_external=" + state.providerId + L"_ext_id";
  return true;
}

bool StartLinkDownload(const CNavigationContext& c, const CLinkView& state,
                       const std::wstring& url) {
  const CViewUse view = c.publicView();
  if (view && c.listener() && !state.pendingSave) view->StartDownload(url);
  return true;
}

// The id of a view that already shows url.
bool FindViewShowing(IViewServices& services, const std::wstring& url, int* found) {
  for (const CViewUse& other : services.Views().UseAll()) {
    if (other->GetUrl() == url || other->GetOriginalUrl() == url ||
        other->GetUrlAsLocal() == url) {
      *found = other->GetId();
      return true;
    }
  }
  return false;
}

// The document opens as a new tab of the host; the page of browser opened it.
bool OpenDocumentTab(const CNavigationContext& c, CefRefPtr<CefBrowser> browser,
                     std::wstring& url, bool background) {
  url += Contains(url, L"?") ? L"&placement=desktop" : L"?placement=desktop";
  if (!c.listener()) return true;
  auto* record = new CKelCreateTab();
  record->put_Url(url);
  record->put_Active(!background);
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  c.services->AddPendingNewTab(url, main ? main->GetURL().ToWString() : std::wstring());
  int id = -1;
  if (FindViewShowing(*c.services, url, &id)) record->put_IdEqual(id);
  c.view->RaiseToHost(MenuEventType::OpenInNewTab, record);
  return true;
}

// Dropped links: those of views that show no pages of their own, blank pages, and a
// portal's editor page without a document.
bool IsDroppedLink(CefViewWrapperType type, const CLinkView& state, const std::wstring& probe,
                   const std::wstring& url) {
  if (type != cvwtSimple && type != cvwtEditor) return true;
  if (StartsWith(url, L"about:blank")) return true;
  return type == cvwtSimple && !state.externalCloud && EndsWith(probe, L"products/files/doceditor");
}

// Any other link leaves the program as an external link.
bool OpenOutside(const CNavigationContext& c, const CLinkView& state, const std::wstring& probe,
                 std::wstring& url) {
  CefViewWrapperType type;
  {
    // Let go before the host is told below.
    const CViewUse view = c.publicView();
    if (!view) return true;
    type = view->GetType();
  }
  if (IsDroppedLink(type, state, probe, url)) return true;
  if (type == cvwtEditor) ResolveAgainstLocalDocument(*c.view, url);
  if (!c.listener()) return true;
  auto* record = new CKelOnOpenExternalLink();
  record->put_Url(url);
  record->put_Id(c.view->m_nViewId);
  c.view->RaiseToHost(MenuEventType::OpenExternalLink, record);
  return true;
}

}  // namespace

void CKelClientHandler::Load(CefRefPtr<CCefView_Private> view, const std::wstring& url) {
  WithView(view, [url](CCefView& v) { v.load(url); });
}

bool CKelClientHandler::MailtoRule(CefRefPtr<CefFrame> frame, const std::wstring& url) {
  if (!StartsWith(url, L"mailto")) return false;
  // The address becomes a new window, which leaves as an external link. Written as
  // a script string, so no address can add script of its own.
  if (frame)
    frame->ExecuteJavaScript(
        "window.open(" + JsStringLiteral(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(url)) +
            ");",
        frame->GetURL(), 0);
  return true;
}

bool CKelClientHandler::PortalLoginRule(CefRefPtr<CCefView_Private> view, const std::wstring& url) {
  IViewServices* services = Services(view);
  CPortalNavigation navigation;
  navigation.url = url;
  if (!NotePortalNavigation(*view, navigation)) return false;
  for (PortalLoginStep step : kPortalLoginSteps) {
    const std::wstring target = step(*view, services, navigation);
    if (target.empty()) continue;
    Load(view, target);
    return true;
  }
  return false;
}

bool CKelClientHandler::LocalFileRule(CefRefPtr<CCefView_Private> view, CefRefPtr<CefFrame> frame,
                                      const std::wstring& url) {
  // A scheme is read without regard to case, and "file:/" names a local file as well.
  if (!frame || !frame->IsMain() || m_nNavigations < 1 ||
      !StartsWith(NSLocaleFree::AsciiLower(url.substr(0, 5)), L"file:"))
    return false;
  std::wstring current;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    current = view->m_sUrl;
  }
  return ComparableUrl(url) != ComparableUrl(current);
}

void CKelClientHandler::AfterLetThrough(CefRefPtr<CCefView_Private> view) {
  m_bResizeAfterLoad = true;
  WithView(view, [](CCefView& v) {
    v.moveEvent();
    v.focus(true);
  });
}

bool CKelClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefRequest> request, bool isRedirect) {
  KEL_CHECK_THREAD(TID_UI);
  const std::wstring url = request ? request->GetURL().ToWString() : std::wstring();
  if (MailtoRule(frame, url)) return true;
  CefRefPtr<CCefView_Private> view = View();
  if (view && PortalLoginRule(view, url)) return true;
  if (view && LocalFileRule(view, frame, url)) return true;
  ++m_nNavigations;
  if (view && view->LiveViewType() == cvwtSimple) {
    std::wstring target = url;
    if (OpenUrl(target, true, false, false)) return true;
  }
  if (client::ClientHandler::OnBeforeBrowse(browser, frame, request, isRedirect)) return true;
  AfterLetThrough(view);
  return false;
}

bool CKelClientHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                      const CefString& targetUrl, const CefString&,
                                      cef_window_open_disposition_t targetDisposition, bool,
                                      const CefPopupFeatures&, CefWindowInfo&,
                                      CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
  KEL_CHECK_THREAD(TID_UI);
  std::wstring url = targetUrl.ToWString();
  OpenUrl(url, false, targetDisposition == WOD_NEW_BACKGROUND_TAB, false);
  return true;
}

bool CKelClientHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         const CefString& targetUrl, int targetDisposition, bool) {
  KEL_CHECK_THREAD(TID_UI);
  std::wstring url = targetUrl.ToWString();
  OpenUrl(url, false, targetDisposition == WOD_NEW_BACKGROUND_TAB, true);
  return true;
}

bool CKelClientHandler::OpenUrl(std::wstring& url, bool openAsTab, bool background, bool fromTab) {
  CNavigationContext c;
  c.view = View();
  c.services = Services(c.view);
  const CLinkView state = ReadLinkView(c.view.get());
  const std::wstring probe = LinkProbe(url, state.externalCloud);
  const bool document = TakeAsDocument(url, probe, state);
  if (IsDownloadLink(probe)) return StartLinkDownload(c, state, url);
  if (document) return OpenDocumentTab(c, m_pBrowser, url, background);
  if (openAsTab || fromTab) return false;
  return OpenOutside(c, state, probe, url);
}
