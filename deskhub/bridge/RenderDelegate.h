// The renderer-side bridge's delegate of the renderer client app, and the renderer
// edition hook it asks about messages nobody recognised. This form recognises no
// message yet: pages and scripts arrive with the page bridge.
#pragma once

#include "host/ClientApp.h"

#include <memory>

// Renderer edition hook: the base releases what it is given and answers false.
class CApplicationRendererAdditionalBase {
 public:
  virtual ~CApplicationRendererAdditionalBase() = default;
  virtual bool OnProcessMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)frame, (void)sourceProcess, (void)message;
    return false;
  }
};

class ClientRenderDelegate : public client::ClientAppRenderer::Delegate {
 public:
  ClientRenderDelegate() : m_pAdditional(std::make_unique<CApplicationRendererAdditionalBase>()) {}

  bool OnProcessMessageReceived(CefRefPtr<client::ClientAppRenderer> app,
                                CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  std::unique_ptr<CApplicationRendererAdditionalBase> m_pAdditional;
};
