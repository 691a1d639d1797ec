#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

namespace kel_client_renderer {

using namespace native_args;

// Crypto modes and the page's frames and addresses.
const std::vector<CKelEditorNativeV8Handler::MethodRow>&
CKelEditorNativeV8Handler::PageStateRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"GetEncryptedHeader",
       [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateString("ENCRYPTED;"); }},
      {"GetCryptoMode", [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.cryptoMode_); }},
      {"_getMainUrl",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefBrowser> browser = CallingBrowser();
         CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
         c.retval = CefV8Value::CreateString(main ? main->GetURL() : CefString());
       }},
      {"_getCurrentUrl",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefFrame> frame = CallingFrame();
         c.retval = CefV8Value::CreateString(frame ? frame->GetURL() : CefString());
       }},
      {"IsCloudCryptoSupport", [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateBool(true); }},
      {"Property_GetCryptoMode",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.propertyCryptoMode_); }},
      {"Property_SetCryptoMode",
       [](Self& h, MethodCall& c) { h.propertyCryptoMode_ = IntArg(c.args, 0); }},
      {"GetFrameId",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefFrame> frame = CallingFrame();
         uint64_t id = frame ? static_cast<uint64_t>(frame->GetIdentifier()) : 0;
         c.retval = CefV8Value::CreateString(std::to_string(id));
       }},
      {"cloudCryptoCommand",
       [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateString("empty"); }},
  };
  return rows;
}

}  // namespace kel_client_renderer
