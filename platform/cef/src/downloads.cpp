/*
 * Carries each download from the offer to the handler, through a bounded queue, to its last
 * report. The caller makes a DownloadJob, which is offered on the UI thread; once the handler
 * continues it with a path, it enters the service's queue, where a worker takes it, runs the
 * transfer and posts snapshots back to the UI thread. Path and bounds have to be set before
 * queuing, because from then on the job's values belong to the worker. Cancelling raises a flag
 * that the transfer polls. The service's lock_ guards the queue, the running list and the threads;
 * each job's progressLock guards its pending progress.
 */
#include "downloads_p.h"

#include <cef/cef_client.h>
#include <cef/cef_download_handler.h>
#include <cef/cef_task.h>

#include "threads_p.h"

#include <netreach/FileDownloader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <tessel/LocaleFreeText.h>

namespace cefimpl {

namespace {

constexpr size_t kTransferThreads = 4;
constexpr size_t kMaxWaiting = 256;
// Once started, a transfer that receives nothing for this long is given up.
constexpr long kStallSeconds = 30;
// Progress reaches the handler at most this often per download.
constexpr std::chrono::milliseconds kUpdateInterval(250);

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A file name without folders; empty for names that are no file name.
std::string BaseName(const std::string& name) {
  // Both separators count, so ..\..\a.exe gives a.exe, and a/b/ gives an empty name, which sends
  // the caller to its next choice.
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base == "." || base == ".." || base.find('\0') != std::string::npos) return std::string();
  return base;
}

// The value of the disposition's "filename" parameter, unquoted; empty without one.
std::string DispositionFileName(const std::string& disposition) {
  size_t start = 0;
  // For attachment; filename="a.zip" the first part has no equals sign and is passed over; the
  // second gives a.zip. The first match wins.
  while (start < disposition.size()) {
    size_t end = disposition.find(';', start);
    if (end == std::string::npos) end = disposition.size();
    const std::string part = Trimmed(disposition.substr(start, end - start));
    start = end + 1;
    const size_t equals = part.find('=');
    if (equals == std::string::npos ||
        NSLocaleFree::AsciiLower(Trimmed(part.substr(0, equals))) != "filename")
      continue;
    std::string value = Trimmed(part.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::string();
}

// What stays the same for a download's life; shared by its snapshots, so that an update
// copies no address.
struct FixedValues {
  std::string url;
  std::string suggestedName;
  std::string contentDisposition;
  std::string mimeType;
};

// What a handler hears: the download as it was when the call was made.
struct ItemValues {
  uint32_t id = 0;
  std::shared_ptr<const FixedValues> fixed;
  std::shared_ptr<const std::wstring> fullPath;
  int64_t received = 0;
  int64_t total = 0;
  int64_t speed = 0;
  bool inProgress = false;
  bool complete = false;
  bool canceled = false;
};

// An immutable snapshot, so the handler can read or keep it while the transfer thread goes on
// changing the job's own values.
class DownloadItemImpl : public CefDownloadItem {
 public:
  explicit DownloadItemImpl(ItemValues values) : v_(std::move(values)) {}
  bool IsInProgress() override { return v_.inProgress; }
  bool IsComplete() override { return v_.complete; }
  bool IsCanceled() override { return v_.canceled; }
  int64_t GetCurrentSpeed() override { return v_.speed; }
  int64_t GetReceivedBytes() override { return v_.received; }
  int64_t GetTotalBytes() override { return v_.total; }
  int GetPercentComplete() override {
    if (v_.complete) return 100;
    // An unknown length is kept as 0 and reads as -1 here. With 512 of 2048 bytes the next line
    // gives 25, and the cap holds at 100 when more arrives than was announced.
    if (v_.total <= 0) return -1;
    return static_cast<int>(std::min<int64_t>(100, v_.received * 100 / v_.total));
  }
  uint32_t GetId() override { return v_.id; }
  CefString GetURL() override { return v_.fixed->url; }
  CefString GetOriginalUrl() override { return v_.fixed->url; }
  CefString GetFullPath() override { return v_.fullPath ? *v_.fullPath : std::wstring(); }
  CefString GetSuggestedFileName() override { return v_.fixed->suggestedName; }
  CefString GetContentDisposition() override { return v_.fixed->contentDisposition; }
  CefString GetMimeType() override { return v_.fixed->mimeType; }

 private:
  const ItemValues v_;
};

// One download from its start to its last update.
struct DownloadJob {
  ItemValues values;  // the transfer thread's; copied into each snapshot
  int browserId = 0;
  CefRefPtr<CefBrowser> browser;
  // May be raised from any thread and is never lowered; the transfer sees it when it next polls
  // keepGoing, or before it begins if the job was still queued.
  std::atomic<bool> cancelled{false};
  int64_t maxBytes = 0;  // 0: unbounded
  long maxSeconds = 0;

  // Progress waiting for the UI thread: at most one task per download is queued, and it
  // delivers the latest values when it runs.
  std::mutex progressLock;
  ItemValues progress;
  bool progressQueued = false;
  bool ended = false;  // the last update is on its way; queued progress is dropped
  std::chrono::steady_clock::time_point lastQueued;
};

CefRefPtr<CefDownloadHandler> HandlerOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  CefRefPtr<CefClient> client = host ? host->GetClient() : nullptr;
  return client ? client->GetDownloadHandler() : nullptr;
}

bool PostToUi(std::function<void()> work) {
  std::shared_ptr<TaskRunner> ui = Runner(TID_UI);
  return ui && ui->Post(CefCreateClosureTask(std::move(work)));
}

class ItemCallbackImpl : public CefDownloadItemCallback {
 public:
  explicit ItemCallbackImpl(std::shared_ptr<DownloadJob> job) : job_(std::move(job)) {}
  void Cancel() override { job_->cancelled = true; }

 private:
  std::shared_ptr<DownloadJob> job_;
};

// The handler hears the snapshot, unless its browser closed meanwhile (its client is
// gone then).
void Deliver(std::shared_ptr<DownloadJob> job, ItemValues values) {
  // Captures the values by copy, as the worker may have changed the job's own by the time the task
  // runs. Capturing the job keeps it alive for the cancel callback.
  PostToUi([job, values] {
    CefRefPtr<CefDownloadHandler> handler = HandlerOf(job->browser);
    if (!handler) return;
    handler->OnDownloadUpdated(job->browser, new DownloadItemImpl(values),
                               new ItemCallbackImpl(job));
  });
}

// Keeps the latest progress and queues a task for it unless one waits already or the
// last one went out less than the update interval ago.
void DeliverProgress(const std::shared_ptr<DownloadJob>& job, const ItemValues& values) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(job->progressLock);
    // Stored even when no task is posted: a task already queued picks these values up, and
    // otherwise the next update replaces them. Updates at 0, 100 and 260 ms post at 0 and 260,
    // provided the first task has run by then.
    job->progress = values;
    if (job->progressQueued || job->ended || now - job->lastQueued < kUpdateInterval) return;
    job->progressQueued = true;
    job->lastQueued = now;
  }
  PostToUi([job] {
    ItemValues latest;
    {
      std::lock_guard<std::mutex> guard(job->progressLock);
      // Cleared before the handler is called, so progress that arrives during the call can queue a
      // new task.
      job->progressQueued = false;
      if (job->ended) return;
      latest = job->progress;
    }
    CefRefPtr<CefDownloadHandler> handler = HandlerOf(job->browser);
    if (!handler) return;
    handler->OnDownloadUpdated(job->browser, new DownloadItemImpl(latest),
                               new ItemCallbackImpl(job));
  });
}

// The last update: any progress still queued goes unheard.
void DeliverEnd(const std::shared_ptr<DownloadJob>& job, const ItemValues& values) {
  {
    // After this a queued progress task returns without a report; one already past its check is on
    // the UI thread, where the last update is posted behind it.
    std::lock_guard<std::mutex> guard(job->progressLock);
    job->ended = true;
  }
  Deliver(job, values);
}

// For a job that was refused a place in the queue: no worker has it, so its values can be read
// here without a lock.
void DeliverCanceled(std::shared_ptr<DownloadJob> job) {
  ItemValues values = job->values;
  values.inProgress = false;
  values.canceled = true;
  DeliverEnd(job, values);
}

class DownloadService {
 public:
  static DownloadService& Get() {
    static DownloadService service;
    return service;
  }

  std::shared_ptr<DownloadJob> NewJob(CefRefPtr<CefBrowser> browser, const DownloadRequest& request) {
    auto job = std::make_shared<DownloadJob>();
    job->browser = browser;
    job->browserId = browser->GetIdentifier();
    job->values.id = ++lastId_;
    auto fixed = std::make_shared<FixedValues>();
    fixed->url = request.url;
    fixed->contentDisposition = request.contentDisposition;
    fixed->mimeType = request.mimeType;
    fixed->suggestedName = request.suggestedName.empty()
                               ? SuggestedDownloadName(request.url, request.contentDisposition)
                               : request.suggestedName;
    job->values.fixed = std::move(fixed);
    return job;
  }

  // Queues a job whose path is known; false when stopping or too many wait.
  bool Enqueue(std::shared_ptr<DownloadJob> job) {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_ || queue_.size() >= kMaxWaiting) return false;
    queue_.push_back(job);
    // Starts a thread only when the existing ones cannot cover the load. One running job plus this
    // one against one thread gives 1 < 2, so a second starts; one idle thread and only this job
    // gives 1 < 1, so the thread is reused.
    if (threads_.size() < kTransferThreads && threads_.size() < running_.size() + queue_.size()) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // No thread to be had: the threads there serve the job later; without any it fails.
        if (threads_.empty()) {
          // The lock has been held since the push, so the last entry is still this job.
          queue_.pop_back();
          return false;
        }
      }
    }
    wake_.notify_one();
    return true;
  }

  void CancelBrowser(int browserId) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto* list : {&queue_, &running_})
      for (const std::shared_ptr<DownloadJob>& job : *list)
        if (job->browserId == browserId) job->cancelled = true;
  }

  void Stop() {
    // The threads are taken out under the lock but joined without it: a worker needs lock_ to see
    // stopping_ and to leave the running list, so joining under it would deadlock.
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
      for (auto* list : {&queue_, &running_})
        for (const std::shared_ptr<DownloadJob>& job : *list) job->cancelled = true;
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
    std::lock_guard<std::mutex> guard(lock_);
    // Drops the jobs no worker took; left in place, they would be picked up, already cancelled,
    // once downloads start again.
    queue_.clear();
    stopping_ = false;  // a later CefInitialize downloads again
  }

 private:
  DownloadService() = default;
  ~DownloadService() { Stop(); }

  void Work() {
    for (;;) {
      std::shared_ptr<DownloadJob> job;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = queue_.front();
        queue_.pop_front();
        // Moved from queue to running list under one hold of the lock, so a cancel or stop finds
        // the job in one or the other.
        running_.push_back(job);
      }
      Transfer(job);
      std::lock_guard<std::mutex> guard(lock_);
      running_.erase(std::find(running_.begin(), running_.end(), job));
    }
  }

  void Transfer(std::shared_ptr<DownloadJob> job) {
    ItemValues& values = job->values;
    Deliver(job, values);  // started: nothing received yet
    const auto started = std::chrono::steady_clock::now();
    NSNetwork::CDownloadOptions options;
    options.stallSeconds = kStallSeconds;
    options.maxBytes = job->maxBytes;
    options.maxSeconds = job->maxSeconds;
    options.keepGoing = [this, job] { return !job->cancelled && !IsStopping(); };
    // Borrows this call's locals by reference, so it must not run after Transfer returns. A
    // negative total means the length is not known: it is stored as 0, and until bytes come the
    // download does not count as under way.
    options.progress = [&](int64_t received, int64_t total) {
      values.received = received;
      values.total = total > 0 ? total : 0;
      // Under way once the answer's length is known or bytes came; before that the
      // server may still be silent.
      values.inProgress = received > 0 || total >= 0;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      // The average since the start, not the present rate: 3,000,000 bytes after 2 seconds give
      // 1,500,000.
      values.speed = seconds > 0 ? static_cast<int64_t>(received / seconds) : 0;
      DeliverProgress(job, values);
    };
    // A job cancelled while queued skips the network. Any result but Done, be it from a cancel, a
    // bound or a failure, is reported as canceled, since the item has no separate failed state.
    const bool done =
        !job->cancelled &&
        NSNetwork::DownloadFile(values.fixed->url, *values.fullPath, options).result ==
            NSNetwork::EDownloadResult::Done;
    values.inProgress = false;
    values.complete = done;
    values.canceled = !done;
    DeliverEnd(job, values);
  }

  bool IsStopping() {
    std::lock_guard<std::mutex> guard(lock_);
    return stopping_;
  }

  std::atomic<uint32_t> lastId_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<DownloadJob>> queue_;
  std::deque<std::shared_ptr<DownloadJob>> running_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

class BeforeDownloadCallbackImpl : public CefBeforeDownloadCallback {
 public:
  explicit BeforeDownloadCallbackImpl(std::shared_ptr<DownloadJob> job) : job_(std::move(job)) {}
  void Continue(const CefString& downloadPath, bool) override { ContinueBounded(downloadPath, 0, 0); }
  void ContinueBounded(const CefString& downloadPath, int64_t maxBytes, long maxSeconds) override {
    // Takes the first answer only; a second would queue the same job twice and change values the
    // worker may be using.
    if (used_.exchange(true)) return;
    job_->values.fullPath = std::make_shared<const std::wstring>(downloadPath.ToWString());
    job_->maxBytes = maxBytes > 0 ? maxBytes : 0;
    job_->maxSeconds = maxSeconds > 0 ? maxSeconds : 0;
    // Enqueue is tried last, since it hands the job over; once it succeeds, nothing here may touch
    // the values again.
    if (job_->values.fullPath->empty() || job_->cancelled ||
        !DownloadService::Get().Enqueue(job_))
      DeliverCanceled(job_);
  }

 private:
  std::shared_ptr<DownloadJob> job_;
  std::atomic<bool> used_{false};
};

}  // namespace

void StartBrowserDownload(CefRefPtr<CefBrowser> browser, const DownloadRequest& request) {
  if (!browser) return;
  std::shared_ptr<DownloadJob> job = DownloadService::Get().NewJob(browser, request);
  // The job is held only by this task and then by the callback, so one that the handler does not
  // continue is released with them: it is in no queue and gets no updates.
  PostToUi([job] {
    CefRefPtr<CefDownloadHandler> handler = HandlerOf(job->browser);
    if (!handler) return;
    handler->OnBeforeDownload(job->browser, new DownloadItemImpl(job->values),
                              job->values.fixed->suggestedName,
                              new BeforeDownloadCallbackImpl(job));
  });
}

void CancelBrowserDownloads(int browserId) {
  DownloadService::Get().CancelBrowser(browserId);
}

void StopDownloads() {
  DownloadService::Get().Stop();
}

std::string SuggestedDownloadName(const std::string& url, const std::string& contentDisposition) {
  std::string name = BaseName(DispositionFileName(contentDisposition));
  if (name.empty()) {
    // Query and fragment go first, then scheme and host: a url ending in host/a/b.zip?x=1 leaves
    // /a/b.zip and then b.zip. A url with a scheme but no path leaves nothing, so its host is not
    // offered as a file name.
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
      const size_t slash = path.find('/', scheme + 3);
      path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    name = BaseName(path);
  }
  return name.empty() ? "download" : name;
}

bool IsAttachment(const std::string& contentDisposition) {
  // Only the text before the first semicolon counts, in any letter case: ATTACHMENT; filename=a is
  // a download, an empty header or inline is not.
  const std::string kind =
      NSLocaleFree::AsciiLower(Trimmed(contentDisposition.substr(0, contentDisposition.find(';'))));
  return kind == "attachment";
}

}  // namespace cefimpl
