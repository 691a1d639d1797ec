/*
 * Serves loads from handlers, made by a factory registered for the url's scheme and domain or
 * given by the client. A process-wide, locked registry finds the factory, and SchemeSource then
 * drives one handler: ProcessRequest, a wait for Continue, the headers, and the body in chunks
 * until it ends, fails or is aborted. The handler's callback may be used on any thread, since it
 * only posts a step to the IO thread, where the source keeps its state without a lock.
 */
#include <cef/cef_scheme.h>

#include "resource_source_p.h"
#include "resource_url_p.h"
#include "threads_p.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace cefimpl {
namespace {

// Scheme and domain are stored in lower case and together identify an entry; an empty domain
// stands for any host.
struct Registration {
  std::string scheme;
  std::string domain;
  CefRefPtr<CefSchemeHandlerFactory> factory;
};

struct Registry {
  std::mutex lock;
  std::vector<Registration> entries;
};

Registry& Factories() {
  static Registry* registry = new Registry;  // outlives static destructors
  return *registry;
}

// The factory for url: its scheme with its host first, then with any domain.
CefRefPtr<CefSchemeHandlerFactory> FindFactory(const std::string& url, std::string& scheme) {
  ParsedUrl parsed;
  scheme = UrlScheme(url);
  // A url that does not parse leaves the host empty but can still be served by a factory for any
  // domain.
  std::string host = ParseUrl(url, parsed) ? parsed.host : std::string();
  Registry& r = Factories();
  std::lock_guard<std::mutex> guard(r.lock);
  CefRefPtr<CefSchemeHandlerFactory> anyDomain;
  for (const Registration& entry : r.entries) {
    if (entry.scheme != scheme) continue;
    if (!host.empty() && entry.domain == host) return entry.factory;
    // Only remembered, since an entry for the exact host may follow; the order of registration
    // therefore does not decide between the two.
    if (entry.domain.empty()) anyDomain = entry.factory;
  }
  return anyDomain;
}

class SchemeSource;

// Handed to the handler; brings its calls back to the IO thread. Outlives the
// source safely: it holds it weakly.
class SourceCallback : public CefCallback {
 public:
  explicit SourceCallback(std::weak_ptr<SchemeSource> source) : source_(std::move(source)) {}
  void Continue() override;
  void Cancel() override;

 private:
  std::weak_ptr<SchemeSource> source_;
};

// Drives one handler: ProcessRequest, then headers and body as the handler
// continues, in chunks, under the load's limits.
class SchemeSource : public ResourceSource, public std::enable_shared_from_this<SchemeSource> {
 public:
  SchemeSource(CefRefPtr<CefSchemeHandlerFactory> factory, std::string scheme,
               const HopRequest& request)
      : factory_(factory), scheme_(std::move(scheme)), request_(request) {}
  // A handler the client made for this load.
  SchemeSource(CefRefPtr<CefResourceHandler> handler, const HopRequest& request)
      : request_(request), handler_(handler) {}

  // May call HopDone before it returns, when there is no handler or the handler refuses the
  // request.
  void Start(HopListener* listener) override {
    listener_ = listener;
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(request_.url);
    request->SetMethod("GET");
    // A handler from the client is already set here, which is why that constructor can leave
    // factory_ null.
    if (!handler_) handler_ = factory_->Create(request_.browser, request_.frame, scheme_, request);
    if (!handler_) return Done(HopResult::Error(kNetFileNotFound));
    // shared_from_this needs an owning shared_ptr, so the callback is made here and not in the
    // constructor.
    callback_ = new SourceCallback(shared_from_this());
    phase_ = Phase::kWaitHeaders;
    if (!handler_->ProcessRequest(request, callback_)) {
      handler_ = nullptr;  // refused: nothing to cancel
      return Done(HopResult::Error(kNetAborted));
    }
  }

  void Abort() override {
    // Cleared before the handler is cancelled, so that nothing the handler does in Cancel reaches
    // the load. Steps posted earlier find no listener and return.
    listener_ = nullptr;
    CancelHandler();
  }

  // The phase decides what Continue means: read the headers, or go on with the body. In any other
  // phase, such as a second Continue while reading, it does nothing.
  void OnContinue() {
    if (!listener_) return;
    if (phase_ == Phase::kWaitHeaders) {
      listener_->HopProgress(0);
      ReadHeaders();
    } else if (phase_ == Phase::kWaitBody) {
      phase_ = Phase::kReading;
      ReadBody();
    }
  }

  void OnHandlerCancel() {
    if (!listener_) return;
    handler_ = nullptr;  // the handler itself gave up
    Done(HopResult::Error(kNetAborted));
  }

 private:
  // Runs from kIdle to kWaitHeaders to kReading, then back and forth between kReading and
  // kWaitBody, and ends in kDone.
  enum class Phase { kIdle, kWaitHeaders, kReading, kWaitBody, kDone };
  static constexpr int kChunkBytes = 64 * 1024;
  // With chunks of 64 KiB this lets one task read at most 1 MiB.
  static constexpr int kChunksPerTask = 16;

  void ReadHeaders() {
    phase_ = Phase::kReading;
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = -1;
    CefString redirect;
    handler_->GetResponseHeaders(response, length, redirect);
    // A handler that sets no status is taken to mean 200.
    result_.status = response->GetStatus() == 0 ? 200 : response->GetStatus();
    result_.mimeType = response->GetMimeType().ToString();
    CefResponse::HeaderMap headers;
    response->GetHeaderMap(headers);
    for (const auto& header : headers)
      if (AsciiLower(header.first.ToString()) == "access-control-allow-origin")
        result_.allowOrigin = header.second.ToString();
    // A redirect ends the hop without reading a body. The handler has done its part, so it is
    // released without Cancel.
    if (!redirect.empty()) {
      result_.redirectUrl = redirect.ToString();
      handler_ = nullptr;
      return Done(std::move(result_));
    }
    // Refuses a declared length over the limit before any byte is read; ReadBody checks again as
    // bytes come in, for bodies of unknown length.
    if (length >= 0 && static_cast<uint64_t>(length) > request_.limits.maxBodyBytes)
      return FailAndCancel(kNetFailed);
    expected_ = length;
    ReadBody();
  }

  void ReadBody() {
    for (int chunk = 0; chunk < kChunksPerTask; ++chunk) {
      // With an unknown length a full chunk is asked for each time. A length of 100000 asks for
      // 65536, then 34464, and completes at 0; a length of 0 completes without calling
      // ReadResponse.
      int64_t remaining =
          expected_ < 0 ? kChunkBytes : expected_ - static_cast<int64_t>(result_.bytes.size());
      if (remaining <= 0) return Complete();
      int want = static_cast<int>(std::min<int64_t>(remaining, kChunkBytes));
      buffer_.resize(static_cast<size_t>(want));
      int got = 0;
      bool more = handler_->ReadResponse(buffer_.data(), want, got, callback_);
      // The load may have been aborted during ReadResponse; handler_ is then null and the result
      // is no longer wanted.
      if (!listener_) return;
      if (!more) return Complete();
      // Must come before the append, which would otherwise read past the end of buffer_.
      if (got < 0 || got > want) return FailAndCancel(kNetFailed);
      // True with no bytes means that data will come later, so reading rests until the handler
      // calls Continue.
      if (got == 0) {
        phase_ = Phase::kWaitBody;
        return;
      }
      if (result_.bytes.size() + static_cast<size_t>(got) > request_.limits.maxBodyBytes)
        return FailAndCancel(kNetFailed);
      result_.bytes.append(buffer_.data(), static_cast<size_t>(got));
      listener_->HopProgress(result_.bytes.size());
    }
    // Long bodies continue in a later task, so other IO work is not starved.
    std::weak_ptr<SchemeSource> weak = shared_from_this();
    // The phase stays kReading until the posted task runs, so a Continue in between does not start
    // a second read. The weak pointer lets the source go away first.
    std::shared_ptr<TaskRunner> io = Runner(TID_IO);
    if (io)
      io->Post(CefCreateClosureTask([weak] {
        if (std::shared_ptr<SchemeSource> self = weak.lock())
          if (self->listener_ && self->phase_ == Phase::kReading) self->ReadBody();
      }));
  }

  void Complete() {
    handler_ = nullptr;
    Done(std::move(result_));
  }

  void FailAndCancel(int error) {
    CancelHandler();
    Done(HopResult::Error(error));
  }

  void CancelHandler() {
    phase_ = Phase::kDone;
    // Moved to a local first, so the handler lives through its own Cancel and a nested call finds
    // nothing left to cancel.
    if (CefRefPtr<CefResourceHandler> handler = std::move(handler_)) handler->Cancel();
    handler_ = nullptr;
  }

  void Done(HopResult result) {
    phase_ = Phase::kDone;
    // The listener is taken out before it is called, so HopDone is reached at most once.
    if (HopListener* listener = std::exchange(listener_, nullptr))
      listener->HopDone(std::move(result));
  }

  CefRefPtr<CefSchemeHandlerFactory> factory_;
  std::string scheme_;
  HopRequest request_;
  HopListener* listener_ = nullptr;
  CefRefPtr<CefResourceHandler> handler_;
  CefRefPtr<CefCallback> callback_;
  Phase phase_ = Phase::kIdle;
  int64_t expected_ = -1;
  std::vector<char> buffer_;
  HopResult result_;
};

// Posts even when called on the IO thread, so a handler calling Continue inside ProcessRequest or
// ReadResponse is not re-entered from there. Without an IO runner the step is dropped.
void PostToSource(const std::weak_ptr<SchemeSource>& source, void (SchemeSource::*step)()) {
  std::shared_ptr<TaskRunner> io = Runner(TID_IO);
  if (io)
    io->Post(CefCreateClosureTask([source, step] {
      if (std::shared_ptr<SchemeSource> self = source.lock()) ((*self).*step)();
    }));
}

void SourceCallback::Continue() {
  PostToSource(source_, &SchemeSource::OnContinue);
}

void SourceCallback::Cancel() {
  PostToSource(source_, &SchemeSource::OnHandlerCancel);
}

}  // namespace

std::shared_ptr<ResourceSource> MakeHandlerSource(const HopRequest& request,
                                                  CefRefPtr<CefResourceHandler> handler) {
  return std::make_shared<SchemeSource>(handler, request);
}

std::shared_ptr<ResourceSource> MakeSchemeSource(const HopRequest& request) {
  std::string scheme;
  CefRefPtr<CefSchemeHandlerFactory> factory = FindFactory(request.url, scheme);
  if (!factory) return nullptr;
  return std::make_shared<SchemeSource>(factory, scheme, request);
}

}  // namespace cefimpl

// Adds or replaces the factory for this scheme and domain, or removes it when factory is null.
// Only an empty scheme gives false; removing an entry that does not exist still gives true.
bool CefRegisterSchemeHandlerFactory(const CefString& schemeName, const CefString& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  std::string scheme = cefimpl::AsciiLower(schemeName.ToString());
  std::string domain = cefimpl::AsciiLower(domainName.ToString());
  if (scheme.empty()) return false;
  cefimpl::Registry& r = cefimpl::Factories();
  // Declared before the guard because locals are destroyed in reverse order: the lock opens first,
  // then the old factory is released.
  CefRefPtr<CefSchemeHandlerFactory> replaced;  // released outside the lock
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const cefimpl::Registration& e) {
    return e.scheme == scheme && e.domain == domain;
  });
  if (it != r.entries.end()) {
    replaced = it->factory;
    if (factory) {
      it->factory = factory;
    } else {
      r.entries.erase(it);
    }
  } else if (factory) {
    r.entries.push_back(cefimpl::Registration{scheme, domain, factory});
  }
  return true;
}

bool CefClearSchemeHandlerFactories() {
  cefimpl::Registry& r = cefimpl::Factories();
  // Declared before the guard for the same reason: factories are released after unlocking. Running
  // loads keep their own reference.
  std::vector<cefimpl::Registration> gone;
  std::lock_guard<std::mutex> guard(r.lock);
  gone.swap(r.entries);
  return true;
}
