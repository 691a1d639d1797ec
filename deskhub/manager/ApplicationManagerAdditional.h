// The edition hook: operations an edition of the core overrides. The base answers
// with do-nothing or fixed defaults. Created by the manager, deleted by its private part.
#pragma once

#include <string>

class CApplicationManagerAdditionalBase {
 public:
  virtual ~CApplicationManagerAdditionalBase() = default;
  // Whether opening, creating and saving documents may go on.
  virtual bool IsFeatureAllowed() { return true; }
  virtual void OnBeforeConvert(const std::wstring& folder, int taskKind) {
    (void)folder, (void)taskKind;
  }
  virtual void OnAfterConvert() {}
  virtual void OnSaveCommand() {}
  // An empty page means the built-in load-error page is served.
  virtual std::string GetLoadErrorPage() { return std::string(); }
  virtual std::wstring GetExternalSchemeName() { return L"vt-office"; }
};
