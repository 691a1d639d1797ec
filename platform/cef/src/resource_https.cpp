// https:// loads over libcurl (platform/netreach), on a worker thread per load; the
// answer comes back to the IO thread at the load's next pump. A refused certificate
// fails the hop with the certificate's net error and the chain the server sent.
#include "resource_source_p.h"
#include "resource_url_p.h"

#include <cef/cef_ssl_info.h>

#include <netreach/PageFetch.h>
#include <tessel/Base64.h>
#include <tessel/LocaleFreeText.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace cefimpl {
namespace {

CefRefPtr<CefBinaryValue> Binary(const std::vector<uint8_t>& bytes) {
  return CefBinaryValue::Create(bytes.data(), bytes.size());
}

// The display name of a printed name: its CN, else O, else OU.
std::string DisplayName(const std::string& name) {
  // CN is looked for through the whole name before O is tried, and O before OU, so "O=Example,
  // CN=host" gives "host" although O stands first.
  for (const char* key : {"CN", "O", "OU"}) {
    const std::string k = key;
    for (size_t at = name.find(k); at != std::string::npos; at = name.find(k, at + 1)) {
      // A key counts only at the start of the name or after a space, comma or slash, so the O
      // inside "CN=FOO" is passed over. The check for '=' below then keeps O from matching the
      // start of "OU".
      if (at > 0 && name[at - 1] != ' ' && name[at - 1] != ',' && name[at - 1] != '/') continue;
      size_t eq = name.find_first_not_of(' ', at + k.size());
      if (eq == std::string::npos || name[eq] != '=') continue;
      const size_t start = name.find_first_not_of(' ', eq + 1);
      if (start == std::string::npos) return std::string();
      // Stopping at a comma or a slash covers both printed forms, "CN=a, O=b" and "/CN=a/O=b".
      const size_t end = name.find_first_of(",/", start);
      std::string value = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // When the value is all spaces, find_last_not_of gives npos, npos + 1 wraps to 0, and the
      // whole value is erased.
      value.erase(value.find_last_not_of(' ') + 1);
      return value;
    }
  }
  return name;
}

// Keeps just the hex digits, so separators such as colons drop out, and reads them in pairs. An
// odd count gets a leading zero to keep the value: "1:2A" becomes "012A", then the bytes 01 2A.
// Text without hex digits gives no bytes.
std::vector<uint8_t> SerialBytes(const std::string& text) {
  std::string hex;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  if (hex.size() % 2) hex.insert(hex.begin(), '0');
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

// "Mar  5 09:07:03 2021 GMT" or "2021-03-05 09:07:03 GMT".
CefTime ParseDate(const std::string& text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  CefTime time;
  char month[4] = {};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &time.year, &time.month, &time.day_of_month,
                  &time.hour, &time.minute, &time.second) == 6)
    return cef_time_from_timet(cef_time_to_timet(time));
  // The failed first scan may have filled some fields already, so the second form starts from a
  // fresh time.
  time = CefTime();
  if (std::sscanf(text.c_str(), "%3s %d %d:%d:%d %d", month, &time.day_of_month, &time.hour,
                  &time.minute, &time.second, &time.year) != 6)
    return CefTime();
  for (int m = 0; m < 12; ++m)
    if (std::strcmp(month, kMonths[m]) == 0) time.month = m + 1;
  // A month name outside the table leaves the month at 0, and the date then counts as unreadable,
  // like text that fits neither form.
  if (time.month == 0) return CefTime();
  // Going to time_t and back rebuilds the fields from one instant, instead of handing on just the
  // numbers that were scanned.
  return cef_time_from_timet(cef_time_to_timet(time));
}

// Joins the lines that hold no "-----" marker and decodes them as Base64. A last line without a
// newline is taken too.
std::vector<uint8_t> DerOfPem(const std::string& pem) {
  std::string body;
  size_t line = 0;
  while (line < pem.size()) {
    size_t end = pem.find('\n', line);
    if (end == std::string::npos) end = pem.size();
    const std::string text = pem.substr(line, end - line);
    if (text.find("-----") == std::string::npos) body += text;
    line = end + 1;
  }
  std::vector<uint8_t> der;
  // A failed decode may leave part of its output behind; clearing it means callers get the decoded
  // bytes or nothing.
  if (!NSBase64::Decode(body, der)) der.clear();
  return der;
}

// Turns the verify result into a certificate status and a net error, and copies the server's chain
// in the order the answer lists it. Each branch, the default included, sets both values, so *error
// is written on every call.
CefRefPtr<CefSSLInfo> SslInfo(const NSNetwork::CPageAnswer& answer, int* error) {
  uint32_t status;
  switch (answer.verifyResult) {
    case 9:   // not yet valid
    case 10:  // expired
      status = CERT_STATUS_DATE_INVALID, *error = ERR_CERT_DATE_INVALID;
      break;
    case 2:   // issuer certificate unavailable
    case 18:  // self-signed
    case 19:  // self-signed in the chain
    case 20:  // no local issuer
    case 21:  // the leaf alone cannot be verified
      status = CERT_STATUS_AUTHORITY_INVALID, *error = ERR_CERT_AUTHORITY_INVALID;
      break;
    case 0:   // verified, but for another name
    case 62:  // host name mismatch
      status = CERT_STATUS_COMMON_NAME_INVALID, *error = ERR_CERT_COMMON_NAME_INVALID;
      break;
    default:
      status = CERT_STATUS_INVALID, *error = ERR_CERT_INVALID;
  }
  std::vector<CefX509Certificate::Fields> chain;
  for (const NSNetwork::CCertificateText& text : answer.chain) {
    CefX509Certificate::Fields f;
    if (!text.subject.empty()) f.subject = new CefX509CertPrincipal(DisplayName(text.subject));
    if (!text.issuer.empty()) f.issuer = new CefX509CertPrincipal(DisplayName(text.issuer));
    f.serialNumber = Binary(SerialBytes(text.serialNumber));
    f.validStart = ParseDate(text.startDate);
    f.validExpiry = ParseDate(text.expireDate);
    f.der = Binary(DerOfPem(text.pem));
    f.pem = Binary(std::vector<uint8_t>(text.pem.begin(), text.pem.end()));
    chain.push_back(f);
  }
  // Without certificates the info carries the status and a null certificate, not an empty chain.
  return new CefSSLInfo(status, chain.empty() ? nullptr : new CefX509Certificate(chain));
}

HopResult ResultOf(const NSNetwork::CPageAnswer& answer) {
  using NSNetwork::EPageFetchResult;
  switch (answer.result) {
    case EPageFetchResult::Done:
      break;
    case EPageFetchResult::Certificate: {
      int error = ERR_CERT_INVALID;
      // The code 0 is a placeholder: SslInfo writes the real one into error, and it is copied over
      // before the return.
      HopResult r = HopResult::Error(0);
      r.sslInfo = SslInfo(answer, &error);
      r.errorCode = error;
      return r;
    }
    case EPageFetchResult::Stopped:
      return HopResult::Error(kNetAborted);
    default:
      return HopResult::Error(kNetFailed);
  }
  HopResult r;
  r.status = static_cast<int>(answer.status);
  // Parameters are cut off and case is folded: "Text/HTML; charset=utf-8" becomes "text/html".
  // Without a semicolon, find gives npos and the whole text stays.
  std::string type = answer.contentType.substr(0, answer.contentType.find(';'));
  type.erase(type.find_last_not_of(" \t") + 1);
  type = NSLocaleFree::AsciiLower(type);
  r.mimeType = type;
  // Any 3xx answer hands on its location, as the server wrote it, and drops its body.
  if (r.status >= 300 && r.status < 400) r.redirectUrl = answer.location;
  else r.bytes = answer.body;
  r.allowOrigin = answer.allowOrigin;
  r.contentDisposition = answer.contentDisposition;
  if (r.status == 0 && r.bytes.empty()) return HopResult::Error(kNetEmptyResponse);
  return r;
}

// Fetches on a detached worker and reports from Pump. The worker touches nothing of this object,
// only its own copies and Shared, so the source may be destroyed while a fetch still runs. The
// other fields need no lock because the load uses them on the IO thread alone.
class HttpsSource : public ResourceSource {
 public:
  HttpsSource(std::string url, FetchLimits limits) : url_(std::move(url)), limits_(limits) {}

  void Start(HopListener* listener) override {
    listener_ = listener;
    std::shared_ptr<Shared> shared = shared_;
    NSNetwork::CPageFetchOptions options;
    options.maxBodyBytes = limits_.maxBodyBytes;
    // Whole seconds, rounded up past the limit so that it is never 0: 30000 ms gives 31, and 500
    // ms gives 1.
    options.stallSeconds = static_cast<long>(limits_.idleTimeoutMs / 1000 + 1);
    options.keepGoing = [shared] { return !shared->stop.load(); };
    try {
      std::thread([shared, url = url_, options] {
        // The fetch runs before the lock is taken, so Pump does not wait on the network.
        NSNetwork::CPageAnswer answer = NSNetwork::FetchPage(url, options);
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->answer = std::move(answer);
        shared->done = true;
      }).detach();
    } catch (const std::system_error&) {
      // No thread to fetch on: the load fails at the next pump.
      failed_ = true;
    }
  }

  void Pump() override {
    if (failed_) {
      // Reporting here rather than in Start keeps the listener from being called back while it is
      // still starting the hop.
      if (!reported_) listener_->HopDone(HopResult::Error(kNetFailed));
      reported_ = true;
      return;
    }
    NSNetwork::CPageAnswer answer;
    {
      std::lock_guard<std::mutex> guard(shared_->lock);
      if (!shared_->done || reported_) return;
      // Set before the listener is called, so a later Pump cannot report twice. The answer is
      // moved out here so that HopDone runs without the lock.
      reported_ = true;
      answer = std::move(shared_->answer);
    }
    listener_->HopDone(ResultOf(answer));
  }

  // Shorter than the default 50 ms, since a finished answer waits for the next pump to be noticed.
  int64_t NextPumpDelayMs() override { return 10; }

  // Raises the flag that keepGoing reads and returns at once, without waiting for the worker.
  void Abort() override { shared_->stop = true; }

  ~HttpsSource() override { shared_->stop = true; }

 private:
  // Owned jointly by the source and the worker, and freed by whichever lets go last. The lock
  // guards done and answer; stop is atomic because keepGoing reads it without the lock.
  struct Shared {
    std::mutex lock;
    bool done = false;
    NSNetwork::CPageAnswer answer;
    std::atomic<bool> stop{false};
  };
  const std::string url_;
  const FetchLimits limits_;
  HopListener* listener_ = nullptr;
  bool reported_ = false;
  bool failed_ = false;  // no thread could fetch
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace

std::shared_ptr<ResourceSource> MakeHttpsSource(const HopRequest& request) {
  ParsedUrl url;
  if (!ParseUrl(request.url, url) || url.scheme != "https") return nullptr;
  // A url with a user name or password is refused with an error, not with null, which would mean
  // that this source does not serve the url.
  if (url.hasUserInfo) return MakeFailedSource(kNetAborted);
  return std::make_shared<HttpsSource>(request.url, request.limits);
}

}  // namespace cefimpl
