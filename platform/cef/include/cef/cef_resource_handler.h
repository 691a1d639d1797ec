// Custom resource loading: a scheme handler factory makes a resource handler for
// each request of its scheme, and the framework reads the answer through it.
// Register factories with CefRegisterSchemeHandlerFactory (cef_scheme.h).
#pragma once

#include <cef/cef_browser.h>
#include <cef/cef_callback.h>
#include <cef/cef_request.h>
#include <cef/cef_response.h>

#include <cstdint>

// Serves one request. The framework holds the handler while the load runs and
// calls every method below on its IO thread, in this order: ProcessRequest; after
// callback->Continue, GetResponseHeaders once; then ReadResponse until it answers
// false. Cancel may come at any point after ProcessRequest answered true (browser
// closed, time limit reached, body too large); nothing else is called after it.
class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // Start handling; call callback->Continue() when headers are ready (now or later,
  // any thread). False cancels the request (the load fails as aborted).
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  // Status, mime type, headers; responseLength -1 when unknown; a non-empty
  // redirectUrl redirects (the body is then not read). Status 0 counts as 200.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& responseLength,
                                  CefString& redirectUrl) = 0;
  // Copy up to bytesToRead bytes into dataOut; bytesRead 0 with true means "wait for
  // callback->Continue()", false ends the body.
  virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                            CefRefPtr<CefCallback> callback) = 0;
  // Cookie policy of the answer; both allowed unless a handler says otherwise.
  virtual bool CanGetCookie() { return true; }
  virtual bool CanSetCookie() { return true; }
  // The load was given up; release what the handler holds for it.
  virtual void Cancel() = 0;
};

// Makes handlers for one registered scheme (and domain). Called on the IO thread.
class CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
 public:
  // Null: the scheme does not serve this request (load fails, not found). browser
  // and frame may be null for loads that no page asked for.
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser,
                                               CefRefPtr<CefFrame> frame,
                                               const CefString& schemeName,
                                               CefRefPtr<CefRequest> request) = 0;
};
