/*
 * Sets up each new script context and routes browser-process messages for pages. Context creation
 * first lets the message router add its functions, then binds the native methods to
 * window.KelWorkbench, runs the start-up scripts and finally notifies the browser process.
 * Incoming messages try the page rows, then the edition hook, then the router. One delegate holds
 * the router, the hook and the editor flag for all contexts it serves.
 */
#include "RenderDelegate.h"

#include <cef/cef_thread_rules.h>

#include "LocalDocumentFolder.h"
#include "NativeV8Handler.h"
#include "PageAccess.h"
#include "PageProtocol.h"
#include "ScriptText.h"

#include <tessel/File.h>

CApplicationRendererAdditionalBase* CreateRendererAdditional() {
  return new CApplicationRendererAdditionalBase();
}

namespace kel_client_renderer {

// The factory returns a plain new object; additional_ takes ownership and deletes it.
ClientRenderDelegate::ClientRenderDelegate() : additional_(CreateRendererAdditional()) {}

ClientRenderDelegate::~ClientRenderDelegate() {
  additional_.reset();
  router_ = nullptr;
}

void ClientRenderDelegate::OnWebKitInitialized(CefRefPtr<client::ClientAppRenderer>) {
  // Until this has run router_ is null, which is why each use tests it. The browser side of the
  // router must use the same configuration, here the default one, or queries will not match up.
  router_ = CefMessageRouterRendererSide::Create(CefMessageRouterConfig());
}

// Builds the script text only; the caller runs it. The style waits for DOMContentLoaded because it
// needs the head element, and is skipped if window.Kel.plugin exists by then. InitJSContext runs
// at once, so window.KelWorkbench must already be set.
std::string ClientRenderDelegate::StartupScript() {
  const char* rules[] = {
      "::-webkit-scrollbar { background: transparent; width: 16px; height: 16px; }",
      "::-webkit-scrollbar-button { width: 5px; height:5px; }",
      "::-webkit-scrollbar-track {\tbackground:#F5F5F5; border: 4px solid transparent; "
      "border-radius:7px; background-clip: content-box; }",
      "::-webkit-scrollbar-thumb { background:#BFBFBF; border: 4px solid transparent; "
      "border-radius:7px; background-clip: content-box; }",
      "::-webkit-scrollbar-thumb:hover { background:#A7A7A7; border: 4px solid transparent; "
      "border-radius:7px; background-clip: content-box; }",
      "::-webkit-scrollbar-corner { background:inherit; }"};
  std::string sheet;
  for (int i = 0; i < 6; ++i) sheet += rules[i] + std::string(i == 5 ? "" : " ");
  // The same rules again, limited to elements of one class: the first becomes
  // ".webkit-scrollbar::-webkit-scrollbar { ... }". The sheet ends up inside a double-quoted
  // script string, so a rule must not contain a double quote, a backslash or a line break.
  for (int i = 0; i < 6; ++i)
    sheet += ".webkit-scrollbar" + std::string(rules[i]) + (i == 5 ? "" : " ");
  // The line breaks matter: the second script line is a comment, and without its "\n" it would
  // swallow the code after it.
  return "window.addEventListener(\"DOMContentLoaded\", function(){\n"
         "//if (window && window.KelCommon && window.KelCommon.checkDeviceScale) return;\n"
         "if (window && window.Kel && window.Kel.plugin) return;\n"
         "var _style = document.createElement(\"style\");\n"
         "_style.type = \"text/css\";\n"
         "_style.innerHTML = \"" +
         sheet +
         "\";\n"
         "document.getElementsByTagName(\"head\")[0].appendChild(_style);\n"
         "}, false);\n"
         "\n"
         "window.KelWorkbench.InitJSContext();";
}

void ClientRenderDelegate::OnContextCreated(CefRefPtr<client::ClientAppRenderer>,
                                            CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context) {
  KEL_CHECK_THREAD(TID_RENDERER);
  if (router_) router_->OnContextCreated(browser, frame, context);
  if (!context) return;
  // The objects below belong to this context, so they are made while it is entered. Every path
  // from here must reach Exit.
  context->Enter();
  CefRefPtr<CefV8Value> window = context->GetGlobal();
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject();
  CefRefPtr<CKelEditorNativeV8Handler> handler = new CKelEditorNativeV8Handler();
  // Each context gets a new handler, but all of them receive the address of the same delegate
  // flag.
  handler->SetEditorApiFlag(&editorApi_);
  // One handler serves all the functions; CEF passes it the name of the function called.
  for (const std::string& name : CKelEditorNativeV8Handler::MethodNames())
    object->SetValue(name, CefV8Value::CreateFunction(name, handler.get()),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  window->SetValue("KelWorkbench", object, V8_PROPERTY_ATTRIBUTE_NONE);
  context->Exit();

  if (frame) {
    ExecuteInFrame(frame, StartupScript());
    // Added only where the engine lacks it. A regular expression goes to replace; other text is
    // split and joined, so "a.b.c" with "." and "-" gives "a-b-c".
    ExecuteInFrame(frame,
                   "if (!String.prototype.replaceAll) {String.prototype.replaceAll = function "
                   "(str, newStr) {if (Object.prototype.toString.call(str).toLowerCase() === "
                   "'[object regexp]')    return this.replace(str, newStr);return "
                   "this.split(str).join(newStr);};}");
    std::string variable =
        NSFile::CUtf8Converter::GetUtf8StringFromUnicode(handler->GetRendererProcessVariable());
    if (variable.empty()) variable = "{}";
    std::string flat;
    for (char c : variable)
      if (c != '\n') flat += c;
    // Parsed as data rather than run as code; a text that is no JSON gives {}.
    ExecuteInFrame(frame, "window.RendererProcessVariable = (function(){try{return " +
                              JsJsonValue(flat) + ";}catch(e){return {};}})();");
  }
  // Sent after the scripts were handed to the frame, and not at all when there was no context.
  // Without a frame the message goes through the browser.
  CefRefPtr<CefProcessMessage> created =
      CefProcessMessage::Create(NSPageProtocol::Request::kOnJsContextCreated);
  if (frame)
    frame->SendProcessMessage(PID_BROWSER, created);
  else if (browser)
    browser->SendProcessMessage(PID_BROWSER, created);
}

void ClientRenderDelegate::OnContextReleased(CefRefPtr<client::ClientAppRenderer>,
                                             CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefV8Context> context) {
  // The router drops the pending queries of this context, so it must hear of the release as well
  // as the creation.
  if (router_) router_->OnContextReleased(browser, frame, context);
  if (frame) ForgetLocalDocumentFolder(frame->GetIdentifier());
}

bool ClientRenderDelegate::OnProcessMessageReceived(CefRefPtr<client::ClientAppRenderer> app,
                                                    CefRefPtr<CefBrowser> browser,
                                                    CefProcessId sourceProcess,
                                                    CefRefPtr<CefProcessMessage> message) {
  KEL_CHECK_THREAD(TID_RENDERER);
  if (!message) return false;
  bool passOn = false;
  // A handled message stops here unless its row sets passOn; then the hook and the router see it
  // too.
  if (HandlePageMessage(browser, message, &passOn) && !passOn) return true;
  if (additional_ && additional_->OnProcessMessage(app, browser, sourceProcess, message))
    return true;
  return router_ && router_->OnProcessMessageReceived(browser, sourceProcess, message);
}

}  // namespace kel_client_renderer

// Each call adds another delegate with its own router and flags, so a second call on the same set
// would set up every context twice.
void CreateRenderDelegates(client::ClientAppRenderer::DelegateSet& delegates) {
  delegates.push_back(new kel_client_renderer::ClientRenderDelegate());
}
