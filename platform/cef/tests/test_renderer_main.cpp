// A renderer of the framework layer alone: it answers "echo" messages with
// "echo_ret" carrying the same arguments (through its browser when it serves one),
// and "describe" with its browser's id, main frame id and url.
#define KEL_CEF_TESTING
#include <cef/cef_app.h>
#include <cef/test/cef_test_harness.h>

namespace {

class EchoApp : public CefApp, public CefRenderProcessHandler {
 public:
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
  CefRefPtr<EchoApp> app = new EchoApp();
  return CefExecuteProcess(CefMainArgs(), app.get(), nullptr);
}
