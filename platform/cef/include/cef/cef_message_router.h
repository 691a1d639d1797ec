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

// The browser side of the message router, in a simple form: pages' queries arrive
// as a process message named after the configured query function with "Msg"
// behind, arguments [0] int query id, [1] text request, [2] bool persistent. The
// handlers are asked in order until one takes the query; its callback answers the
// renderer with a message of the same name: [0] query id, [1] bool success,
// [2] text response, [3] int error code. Browser UI thread only.
class CefMessageRouterBrowserSide : public virtual CefBaseRefCounted {
 public:
  // Answers one query; at most one answer is sent, later ones are ignored.
  class Callback : public virtual CefBaseRefCounted {
   public:
    virtual void Success(const CefString& response) = 0;
    virtual void Failure(int errorCode, const CefString& errorMessage) = 0;
  };

  class Handler {
   public:
    virtual ~Handler() = default;
    // True when this handler takes the query and will answer through callback.
    virtual bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         int64_t queryId, const CefString& request, bool persistent,
                         CefRefPtr<Callback> callback) = 0;
  };

  static CefRefPtr<CefMessageRouterBrowserSide> Create(const CefMessageRouterConfig& config);

  // handler is not owned and must outlive the router or be removed first. True
  // when it was added (a handler is held once).
  bool AddHandler(Handler* handler, bool first);
  bool RemoveHandler(Handler* handler);
  size_t GetHandlerCount() const { return handlers_.size(); }

  // True when the message was a query: a handler took it, or, when none did, the
  // router answered it with a failure. False for every other message.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message);
  // A frame navigates, or the renderer ended: queries of that browser are not
  // cancelled here (this router keeps no query open), so both only note the call.
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    (void)browser, (void)frame;
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) { (void)browser; }

 private:
  explicit CefMessageRouterBrowserSide(const CefMessageRouterConfig& config) : config_(config) {}
  CefMessageRouterConfig config_;
  std::vector<Handler*> handlers_;
};
