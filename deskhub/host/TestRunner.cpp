/*
 * Helpers that turn error codes, raw bytes and messages into text a page can show or run.
 * MakeDataUri and ReplaceAll only build strings, while ShowAlert acts on a live browser through
 * its main frame. The one thing kept between calls is the constant table of error names.
 */
#include "TestRunner.h"

#include <tessel/Base64.h>
#include <tessel/ScriptLiteral.h>
#include <tessel/StringUtils.h>

#include <map>

namespace client {
namespace test_runner {

// The table is built on the first call and only read afterwards. The codes have gaps, so a lookup
// by key is used instead of an array index: -105 gives "ERR_NAME_NOT_RESOLVED", while -12 has no
// entry and gives "UNKNOWN".
std::string ErrorCodeName(int errorCode) {
  static const std::map<int, const char*> kNames = {
      {0, "ERR_NONE"},
      {-2, "ERR_FAILED"},
      {-3, "ERR_ABORTED"},
      {-4, "ERR_INVALID_ARGUMENT"},
      {-5, "ERR_INVALID_HANDLE"},
      {-6, "ERR_FILE_NOT_FOUND"},
      {-7, "ERR_TIMED_OUT"},
      {-8, "ERR_FILE_TOO_BIG"},
      {-9, "ERR_UNEXPECTED"},
      {-10, "ERR_ACCESS_DENIED"},
      {-11, "ERR_NOT_IMPLEMENTED"},
      {-100, "ERR_CONNECTION_CLOSED"},
      {-101, "ERR_CONNECTION_RESET"},
      {-102, "ERR_CONNECTION_REFUSED"},
      {-103, "ERR_CONNECTION_ABORTED"},
      {-104, "ERR_CONNECTION_FAILED"},
      {-105, "ERR_NAME_NOT_RESOLVED"},
      {-106, "ERR_INTERNET_DISCONNECTED"},
      {-107, "ERR_SSL_PROTOCOL_ERROR"},
      {-108, "ERR_ADDRESS_INVALID"},
      {-109, "ERR_ADDRESS_UNREACHABLE"},
      {-110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED"},
      {-111, "ERR_TUNNEL_CONNECTION_FAILED"},
      {-112, "ERR_NO_SSL_VERSIONS_ENABLED"},
      {-113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH"},
      {-114, "ERR_SSL_RENEGOTIATION_REQUESTED"},
      {-200, "ERR_CERT_COMMON_NAME_INVALID"},
      {-201, "ERR_CERT_DATE_INVALID"},
      {-202, "ERR_CERT_AUTHORITY_INVALID"},
      {-203, "ERR_CERT_CONTAINS_ERRORS"},
      {-204, "ERR_CERT_NO_REVOCATION_MECHANISM"},
      {-205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION"},
      {-206, "ERR_CERT_REVOKED"},
      {-207, "ERR_CERT_INVALID"},
      {-213, "ERR_CERT_END"},
      {-300, "ERR_INVALID_URL"},
      {-301, "ERR_DISALLOWED_URL_SCHEME"},
      {-302, "ERR_UNKNOWN_URL_SCHEME"},
      {-310, "ERR_TOO_MANY_REDIRECTS"},
      {-311, "ERR_UNSAFE_REDIRECT"},
      {-312, "ERR_UNSAFE_PORT"},
      {-320, "ERR_INVALID_RESPONSE"},
      {-321, "ERR_INVALID_CHUNKED_ENCODING"},
      {-322, "ERR_METHOD_NOT_SUPPORTED"},
      {-323, "ERR_UNEXPECTED_PROXY_AUTH"},
      {-324, "ERR_EMPTY_RESPONSE"},
      {-325, "ERR_RESPONSE_HEADERS_TOO_BIG"},
      {-400, "ERR_CACHE_MISS"},
      {-501, "ERR_INSECURE_RESPONSE"},
  };
  auto found = kNames.find(errorCode);
  return found == kNames.end() ? "UNKNOWN" : found->second;
}

// The data is passed with its size, so zero bytes inside it are kept. The MIME type is inserted
// unchanged. For example, "Hi" as text/plain becomes "data:text/plain;base64,SGk=".
std::string MakeDataUri(const std::string& data, const std::string& mimeType) {
  // Base64 text holds only characters an address may carry as they are.
  return "data:" + mimeType + ";base64," +
         NSBase64::Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                          NSBase64::B64_BASE64_FLAG_NOCRLF);
}

void ShowAlert(CefRefPtr<CefBrowser> browser, const std::string& message) {
  if (!browser) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  // A browser may have no main frame, for instance once it is closing; the message is then dropped
  // silently.
  if (!frame) return;
  frame->ExecuteJavaScript("alert(" + JsStringLiteral(message) + ");", frame->GetURL(), 0);
}

std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement) {
  // The replacement works in place, so it is done on a copy and the caller's text stays unchanged.
  std::string out = text;
  NSStringUtils::string_replaceA(out, pattern, replacement);
  return out;
}

}  // namespace test_runner
}  // namespace client
