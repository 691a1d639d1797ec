/*
 * Tests HTTP loading against small servers on the loopback interface, each scripted by a function
 * that gets the socket, the request and a stop flag. A test starts a server, fetches its address
 * and checks the result, and sometimes the requests the server saw. The cases cover body framing,
 * error statuses, broken or slow servers, redirects and refused hosts. Short limits are set before
 * the fetch where a test has to run into them.
 */
#include <kel_test/LoopbackServer.h>
#include "resource_test_support.h"

#include <thread>

namespace cefimpl {
namespace {

using kel_test::LoopbackServer;
using Answer = LoopbackServer::Answer;

// The text is captured by value because the answer outlives this call: the server runs it later,
// when a request arrives. The request itself is ignored.
Answer Reply(const std::string& text) {
  return [text](int fd, const std::string&, const std::atomic<bool>&) {
    LoopbackServer::Send(fd, text);
  };
}

class ResourceHttpClient : public ResourceLoadTest {
 protected:
  // Limits small enough for a test to see them hit.
  void ShortLimits(size_t maxBody = size_t{256} << 20) {
    FetchLimits limits;
    limits.idleTimeoutMs = 300;
    limits.totalTimeoutMs = 900;
    limits.maxBodyBytes = maxBody;
    SetFetchLimitsForTests(limits);
  }
};

TEST_F(ResourceHttpClient, GetsABodyFramedByContentLength) {
  LoopbackServer server(
      Reply("HTTP/1.1 200 OK\r\nContent-Type: Text/HTML; charset=utf-8\r\nContent-Length: "
            "11\r\n\r\n<p>hi</p>\r\n"));
  // The body is 9 characters and a line end, 11 bytes as announced, so the line end has to survive
  // as content.
  FetchedResource r = Fetch(server.Url("/dir/page one.html?x=1#frag"));
  EXPECT_EQ(200, r.status);
  EXPECT_EQ(0, r.errorCode);
  // The type is put in lower case and loses its charset parameter.
  EXPECT_EQ("text/html", r.mimeType);
  EXPECT_EQ("<p>hi</p>\r\n", r.bytes);
  ASSERT_EQ(1u, server.Requests().size());
  const std::string request = server.Requests()[0];
  // The space is encoded and the query kept, while the fragment stays with the client. Finding the
  // text at 0 makes this the whole request line.
  EXPECT_EQ(0u, request.find("GET /dir/page%20one.html?x=1 HTTP/1.1\r\n")) << request;
  // The line breaks on both sides make sure that a complete header line is matched, including the
  // port.
  EXPECT_NE(std::string::npos,
            request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"));
  EXPECT_NE(std::string::npos, request.find("\r\nConnection: close\r\n"));
}

TEST_F(ResourceHttpClient, GetsChunkedBodiesAndBodiesEndedByClose) {
  // Large enough to need many reads, so the body without a length must be collected until the
  // server closes.
  std::string big(300000, 'q');
  struct Case {
    const char* name;
    std::string answer;
    std::string body;
  } cases[] = {
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n",
       "abcdef"},
      {"until close", "HTTP/1.0 200 OK\r\n\r\n" + big, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(Reply(c.answer));
    FetchedResource r = Fetch(server.Url("/"));
    EXPECT_EQ(0, r.errorCode);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.body, r.bytes);
  }
}

// An error status is still a completed load: the error code stays 0 and the body is handed on with
// the 404.
TEST_F(ResourceHttpClient, HandsOnErrorStatusesWithTheirBody) {
  LoopbackServer server(Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"));
  FetchedResource r = Fetch(server.Url("/missing"));
  EXPECT_EQ(404, r.status);
  EXPECT_EQ(0, r.errorCode);
  EXPECT_EQ("not found", r.bytes);
}

TEST_F(ResourceHttpClient, ReachesTheOtherLoopbackNames) {
  LoopbackServer v4(Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nv4"));
  EXPECT_EQ("v4", Fetch(v4.Url("/", "localhost")).bytes);
  // The second argument makes this server listen on the IPv6 loopback address, which the URL
  // writes in brackets.
  LoopbackServer v6(Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nv6"), true);
  EXPECT_EQ("v6", Fetch(v6.Url("/", "[::1]")).bytes);
}

TEST_F(ResourceHttpClient, FailsCleanlyOnHostileServers) {
  ShortLimits(4096);
  // Sends no length and never finishes. Four blocks fill the cap of 4096 bytes exactly, so the
  // client has to give up at the fifth. MSG_NOSIGNAL turns its hanging up into a failed send,
  // which ends the loop, where a signal would end the test program.
  Answer endless = [](int fd, const std::string&, const std::atomic<bool>& stop) {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\n\r\n");
    std::string block(1024, 'e');
    while (!stop && ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
  };
  struct Case {
    const char* name;
    Answer answer;
    int error;
  } cases[] = {
      {"garbage", Reply("garbage garbage\r\n\r\n"), -2},
      {"bad chunk size", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n"), -2},
      {"huge headers", Reply("HTTP/1.1 200 OK\r\nX: " + std::string(200000, 'h') + "\r\n\r\n"), -2},
      {"short body", Reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"), -2},
      {"endless body", endless, -2},
      {"closes at once", Reply(""), -324},
  };
  // Several of these servers send a good status line or part of a body first. Neither may show in
  // the result: status is 0 and the bytes are empty. Closing without a single byte has its own
  // code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answer);
    FetchedResource r = Fetch(server.Url("/"));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.error, r.errorCode);
    EXPECT_TRUE(r.bytes.empty());
  }
}

TEST_F(ResourceHttpClient, TimesOutOnSilentAndSlowServers) {
  ShortLimits();
  // Sends nothing at all, so the idle limit of 300 ms ends the fetch. The loop watches the stop
  // flag so that the server can shut down.
  Answer silent = [](int, const std::string&, const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // A byte well within the idle limit, but never the end of the headers.
  Answer slowLoris = [](int fd, const std::string&, const std::atomic<bool>& stop) {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\n");
    // A byte every 50 ms keeps renewing the idle limit, so only the total limit of 900 ms can end
    // this one.
    while (!stop && ::send(fd, "X", 1, MSG_NOSIGNAL) > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  for (const Answer& answer : {silent, slowLoris}) {
    LoopbackServer server(answer);
    auto started = std::chrono::steady_clock::now();
    FetchedResource r = Fetch(server.Url("/"));
    EXPECT_EQ(-7, r.errorCode);
    // Far above both limits, so a busy machine does not fail the test, but low enough to show that
    // a limit was applied.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

TEST_F(ResourceHttpClient, FollowsLoopbackRedirectsWithinLimits) {
  LoopbackServer final(Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"));
  std::string finalUrl = final.Url("/end", "localhost");
  // The address is copied into the answer. The space after each path makes the match exact, and
  // "loop" is a relative target that resolves to /loop again.
  LoopbackServer server([finalUrl](int fd, const std::string& request, const std::atomic<bool>&) {
    std::string target;
    if (request.find("GET /start ") == 0) target = "/middle";
    if (request.find("GET /middle ") == 0) target = finalUrl;
    if (request.find("GET /loop ") == 0) target = "loop";
    if (request.find("GET /away ") == 0) target = "http://example.com/";
    if (request.find("GET /local ") == 0) target = "file:///etc/hostname";
    LoopbackServer::Send(
        fd, "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
  });
  FetchedResource r = Fetch(server.Url("/start"));
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("done", r.bytes);
  // Holds the address where the chain ended, here on another server and under another loopback
  // name; without a redirect it is empty, as the next check shows.
  EXPECT_EQ(finalUrl, r.redirectedUrl);
  EXPECT_EQ("", Fetch(final.Url("/end")).redirectedUrl);

  EXPECT_EQ(-2, Fetch(server.Url("/loop")).errorCode);
  // /start and /middle, then /loop and its ten redirects.
  EXPECT_EQ(2u + 11u, server.Requests().size());
  // Every hop is checked like a first address: a redirect to an outside host or to a local file is
  // refused with the code for addresses that are not served.
  EXPECT_EQ(-3, Fetch(server.Url("/away")).errorCode);
  EXPECT_EQ(-3, Fetch(server.Url("/local")).errorCode);
}

TEST_F(ResourceHttpClient, RefusesEveryHostButThisMachine) {
  for (const char* url : {"http://example.com/", "http://10.0.0.1/", "http://192.168.1.1:8080/",
                          "http://127.0.0.1@example.com/", "http://user@127.0.0.1/",
                          "http://127.0.0.2/", "http://[::2]/"}) {
    SCOPED_TRACE(url);
    FetchedResource r = Fetch(url);
    EXPECT_EQ(-3, r.errorCode);
    EXPECT_EQ(0, r.status);
  }
}

TEST_F(ResourceHttpClient, FailsWhenNothingListens) {
  int port;
  {
    // The server lives only inside this block, which yields a port number that was just in use and
    // has no listener once the block ends.
    LoopbackServer gone(Reply(""));
    port = gone.port();
  }
  EXPECT_EQ(-2, Fetch("http://127.0.0.1:" + std::to_string(port) + "/").errorCode);
}

}  // namespace
}  // namespace cefimpl
