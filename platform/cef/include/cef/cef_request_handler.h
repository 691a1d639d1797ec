// The client's say over the loads its pages make.
#pragma once

#include <cef/cef_base.h>
#include <cef/cef_browser.h>

// Browser process, UI thread. The host's own navigations (CreateBrowser, LoadURL) are
// not asked; what pages load by themselves is: frame documents, scripts, requests.
class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  // page is the frame whose document asks for url. False refuses the load: the page
  // sees ERR_ACCESS_DENIED.
  virtual bool OnBeforePageLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> page,
                                const CefString& url) {
    (void)browser, (void)page, (void)url;
    return true;
  }
};
