// The global cookie manager. This layer keeps the schemes it is told; cookies
// themselves come later.
#pragma once

#include <cef/cef_base.h>

#include <vector>

class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The one manager of the process. The store needs no loading, so the callback
  // (may be null) runs at once on the calling thread.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

  void SetSupportedSchemes(const std::vector<CefString>& schemes,
                           CefRefPtr<CefCompletionCallback> callback);
  std::vector<CefString> GetSupportedSchemes() const;
};
