// Page documents are outside input for the renderer: any text loads as a document
// without a crash or a hang, also when it frames itself or links itself as script.
#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CefRefPtr<CefBrowser> page =
      CefCreatePageForTests(1, nullptr, nullptr, [&text](const std::string&, std::string* bytes) {
        *bytes = text;  // every url answers with the same document
        return true;
      });
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "kel://app/index.html", -1);
  CefLoadHtmlForTests(main, text);
  CefAdvanceClockForTests(page, 1000);
  return 0;
}
