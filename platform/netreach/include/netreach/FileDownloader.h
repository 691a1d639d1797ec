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
  Stalled       // no byte arrived for the options' stall time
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
};

// Fetches url (UTF-8) into target. keepGoing, when given, is asked now and then
// during the transfer; false stops it.
CDownloadOutcome DownloadFile(const std::string& url, const std::wstring& target,
                              const std::function<bool()>& keepGoing = {});
CDownloadOutcome DownloadFile(const std::string& url, const std::wstring& target,
                              const CDownloadOptions& options);

}  // namespace NSNetwork
