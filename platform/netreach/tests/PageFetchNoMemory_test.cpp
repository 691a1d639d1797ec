// A page fetch when memory runs out while the answer arrives: the body or a header that
// cannot be kept ends the fetch with a failure. libcurl calls back through C frames, which
// no exception may unwind through.
#include "netreach/PageFetch.h"

#include <kel_test/FailingAllocations.h>
#include <kel_test/LoopbackServer.h>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

namespace {

// The head of a 200 answer of `body` after `header`.
std::string Head(const std::string& header, const std::string& body) {
  return "HTTP/1.1 200 OK\r\n" + header + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n";
}

// Writes the texts, made beforehand: the server's thread meets the failing allocations too.
void WriteAll(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t wrote = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    at += size_t(wrote);
  }
}

}  // namespace

TEST(PageFetchNoMemory, AnAnswerMemoryCannotHoldEndsTheFetchWithAFailure) {
  const std::string large(3 << 20, 'x'), small = "fine";
  // The header stays below libcurl's own limit of 100 KiB.
  const std::string plain, longHeader = "X-Long: " + std::string(80 << 10, 'h') + "\r\n";
  const struct {
    const char* name;
    const std::string& header;
    const std::string& body;
    size_t refusedAbove;
  } cases[] = {{"a body", plain, large, size_t(1) << 20},
               {"a header", longHeader, small, size_t(64) << 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = Head(c.header, c.body);
    kel_test::LoopbackServer server([&](int fd, const std::string&, const std::atomic<bool>&) {
      WriteAll(fd, head);
      WriteAll(fd, c.body);
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/page";
    NSNetwork::CPageFetchOptions options;
    NSNetwork::CPageAnswer answer;
    {
      const auto limit = kel_test::FailingAllocations::AboveSize(c.refusedAbove);
      answer = NSNetwork::FetchPage(url, options);
    }
    EXPECT_NE(answer.result, NSNetwork::EPageFetchResult::Done);
    EXPECT_TRUE(answer.body.empty());
    // Without the limit the same answer arrives whole.
    EXPECT_EQ(NSNetwork::FetchPage(url, options).body, c.body);
  }
}
