// Fetching a file over http or https into a local file, over libcurl.
//
// Only http and https are fetched, redirects included (at most 10); the target is
// replaced as one step and only after a complete answer with a 2xx status, so a
// failed or stopped fetch leaves no file, or the old one, behind.
//
// Thread: blocking; call it from a worker thread. Several fetches may run at once.
// Nothing throws; the outcome says what went wrong.
#pragma once

#include <functional>
#include <string>

namespace NSNetwork {

enum class EDownloadResult {
  Done = 0,
  BadAddress,   // not an http or https address
  Network,      // no connection, a broken transfer, too many redirects, a timeout
  HttpStatus,   // the server answered with a status outside 2xx
  WriteFailed,  // the target could not be replaced
  Stopped       // keepGoing answered false
};

struct CDownloadOutcome {
  EDownloadResult result = EDownloadResult::Network;
  long httpStatus = 0;  // the last answer's status, 0 without one
  std::string message;  // for logs; empty when Done
};

// Fetches url (UTF-8) into target. keepGoing, when given, is asked now and then
// during the transfer; false stops it.
CDownloadOutcome DownloadFile(const std::string& url, const std::wstring& target,
                              const std::function<bool()>& keepGoing = {});

}  // namespace NSNetwork
