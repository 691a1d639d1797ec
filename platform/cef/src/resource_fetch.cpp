#include "resource_fetch_p.h"

#include <cef/cef_client.h>

#include "resource_source_p.h"
#include "resource_url_p.h"
#include "threads_p.h"

#include <tessel/File.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace cefimpl {

// Test knobs (resource_testing_p.h, which only test builds may include).
void SetFetchLimitsForTests(const FetchLimits& limits);
size_t RunningFetchesForTests();

namespace {

using Clock = std::chrono::steady_clock;

struct FetchState {
  std::mutex lock;
  FetchLimits limits;
};

FetchState& State() {
  static FetchState* state = new FetchState;  // outlives static destructors
  return *state;
}

class FailedSource : public ResourceSource {
 public:
  explicit FailedSource(int error) : error_(error) {}
  void Start(HopListener* listener) override { listener->HopDone(HopResult::Error(error_)); }
  void Abort() override {}

 private:
  int error_;
};

bool IsLoopbackHttp(const std::string& url) {
  ParsedUrl parsed;
  return ParseUrl(url, parsed) && parsed.scheme == "http" &&
         (parsed.host == "127.0.0.1" || parsed.host == "localhost" || parsed.host == "[::1]");
}

// One load, from its first url through its redirects to done. Lives on the IO
// thread; tasks and the running registry hold it while it runs.
class FetchJob : public HopListener, public std::enable_shared_from_this<FetchJob> {
 public:
  FetchJob(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, std::string url,
           std::function<void(FetchedResource)> done)
      : browser_(browser),
        frame_(frame),
        browserId_(browser ? browser->GetIdentifier() : -1),
        url_(url.substr(0, url.find('#'))),  // fragments stay with the page
        done_(std::move(done)),
        limits_(CurrentFetchLimits()) {}

  // Dropped unfinished (the IO thread stopped): the source is told, done is not.
  ~FetchJob() override {
    if (std::shared_ptr<ResourceSource> source = std::move(source_)) source->Abort();
  }

  int browserId() const { return browserId_; }

  void Begin() {
    started_ = lastProgress_ = Clock::now();
    StartHop(MakeSource(url_, std::string()));
    if (!finished_) ScheduleTick();
  }

  void Fail(int error) {
    if (finished_) return;
    if (std::shared_ptr<ResourceSource> source = std::move(source_)) source->Abort();
    Finish(HopResult::Error(error));
  }

  void HopProgress(size_t bytesHeld) override {
    lastProgress_ = Clock::now();
    // Over the browser's share the load fails at its next tick, outside the source.
    if (!Hold(bytesHeld)) overBudget_ = true;
  }

  void HopDone(HopResult result) override {
    std::shared_ptr<ResourceSource> finished = std::move(source_);  // freed after return
    if (finished_) return;
    if (result.errorCode == 0 && !Hold(result.bytes.size()))
      return Finish(HopResult::Error(kNetFailed));
    if (result.errorCode != 0 || result.redirectUrl.empty()) return Finish(std::move(result));
    std::string next = ResolveUrl(url_, result.redirectUrl);
    if (++redirects_ > limits_.maxRedirects || next.empty())
      return Finish(HopResult::Error(kNetFailed));
    std::string from = UrlScheme(url_);
    url_ = next;
    lastProgress_ = Clock::now();
    StartHop(MakeSource(url_, from));
  }

 private:
  // The source for url; a redirect (from a non-empty scheme) may not lead to local
  // files, and one from http may lead only to loopback http.
  std::shared_ptr<ResourceSource> MakeSource(const std::string& url, const std::string& from) {
    HopRequest request{url, browser_, frame_, limits_};
    std::string scheme = UrlScheme(url);
    if (!from.empty() && (scheme == "file" || (from == "http" && !IsLoopbackHttp(url))))
      return MakeFailedSource(kNetAborted);
    if (from.empty())
      if (CefRefPtr<CefResourceHandler> handler = ClientHandlerFor(url))
        return MakeHandlerSource(request, handler);
    if (std::shared_ptr<ResourceSource> s = MakeSchemeSource(request)) return s;
    if (std::shared_ptr<ResourceSource> s = MakeFileSource(request)) return s;
    if (std::shared_ptr<ResourceSource> s = MakeHttpSource(request)) return s;
    if (std::shared_ptr<ResourceSource> s = MakeHttpsSource(request)) return s;
    return MakeFailedSource(kNetAborted);
  }

  // What the browser's client answers for the page's own load of url; null when it
  // leaves the load to the framework.
  CefRefPtr<CefResourceHandler> ClientHandlerFor(const std::string& url) {
    CefRefPtr<CefBrowserHost> host = browser_ ? browser_->GetHost() : nullptr;
    CefRefPtr<CefClient> client = host ? host->GetClient() : nullptr;
    CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
    if (!handler) return nullptr;
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    return handler->GetResourceHandler(browser_, frame_, request);
  }

  void StartHop(std::shared_ptr<ResourceSource> source) {
    source_ = source;
    source->Start(this);  // may end the hop at once
  }

  void ScheduleTick() {
    std::shared_ptr<TaskRunner> io = Runner(TID_IO);
    int64_t delay = source_ ? source_->NextPumpDelayMs() : 50;
    std::shared_ptr<FetchJob> self = shared_from_this();
    if (!io || !io->Post(CefCreateClosureTask([self] { self->Tick(); }), delay)) Fail(kNetAborted);
  }

  void Tick() {
    if (finished_) return;
    Clock::time_point now = Clock::now();
    if (now - started_ > std::chrono::milliseconds(limits_.totalTimeoutMs) ||
        now - lastProgress_ > std::chrono::milliseconds(limits_.idleTimeoutMs))
      return Fail(kNetTimedOut);
    if (PageGone()) return Fail(kNetAborted);
    if (overBudget_) return Fail(kNetFailed);
    if (std::shared_ptr<ResourceSource> source = source_) source->Pump();
    if (!finished_) ScheduleTick();
  }

  // The frame that asked (else its browser's main frame) left its page or closed.
  bool PageGone() {
    CefRefPtr<CefFrame> frame = frame_ ? frame_ : (browser_ ? browser_->GetMainFrame() : nullptr);
    return frame && !frame->IsValid();
  }

  void Finish(HopResult result) {
    finished_ = true;
    FetchedResource resource;
    resource.status = result.errorCode == 0 ? result.status : 0;
    resource.errorCode = result.errorCode;
    resource.mimeType = std::move(result.mimeType);
    resource.bytes = std::move(result.bytes);
    resource.allowOrigin = std::move(result.allowOrigin);
    resource.contentDisposition = std::move(result.contentDisposition);
    resource.sslInfo = result.sslInfo;
    if (redirects_ > 0) resource.redirectedUrl = url_;
    std::function<void(FetchedResource)> done = std::move(done_);
    browser_ = nullptr;
    frame_ = nullptr;
    Hold(0);
    Forget(this);
    if (done) done(std::move(resource));
  }

  static void Forget(FetchJob* job);
  // Records that the load holds bytes now; false when the browser's loads would hold
  // more than their share together.
  bool Hold(size_t bytes);

  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  const int browserId_;
  std::string url_;
  std::function<void(FetchedResource)> done_;
  FetchLimits limits_;
  std::shared_ptr<ResourceSource> source_;
  Clock::time_point started_, lastProgress_;
  int redirects_ = 0;
  bool finished_ = false;
  bool overBudget_ = false;
  size_t held_ = 0;  // bytes counted against the browser's share
};

// Weak, so that a job dropped with the IO thread's tasks goes away. Jobs past a
// browser's number of running loads wait, strongly held, in order.
struct RunningJobs {
  std::mutex lock;
  std::vector<std::weak_ptr<FetchJob>> jobs;
  std::vector<std::shared_ptr<FetchJob>> waiting;
  std::map<int, size_t> heldBytes;  // by browser identifier
};

RunningJobs& Running() {
  static RunningJobs* running = new RunningJobs;
  return *running;
}

size_t RunningForBrowserLocked(RunningJobs& r, int browserId) {
  return std::count_if(r.jobs.begin(), r.jobs.end(), [browserId](const std::weak_ptr<FetchJob>& j) {
    std::shared_ptr<FetchJob> live = j.lock();
    return live && live->browserId() == browserId;
  });
}

void BeginOnIo(std::shared_ptr<FetchJob> job) {
  std::shared_ptr<TaskRunner> io = Runner(TID_IO);
  if (!io || !io->Post(CefCreateClosureTask([job] { job->Begin(); }))) job->Fail(kNetFailed);
}

bool FetchJob::Hold(size_t bytes) {
  RunningJobs& r = Running();
  std::lock_guard<std::mutex> guard(r.lock);
  size_t& total = r.heldBytes[browserId_];
  total = total - held_ + bytes;
  held_ = bytes;
  const bool within = total <= limits_.maxBufferedBytesPerBrowser;
  if (total == 0) r.heldBytes.erase(browserId_);
  return within;
}

void FetchJob::Forget(FetchJob* job) {
  std::shared_ptr<FetchJob> next;
  {
    RunningJobs& r = Running();
    std::lock_guard<std::mutex> guard(r.lock);
    r.jobs.erase(std::remove_if(r.jobs.begin(), r.jobs.end(),
                                [job](const std::weak_ptr<FetchJob>& j) {
                                  std::shared_ptr<FetchJob> live = j.lock();
                                  return !live || live.get() == job;
                                }),
                 r.jobs.end());
    const int id = job->browserId();
    auto waiting = std::find_if(r.waiting.begin(), r.waiting.end(),
                                [id](const std::shared_ptr<FetchJob>& w) { return w->browserId() == id; });
    if (waiting != r.waiting.end() &&
        RunningForBrowserLocked(r, id) < static_cast<size_t>(job->limits_.maxConcurrentPerBrowser)) {
      next = *waiting;
      r.waiting.erase(waiting);
      r.jobs.push_back(next);
    }
  }
  if (next) BeginOnIo(next);
}

}  // namespace

FetchLimits CurrentFetchLimits() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().limits;
}

void SetFetchLimitsForTests(const FetchLimits& limits) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().limits = limits;
}

size_t RunningFetchesForTests() {
  std::lock_guard<std::mutex> guard(Running().lock);
  return std::count_if(Running().jobs.begin(), Running().jobs.end(),
                       [](const std::weak_ptr<FetchJob>& j) { return !j.expired(); });
}

std::shared_ptr<ResourceSource> MakeFailedSource(int error) {
  return std::make_shared<FailedSource>(error);
}

namespace {

// "data:[<type>][;base64],<data>": the document is the address itself. Base64 data
// is decoded; other data is taken as it stands.
FetchedResource DataUrl(const std::string& url) {
  FetchedResource resource;
  const size_t comma = url.find(',');
  if (comma == std::string::npos) {
    resource.errorCode = -300;  // ERR_INVALID_URL
    return resource;
  }
  std::string meta = url.substr(5, comma - 5);
  static const std::string kBase64 = ";base64";
  const bool base64 = meta.size() >= kBase64.size() &&
                      meta.compare(meta.size() - kBase64.size(), kBase64.size(), kBase64) == 0;
  const std::string type = meta.substr(0, meta.find(';'));
  resource.mimeType = type.empty() ? "text/plain" : type;
  const std::string data = url.substr(comma + 1);
  if (!base64) {
    resource.bytes = data;
  } else {
    std::vector<uint8_t> bytes;
    if (!NSFile::CBase64Converter::Decode(data, bytes)) {
      resource.errorCode = -300;
      return resource;
    }
    resource.bytes.assign(bytes.begin(), bytes.end());
  }
  resource.status = 200;
  return resource;
}

}  // namespace

void FetchResource(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url,
                   std::function<void(FetchedResource)> done) {
  if (url.compare(0, 5, "data:") == 0) {
    FetchedResource resource = DataUrl(url);
    std::shared_ptr<TaskRunner> io = Runner(TID_IO);
    if (io) io->Post(CefCreateClosureTask([done, resource] { done(resource); }));
    return;
  }
  auto job = std::make_shared<FetchJob>(browser, frame, url, std::move(done));
  {
    RunningJobs& r = Running();
    std::lock_guard<std::mutex> guard(r.lock);
    if (RunningForBrowserLocked(r, job->browserId()) >=
        static_cast<size_t>(std::max(1, CurrentFetchLimits().maxConcurrentPerBrowser))) {
      r.waiting.push_back(job);
      return;
    }
    r.jobs.push_back(job);
  }
  BeginOnIo(job);
}

void CancelResourceFetches(int browserId) {
  std::vector<std::shared_ptr<FetchJob>> jobs;
  {
    RunningJobs& r = Running();
    std::lock_guard<std::mutex> guard(r.lock);
    // Waiting loads end first, so that none starts in a running one's place.
    for (auto w = r.waiting.begin(); w != r.waiting.end();) {
      if ((*w)->browserId() != browserId) {
        ++w;
        continue;
      }
      jobs.insert(jobs.begin(), *w);
      w = r.waiting.erase(w);
    }
    for (const std::weak_ptr<FetchJob>& weak : r.jobs)
      if (std::shared_ptr<FetchJob> job = weak.lock())
        if (job->browserId() == browserId) jobs.push_back(job);
  }
  std::shared_ptr<TaskRunner> io = Runner(TID_IO);
  for (std::shared_ptr<FetchJob>& job : jobs)
    if (io) io->Post(CefCreateClosureTask([job] { job->Fail(kNetAborted); }));
}

}  // namespace cefimpl
