// Navigation requests, named by the renderers' navigation callback.
#pragma once

#include <cef/cef_base.h>

#include <map>
#include <memory>

enum cef_navigation_type_t {
  NAVIGATION_LINK_CLICKED = 0,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
};
typedef cef_navigation_type_t NavigationType;

// A request for a resource: url, method and headers. Made with Create (method
// "GET", no headers) or by the framework. The defaults below keep their values in
// the request itself and are safe from any thread; a subclass may answer GetURL on
// its own instead.
class CefRequest : public virtual CefBaseRefCounted {
 public:
  typedef std::multimap<CefString, CefString> HeaderMap;

  static CefRefPtr<CefRequest> Create();

  virtual CefString GetURL();
  virtual void SetURL(const CefString& url);
  virtual CefString GetMethod();
  virtual void SetMethod(const CefString& method);
  // Copies the headers out (headerMap is replaced) or in (all headers are replaced).
  virtual void GetHeaderMap(HeaderMap& headerMap);
  virtual void SetHeaderMap(const HeaderMap& headerMap);

 protected:
  CefRequest();
  ~CefRequest() override;

 private:
  struct _Private;
  std::unique_ptr<_Private> d_;
};
