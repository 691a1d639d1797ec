#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "PageAccess.h"
#include "WorkbenchScript.h"

namespace kel_client_renderer {

using namespace native_args;

namespace {

void EditCallingFrame(const std::string& command) {
  CefRefPtr<CefFrame> frame = CallingFrame();
  if (!frame) return;
  if (command == "copy") frame->Copy();
  if (command == "cut") frame->Cut();
  if (command == "paste") frame->Paste();
}

}  // namespace

// The editor's clipboard, ids, spell check, messages and start-up.
const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::EditorRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"Copy", [](Self&, MethodCall&) { EditCallingFrame("copy"); }},
      {"Paste", [](Self&, MethodCall&) { EditCallingFrame("paste"); }},
      {"Cut", [](Self&, MethodCall&) { EditCallingFrame("cut"); }},
      {"SetEditorId", [](Self& h, MethodCall& c) { h.editorId_ = IntArg(c.args, 0); }},
      {"GetEditorId", [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.editorId_); }},
      {"SpellCheck",
       [](Self& h, MethodCall& c) {
         CefRefPtr<CefFrame> frame = CallingFrame();
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("spell_check_task");
         message->GetArgumentList()->SetInt(0, h.editorId_);
         message->GetArgumentList()->SetString(1, Utf8Arg(c.args, 0));
         message->GetArgumentList()->SetString(
             2, std::to_string(frame ? frame->GetIdentifier() : 0));
         SendFromCallingFrame(message);
       }},
      {"_CreateEditorApi",
       [](Self& h, MethodCall&) {
         if (h.editorApiFlag_) *h.editorApiFlag_ = true;
         h.Send("create_editor_api", {});
       }},
      {"js_message",
       [](Self& h, MethodCall& c) {
         h.Send("js_message", {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
       }},
      {"CheckNeedWheel", [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateBool(true); }},
      {"SetFullscreen",
       [](Self& h, MethodCall& c) {
         h.Send(BoolArg(c.args, 0) ? "onfullscreenenter" : "onfullscreenleave", {});
       }},
      {"InitJSContext",
       [](Self& h, MethodCall&) {
         h.Send("on_init_js_context", {});
         ExecuteInFrame(CallingFrame(), kWorkbenchScript);
       }},
      {"IsSignaturesSupport",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateBool(h.signaturesSupported_); }},
      {"SetSupportSign",
       [](Self& h, MethodCall& c) { h.signaturesSupported_ = BoolArg(c.args, 0); }},
      {"SetInitFlags",
       [](Self& h, MethodCall& c) {
         int flags = IntArg(c.args, 0);
         h.initFlag1_ = (flags & 1) != 0;
         h.initFlag2_ = (flags & 2) != 0;
         if (c.args.size() > 1) h.cryptoMode_ = IntArg(c.args, 1);
       }},
      {"GetSupportedScaleValues",
       [](Self&, MethodCall& c) {
         const double scales[] = {1, 1.25, 1.5, 1.75, 2};
         c.retval = CefV8Value::CreateArray(5);
         for (int i = 0; i < 5; ++i) c.retval->SetValue(i, CefV8Value::CreateDouble(scales[i]));
       }},
      {"GetFontThumbnailHeight", [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateInt(28); }},
  };
  return rows;
}

}  // namespace kel_client_renderer
