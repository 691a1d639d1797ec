// The renderer side of the wrapper library's message router, in record-only form:
// it remembers its configuration and the contexts it was told about, and handles
// no message (pages here use no query function of their own).
#pragma once

#include <cef/cef_v8.h>

#include <string>
#include <vector>

struct CefMessageRouterConfig {
  CefString js_query_function = "cefQuery";
  CefString js_cancel_function = "cefQueryCancel";
};

class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config) {
    return new CefMessageRouterRendererSide(config);
  }

  const CefMessageRouterConfig& GetConfig() const { return config_; }
  // "created" or "released", in the order told.
  const std::vector<std::string>& GetEvents() const { return events_; }
  size_t GetMessageCount() const { return messages_; }

  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {
    events_.push_back("created");
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {
    events_.push_back("released");
  }
  // Counts the message and answers false: nothing is routed here.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
    ++messages_;
    return false;
  }

 private:
  explicit CefMessageRouterRendererSide(const CefMessageRouterConfig& config) : config_(config) {}
  CefMessageRouterConfig config_;
  std::vector<std::string> events_;
  size_t messages_ = 0;
};
