// Fetching a file over http or https into a local file, over libcurl.
//
// Only http and https are fetched, redirects included (at most 10); the target is
// replaced as one step and only after a complete answer with a 2xx status, so a
// failed or stopped fetch leaves no file, or the old one, behind.
//
// The body is written to disk as it arrives, so an announced length never decides what is
// allocated; an answer shorter than its announced length fails.
//
// Thread: blocking; call it from a worker thread. Several fetches may run at once.
// Nothing throws; the outcome says what went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace NSNetwork {

enum class EDownloadResult {
  Done = 0,
  BadAddress,   // not an http or https address
  Network,      // no connection, a broken transfer, too many redirects, a timeout
  HttpStatus,   // the server answered with a status outside 2xx
  WriteFailed,  // the target could not be replaced
  Stopped,      // keepGoing answered false
  Stalled,      // no byte arrived for the options' stall time
  TooLarge,     // the body would exceed the options' maxBytes
  TooSlow       // the transfer took longer than the options' maxSeconds
};

struct CDownloadOutcome {
  EDownloadResult result = EDownloadResult::Network;
  long httpStatus = 0;  // the last answer's status, 0 without one
  std::string message;  // for logs; empty when Done
};

struct CDownloadOptions {
  // Asked now and then during the transfer; false stops it.
  std::function<bool()> keepGoing;
  // Told on the fetching thread whenever more bytes arrived or the length became known:
  // bytes received so far and the announced length (-1 while unknown).
  std::function<void(int64_t received, int64_t total)> progress;
  // A transfer that connects or receives nothing for this long is given up.
  long stallSeconds = 60;
  // The most bytes the body may have; a longer body (announced or arriving) stops the
  // transfer while it is received. 0: no bound.
  int64_t maxBytes = 0;
  // The longest the whole transfer may take, connecting included. 0: no bound.
  long maxSeconds = 0;
};

// The bounds of every fetch the program starts without a user's choice (hashes of remote
// files, pictures a page imports or prints, scripts): 64 MiB and 120 seconds.
constexpr int64_t kUnchosenDownloadMaxBytes = int64_t{64} << 20;
constexpr long kUnchosenDownloadMaxSeconds = 120;

// Options carrying those bounds; a caller adds its keepGoing and progress.
CDownloadOptions UnchosenDownloadOptions();

// Fetches url (UTF-8) into target. keepGoing, when given, is asked now and then
// during the transfer; false stops it.
CDownloadOutcome DownloadFile(const std::string& url, const std::wstring& target,
                              const std::function<bool()>& keepGoing = {});
CDownloadOutcome DownloadFile(const std::string& url, const std::wstring& target,
                              const CDownloadOptions& options);

}  // namespace NSNetwork
