// The navigation and link policy of a view's pages: mail addresses, the portal
// login of an own cloud, local pages that may not wander, and links that become
// tabs, downloads or external links. Popups never open inside the core.
#include "ClientHandler_p.h"

#include <cef/cef_parser.h>
#include <cef/cef_thread_rules.h>

#include <tessel/File.h>
#include <tessel/ScriptLiteral.h>

#include "CefView_p.h"
#include "NavigationUrls.h"
#include "ViewServices.h"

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

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// The view of the page (loads and downloads go through it) and its manager's services.
struct CNavigationContext {
  CefRefPtr<CCefView_Private> view;
  IViewServices* services = nullptr;
  CCefView* publicView() const { return view ? view->m_pView : nullptr; }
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
  const size_t slash = localPath.find_last_of(L"/\\");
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
  std::wstring portal;
  bool externalCloud, first;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    if (!view->m_bOwnCloud) return false;
    first = view->m_bFirstNavigation;
    if (first) {
      view->m_sPortalAddress = GetUrlBase(url, false);
      view->m_bFirstNavigation = false;
    }
    portal = view->m_sPortalAddress;
    externalCloud = view->m_bExternalCloud;
    if (!first && !portal.empty() && !EndsWith(url, portal + L"/auth.aspx")) {
      const std::wstring host = GetUrlBase(url, false);
      if (!host.empty() && host != portal) view->m_setLoginHosts.insert(host);
    }
  }
  auto hosts = [&] {
    std::lock_guard<std::mutex> guard(view->m_lock);
    return view->m_setLoginHosts;
  };
  if (!first && !portal.empty() && EndsWith(url, portal + L"/auth.aspx")) {
    Load(view, L"sso:" + url + L"?desktop=true");
    return true;
  }
  const size_t token = url.find(L"?token=");
  if (token != std::wstring::npos) {
    const std::wstring portalUrl = url.substr(0, token);
    if (services && services->GetEventListener()) {
      auto* record = new CKelSSOToken();
      record->put_Url(portalUrl);
      record->put_Token(url.substr(token + 7));
      view->RaiseToHost(MenuEventType::SsoToken, record);
    }
    if (!portal.empty()) LogoutLoginHosts(services, hosts(), portal, false);
    Load(view, portalUrl + L"Products/Files/?desktop=true");
    return true;
  }
  if (!portal.empty() && Contains(url, portal + L"/auth.aspx?sup=") && !Contains(url, L"desktop=true")) {
    std::wstring login = url + (EndsWith(url, L"&") ? L"desktop=true" : L"&desktop=true");
    LogoutLoginHosts(services, hosts(), portal, true);
    Load(view, L"sso:" + login);
    return true;
  }
  const size_t slashes = url.find(L"//");
  const std::wstring afterScheme = slashes == std::wstring::npos ? url : url.substr(slashes + 2);
  if (!portal.empty() && StartsWith(portal + L"/", afterScheme) && !Contains(url, L"desktop=true")) {
    const std::wstring root = EndsWith(url, L"/") ? url : url + L"/";
    Load(view, root + L"Products/Files/?desktop=true");
    return true;
  }
  if (!externalCloud && EndsWith(LowerAscii(url), L"/products/files/")) {
    Load(view, url + L"?desktop=true");
    return true;
  }
  return false;
}

bool CKelClientHandler::LocalFileRule(CefRefPtr<CCefView_Private> view, CefRefPtr<CefFrame> frame,
                                      const std::wstring& url) {
  if (!frame || !frame->IsMain() || m_nNavigations < 1 || !StartsWith(url, L"file://"))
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
  if (view && view->m_pView && view->m_pView->GetType() == cvwtSimple) {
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
  CCefView* view = c.publicView();
  bool externalCloud = false, pendingSave = false;
  std::wstring providerId, providerPattern;
  if (c.view) {
    std::lock_guard<std::mutex> guard(c.view->m_lock);
    externalCloud = c.view->m_bExternalCloud;
    providerId = c.view->m_sExternalCloudId;
    providerPattern = c.view->m_sExternalCloudPattern;
    pendingSave = c.view->m_oDocWork.saveDialogPending;
  }
  std::wstring probe = LowerAscii(url);
  if (!externalCloud) {
    ReplaceAll(probe, L".aspx?", L"?");
    ReplaceAll(probe, L".ashx?", L"?");
  }
  bool document = Contains(probe, L"files/doceditor?fileid") ||
                  Contains(probe, L"files/httphandlers/filehandler?action=");
  if (!document && externalCloud && UrlMatchesPattern(probe, providerPattern)) {
    document = true;
    url += L"desktop_editor_cloud_type_external=" + providerId + L"_ext_id";
  }
  const bool download = Contains(probe, L"filehandler?action=download") ||
                        Contains(probe, L"filehandler?action=view") ||
                        Contains(probe, L"filehandler?action=bulk");
  NSEditorApi::CKelCefMenuEventListener* listener = c.services ? c.services->GetEventListener() : nullptr;
  auto startDownload = [&] {
    if (view && listener && !pendingSave) view->StartDownload(url);
    return true;
  };
  if (openAsTab || document) {
    if (download) return startDownload();
    if (!document) return false;
    url += Contains(url, L"?") ? L"&placement=desktop" : L"?placement=desktop";
    if (!listener) return true;
    auto* record = new CKelCreateTab();
    record->put_Url(url);
    record->put_Active(!background);
    CefRefPtr<CefFrame> main = m_pBrowser ? m_pBrowser->GetMainFrame() : nullptr;
    c.services->AddPendingNewTab(url, main ? main->GetURL().ToWString() : std::wstring());
    for (int id : c.services->GetViewsId()) {
      CCefView* other = c.services->GetViewById(id);
      if (other && (other->GetUrl() == url || other->GetOriginalUrl() == url ||
                    other->GetUrlAsLocal() == url)) {
        record->put_IdEqual(id);
        break;
      }
    }
    c.view->RaiseToHost(MenuEventType::OpenInNewTab, record);
    return true;
  }
  if (download) return startDownload();
  if (fromTab) return false;
  if (!view || (view->GetType() != cvwtSimple && view->GetType() != cvwtEditor)) return true;
  if (StartsWith(url, L"about:blank")) return true;
  if (view->GetType() == cvwtSimple && !externalCloud && EndsWith(probe, L"products/files/doceditor"))
    return true;
  if (view->GetType() == cvwtEditor) ResolveAgainstLocalDocument(*c.view, url);
  if (!listener) return true;
  auto* record = new CKelOnOpenExternalLink();
  record->put_Url(url);
  record->put_Id(view->GetId());
  c.view->RaiseToHost(MenuEventType::OpenExternalLink, record);
  return true;
}
