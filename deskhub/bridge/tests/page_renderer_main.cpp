// A renderer program for the bridge's process test: it runs the render delegate and
// opens pages on request. "test_open_page" (address, html of the editor frame)
// opens a page with a main frame (1) and an editor frame (2); "test_eval" (frame
// id, code) answers "test_eval_ret" with the script's value as text. Every other
// message goes to the delegate, with the open page as browser.
#define KEL_CEF_TESTING
#include "bridge/RenderDelegate.h"
#include "bridge/RendererProperties.h"
#include "bridge/tests/DelegateForwarder.h"

#include <cef/cef_app.h>
#include <cef/test/cef_page_testing.h>
#include <cef/test/cef_test_harness.h>

namespace {

class PageRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) override {
    std::vector<std::string> entries;
    for (size_t i = 0; i < extraInfo->GetSize(); ++i)
      entries.push_back(extraInfo->GetString(i).ToString());
    GetRendererProperties().StoreStartupProperties(entries);
  }
  void OnWebKitInitialized() override { delegate_->OnWebKitInitialized(nullptr); }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    const std::string name = message->GetName().ToString();
    bool handled = true;
    if (name == "test_open_page") {
      page_ = CefCreatePageForTests(
          1, new DelegateForwarder(delegate_),
          [](CefRefPtr<CefFrame>, CefRefPtr<CefProcessMessage> m) { CefSendToBrowserForTests(m); },
          nullptr);
      CefAddFrameForTests(page_, 1, "", args->GetString(0), -1);
      CefRefPtr<CefFrame> editor =
          CefAddFrameForTests(page_, 2, "frameEditor", args->GetString(0), 1);
      CefLoadHtmlForTests(editor, args->GetString(1).ToString());
    } else if (name == "test_eval") {
      CefRefPtr<CefFrame> frame = page_ ? page_->GetFrame(int64_t{args->GetInt(0)}) : nullptr;
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("test_eval_ret");
      CefRefPtr<CefV8Value> r;
      CefRefPtr<CefV8Exception> e;
      if (frame && frame->GetV8Context() &&
          frame->GetV8Context()->Eval(args->GetString(1), "", 0, r, e))
        reply->GetArgumentList()->SetString(0, r->GetStringValue());
      CefSendToBrowserForTests(reply);
    } else {
      handled = delegate_->OnProcessMessageReceived(nullptr, page_.get(), source, message);
    }
    if (page_) CefAdvanceClockForTests(page_, 0);
    return handled;
  }

 private:
  CefRefPtr<kel_client_renderer::ClientRenderDelegate> delegate_ =
      new kel_client_renderer::ClientRenderDelegate();
  CefRefPtr<CefBrowser> page_;
};

}  // namespace

int main() {
  CefRefPtr<PageRendererApp> app = new PageRendererApp();
  return CefExecuteProcess(CefMainArgs(), app.get(), nullptr);
}
