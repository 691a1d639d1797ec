/*
 * Answers a page's questions about crypto modes, page addresses and its own frame identifier.
 * PageStateRows pairs the names a page calls with the methods, and each getter leaves its answer
 * in the call's retval. Handler fields supply the modes, while addresses and the identifier are
 * read from the browser at the time of the call. The property crypto mode is the one value a page
 * can change here.
 */
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

namespace kel_client_renderer {

using namespace native_args;

// Crypto modes and the page's frames and addresses.
struct CKelEditorNativeV8Handler::PageStateMethods {
  using Self = CKelEditorNativeV8Handler;

  static void GetEncryptedHeader(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateString("ENCRYPTED;");
  }

  static void GetCryptoMode(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateInt(h.cryptoMode_);
  }

  static void GetMainUrl(Self&, MethodCall& c) {
    CefRefPtr<CefBrowser> browser = CallingBrowser();
    // Without a browser or main frame the answer is an empty text.
    CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    c.retval = CefV8Value::CreateString(main ? main->GetURL() : CefString());
  }

  static void GetCurrentUrl(Self&, MethodCall& c) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    c.retval = CefV8Value::CreateString(frame ? frame->GetURL() : CefString());
  }

  static void IsCloudCryptoSupport(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(true);
  }

  static void GetPropertyCryptoMode(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateInt(h.propertyCryptoMode_);
  }

  static void SetPropertyCryptoMode(Self& h, MethodCall& c) {
    h.propertyCryptoMode_ = IntArg(c.args, 0);
  }

  // The identifier travels as decimal text because a script number is exact only up to 2^53. The
  // unsigned cast keeps it free of a minus sign: -1 becomes 18446744073709551615, whose 20 digits
  // CallInFrame accepts and turns back into -1. Without a frame the answer is "0".
  static void GetFrameId(Self&, MethodCall& c) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    uint64_t id = frame ? static_cast<uint64_t>(frame->GetIdentifier()) : 0;
    c.retval = CefV8Value::CreateString(std::to_string(id));
  }

  static void CloudCryptoCommand(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateString("empty");
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>&
CKelEditorNativeV8Handler::PageStateRows() {
  using M = PageStateMethods;
  static const std::vector<MethodRow> rows = {
      {"GetEncryptedHeader", &M::GetEncryptedHeader},
      {"GetCryptoMode", &M::GetCryptoMode},
      {"_getMainUrl", &M::GetMainUrl},
      {"_getCurrentUrl", &M::GetCurrentUrl},
      {"IsCloudCryptoSupport", &M::IsCloudCryptoSupport},
      {"Property_GetCryptoMode", &M::GetPropertyCryptoMode},
      {"Property_SetCryptoMode", &M::SetPropertyCryptoMode},
      {"GetFrameId", &M::GetFrameId},
      {"cloudCryptoCommand", &M::CloudCryptoCommand},
  };
  return rows;
}

}  // namespace kel_client_renderer
