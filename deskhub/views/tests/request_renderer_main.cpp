// The renderer of the page-request tests: the product's renderer client app with
// the bridge's delegate, plus what a test needs to act as the page.
//
// In every frame, window.__kelTest:
//   send(name, args)  sends a process message from this frame; args is an array of
//                     strings, booleans, whole numbers (int) and {double: x} (double)
//   seen              calls the page's callbacks recorded, as [name, arg, ...]
//   record(name)      a function that appends [name, its arguments...] to seen
// Messages from the browser process that only this program knows (each answered by
// "kel_test_ret" [0] token, [1] text, [2] bool ok, sent from the main frame):
//   "kel_test_eval"      [0] token, [1] frame name ("" main), [2] code: the value as text
//   "kel_test_console"   [0] token: every console line of the page, '\n' after each
//   "kel_test_received"  [0] token: every other message this renderer got since the
//                        last ask, as a JSON array of [name, arg, ...]
//   "kel_test_add_frame" [0] token, [1] name, [2] url: a child frame of the main frame,
//                        reported to the browser process, which loads the url; the
//                        text is its id
// Every other message goes to the product's renderer app.
#define KEL_CEF_TESTING
#include "bridge/ScriptText.h"
#include "host/KelClientApps.h"

#include <cef/cef_app.h>
#include <cef/cef_v8.h>
#include <cef/test/cef_page_testing.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char kHelperScript[] =
    "window.__kelTest.seen = [];"
    "window.__kelTest.record = function (name) { return function () {"
    "  var entry = [name];"
    "  for (var i = 0; i < arguments.length; ++i) entry.push(arguments[i]);"
    "  window.__kelTest.seen.push(entry); }; };";

// One message argument from a script value.
void AppendArgument(CefRefPtr<CefListValue> list, size_t index, CefRefPtr<CefV8Value> value) {
  if (value->IsString()) {
    list->SetString(index, value->GetStringValue());
  } else if (value->IsBool()) {
    list->SetBool(index, value->GetBoolValue());
  } else if (value->IsInt() || value->IsUInt()) {
    list->SetInt(index, value->GetIntValue());
  } else if (value->IsDouble()) {
    double d = value->GetDoubleValue();
    if (std::trunc(d) == d && std::fabs(d) < 2147483648.0)
      list->SetInt(index, static_cast<int>(d));
    else
      list->SetDouble(index, d);
  } else if (value->IsObject() && value->HasValue(CefString("double"))) {
    list->SetDouble(index, value->GetValue(CefString("double"))->GetDoubleValue());
  } else {
    list->SetNull(index);
  }
}

class SendHandler : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
    if (!frame || arguments.empty() || !arguments[0]->IsString()) {
      exception = "send(name, args) needs a name";
      return true;
    }
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(arguments[0]->GetStringValue());
    if (arguments.size() > 1 && arguments[1]->IsArray()) {
      CefRefPtr<CefV8Value> args = arguments[1];
      for (int i = 0; i < args->GetArrayLength(); ++i)
        AppendArgument(message->GetArgumentList(), static_cast<size_t>(i), args->GetValue(i));
    }
    retval = CefV8Value::CreateBool(frame->SendProcessMessage(PID_BROWSER, message));
    return true;
  }
};

std::string JsonValue(CefRefPtr<CefListValue> list, size_t i) {
  switch (list->GetType(i)) {
    case VTYPE_STRING:
      return JsStringLiteral(list->GetString(i).ToString());
    case VTYPE_INT:
      return std::to_string(list->GetInt(i));
    case VTYPE_BOOL:
      return list->GetBool(i) ? "true" : "false";
    case VTYPE_DOUBLE: {
      char number[40];
      std::snprintf(number, sizeof(number), "%.17g", list->GetDouble(i));
      return number;
    }
    default:
      return "null";
  }
}

std::string ValueText(CefRefPtr<CefV8Value> value) {
  if (!value || value->IsUndefined()) return "undefined";
  if (value->IsNull()) return "null";
  if (value->IsString()) return value->GetStringValue().ToString();
  if (value->IsBool()) return value->GetBoolValue() ? "true" : "false";
  if (value->IsInt()) return std::to_string(value->GetIntValue());
  if (value->IsDouble()) return std::to_string(value->GetDoubleValue());
  return "[object]";
}

class RequestRendererApp : public CKelClientAppRenderer {
 public:
  RequestRendererApp() : CKelClientAppRenderer({}) {}

  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override {
    browser_ = browser;
    CKelClientAppRenderer::OnBrowserCreated(browser);
  }

  // The page holds this app: letting go of the page ends the cycle.
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override {
    CKelClientAppRenderer::OnBrowserDestroyed(browser);
    browser_ = nullptr;
  }

  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    CKelClientAppRenderer::OnContextCreated(browser, frame, context);
    if (!context) return;
    context->Enter();
    CefRefPtr<CefV8Value> test = CefV8Value::CreateObject();
    test->SetValue("send", CefV8Value::CreateFunction("send", new SendHandler),
                   V8_PROPERTY_ATTRIBUTE_NONE);
    context->GetGlobal()->SetValue("__kelTest", test, V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
    CefRefPtr<CefV8Value> ignored;
    CefRefPtr<CefV8Exception> error;
    context->Eval(kHelperScript, "", 0, ignored, error);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string name = message->GetName().ToString();
    bool handled = true;
    if (name == "kel_test_eval")
      Eval(message->GetArgumentList());
    else if (name == "kel_test_console")
      Console(message->GetArgumentList());
    else if (name == "kel_test_add_frame")
      AddFrame(message->GetArgumentList());
    else if (name == "kel_test_received")
      Received(message->GetArgumentList());
    else
      handled = Deliver(browser, source, message);
    if (browser_) CefAdvanceClockForTests(browser_, 0);
    return handled;
  }

 private:
  void Answer(int token, const std::string& text, bool ok) {
    CefRefPtr<CefFrame> main = browser_ ? browser_->GetMainFrame() : nullptr;
    if (!main) return;
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("kel_test_ret");
    reply->GetArgumentList()->SetInt(0, token);
    reply->GetArgumentList()->SetString(1, text);
    reply->GetArgumentList()->SetBool(2, ok);
    main->SendProcessMessage(PID_BROWSER, reply);
  }

  void Eval(CefRefPtr<CefListValue> args) {
    const int token = args->GetInt(0);
    const CefString frameName = args->GetString(1);
    CefRefPtr<CefFrame> frame;
    if (browser_)
      frame = frameName.empty() ? browser_->GetMainFrame() : browser_->GetFrame(frameName);
    CefRefPtr<CefV8Context> context = frame ? frame->GetV8Context() : nullptr;
    if (!context) return Answer(token, "error: no frame " + frameName.ToString(), false);
    CefRefPtr<CefV8Value> value;
    CefRefPtr<CefV8Exception> error;
    if (!context->Eval(args->GetString(2), frame->GetURL(), 0, value, error))
      return Answer(token, "error: " + (error ? error->GetMessage().ToString() : ""), false);
    Answer(token, ValueText(value), true);
  }

  bool Deliver(CefRefPtr<CefBrowser> browser, CefProcessId source,
               CefRefPtr<CefProcessMessage> message) {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    std::string entry = "[" + JsStringLiteral(message->GetName().ToString());
    for (size_t i = 0; i < args->GetSize(); ++i) entry += "," + JsonValue(args, i);
    received_ += (received_.empty() ? "" : ",") + entry + "]";
    return CKelClientAppRenderer::OnProcessMessageReceived(browser, source, message);
  }

  void Received(CefRefPtr<CefListValue> args) {
    Answer(args->GetInt(0), "[" + received_ + "]", true);
    received_.clear();
  }

  void Console(CefRefPtr<CefListValue> args) {
    std::string text;
    if (browser_)
      for (const std::string& line : CefConsoleLinesForTests(browser_)) text += line + "\n";
    Answer(args->GetInt(0), text, true);
  }

  void AddFrame(CefRefPtr<CefListValue> args) {
    CefRefPtr<CefFrame> main = browser_ ? browser_->GetMainFrame() : nullptr;
    CefRefPtr<CefFrame> frame =
        main ? CefCreateSubFrameForTests(main, args->GetString(1), args->GetString(2)) : nullptr;
    Answer(args->GetInt(0), frame ? std::to_string(frame->GetIdentifier()) : std::string(),
           frame != nullptr);
  }

  CefRefPtr<CefBrowser> browser_;
  std::string received_;  // JSON entries, comma-separated
};

}  // namespace

int main() {
  CefRefPtr<RequestRendererApp> app = new RequestRendererApp();
  return CefExecuteProcess(CefMainArgs(), app.get(), nullptr);
}
