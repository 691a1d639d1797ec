#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "PageProtocol.h"

namespace kel_client_renderer {

using namespace native_args;

namespace {

// The login cookie of the portals.
const char kLoginCookie[] = "kel_auth_key";

std::string FocusedFrameUrl() {
  CefRefPtr<CefBrowser> browser = CallingBrowser();
  CefRefPtr<CefFrame> focused = browser ? browser->GetFocusedFrame() : nullptr;
  return focused ? focused->GetURL().ToString() : std::string();
}

}  // namespace

// Printing an editor page page by page, and the cookies and logins of the calling
// page. A call with another argument count than its method takes sends nothing;
// the browser decides which cookies the sending page may reach.
struct CKelEditorNativeV8Handler::PrintingMethods {
  using Self = CKelEditorNativeV8Handler;

  static void PrintStart(Self& h, MethodCall& c) {
    // The page prints even when it named its job oddly: IsFilePrinting tells it so.
    h.printing_ = true;
    if (c.args.size() != 4) return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kPrintStart);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, Utf8Arg(c.args, 0));
    list->SetInt(1, IntArg(c.args, 1));
    list->SetString(2, FocusedFrameUrl());
    list->SetString(3, Utf8Arg(c.args, 2));
    list->SetInt(4, IntArg(c.args, 3));
    SendFromCallingFrame(message);
    h.printPageIndex_ = 0;
  }

  static void PrintPage(Self& h, MethodCall& c) {
    if (c.args.size() != 3) return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kPrintPage);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, Utf8Arg(c.args, 0));
    list->SetInt(1, h.printPageIndex_);
    list->SetDouble(2, DoubleArg(c.args, 1));
    list->SetDouble(3, DoubleArg(c.args, 2));
    SendFromCallingFrame(message);
    ++h.printPageIndex_;
  }

  static void PrintEnd(Self& h, MethodCall& c) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kPrintEnd);
    if (!c.args.empty()) message->GetArgumentList()->SetInt(0, IntArg(c.args, 0));
    SendFromCallingFrame(message);
    h.printPageIndex_ = 0;
    h.printing_ = false;
  }

  static void Print(Self& h, MethodCall& c) {
    if (c.args.size() == 1)
      h.Send(NSPageProtocol::Request::kPrint, {Utf8Arg(c.args, 0)});
    else
      h.Send(NSPageProtocol::Request::kPrint, {});
  }

  static void IsSupportNativePrint(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(!h.localFolderUrl_.empty());
  }

  static void SetCookie(Self& h, MethodCall& c) {
    if (c.args.size() != 5) return;
    h.Send(NSPageProtocol::Request::kSetCookie,
           {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1), Utf8Arg(c.args, 2), Utf8Arg(c.args, 3),
            Utf8Arg(c.args, 4)});
  }

  static void SetAuth(Self& h, MethodCall& c) {
    if (c.args.size() != 4) return;
    h.Send(NSPageProtocol::Request::kSetCookie,
           {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1), Utf8Arg(c.args, 2), kLoginCookie,
            Utf8Arg(c.args, 3)});
  }

  static void GetCookiePresent(Self& h, MethodCall& c) {
    if (c.args.size() == 2)
      h.Send(NSPageProtocol::Request::kIsCookiePresent, {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
  }

  static void GetAuth(Self& h, MethodCall& c) {
    if (c.args.size() == 1)
      h.Send(NSPageProtocol::Request::kIsCookiePresent, {Utf8Arg(c.args, 0), kLoginCookie});
  }

  static void CheckAuth(Self&, MethodCall& c) {
    if (c.args.size() != 1) return;
    // The addresses are the object's property names, in the engine's order.
    std::vector<CefString> addresses;
    // A proxy whose key listing throws: the error goes to the page, nothing to the browser.
    if (c.args[0] && c.args[0]->IsObject() && !c.args[0]->GetKeys(addresses)) return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kOnCheckAuth);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetInt(0, static_cast<int>(addresses.size()));
    for (size_t i = 0; i < addresses.size(); ++i) list->SetString(i + 1, addresses[i]);
    SendFromCallingFrame(message);
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::PrintingRows() {
  using M = PrintingMethods;
  static const std::vector<MethodRow> rows = {
      {"Print_Start", &M::PrintStart},
      {"Print_Page", &M::PrintPage},
      {"Print_End", &M::PrintEnd},
      {"Print", &M::Print},
      {"IsSupportNativePrint", &M::IsSupportNativePrint},
      {"setCookie", &M::SetCookie},
      {"setAuth", &M::SetAuth},
      {"getCookiePresent", &M::GetCookiePresent},
      {"getAuth", &M::GetAuth},
      {"checkAuth", &M::CheckAuth},
  };
  return rows;
}

}  // namespace kel_client_renderer
