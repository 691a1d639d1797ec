// Custom scheme registration, available in every process during start-up.
#pragma once

#include <cef/cef_base.h>
#include <cef/cef_resource_handler.h>

#include <vector>

class CefSchemeRegistrar {
 public:
  struct Scheme {
    std::wstring name;
    bool isStandard;
    bool isLocal;
    bool isDisplayIsolated;
  };
  // False when the name is empty or already registered.
  bool AddCustomScheme(const CefString& name, bool isStandard, bool isLocal,
                       bool isDisplayIsolated);
  const std::vector<Scheme>& schemes() const { return schemes_; }

 private:
  std::vector<Scheme> schemes_;
};

// Browser process: serves loads of schemeName (compared without case) through
// factory. An empty domainName serves every domain; a named domain (the url's host)
// is preferred over the empty one. A null factory removes the registration. False
// for an empty scheme name. Any thread; later loads see the change.
bool CefRegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
// Removes every registered factory; loads already running keep their handlers.
bool CefClearSchemeHandlerFactories();
