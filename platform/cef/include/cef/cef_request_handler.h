// The client's say over the loads its pages make.
#pragma once

#include <cef/cef_base.h>
#include <cef/cef_browser.h>
#include <cef/cef_resource_handler.h>

// Browser process, UI thread unless a method says otherwise. The host's own navigations (CreateBrowser, LoadURL) are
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
  // IO thread, before any scheme handler, file or network is asked: a handler that
  // answers this load of the page itself, or null to let the framework load it.
  // Asked for the first step of every load a page makes (documents, linked scripts,
  // requests), not for the steps of a redirect.
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                           CefRefPtr<CefFrame> frame,
                                                           CefRefPtr<CefRequest> request) {
    (void)browser, (void)frame, (void)request;
    return nullptr;
  }
};
