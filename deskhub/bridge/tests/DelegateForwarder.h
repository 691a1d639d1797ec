// Test helper: announces a page's script contexts to a render delegate, as the
// renderer client app does.
#pragma once

#include "bridge/RenderDelegate.h"

#include <cef/cef_render_process_handler.h>

class DelegateForwarder : public CefRenderProcessHandler {
 public:
  explicit DelegateForwarder(CefRefPtr<kel_client_renderer::ClientRenderDelegate> delegate)
      : delegate_(delegate) {}
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    delegate_->OnContextCreated(nullptr, browser, frame, context);
  }

 private:
  CefRefPtr<kel_client_renderer::ClientRenderDelegate> delegate_;
};
