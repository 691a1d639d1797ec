// The storage behind request contexts. Threads: any.
#pragma once

#include <cef/cef_cookie.h>
#include <cef/cef_request_context.h>

#include <string>

namespace cefimpl {

struct ContextStorage {
  std::wstring cachePath;  // empty for memory only
  CefRefPtr<CefCookieManager> cookies;
  bool global = false;
};

// The global context's cookie manager.
CefRefPtr<CefCookieManager> GlobalCookieManager();
// The cookie manager of a browser's context (the global one for null).
CefRefPtr<CefCookieManager> CookieManagerOf(CefRefPtr<CefRequestContext> context);

}  // namespace cefimpl
