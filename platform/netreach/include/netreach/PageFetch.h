// Fetching one http or https answer into memory, over libcurl, for the browser layer's
// page loads: one GET, redirects not followed (the caller decides on them), the
// server's certificate verified against the system's authorities. When verification
// fails, the answer says why and carries the chain the server sent, read on a second
// connection that only shakes hands and sends nothing.
//
// Thread: blocking; call it from a worker thread. Several fetches may run at once.
// Nothing throws.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace NSNetwork {

// One certificate as libcurl's certificate information gives it: texts as printed
// by the TLS library.
struct CCertificateText {
  std::string subject, issuer;
  std::string serialNumber;  // hexadecimal, with or without ':' between bytes
  std::string startDate, expireDate;
  std::string pem;  // "-----BEGIN CERTIFICATE-----..."
};

enum class EPageFetchResult {
  Done = 0,
  BadAddress,   // not an http or https address
  Network,      // no connection, a broken transfer, a timeout
  Certificate,  // the server's certificate was refused
  TooLarge,     // the body passed the options' limit
  Stopped       // keepGoing answered false
};

struct CPageAnswer {
  EPageFetchResult result = EPageFetchResult::Network;
  long status = 0;
  std::string contentType, location, allowOrigin, contentDisposition;
  std::string body;
  // Certificate: the TLS library's verification code (0 when only the host name did
  // not match), and the chain, the server's own certificate first.
  long verifyResult = 0;
  std::vector<CCertificateText> chain;
  std::string message;  // for logs; empty when Done
};

struct CPageFetchOptions {
  std::function<bool()> keepGoing;  // asked now and then; false stops the fetch
  size_t maxBodyBytes = size_t{256} << 20;
  long stallSeconds = 30;
  std::string cookieHeader;  // sent as "Cookie" when not empty
  // Called with every "Set-Cookie" header value of the answer, on the fetching thread.
  std::function<void(const std::string&)> setCookie;
};

CPageAnswer FetchPage(const std::string& url, const CPageFetchOptions& options);

}  // namespace NSNetwork
