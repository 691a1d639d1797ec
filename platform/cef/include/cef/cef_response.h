// The answer to a resource request, as a resource handler describes it.
#pragma once

#include <cef/cef_base.h>

#include <map>

// Status, status text, mime type and headers of a response. Made with Create (or
// by the framework, which hands one to CefResourceHandler::GetResponseHeaders).
// Safe to use from any thread; never fails.
class CefResponse : public virtual CefBaseRefCounted {
 public:
  typedef std::multimap<CefString, CefString> HeaderMap;

  // A new response: status 0, empty texts, no headers.
  static CefRefPtr<CefResponse> Create();

  virtual int GetStatus() = 0;
  virtual void SetStatus(int status) = 0;
  virtual CefString GetStatusText() = 0;
  virtual void SetStatusText(const CefString& statusText) = 0;
  virtual CefString GetMimeType() = 0;
  virtual void SetMimeType(const CefString& mimeType) = 0;
  // Copies the headers out (headerMap is replaced) or in (all headers are replaced).
  virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
  virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
  // The first value under name, compared without case; empty when there is none.
  virtual CefString GetHeaderByName(const CefString& name) = 0;
};
