/*
 * Downloads an http or https address through libcurl into a replacement file, which is committed
 * only after the transfer and its status have both been accepted. DownloadFile sets up the handle
 * and a Transfer record that libcurl hands back to two callbacks: WriteBody stores and bounds the
 * body, Progress reports and decides whether to go on. Both can only tell libcurl to stop, so they
 * leave the reason in the record, and Finish combines it with libcurl's code and the HTTP status
 * into one outcome.
 */
#include "netreach/FileDownloader.h"

#include <curl/curl.h>

#include <tessel/FileReplace.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/NoMemory.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace NSNetwork {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

void InitialiseOnce() {
  // Several fetches may start at once, and libcurl's global setup must not be run by each of them.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHttpAddress(const std::string& url) {
  auto starts = [&url](const char* prefix) {
    const std::string p = prefix;
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (NSLocaleFree::AsciiLower(url[i]) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

typedef std::chrono::steady_clock Clock;

// Lives on DownloadFile's stack for one transfer and owns neither the file nor the options it
// points to; both must outlast curl_easy_perform.
struct Transfer {
  NSFile::CFileReplacement* file;
  const CDownloadOptions* options;
  Clock::time_point deadline = Clock::time_point::max();
  int64_t written = 0;
  // No real count is -1, so the first call to Report always reaches the progress callback.
  int64_t reportedReceived = -1;
  int64_t reportedTotal = -1;
  bool tooLarge = false;
  bool tooSlow = false;
};

// Counts what arrives, so a body without an announced length stops at the bound too.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const int64_t bytes = static_cast<int64_t>(size * count);
  const int64_t bound = transfer->options->maxBytes;
  // Checked before writing, so the chunk that would cross the bound is dropped whole. With
  // maxBytes 100 and 90 written, 10 more bytes pass and 11 stop the transfer.
  if (bound > 0 && transfer->written + bytes > bound) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->written += bytes;
  // Any count other than the one offered makes libcurl give up with CURLE_WRITE_ERROR, the same
  // code the bound above leads to.
  return transfer->file->Write(data, size * count) ? size * count : 0;
}

int Report(Transfer* transfer, curl_off_t total, curl_off_t received);

// libcurl calls this through C frames, which no exception may unwind through: a caller's
// callback that runs out of memory stops the download.
int Progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  return NSNoMemory::OrFailed(
      1, [&] { return Report(static_cast<Transfer*>(user), total, received); });
}

int Report(Transfer* transfer, curl_off_t total, curl_off_t received) {
  const CDownloadOptions& options = *transfer->options;
  // libcurl gives 0 for a length it does not know; callers see -1.
  const int64_t known = total > 0 ? static_cast<int64_t>(total) : -1;
  // libcurl calls this also while nothing moves; the caller hears only of changes.
  if (options.progress &&
      (received != transfer->reportedReceived || known != transfer->reportedTotal)) {
    transfer->reportedReceived = received;
    transfer->reportedTotal = known;
    options.progress(received, known);
  }
  // Without maxSeconds the deadline is the clock's maximum and is never reached. It is tested
  // before keepGoing, so a transfer that is both late and unwanted counts as TooSlow.
  if (Clock::now() >= transfer->deadline) {
    transfer->tooSlow = true;
    return 1;
  }
  return (options.keepGoing && !options.keepGoing()) ? 1 : 0;
}

CDownloadOutcome Failure(EDownloadResult result, long status, std::string message) {
  CDownloadOutcome outcome;
  outcome.result = result;
  outcome.httpStatus = status;
  outcome.message = std::move(message);
  return outcome;
}

CDownloadOutcome Finish(CURLcode code, long status, const Transfer& transfer, const char* error) {
  // The flags must be looked at before the codes. A body over the bound also ends as
  // CURLE_WRITE_ERROR and a missed deadline as CURLE_ABORTED_BY_CALLBACK, so testing the codes
  // first would report WriteFailed or Stopped instead.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return Failure(EDownloadResult::TooLarge, status, "larger than allowed");
  if (transfer.tooSlow) return Failure(EDownloadResult::TooSlow, status, "took too long");
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return Failure(EDownloadResult::Stopped, status, "stopped");
  // A connection that takes too long ends with this code too, and so also counts as Stalled.
  if (code == CURLE_OPERATION_TIMEDOUT)
    return Failure(EDownloadResult::Stalled, status, error[0] ? error : "stalled");
  if (code == CURLE_WRITE_ERROR)
    return Failure(EDownloadResult::WriteFailed, status, "write failed");
  if (code != CURLE_OK)
    return Failure(EDownloadResult::Network, status, error[0] ? error : curl_easy_strerror(code));
  // libcurl treats an error page as a completed transfer, so a 404 arrives here with CURLE_OK and
  // is turned away by its status alone.
  if (status < 200 || status > 299)
    return Failure(EDownloadResult::HttpStatus, status, "status " + std::to_string(status));
  CDownloadOutcome done;
  done.result = EDownloadResult::Done;
  done.httpStatus = status;
  return done;
}

}  // namespace

CDownloadOptions UnchosenDownloadOptions() {
  CDownloadOptions options;
  options.maxBytes = kUnchosenDownloadMaxBytes;
  options.maxSeconds = kUnchosenDownloadMaxSeconds;
  return options;
}

CDownloadOutcome DownloadFile(const std::string& url, const std::wstring& target,
                              const std::function<bool()>& keepGoing) {
  CDownloadOptions options;
  // An empty keepGoing is fine, as Report tests it before calling; the other options keep their
  // defaults, with no bound on size or total time.
  options.keepGoing = keepGoing;
  return DownloadFile(url, target, options);
}

CDownloadOutcome DownloadFile(const std::string& url, const std::wstring& target,
                              const CDownloadOptions& options) {
  if (!IsHttpAddress(url)) return Failure(EDownloadResult::BadAddress, 0, "not an http address");
  InitialiseOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Failure(EDownloadResult::Network, 0, "no transfer handle");
  NSFile::CFileReplacement file(target);
  if (file.Status() != NSFile::EFileReplace::Done)
    return Failure(EDownloadResult::WriteFailed, 0, NSFile::FileReplaceName(file.Status()));
  Transfer transfer{&file, &options};
  if (options.maxSeconds > 0)
    transfer.deadline = Clock::now() + std::chrono::seconds(options.maxSeconds);
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so their targets need the same limit on schemes as the first address.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Zero would switch libcurl's low-speed check off, so values that are not positive become 60.
  // Connecting gets at most 30 seconds: a stall time of 10 gives 10, one of 60 gives 30.
  const long stall = options.stallSeconds > 0 ? options.stallSeconds : 60L;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stall < 30L ? stall : 30L);
  // A transfer that moves less than a byte a second for the stall time is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall);
  // An announced length over the bound fails before the body; WriteBody bounds the rest.
  if (options.maxBytes > 0)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  // Keeps libcurl from using signals for timeouts, which would be unsound with fetches on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Progress is not called at all unless this is switched off, and the deadline, keepGoing and
  // progress reports depend on it.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const CURLcode code = curl_easy_perform(c);
  // Stays 0 when no answer came, for instance when the connection failed.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  CDownloadOutcome outcome = Finish(code, status, transfer, error);
  if (outcome.result != EDownloadResult::Done) return outcome;
  // The one place where the target is replaced; each earlier return leaves without committing.
  const NSFile::EFileReplace committed = file.Commit();
  if (committed != NSFile::EFileReplace::Done)
    return Failure(EDownloadResult::WriteFailed, status, NSFile::FileReplaceName(committed));
  return outcome;
}

}  // namespace NSNetwork
