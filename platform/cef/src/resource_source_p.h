// Not part of the interface: one step (hop) of a resource load, as each source
// (local file, scheme handler, loopback http) carries it out.
#pragma once

#include <cef/cef_browser.h>
#include <cef/cef_resource_handler.h>
#include <cef/cef_ssl_info.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cefimpl {

// Net errors of the loads.
constexpr int kNetFailed = -2;
constexpr int kNetAborted = -3;
constexpr int kNetFileNotFound = -6;
constexpr int kNetTimedOut = -7;
constexpr int kNetEmptyResponse = -324;

struct FetchLimits {
  int64_t idleTimeoutMs = 30000;    // no progress for this long fails the load
  int64_t totalTimeoutMs = 120000;  // the whole load, redirects included
  size_t maxBodyBytes = size_t{256} << 20;
  size_t maxHeaderBytes = size_t{128} << 10;
  int maxRedirects = 10;
  int maxConcurrentPerBrowser = 8;                   // more wait for one to end
  size_t maxBufferedBytesPerBrowser = size_t{512} << 20;  // all its running loads together
};

// The limits in force (settable by tests only); any thread.
FetchLimits CurrentFetchLimits();

// The outcome of one hop: a body, a redirect, or an error.
struct HopResult {
  int status = 0;
  int errorCode = 0;
  std::string mimeType;
  std::string bytes;
  std::string redirectUrl;  // absolute, or relative to the hop's url
  std::string allowOrigin;  // the Access-Control-Allow-Origin header; empty without one
  std::string contentDisposition;  // empty without one
  CefRefPtr<CefSSLInfo> sslInfo;   // a refused certificate; null otherwise

  static HopResult Error(int code) {
    HopResult r;
    r.errorCode = code;
    return r;
  }
};

// Hears a source. Called on the IO thread only.
class HopListener {
 public:
  virtual ~HopListener() = default;
  // Bytes or an answer came in: the idle time limit starts again. bytesHeld is what
  // the hop holds in memory now.
  virtual void HopProgress(size_t bytesHeld) = 0;
  // The hop is over; the source is called no more after this.
  virtual void HopDone(HopResult result) = 0;
};

// One hop of a load. Made, started, pumped and aborted on the IO thread by the
// load that owns it; the listener outlives the source. Sources whose work finishes
// on other threads come back to the IO thread before they call the listener.
class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  virtual void Start(HopListener* listener) = 0;
  // Called on every tick of the load's clock while the hop runs.
  virtual void Pump() {}
  // How long to wait before the next Pump.
  virtual int64_t NextPumpDelayMs() { return 50; }
  // The load was given up (time limit, browser gone): stop without calling back.
  virtual void Abort() = 0;
};

struct HopRequest {
  std::string url;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
  FetchLimits limits;
};

// A hop that fails with error as soon as it starts.
std::shared_ptr<ResourceSource> MakeFailedSource(int error);

// The sources, one per kind of url (resource_file.cpp, resource_scheme.cpp,
// resource_http_client.cpp). Null when that kind does not serve the url.
std::shared_ptr<ResourceSource> MakeFileSource(const HopRequest& request);
std::shared_ptr<ResourceSource> MakeSchemeSource(const HopRequest& request);
std::shared_ptr<ResourceSource> MakeHttpSource(const HopRequest& request);
// https:// to any host, over libcurl (resource_https.cpp).
std::shared_ptr<ResourceSource> MakeHttpsSource(const HopRequest& request);
// A hop served by a handler the browser's client made for it (resource_scheme.cpp).
std::shared_ptr<ResourceSource> MakeHandlerSource(const HopRequest& request,
                                                  CefRefPtr<CefResourceHandler> handler);

}  // namespace cefimpl
