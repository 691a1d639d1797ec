// Browser-to-page messages and page HTML are outside input for the renderer: any
// message arguments and any page text must run without a crash, and no argument
// text may run as script (the page's "pwned" flag stays unset).
#include "bridge/NativeV8Handler.h"
#include "bridge/PageProtocol.h"
#include "bridge/RenderDelegate.h"
#include "bridge/ScriptText.h"
#include "bridge/tests/DelegateForwarder.h"

#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The messages to pages of the page protocol, in its order.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const NSPageProtocol::ProcessMessage& message : NSPageProtocol::All())
      if (message.direction == NSPageProtocol::Direction::kToPage) all.push_back(message.name);
    return all;
  }();
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  int32_t n = 0;
  ParseLeadingInt32(text, &n);

  CefRefPtr<kel_client_renderer::ClientRenderDelegate> delegate =
      new kel_client_renderer::ClientRenderDelegate();
  CefRefPtr<CefBrowser> page =
      CefCreatePageForTests(1, new DelegateForwarder(delegate), nullptr, nullptr);
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "https://x/", -1);
  CefAddFrameForTests(page, 2, "frameEditor", "https://x/e", 1);
  CefAddFrameForTests(page, 3, "system_kel", "https://x/s", 1);
  CefAddFrameForTests(page, 4, "iframe_kel.{p}", "https://x/p", 1);
  if (data[0] & 0x80) {
    CefLoadHtmlForTests(main, text);
    CefAdvanceClockForTests(page, 100);
  }

  // The rest splits at NUL bytes into the arguments: a leading 'i' makes an int,
  // 'b' a bool, anything else a string.
  const std::vector<std::string>& names = Names();
  const size_t pick = (data[0] & 0x7f) + ((data[1] & 1) << 7);
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(names[pick % names.size()]);
  size_t index = 0, start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\0') continue;
    std::string arg = text.substr(start, i - start);
    start = i + 1;
    if (!arg.empty() && arg[0] == 'i')
      m->GetArgumentList()->SetInt(index++, std::atoi(arg.c_str() + 1));
    else if (!arg.empty() && arg[0] == 'b')
      m->GetArgumentList()->SetBool(index++, arg.size() > 1 && arg[1] == '1');
    else
      m->GetArgumentList()->SetString(index++, arg);
  }
  delegate->OnProcessMessageReceived(nullptr, page.get(), PID_BROWSER, m);
  if (!(data[0] & 0x80)) {
    CefRefPtr<CefV8Value> r;
    CefRefPtr<CefV8Exception> e;
    if (main->GetV8Context()->Eval("typeof window.pwned", "", 0, r, e) &&
        r->GetStringValue().ToString() != "undefined")
      std::abort();
  }
  kel_client_renderer::ResetProcessAccessListForTests();
  return 0;
}
