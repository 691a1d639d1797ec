/*
 * Receives the queries a renderer sends to the browser process, asks the registered handlers in
 * turn and sends the answer back. A query passes from OnProcessMessageReceived to OnQuery together
 * with a QueryCallback, which the handler that takes it may keep and answer later; the reply is a
 * message of the same name that carries the query's id. The router holds plain handler pointers
 * and does not own them.
 */
#include <cef/cef_message_router.h>
#include <cef/cef_thread_rules.h>

#include <algorithm>
#include <atomic>

namespace {

// Sends the one answer of a query to the renderer of the browser that asked.
class QueryCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  QueryCallback(CefRefPtr<CefBrowser> browser, std::string name, int64_t id)
      : browser_(browser), name_(std::move(name)), id_(id) {}

  void Success(const CefString& response) override { Answer(true, response, 0); }
  void Failure(int errorCode, const CefString& errorMessage) override {
    Answer(false, errorMessage, errorCode);
  }

 private:
  void Answer(bool success, const CefString& text, int code) {
    // Whichever answer comes first wins the exchange, even between threads; later ones are
    // dropped, so the renderer gets at most one reply per query.
    if (answered_.exchange(true) || !browser_) return;
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(name_);
    CefRefPtr<CefListValue> args = reply->GetArgumentList();
    // The id came in through GetInt, so the narrowing loses nothing.
    args->SetInt(0, static_cast<int>(id_));
    args->SetBool(1, success);
    args->SetString(2, text);
    args->SetInt(3, code);
    browser_->SendProcessMessage(PID_RENDERER, reply);
  }

  CefRefPtr<CefBrowser> browser_;
  std::string name_;
  int64_t id_;
  std::atomic<bool> answered_{false};
};

}  // namespace

CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(
    const CefMessageRouterConfig& config) {
  return new CefMessageRouterBrowserSide(config);
}

bool CefMessageRouterBrowserSide::AddHandler(Handler* handler, bool first) {
  // A handler is listed at most once, so a single RemoveHandler call takes it out entirely.
  if (!handler || std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end())
    return false;
  handlers_.insert(first ? handlers_.begin() : handlers_.end(), handler);
  return true;
}

bool CefMessageRouterBrowserSide::RemoveHandler(Handler* handler) {
  auto it = std::find(handlers_.begin(), handlers_.end(), handler);
  if (it == handlers_.end()) return false;
  handlers_.erase(it);
  return true;
}

bool CefMessageRouterBrowserSide::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                           CefRefPtr<CefFrame> frame,
                                                           CefProcessId sourceProcess,
                                                           CefRefPtr<CefProcessMessage> message) {
  KEL_CHECK_THREAD(TID_UI);
  const std::string name = config_.js_query_function.ToString() + "Msg";
  if (sourceProcess != PID_RENDERER || !message || message->GetName().ToString() != name)
    return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (args->GetSize() < 2 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_STRING)
    return false;
  const int64_t id = args->GetInt(0);
  // A third argument that is not a bool means the query is not persistent.
  const bool persistent = args->GetType(2) == VTYPE_BOOL && args->GetBool(2);
  CefRefPtr<QueryCallback> callback = new QueryCallback(browser, name, id);
  // A copy: a handler may remove itself while it is asked.
  std::vector<Handler*> handlers = handlers_;
  for (Handler* handler : handlers)
    if (handler->OnQuery(browser, frame, id, args->GetString(1), persistent, callback.get()))
      return true;
  // No handler took the query. If one answered it all the same, this second answer is dropped.
  callback->Failure(-1, "Unhandled request");
  return true;
}
