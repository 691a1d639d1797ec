/*
 * Checks DownloadFile against an HTTP server on the loopback interface: what it reports and what
 * it leaves on disk. The handler functions script the server's answers, from whole files to cut,
 * stalled and endless ones; a test starts a server with one of them, downloads from it and
 * compares the outcome with the target file. Handlers that run long watch the stop flag and most
 * also the connection, so that they end soon after the test is done with them.
 */
#include "netreach/FileDownloader.h"

#include <kel_test/LoopbackServer.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using NSNetwork::EDownloadResult;

// A missing file reads as empty text, so a caller that must tell the two apart checks for
// existence first.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// 200,000 bytes that differ from one another's places.
std::string BigBody() {
  std::string body(200000, '\0');
  // The letters step by 7 through the alphabet: a, h, o, v, then 28 % 26 = 2 gives c. As 7 and 26
  // share no factor, the pattern repeats only after 26 bytes, and a piece lost or moved by any
  // other distance shows.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i * 7 % 26);
  return body;
}

// Answers by the request's path.
void Answer(int fd, const std::string& request, const std::atomic<bool>&) {
  // Skips the four characters of "GET " and stops at the next space: in "GET /lib.js HTTP/1.1"
  // that space is at 11, so 11 - 4 = 7 characters give "/lib.js".
  const std::string path = request.substr(4, request.find(' ', 4) - 4);
  std::string answer;
  if (path == "/lib.js")
    answer = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nvar lib = 1;";
  else if (path == "/moved.js")
    answer = "HTTP/1.1 302 Found\r\nLocation: /lib.js\r\nContent-Length: 0\r\n\r\n";
  else if (path == "/to-file.js")
    answer = "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n";
  else if (path == "/cut.js")
    answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart";
  else if (path == "/big.bin")
    answer = "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + BigBody();
  else if (path == "/huge.bin")
    // Announces 2 GiB, sends 1 MiB and hangs up.
    answer = "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n" + std::string(1 << 20, 'h');
  else
    answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
  kel_test::LoopbackServer::Send(fd, answer);
}

TEST(FileDownloader, FetchesWholeFilesAndLeavesNothingBehindOnFailure) {
  kel_test::LoopbackServer server(&Answer);
  kel_test::TempFolder folder("netreach");
  // An address that is not http fails as BadAddress, while a redirect to a file address fails as
  // Network, because the first request had already been made. A 404 and a body cut after 4 of its
  // 100 bytes must leave no target either.
  const struct {
    std::string url;
    EDownloadResult result;
    std::string content;  // of the target afterwards; "(none)" when it does not exist
  } cases[] = {
      {server.Url("/lib.js"), EDownloadResult::Done, "var lib = 1;"},
      {server.Url("/moved.js"), EDownloadResult::Done, "var lib = 1;"},
      {server.Url("/missing.js"), EDownloadResult::HttpStatus, "(none)"},
      {server.Url("/cut.js"), EDownloadResult::Network, "(none)"},
      {server.Url("/to-file.js"), EDownloadResult::Network, "(none)"},
      {"file:///etc/passwd", EDownloadResult::BadAddress, "(none)"},
      {"ftp://127.0.0.1/x", EDownloadResult::BadAddress, "(none)"},
      {"http://127.0.0.1:1/closed.js", EDownloadResult::Network, "(none)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh name for each case, so that a file left by one cannot pass for the result of
    // another.
    const std::filesystem::path target = folder / ("t" + std::to_string(n++) + ".js");
    const NSNetwork::CDownloadOutcome outcome = NSNetwork::DownloadFile(c.url, target.wstring());
    EXPECT_EQ(outcome.result, c.result) << outcome.message;
    EXPECT_EQ(std::filesystem::exists(target) ? ReadText(target) : "(none)", c.content);
  }
  // Only the target itself ever appears: no temporary file stays.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) (void)entry, ++files;
  // Two of the cases end in Done, the plain file and the redirected one.
  EXPECT_EQ(files, 2u);
}

TEST(FileDownloader, AFailedFetchKeepsTheOldFileAndAStopEndsIt) {
  kel_test::LoopbackServer server(&Answer);
  kel_test::TempFolder folder("netreach");
  const std::filesystem::path target = folder / "old.js";
  // The temporary stream closes at the end of the statement, so "old" is on disk before the
  // download starts.
  std::ofstream(target) << "old";
  EXPECT_EQ(NSNetwork::DownloadFile(server.Url("/missing.js"), target.wstring()).result,
            EDownloadResult::HttpStatus);
  EXPECT_EQ(ReadText(target), "old");
  // This address would succeed by itself; only the callback's false ends the fetch, and the old
  // text must survive that too.
  EXPECT_EQ(NSNetwork::DownloadFile(server.Url("/lib.js"), target.wstring(), [] { return false; })
                .result,
            EDownloadResult::Stopped);
  EXPECT_EQ(ReadText(target), "old");
}

// Sends a body in 16 pieces with pauses, so the client sees it arrive.
void AnswerInPieces(int fd, const std::string&, const std::atomic<bool>& stop) {
  kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n");
  // 16 pieces of 4096 bytes make up the 65536 announced; the pauses stretch them over about 320
  // ms.
  for (int i = 0; i < 16 && !stop; ++i) {
    kel_test::LoopbackServer::Send(fd, std::string(4096, static_cast<char>('a' + i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Sends the head and part of the body, then goes silent until the client gives up.
void AnswerThenStall(int fd, const std::string&, const std::atomic<bool>& stop) {
  kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
  char byte;
  // Longer than the 10 seconds the test allows, so a client that never gives up fails the test
  // instead of hanging it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!stop && std::chrono::steady_clock::now() < end) {
    pollfd entry{fd, POLLIN, 0};
    // The 50 ms wait keeps the loop looking at stop. Peeking takes no bytes; 0 or less means that
    // the connection was closed or failed.
    if (::poll(&entry, 1, 50) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) <= 0) return;  // client left
  }
}

// An endless body without an announced length, sent as fast as the client takes it.
void AnswerEndlessly(int fd, const std::string&, const std::atomic<bool>& stop) {
  kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  const std::string piece(64 * 1024, 'e');
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the test process.
  while (!stop && ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
  }
}

// An endless body trickling one byte every 100 ms, never slow enough to count as stalled.
void AnswerTrickling(int fd, const std::string&, const std::atomic<bool>& stop) {
  kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  while (!stop && ::send(fd, "t", 1, MSG_NOSIGNAL) > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Linux counts ru_maxrss in kilobytes. It is a high-water mark that never falls, so only the
// growth between two calls says anything about the work done between them.
long PeakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(FileDownloader, ReportsProgressAsTheBodyArrives) {
  kel_test::LoopbackServer server(&AnswerInPieces);
  kel_test::TempFolder folder("netreach");
  const std::filesystem::path target = folder / "pieces.bin";
  std::vector<std::pair<int64_t, int64_t>> seen;
  NSNetwork::CDownloadOptions options;
  options.progress = [&seen](int64_t received, int64_t total) { seen.emplace_back(received, total); };
  const NSNetwork::CDownloadOutcome outcome =
      NSNetwork::DownloadFile(server.Url("/pieces.bin"), target.wstring(), options);
  ASSERT_EQ(outcome.result, EDownloadResult::Done) << outcome.message;
  EXPECT_EQ(std::filesystem::file_size(target), 65536u);
  // Several steps, never backwards, ending at the announced length.
  ASSERT_GE(seen.size(), 3u);
  // Equal neighbours are allowed, as a report may come without new bytes. The size check above
  // also keeps back() from being called on an empty vector.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first);
  EXPECT_EQ(seen.back(), std::make_pair(int64_t{65536}, int64_t{65536}));
}

TEST(FileDownloader, AStalledOrCutAnswerFailsWithoutAFileOrALargeAllocation) {
  kel_test::TempFolder folder("netreach");
  {
    kel_test::LoopbackServer server(&AnswerThenStall);
    NSNetwork::CDownloadOptions options;
    options.stallSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const NSNetwork::CDownloadOutcome outcome =
        NSNetwork::DownloadFile(server.Url("/stall.bin"), (folder / "stall.bin").wstring(), options);
    EXPECT_EQ(outcome.result, EDownloadResult::Stalled) << outcome.message;
    // A wide margin over the 1 second stall limit, yet below the 20 seconds for which the handler
    // would stay silent.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  {
    kel_test::LoopbackServer server(&Answer);
    const long before = PeakKilobytes();
    const NSNetwork::CDownloadOutcome outcome =
        NSNetwork::DownloadFile(server.Url("/huge.bin"), (folder / "huge.bin").wstring());
    EXPECT_EQ(outcome.result, EDownloadResult::Network) << outcome.message;
    // The announced 2 GiB were never held in memory.
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(FileDownloader, BoundedFetchesStopAtTheirSizeAndTime) {
  kel_test::TempFolder folder("netreach");
  const struct {
    kel_test::LoopbackServer::Answer answer;
    int64_t maxBytes;
    long maxSeconds;
    EDownloadResult result;
  } cases[] = {
      {&AnswerEndlessly, 1 << 20, 0, EDownloadResult::TooLarge},
      {&Answer, 1 << 20, 0, EDownloadResult::TooLarge},  // announces 2 GiB
      {&AnswerTrickling, 0, 1, EDownloadResult::TooSlow},
      {&AnswerInPieces, 65536, 30, EDownloadResult::Done},  // exactly the bound
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    kel_test::LoopbackServer server(c.answer);
    NSNetwork::CDownloadOptions options;
    options.maxBytes = c.maxBytes;
    options.maxSeconds = c.maxSeconds;
    const std::filesystem::path target = folder / ("b" + std::to_string(n++) + ".bin");
    const auto start = std::chrono::steady_clock::now();
    // Only Answer looks at the path; the other handlers ignore it, so one address serves every
    // row.
    const NSNetwork::CDownloadOutcome outcome =
        NSNetwork::DownloadFile(server.Url("/huge.bin"), target.wstring(), options);
    EXPECT_EQ(outcome.result, c.result) << outcome.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(std::filesystem::exists(target), c.result == EDownloadResult::Done);
  }
}

// The write table's row of downloads; the fetch's keepGoing is the seam where another
// program replaces or deletes the target while the body arrives.
TEST(FileDownloader, DownloadsAreWholeOrNothing) {
  kel_test::LoopbackServer server(&Answer);
  const std::string url = server.Url("/big.bin");
  kel_test::SWriteCase c;
  c.name = "download.bin";
  // 50,000 equal letters against a download of 200,000 varied ones: neither can be taken for the
  // other, nor a mixture for either.
  c.original = std::string(50000, 'o');
  c.write = [&](const std::string& target) {
    return NSNetwork::DownloadFile(url, std::filesystem::path(target).wstring()).result ==
           EDownloadResult::Done;
  };
  c.writeWithSeam = [&](const std::string& target, const std::function<void()>& meddle) {
    bool meddled = false;
    const auto keepGoing = [&] {
      // Meddles once, at the first call, and then lets the fetch go on, so that the download has
      // to cope with the changed target when it finishes.
      if (!meddled) meddle();
      meddled = true;
      return true;
    };
    return NSNetwork::DownloadFile(url, std::filesystem::path(target).wstring(), keepGoing)
               .result == EDownloadResult::Done;
  };
  kel_test::ExpectWholeOrNothing(c);
}

}  // namespace
