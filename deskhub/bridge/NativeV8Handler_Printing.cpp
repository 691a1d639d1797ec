#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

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
const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::PrintingRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"Print_Start",
       [](Self& h, MethodCall& c) {
         // The page prints even when it named its job oddly: IsFilePrinting tells it so.
         h.printing_ = true;
         if (c.args.size() != 4) return;
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("print_start");
         CefRefPtr<CefListValue> list = message->GetArgumentList();
         list->SetString(0, Utf8Arg(c.args, 0));
         list->SetInt(1, IntArg(c.args, 1));
         list->SetString(2, FocusedFrameUrl());
         list->SetString(3, Utf8Arg(c.args, 2));
         list->SetInt(4, IntArg(c.args, 3));
         SendFromCallingFrame(message);
         h.printPageIndex_ = 0;
       }},
      {"Print_Page",
       [](Self& h, MethodCall& c) {
         if (c.args.size() != 3) return;
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("print_page");
         CefRefPtr<CefListValue> list = message->GetArgumentList();
         list->SetString(0, Utf8Arg(c.args, 0));
         list->SetInt(1, h.printPageIndex_);
         list->SetDouble(2, DoubleArg(c.args, 1));
         list->SetDouble(3, DoubleArg(c.args, 2));
         SendFromCallingFrame(message);
         ++h.printPageIndex_;
       }},
      {"Print_End",
       [](Self& h, MethodCall& c) {
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("print_end");
         if (!c.args.empty()) message->GetArgumentList()->SetInt(0, IntArg(c.args, 0));
         SendFromCallingFrame(message);
         h.printPageIndex_ = 0;
         h.printing_ = false;
       }},
      {"Print",
       [](Self& h, MethodCall& c) {
         if (c.args.size() == 1)
           h.Send("print", {Utf8Arg(c.args, 0)});
         else
           h.Send("print", {});
       }},
      {"IsSupportNativePrint",
       [](Self& h, MethodCall& c) {
         c.retval = CefV8Value::CreateBool(!h.localFolderUrl_.empty());
       }},
      {"setCookie",
       [](Self& h, MethodCall& c) {
         if (c.args.size() != 5) return;
         h.Send("set_cookie", {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1), Utf8Arg(c.args, 2),
                               Utf8Arg(c.args, 3), Utf8Arg(c.args, 4)});
       }},
      {"setAuth",
       [](Self& h, MethodCall& c) {
         if (c.args.size() != 4) return;
         h.Send("set_cookie", {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1), Utf8Arg(c.args, 2),
                               kLoginCookie, Utf8Arg(c.args, 3)});
       }},
      {"getCookiePresent",
       [](Self& h, MethodCall& c) {
         if (c.args.size() == 2)
           h.Send("is_cookie_present", {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
       }},
      {"getAuth",
       [](Self& h, MethodCall& c) {
         if (c.args.size() == 1) h.Send("is_cookie_present", {Utf8Arg(c.args, 0), kLoginCookie});
       }},
      {"checkAuth",
       [](Self&, MethodCall& c) {
         if (c.args.size() != 1) return;
         // The addresses are the object's property names, in the engine's order.
         std::vector<CefString> addresses;
         if (c.args[0]) c.args[0]->GetKeys(addresses);
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_check_auth");
         CefRefPtr<CefListValue> list = message->GetArgumentList();
         list->SetInt(0, static_cast<int>(addresses.size()));
         for (size_t i = 0; i < addresses.size(); ++i) list->SetString(i + 1, addresses[i]);
         SendFromCallingFrame(message);
       }},
  };
  return rows;
}

}  // namespace kel_client_renderer
