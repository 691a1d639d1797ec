// Not part of the interface: loading documents, scripts and XMLHttpRequest targets
// in the browser process for the renderers.
#pragma once

#include <cef/cef_browser.h>
#include <cef/cef_ssl_info.h>

#include <functional>
#include <string>

namespace cefimpl {

struct FetchedResource {
  int status = 0;     // http-like: 200, 404 …; 0 when the load failed
  int errorCode = 0;  // 0, or a negative net error: -2 failed, -3 aborted/not allowed, -6 file not
                      // found, -7 timed out, -324 empty response
  std::string mimeType;
  std::string bytes;
  std::string redirectedUrl;  // the url the bytes came from after redirects; empty without any
  std::string allowOrigin;    // the answer's Access-Control-Allow-Origin; empty without one
  std::string contentDisposition;  // the answer's Content-Disposition; empty without one
  CefRefPtr<CefSSLInfo> sslInfo;   // the refused certificate of an https load (-200 to -207)
};
// Browser process. Loads url on behalf of browser/frame (either may be null) and calls done exactly
// once, on the IO thread.
void FetchResource(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url,
                   std::function<void(FetchedResource)> done);

// Sources: file:// (absolute local paths), schemes with a registered handler
// factory, http:// to loopback hosts and https:// over libcurl (a refused
// certificate fails with its net error and sslInfo); anything else fails with -3. Redirects
// are followed up to 10 times. A load that makes no progress for 30 s, or runs
// longer than 120 s, fails with -7; a body over 256 MiB fails with -2.
// A load whose frame (or, without one, its browser's main frame) stops being valid
// fails with -3 within a tick; its handler hears Cancel.
// When the IO thread is not running, done is called at once on the calling thread
// with -2. At shutdown, loads still running are dropped without done.

// Any thread: every load made for the browser with this identifier fails with -3
// (its handler hears Cancel). For the browser's close.
void CancelResourceFetches(int browserId);

}  // namespace cefimpl
