// The renderer-side bridge's delegate of the renderer client app: builds
// window.KelWorkbench in every script context and answers the browser process's
// messages to pages. Renderer main thread only.
#pragma once

#include "ClientApp.h"

#include <cef/cef_message_router.h>

#include <memory>

// Renderer edition hook: the base releases what it is given and answers false.
class CApplicationRendererAdditionalBase {
 public:
  virtual ~CApplicationRendererAdditionalBase() = default;
  virtual bool OnProcessMessage(CefRefPtr<client::ClientAppRenderer> app,
                                CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) {
    (void)app, (void)browser, (void)sourceProcess, (void)message;
    return false;
  }
  // The HTML text shown when a renderer fails; none in this edition.
  virtual std::string GetCrashPageText() { return std::string(); }
};

// The edition's hook; this edition has only the base. The caller owns it.
CApplicationRendererAdditionalBase* CreateRendererAdditional();

namespace kel_client_renderer {

class ClientRenderDelegate : public client::ClientAppRenderer::Delegate {
 public:
  ClientRenderDelegate();
  ~ClientRenderDelegate() override;

  void OnWebKitInitialized(CefRefPtr<client::ClientAppRenderer> app) override;
  // Builds window.KelWorkbench bound to a fresh handler, runs the start-up
  // scripts in the frame and tells the browser process ("on_js_context_created").
  void OnContextCreated(CefRefPtr<client::ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<client::ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override;
  void OnFocusedNodeChanged(CefRefPtr<client::ClientAppRenderer>, CefRefPtr<CefBrowser>,
                            CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode>) override {}
  // Browser-to-page messages; the names no row handles go to the edition hook,
  // then to the message router.
  bool OnProcessMessageReceived(CefRefPtr<client::ClientAppRenderer> app,
                                CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

  bool GetEditorApiFlag() const { return editorApi_; }
  bool GetViewerDocumentFlag() const { return viewerDocument_; }
  CefRefPtr<CefMessageRouterRendererSide> GetMessageRouter() const { return router_; }

  // The start-up script that every frame runs first.
  static std::string StartupScript();

 private:
  // Runs the row of a known name; false for a name no row handles.
  bool HandlePageMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message,
                         bool* passOn);

  CefRefPtr<CefMessageRouterRendererSide> router_;
  std::unique_ptr<CApplicationRendererAdditionalBase> additional_;
  bool editorApi_ = false;
  bool viewerDocument_ = false;
};

}  // namespace kel_client_renderer
