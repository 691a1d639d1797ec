/*
 * Fetches one http or https page into memory with libcurl and answers its status, a few headers
 * and its body or, when the server's certificate is refused, the chain it sent. FetchPage sets up
 * a handle and runs it on the calling thread; libcurl passes what arrives to the callbacks, which
 * reach the options and the answer through one Transfer on FetchPage's stack. A callback can end
 * the fetch by its return value, and FetchPage then turns libcurl's code and the tooLarge flag
 * into a result.
 */
#include "netreach/PageFetch.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

#include <tessel/LocaleFreeText.h>
#include <tessel/NoMemory.h>

namespace NSNetwork {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Has to run before the first handle is made; call_once lets several threads make their first
// fetch together. ReadChain relies on FetchPage having called this.
void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (NSLocaleFree::AsciiLower(text[i]) != prefix[i]) return false;
  return true;
}

std::string Trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

struct Transfer {
  const CPageFetchOptions* options;
  CPageAnswer* answer;
  bool tooLarge = false;
};

size_t KeepBody(char* data, size_t size, size_t count, Transfer* t) {
  // Checked before the append, so the body never exceeds maxBodyBytes: with a limit of 100 and 90
  // bytes held, 10 more are kept and 11 are refused whole. tooLarge tells this refusal from
  // running out of memory, since libcurl reports the same write error for both.
  if (t->answer->body.size() + size * count > t->options->maxBodyBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->answer->body.append(data, size * count);
  return size * count;
}

size_t KeepHeader(char* data, size_t size, size_t count, Transfer* t);

// libcurl calls these through C frames, which no exception may unwind through: what memory
// cannot hold ends the transfer (a short count is a write error to libcurl).
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  return NSNoMemory::OrFailed(
      size_t{0}, [&] { return KeepBody(data, size, count, static_cast<Transfer*>(user)); });
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  return NSNoMemory::OrFailed(
      size_t{0}, [&] { return KeepHeader(data, size, count, static_cast<Transfer*>(user)); });
}

// Headers of the last answer only: a new status line starts them afresh.
size_t KeepHeader(char* data, size_t size, size_t count, Transfer* t) {
  const std::string line(data, size * count);
  CPageAnswer& a = *t->answer;
  if (StartsNoCase(line, "http/")) {
    a.contentType.clear(), a.location.clear(), a.allowOrigin.clear(), a.contentDisposition.clear();
    return size * count;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return size * count;
  // The name keeps its colon so that the prefixes below match whole names: "Location:" fits
  // "location:", "Location-Hint:" does not.
  const std::string name = line.substr(0, colon + 1);
  const std::string value = Trimmed(line.substr(colon + 1));
  if (StartsNoCase(name, "content-type:"))
    a.contentType = value;
  else if (StartsNoCase(name, "location:"))
    a.location = value;
  else if (StartsNoCase(name, "access-control-allow-origin:"))
    a.allowOrigin = value;
  else if (StartsNoCase(name, "content-disposition:"))
    a.contentDisposition = value;
  else if (StartsNoCase(name, "set-cookie:") && t->options->setCookie)
    t->options->setCookie(value);
  return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // Nonzero aborts the transfer, which FetchPage reports as Stopped; without a keepGoing it runs
  // on.
  return NSNoMemory::OrFailed(
      1, [&] { return t->options->keepGoing && !t->options->keepGoing() ? 1 : 0; });
}

void CommonOptions(CURL* curl, const std::string& url, long stallSeconds) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stallSeconds);
  // Less than 1 byte a second for stallSeconds ends the transfer. This bounds silence, not the
  // total time: a slow but steady answer may take as long as it needs.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
}

// The chain the server sends, read on a connection that verifies nothing and ends
// after the handshake: it only serves to show the refused certificate.
std::vector<CCertificateText> ReadChain(const std::string& url, long stallSeconds) {
  std::vector<CCertificateText> chain;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return chain;
  CommonOptions(curl.get(), url, stallSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_CERTINFO, 1L);
  // Connects and shakes hands but sends no request, so the page is not asked for a second time.
  curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return chain;
  // The list belongs to the handle and is freed with it, hence the copies into strings.
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_CERTINFO, &info) != CURLE_OK || !info) return chain;
  for (int i = 0; i < info->num_of_certs; ++i) {
    CCertificateText cert;
    for (curl_slist* item = info->certinfo[i]; item; item = item->next) {
      const std::string entry = item->data ? item->data : "";
      // Cut at the first colon only, so a value's own colons survive: "Start date:... 10:30:00
      // GMT" has the key "Start date".
      const size_t colon = entry.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = entry.substr(0, colon);
      const std::string value = entry.substr(colon + 1);
      if (key == "Subject")
        cert.subject = Trimmed(value);
      else if (key == "Issuer")
        cert.issuer = Trimmed(value);
      else if (key == "Serial Number")
        cert.serialNumber = Trimmed(value);
      else if (key == "Start date")
        cert.startDate = Trimmed(value);
      else if (key == "Expire date")
        cert.expireDate = Trimmed(value);
      else if (key == "Cert")
        cert.pem = value;
    }
    chain.push_back(cert);
  }
  return chain;
}

}  // namespace

CPageAnswer FetchPage(const std::string& url, const CPageFetchOptions& options) {
  CPageAnswer answer;
  if (!StartsNoCase(url, "http://") && !StartsNoCase(url, "https://")) {
    answer.result = EPageFetchResult::BadAddress;
    answer.message = "not an http address";
    return answer;
  }
  InitialiseOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    answer.message = "libcurl could not start";
    return answer;
  }
  Transfer transfer{&options, &answer};
  CommonOptions(curl.get(), url, options.stallSeconds);
  // A redirect comes back as Done with its status and location, left to the caller to follow. A
  // 404 is Done as well: the result judges the transfer, not the status.
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  // libcurl keeps the pointer without copying the list, so headers has to live until the transfer
  // ends.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (!options.cookieHeader.empty()) {
    headers.reset(curl_slist_append(nullptr, ("Cookie: " + options.cookieHeader).c_str()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  }
  const CURLcode code = curl_easy_perform(curl.get());
  // Read before the code is judged, so that a failed fetch can still carry a status; 0 means that
  // no status line came.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  if (code == CURLE_OK) {
    answer.result = EPageFetchResult::Done;
    return answer;
  }
  answer.message = curl_easy_strerror(code);
  // Part of a page is not handed out: the body goes, while the header fields read so far stay.
  answer.body.clear();
  // A failure that fits no branch, such as a timeout or a refused connection, keeps the result the
  // answer began with and names its cause only in message.
  if (code == CURLE_PEER_FAILED_VERIFICATION) {
    answer.result = EPageFetchResult::Certificate;
    curl_easy_getinfo(curl.get(), CURLINFO_SSL_VERIFYRESULT, &answer.verifyResult);
    answer.chain = ReadChain(url, options.stallSeconds);
  } else if (transfer.tooLarge) {
    answer.result = EPageFetchResult::TooLarge;
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    answer.result = EPageFetchResult::Stopped;
  }
  return answer;
}

}  // namespace NSNetwork
