// Custom scheme registration, available in every process during start-up.
#pragma once

#include <cef/cef_base.h>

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
