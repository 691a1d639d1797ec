#include "resource_http_response_p.h"
#include "resource_source_p.h"
#include "resource_url_p.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace cefimpl {
namespace {

bool IsLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// The request target with blanks and non-ASCII bytes escaped, so no url can add a
// line to the request.
std::string RequestTarget(const ParsedUrl& url) {
  std::string raw = url.path.empty() ? "/" : url.path;
  if (url.hasQuery) raw += "?" + url.query;
  static const char kHex[] = "0123456789ABCDEF";
  std::string target;
  // The byte must be unsigned, or values from 0x80 up could turn negative and index outside kHex.
  // A blank becomes %20 and the bytes C3 A9 become %C3%A9; a percent sign passes unchanged, so
  // existing escapes are not escaped twice.
  for (unsigned char c : raw) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>') {
      target += '%';
      target += kHex[c >> 4];
      target += kHex[c & 15];
    } else {
      target += static_cast<char>(c);
    }
  }
  return target;
}

// Closes the socket it owns.
class Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { Reset(); }
  // Closes the old descriptor before taking the new one. Without an argument it leaves -1, so the
  // destructor cannot close the same descriptor again.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// A GET to a loopback server over a non-blocking socket, moved along by the
// load's pumps on the IO thread: it never waits in a call.
class HttpSource : public ResourceSource {
 public:
  HttpSource(ParsedUrl url, const FetchLimits& limits)
      : url_(std::move(url)), parser_(limits.maxHeaderBytes, limits.maxBodyBytes) {}

  void Start(HopListener* listener) override {
    listener_ = listener;
    std::string hostHeader = url_.host;
    if (url_.port != -1) hostHeader += ":" + std::to_string(url_.port);
    // Closing the connection lets an answer without a length end at end of file. Identity is asked
    // for because the body is passed on as received, with no decompression.
    request_ = "GET " + RequestTarget(url_) + " HTTP/1.1\r\nHost: " + hostHeader +
               "\r\nConnection: close\r\nAccept: */*\r\nAccept-Encoding: identity\r\n\r\n";
    // This failure reaches the listener before Start returns.
    if (!Connect()) return Done(HopResult::Error(kNetFailed));
    state_ = State::kConnecting;
  }

  void Pump() override {
    busy_ = false;
    // These are separate tests, not an else chain, so one pump can connect, send and begin to
    // receive. A step that fails sets kDone, which skips the rest.
    if (state_ == State::kConnecting) PumpConnect();
    if (state_ == State::kSending) PumpSend();
    if (state_ == State::kReceiving) PumpReceive();
    idlePumps_ = busy_ ? 0 : idlePumps_ + 1;
  }

  // Straight on while bytes flow; backing off to 16 ms while the peer is quiet.
  int64_t NextPumpDelayMs() override {
    // One idle pump gives 2 ms, two give 4, three give 8, and four or more give 16. The inner cap
    // also keeps the shift small however long the peer is quiet.
    return idlePumps_ == 0 ? 0 : std::min<int64_t>(int64_t{1} << std::min(idlePumps_, 4), 16);
  }

  void Abort() override {
    listener_ = nullptr;
    state_ = State::kDone;
    socket_.Reset();
  }

 private:
  enum class State { kIdle, kConnecting, kSending, kReceiving, kDone };

  bool Connect() {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = url_.host == "[::1]" ? AF_INET6 : AF_INET;
    uint16_t port = htons(static_cast<uint16_t>(url_.port == -1 ? 80 : url_.port));
    if (family == AF_INET6) {
      auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
      a6->sin6_family = AF_INET6;
      a6->sin6_port = port;
      a6->sin6_addr = in6addr_loopback;
      length = sizeof(sockaddr_in6);
    } else {
      auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
      a4->sin_family = AF_INET;
      a4->sin_port = port;
      a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof(sockaddr_in);
    }
    socket_.Reset(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket_.get() < 0) return false;
    int rc = ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), length);
    // A non-blocking connect normally reports EINPROGRESS; PumpConnect learns the outcome later.
    return rc == 0 || errno == EINPROGRESS;
  }

  // The zero timeout makes poll return at once. Zero stands for both "not ready" and a failed
  // poll.
  short Ready(short events) {
    pollfd entry{socket_.get(), events, 0};
    int rc;
    do {
      rc = ::poll(&entry, 1, 0);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 ? entry.revents : 0;
  }

  void PumpConnect() {
    short ready = Ready(POLLOUT);
    if (ready == 0) return;
    // A refused connection wakes poll too, so SO_ERROR has to tell success from failure before
    // anything is sent.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return Done(HopResult::Error(kNetFailed));
    busy_ = true;
    state_ = State::kSending;
  }

  void PumpSend() {
    // send may take only part of the request; sent_ keeps the place for the next pump.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the process.
    while (sent_ < request_.size()) {
      ssize_t n =
          ::send(socket_.get(), request_.data() + sent_, request_.size() - sent_, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) return Done(HopResult::Error(kNetFailed));
      sent_ += static_cast<size_t>(n);
      busy_ = true;
    }
    state_ = State::kReceiving;
  }

  void PumpReceive() {
    char buffer[65536];
    // A bounded share of the IO thread per pump; the next pump follows at once.
    for (int round = 0; round < 16 && state_ == State::kReceiving; ++round) {
      ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      HttpResponseParser::Progress progress;
      if (n < 0) {
        // A reset after a whole response still counts as that response.
        progress = parser_.FinishAtEof();
        // A reset before any byte is a plain failure; kNetEmptyResponse is kept for a peer that
        // closes in an orderly way without answering.
        if (progress == HttpResponseParser::Progress::kFailed &&
            parser_.error() == kNetEmptyResponse)
          return Done(HopResult::Error(kNetFailed));
      } else if (n == 0) {
        progress = parser_.FinishAtEof();
      } else {
        busy_ = true;
        progress = parser_.Feed(buffer, static_cast<size_t>(n));
        // If the listener aborts during this call, state_ becomes kDone and the loop ends, or Done
        // finds no listener.
        if (listener_) listener_->HopProgress(parser_.bodyBytes());
      }
      if (progress == HttpResponseParser::Progress::kFailed)
        return Done(HopResult::Error(parser_.error()));
      if (progress == HttpResponseParser::Progress::kDone) return Done(Answer());
    }
  }

  HopResult Answer() {
    HopResult result;
    result.status = parser_.status();
    std::string type = parser_.Header("content-type");
    // "Text/HTML ; charset=utf-8" is cut at the semicolon, lowered and stripped of its trailing
    // blank to give "text/html". A missing header gives an empty type.
    result.mimeType = AsciiLower(type.substr(0, type.find(';')));
    result.mimeType.erase(result.mimeType.find_last_not_of(" \t") + 1);
    int s = result.status;
    if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308)
      result.redirectUrl = parser_.Header("location");
    result.allowOrigin = parser_.Header("access-control-allow-origin");
    result.contentDisposition = parser_.Header("content-disposition");
    // A redirect status without a Location is treated as an ordinary answer and keeps its body;
    // with one, the body is dropped.
    if (result.redirectUrl.empty()) result.bytes = parser_.TakeBody();
    return result;
  }

  // The state is final and the socket closed before the listener is called, and taking the
  // listener out first means HopDone is called at most once.
  void Done(HopResult result) {
    state_ = State::kDone;
    socket_.Reset();
    if (HopListener* listener = std::exchange(listener_, nullptr))
      listener->HopDone(std::move(result));
  }

  ParsedUrl url_;
  HttpResponseParser parser_;
  HopListener* listener_ = nullptr;
  Socket socket_;
  State state_ = State::kIdle;
  std::string request_;
  size_t sent_ = 0;
  bool busy_ = false;
  int idlePumps_ = 0;
};

}  // namespace

// Null means the url does not parse or is not http; an http url that names another host gets a
// source made with kNetAborted.
std::shared_ptr<ResourceSource> MakeHttpSource(const HopRequest& request) {
  ParsedUrl url;
  if (!ParseUrl(request.url, url) || url.scheme != "http") return nullptr;
  // Only this machine: other names are never even looked up.
  if (url.hasUserInfo || !IsLoopbackHost(url.host)) return MakeFailedSource(kNetAborted);
  return std::make_shared<HttpSource>(std::move(url), request.limits);
}

}  // namespace cefimpl
