// The client's say over the loads its pages make.
#pragma once

#include <cef/cef_base.h>
#include <cef/cef_browser.h>
#include <cef/cef_resource_handler.h>
#include <cef/cef_ssl_info.h>

// Answers a request the framework holds back (quota, certificate errors).
class CefRequestCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

enum cef_termination_status_t {
  TS_ABNORMAL_TERMINATION = 0,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
};

// Browser process, UI thread unless a method says otherwise. The host's own navigations (CreateBrowser, LoadURL) are
// not asked; what pages load by themselves is: frame documents, scripts, requests.
class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  // A frame is about to navigate to the request's url (links, forms, scripts that set
  // location, LoadURL). True cancels it: the frame keeps its document and hears no
  // load error.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool isRedirect) {
    (void)browser, (void)frame, (void)request, (void)isRedirect;
    return false;
  }
  // A link asks to open in another tab or window (its disposition). True means the
  // client dealt with it and the browser does nothing.
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                const CefString& targetUrl, int targetDisposition,
                                bool userGesture) {
    (void)browser, (void)frame, (void)targetUrl, (void)targetDisposition, (void)userGesture;
    return false;
  }
  // A page asks for persistent storage of newSize bytes. True when the client answers
  // through the callback.
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& originUrl,
                              int64_t newSize, CefRefPtr<CefRequestCallback> callback) {
    (void)browser, (void)originUrl, (void)newSize, (void)callback;
    return false;
  }
  // An address of a scheme the framework does not know; allowOsExecution set to
  // true hands it to the operating system.
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                   bool& allowOsExecution) {
    (void)browser, (void)url, (void)allowOsExecution;
  }
  // A main frame's secure load met a certificate it cannot trust (certError is the
  // net error, sslInfo the status and the chain the server sent). The load is
  // cancelled either way: the frame hears OnLoadError with ERR_ABORTED (-3), so that
  // what the handler loaded into it stays; the callback grants nothing here.
  // Loads of sub-frames, scripts and requests fail with the certificate's net error.
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser, int certError,
                                  const CefString& requestUrl, CefRefPtr<CefSSLInfo> sslInfo,
                                  CefRefPtr<CefRequestCallback> callback) {
    (void)browser, (void)certError, (void)requestUrl, (void)sslInfo, (void)callback;
    return false;
  }
  // The browser's renderer ended without being asked to (crashed, killed). The
  // browser stays; a LoadURL of its main frame starts a new renderer.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                         cef_termination_status_t status) {
    (void)browser, (void)status;
  }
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
