// A renderer of the framework layer alone: it answers "echo" messages with
// "echo_ret" carrying the same arguments (through its browser when it serves one),
// "describe" with its browser's id, main frame id and url, "make_frames" with
// sub-frames "left" (below the main frame) and "inner" (below left), then
// "frames_made", and "send_untagged" with a message that names no frame. Every
// script context has sendToBrowser(name, text), which sends through the browser.
#define KEL_CEF_TESTING
#include <cef/cef_app.h>
#include <cef/test/cef_page_testing.h>
#include <cef/test/cef_test_harness.h>

#include <kel_test/FailingThreadStarts.h>

#include <cstdlib>
#include <memory>

namespace {

class SendToBrowser : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&, CefString&) override {
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    if (!browser || arguments.size() < 2) return false;
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(arguments[0]->GetStringValue());
    m->GetArgumentList()->SetString(0, arguments[1]->GetStringValue());
    browser->SendProcessMessage(PID_BROWSER, m);
    return true;
  }
};

class EchoApp : public CefApp, public CefRenderProcessHandler {
 public:
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    context->GetGlobal()->SetValue("sendToBrowser",
                                   CefV8Value::CreateFunction("sendToBrowser", new SendToBrowser),
                                   V8_PROPERTY_ATTRIBUTE_NONE);
  }

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) override {
    extraInfo->SetString(extraInfo->GetSize(), "added-by-renderer");
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    if (source != PID_BROWSER) return false;
    if (message->GetName() == CefString("describe") && browser) {
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("described");
      reply->GetArgumentList()->SetInt(0, browser->GetIdentifier());
      reply->GetArgumentList()->SetInt(1,
                                       static_cast<int>(browser->GetMainFrame()->GetIdentifier()));
      reply->GetArgumentList()->SetString(2, browser->GetMainFrame()->GetURL());
      return browser->SendProcessMessage(PID_BROWSER, reply);
    }
    if (message->GetName() == CefString("make_frames") && browser) {
      CefRefPtr<CefFrame> left =
          CefCreateSubFrameForTests(browser->GetMainFrame(), "left", "https://a.example/left");
      CefCreateSubFrameForTests(left, "inner", "https://a.example/inner");
      return browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("frames_made"));
    }
    if (message->GetName() == CefString("send_untagged"))
      return CefSendToBrowserForTests(CefProcessMessage::Create("untagged"));
    if (message->GetName() != CefString("echo")) return false;
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("echo_ret");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (size_t i = 0; i < args->GetSize(); ++i) {
      switch (args->GetType(i)) {
        case VTYPE_STRING:
          reply->GetArgumentList()->SetString(i, args->GetString(i));
          break;
        case VTYPE_INT:
          reply->GetArgumentList()->SetInt(i, args->GetInt(i));
          break;
        case VTYPE_BOOL:
          reply->GetArgumentList()->SetBool(i, args->GetBool(i));
          break;
        case VTYPE_DOUBLE:
          reply->GetArgumentList()->SetDouble(i, args->GetDouble(i));
          break;
        default:
          reply->GetArgumentList()->SetNull(i);
      }
    }
    return browser ? browser->SendProcessMessage(PID_BROWSER, reply)
                   : CefSendToBrowserForTests(reply);
  }
};

}  // namespace

int main() {
  // A renderer without a thread to be had, for the tests of its start: every start fails.
  std::unique_ptr<kel_test::FailingThreadStarts> noThreads;
  if (std::getenv("KEL_TEST_RENDERER_WITHOUT_THREADS"))
    noThreads = std::make_unique<kel_test::FailingThreadStarts>();
  CefRefPtr<EchoApp> app = new EchoApp();
  return CefExecuteProcess(CefMainArgs(), app.get(), nullptr);
}
