// Small helpers of the browser shell for pages shown without a server: error names,
// data addresses, script alerts and a replace-all. Any thread the framework allows
// the calls on; no state; nothing fails.
#pragma once

#include <cef/cef_browser.h>

#include <string>

namespace client {
namespace test_runner {

// "ERR_FILE_NOT_FOUND" for -6; "UNKNOWN" for codes that have no name.
std::string ErrorCodeName(int errorCode);
// "data:<mime>;base64,<data as Base64>", URI-escaped.
std::string MakeDataUri(const std::string& data, const std::string& mimeType);
// Runs alert(message) in the browser's main frame; the message is written as a
// script string literal, so no text can end it.
void ShowAlert(CefRefPtr<CefBrowser> browser, const std::string& message);
// Every occurrence of pattern (not empty) replaced, left to right; inserted text is
// not searched again.
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement);

}  // namespace test_runner
}  // namespace client
