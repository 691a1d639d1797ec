// Process-level callbacks of a renderer process; all run on its main thread.
#pragma once

#include <cef/cef_browser.h>
#include <cef/cef_dom.h>
#include <cef/cef_load_handler.h>
#include <cef/cef_request.h>
#include <cef/cef_v8.h>

// Gives a renderer's client a set of hooks with do-nothing defaults, so a subclass overrides just
// the ones it needs. The hooks follow a lifetime: process start, then browsers, then the script
// context of each frame, with created and destroyed or released calls in pairs. The two that
// return bool let the client step in, and both answer false by default.
class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  // Once, before any page runs, with the list the browser process filled in.
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) { (void)extraInfo; }
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
  // Counterpart of OnBrowserCreated: an override that kept the browser drops its reference here,
  // since a held CefRefPtr keeps the object alive.
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, NavigationType navigationType,
                                  bool isRedirect) {
    (void)browser, (void)frame, (void)request, (void)navigationType, (void)isRedirect;
    // False lets the navigation go ahead; an override answers true to cancel it.
    return false;
  }
  // CefPage::AddFrame calls this after installing the host and before LoadHtml can be given the
  // frame, so bindings added here are there for the page's first script.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context,
                                   CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {
    (void)browser, (void)frame, (void)context, (void)exception, (void)stackTrace;
  }
  // node can be null when focus leaves without another node taking it, so an override checks it
  // first.
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {
    (void)browser, (void)frame, (void)node;
  }
  // A message from the browser process; answer true when handled. Without pages
  // in this layer the browser is null.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)sourceProcess, (void)message;
    return false;
  }
};
