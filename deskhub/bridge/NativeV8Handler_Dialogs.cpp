/*
 * Passes page calls for signatures, file dialogs, hashes and encrypted data on as process
 * messages, and answers two feature questions directly. The table at the end pairs each script
 * name with a static method that receives the handler and the call. Requests that need an answer
 * carry the calling frame's id, while the request methods leave c.retval unset. The two feature
 * answers depend on the init flags, which SetInitFlags among the editor methods stores, so they
 * reflect the latest such call.
 */
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "PageProtocol.h"
#include "RendererProperties.h"
#include "ScriptText.h"

namespace kel_client_renderer {

using namespace native_args;

namespace {

// Who works in the crypto mode, for the presenter's view; empty without an engine. The
// values go through the JSON escaper, so that an id cannot add members of its own.
std::string CryptoUserText() {
  const CRendererProperties& properties = GetRendererProperties();
  const std::string engine = properties.GetRendererProperty("cryptoEngineId");
  // The engine alone decides: with an engine but no user the text is still built, and userId holds
  // whatever the property lookup gave.
  if (engine.empty()) return std::string();
  return "{ \"cryptoEngineId\" : " + JsStringLiteral(engine) +
         ", \"userId\" : " + JsStringLiteral(properties.GetRendererProperty("user")) + " }";
}

}  // namespace

// Requests whose answer comes back to the asking frame, and the feature flags the
// page reads from the handler's own state.
struct CKelEditorNativeV8Handler::DialogMethods {
  using Self = CKelEditorNativeV8Handler;

  static void Sign(Self& h, MethodCall& c) {
    // Only a call without any argument is dropped. With one to three arguments the request still
    // goes out with four strings, so the positions stay fixed.
    if (c.args.empty()) return;
    h.Send(NSPageProtocol::Request::kOnSignatureSign,
           {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1), Utf8Arg(c.args, 2), Utf8Arg(c.args, 3)});
  }

  // Always with an id: the request without one removes every signature.
  static void RemoveSignature(Self& h, MethodCall& c) {
    h.Send(NSPageProtocol::Request::kOnSignatureRemove, {Utf8Arg(c.args, 0)});
  }

  static void RemoveAllSignatures(Self& h, MethodCall&) {
    h.Send(NSPageProtocol::Request::kOnSignatureRemove, {});
  }

  static void StartReporter(Self& h, MethodCall& c) {
    // The receiver reads by position: the page's argument, the document folder, the editors'
    // version. The crypto text comes last because it is optional, so the list has three or four
    // entries.
    std::vector<std::string> strings = {Utf8Arg(c.args, 0), CefString(h.localFolderUrl_).ToString(),
                                        h.editorsVersion_};
    const std::string user = CryptoUserText();
    if (!user.empty()) strings.push_back(user);
    h.Send(NSPageProtocol::Request::kOnStartReporter, strings);
  }

  static void OpenFilenameDialog(Self&, MethodCall& c) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kOnOpenFilenameDialog);
    message->GetArgumentList()->SetString(0, Utf8Arg(c.args, 0));
    message->GetArgumentList()->SetString(1, CallingFrameIdText());
    // The third entry exists only when the page passed a second argument, so an omitted flag
    // differs from an explicit false.
    if (c.args.size() > 1) message->GetArgumentList()->SetBool(2, BoolArg(c.args, 1));
    SendFromCallingFrame(message);
  }

  static void SendSystemMessage(Self& h, MethodCall& c) {
    h.Send(NSPageProtocol::Request::kSendSystemMessage, {Utf8Arg(c.args, 0), CallingFrameIdText()});
  }

  static void GetHash(Self& h, MethodCall& c) {
    // The default applies only when the argument is omitted; a second argument that is present
    // goes out as Utf8Arg reads it.
    const std::string algorithm = c.args.size() > 1 ? Utf8Arg(c.args, 1) : "sha-256";
    h.Send(NSPageProtocol::Request::kFileGetHash,
           {Utf8Arg(c.args, 0), algorithm, CallingFrameIdText()});
  }

  // The password goes to the browser process only; it is never kept here.
  static void SetCryptoMode(Self&, MethodCall& c) {
    // Built by hand because the entries are a string, an int and a bool, which the string list
    // given to Send cannot carry.
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kSetCryptoMode);
    message->GetArgumentList()->SetString(0, Utf8Arg(c.args, 0));
    message->GetArgumentList()->SetInt(1, IntArg(c.args, 1));
    message->GetArgumentList()->SetBool(2, BoolArg(c.args, 2));
    message->GetArgumentList()->SetString(3, CallingFrameIdText());
    SendFromCallingFrame(message);
  }

  static void GetAdvancedEncryptedData(Self& h, MethodCall& c) {
    // Here and in the setter the frame id comes first, not last as in the requests above.
    h.Send(NSPageProtocol::Request::kGetAdvancedEncryptedData,
           {CallingFrameIdText(), Utf8Arg(c.args, 0)});
  }

  static void SetAdvancedEncryptedData(Self& h, MethodCall& c) {
    h.Send(NSPageProtocol::Request::kSetAdvancedEncryptedData,
           {CallingFrameIdText(), Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
  }

  static void IsProtectionSupport(Self& h, MethodCall& c) {
    // With both flags set, active crypto gives false here and true in IsBlockchainSupport, and
    // inactive crypto the reverse. The two are never both true for the same state. With only
    // initFlag2_ set this is true whatever the crypto state.
    c.retval = CefV8Value::CreateBool(h.initFlag2_ && !(h.initFlag1_ && h.IsCryptoActive()));
  }

  static void IsBlockchainSupport(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(h.initFlag1_ && h.IsCryptoActive());
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::DialogRows() {
  using M = DialogMethods;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const std::vector<MethodRow> rows = {
      {"Sign", &M::Sign},
      {"RemoveSignature", &M::RemoveSignature},
      {"RemoveAllSignatures", &M::RemoveAllSignatures},
      {"startReporter", &M::StartReporter},
      {"_OpenFilenameDialog", &M::OpenFilenameDialog},
      {"_sendSystemMessage", &M::SendSystemMessage},
      {"_GetHash", &M::GetHash},
      {"_SetCryptoMode", &M::SetCryptoMode},
      {"_GetAdvancedEncryptedData", &M::GetAdvancedEncryptedData},
      {"_SetAdvancedEncryptedData", &M::SetAdvancedEncryptedData},
      {"IsProtectionSupport", &M::IsProtectionSupport},
      {"isBlockchainSupport", &M::IsBlockchainSupport},
  };
  return rows;
}

}  // namespace kel_client_renderer
