// A renderer-side page whose contexts are announced to a render delegate, as the
// renderer client app does; for the bridge's tests.
#pragma once

#include "bridge/NativeV8Handler.h"
#include "bridge/RenderDelegate.h"

#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DelegateForwarder : public CefRenderProcessHandler {
 public:
  explicit DelegateForwarder(CefRefPtr<kel_client_renderer::ClientRenderDelegate> d) : d_(d) {}
  void OnContextCreated(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                        CefRefPtr<CefV8Context> c) override {
    d_->OnContextCreated(nullptr, b, f, c);
  }

 private:
  CefRefPtr<kel_client_renderer::ClientRenderDelegate> d_;
};

class BridgePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kel_client_renderer::ResetProcessAccessListForTests();
    delegate->OnWebKitInitialized(nullptr);
  }
  void TearDown() override { kel_client_renderer::ResetProcessAccessListForTests(); }

  // A main frame (id 1) and, when asked, sub-frames "frameEditor" (2) and "side" (3).
  void OpenPage(const std::string& url, bool subFrames = true) {
    main = CefAddFrameForTests(page, 1, "", url, -1);
    if (subFrames) {
      editor = CefAddFrameForTests(page, 2, "frameEditor", url + "#editor", 1);
      side = CefAddFrameForTests(page, 3, "side", url + "#side", 1);
    }
  }

  std::string Eval(CefRefPtr<CefFrame> frame, const std::string& code) {
    CefRefPtr<CefV8Value> r;
    CefRefPtr<CefV8Exception> e;
    if (!frame->GetV8Context()->Eval(code, "", 0, r, e))
      return "error: " + e->GetMessage().ToString();
    if (r->IsString()) return r->GetStringValue().ToString();
    if (r->IsBool()) return r->GetBoolValue() ? "true" : "false";
    if (r->IsInt()) return std::to_string(r->GetIntValue());
    return r->IsUndefined() ? "undefined" : "?";
  }

  CefRefPtr<kel_client_renderer::ClientRenderDelegate> delegate =
      new kel_client_renderer::ClientRenderDelegate();
  std::vector<CefRefPtr<CefProcessMessage>> sent;
  CefRefPtr<CefBrowser> page = CefCreatePageForTests(
      7, new DelegateForwarder(delegate),
      [this](CefRefPtr<CefFrame>, CefRefPtr<CefProcessMessage> m) { sent.push_back(m); }, nullptr);
  CefRefPtr<CefFrame> main, editor, side;
};
