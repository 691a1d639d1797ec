#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "RendererProperties.h"
#include "ScriptText.h"

namespace kel_client_renderer {

using namespace native_args;

namespace {

// The calling frame's identifier as unsigned decimal text, so that the answer
// reaches the frame that asked.
std::string CallingFrameIdText() {
  CefRefPtr<CefFrame> frame = CallingFrame();
  return std::to_string(frame ? static_cast<uint64_t>(frame->GetIdentifier()) : 0);
}

// Who works in the crypto mode, for the presenter's view; empty without an engine. The
// values go through the JSON escaper, so that an id cannot add members of its own.
std::string CryptoUserText() {
  const CRendererProperties& properties = GetRendererProperties();
  const std::string engine = properties.GetRendererProperty("cryptoEngineId");
  if (engine.empty()) return std::string();
  return "{ \"cryptoEngineId\" : " + JsStringLiteral(engine) +
         ", \"userId\" : " + JsStringLiteral(properties.GetRendererProperty("user")) + " }";
}

}  // namespace

// Requests whose answer comes back to the asking frame, and the feature flags the
// page reads from the handler's own state.
const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::DialogRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"Sign",
       [](Self& h, MethodCall& c) {
         if (c.args.empty()) return;
         h.Send("on_signature_sign", {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1), Utf8Arg(c.args, 2),
                                      Utf8Arg(c.args, 3)});
       }},
      // Always with an id: the request without one removes every signature.
      {"RemoveSignature",
       [](Self& h, MethodCall& c) { h.Send("on_signature_remove", {Utf8Arg(c.args, 0)}); }},
      {"RemoveAllSignatures", [](Self& h, MethodCall&) { h.Send("on_signature_remove", {}); }},
      {"startReporter",
       [](Self& h, MethodCall& c) {
         std::vector<std::string> strings = {Utf8Arg(c.args, 0),
                                             CefString(h.localFolderUrl_).ToString(),
                                             h.editorsVersion_};
         const std::string user = CryptoUserText();
         if (!user.empty()) strings.push_back(user);
         h.Send("on_start_reporter", strings);
       }},
      {"_OpenFilenameDialog",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_open_filename_dialog");
         message->GetArgumentList()->SetString(0, Utf8Arg(c.args, 0));
         message->GetArgumentList()->SetString(1, CallingFrameIdText());
         if (c.args.size() > 1) message->GetArgumentList()->SetBool(2, BoolArg(c.args, 1));
         SendFromCallingFrame(message);
       }},
      {"_sendSystemMessage",
       [](Self& h, MethodCall& c) {
         h.Send("send_system_message", {Utf8Arg(c.args, 0), CallingFrameIdText()});
       }},
      {"_GetHash",
       [](Self& h, MethodCall& c) {
         const std::string algorithm = c.args.size() > 1 ? Utf8Arg(c.args, 1) : "sha-256";
         h.Send("file_get_hash", {Utf8Arg(c.args, 0), algorithm, CallingFrameIdText()});
       }},
      // The password goes to the browser process only; it is never kept here.
      {"_SetCryptoMode",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("set_crypto_mode");
         message->GetArgumentList()->SetString(0, Utf8Arg(c.args, 0));
         message->GetArgumentList()->SetInt(1, IntArg(c.args, 1));
         message->GetArgumentList()->SetBool(2, BoolArg(c.args, 2));
         message->GetArgumentList()->SetString(3, CallingFrameIdText());
         SendFromCallingFrame(message);
       }},
      {"_GetAdvancedEncryptedData",
       [](Self& h, MethodCall& c) {
         h.Send("get_advanced_encrypted_data", {CallingFrameIdText(), Utf8Arg(c.args, 0)});
       }},
      {"_SetAdvancedEncryptedData",
       [](Self& h, MethodCall& c) {
         h.Send("set_advanced_encrypted_data",
                {CallingFrameIdText(), Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
       }},
      {"IsProtectionSupport",
       [](Self& h, MethodCall& c) {
         c.retval = CefV8Value::CreateBool(h.initFlag2_ && !(h.initFlag1_ && h.IsCryptoActive()));
       }},
      {"isBlockchainSupport",
       [](Self& h, MethodCall& c) {
         c.retval = CefV8Value::CreateBool(h.initFlag1_ && h.IsCryptoActive());
       }},
  };
  return rows;
}

}  // namespace kel_client_renderer
