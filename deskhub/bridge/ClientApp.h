// The client apps: the application object each process of the core hands to the
// browser framework. The browser, renderer and other variants answer the
// framework's process-level callbacks; renderers forward theirs to delegates.
#pragma once

#include <cef/cef_app.h>

#include <set>
#include <vector>

// 0 browser, 1 renderer, 3 other.
enum ClientProcessKind {
  ClientProcessKind_Browser = 0,
  ClientProcessKind_Renderer = 1,
  ClientProcessKind_Other = 3
};

namespace client {

class ClientApp : public CefApp {
 public:
  // By the "type" switch: none is the browser, "renderer" a renderer, any other
  // value (the empty one too) another process.
  static ClientProcessKind GetProcessKind(CefRefPtr<CefCommandLine> commandLine);

  // Every process: registers the "veveveduve" scheme (standard, not local, not
  // display-isolated).
  void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) override;

 protected:
  std::vector<CefString> cookieable_schemes_;  // stays empty
};

class ClientAppBrowser : public ClientApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  // Hands the (empty) cookie-scheme list to the global cookie manager.
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine>) override {}
  CefRefPtr<CefPrintHandler> GetPrintHandler() override { return print_handler_; }

 private:
  CefRefPtr<CefPrintHandler> print_handler_;
};

class ClientAppOther : public ClientApp {};

class ClientAppRenderer : public ClientApp, public CefRenderProcessHandler {
 public:
  // The renderer-side bridge; every operation takes the app first and defaults to
  // doing nothing (false and empty answers).
  class Delegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnRenderThreadCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefListValue>) {}
    virtual void OnWebKitInitialized(CefRefPtr<ClientAppRenderer>) {}
    virtual void OnBrowserCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) {}
    virtual void OnBrowserDestroyed(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) {}
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<ClientAppRenderer>) {
      return nullptr;
    }
    virtual bool OnBeforeNavigation(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>,
                                    CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, NavigationType,
                                    bool) {
      return false;
    }
    virtual void OnContextCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>,
                                  CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
    virtual void OnContextReleased(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>,
                                   CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
    virtual void OnUncaughtException(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>,
                                     CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                                     CefRefPtr<CefV8Exception>, CefRefPtr<CefV8StackTrace>) {}
    virtual void OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>,
                                      CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode>) {}
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>,
                                          CefProcessId, CefRefPtr<CefProcessMessage>) {
      return false;
    }
  };
  typedef std::vector<CefRefPtr<Delegate>> DelegateSet;

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
  bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefRequest> request, NavigationType navigationType,
                          bool isRedirect) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stackTrace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

 protected:
  DelegateSet delegates_;  // filled at construction
};

}  // namespace client

// Adds the renderer-side bridge's delegate to the renderer app's delegate set.
void CreateRenderDelegates(client::ClientAppRenderer::DelegateSet& delegates);
