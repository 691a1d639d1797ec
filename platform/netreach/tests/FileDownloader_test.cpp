#include "netreach/FileDownloader.h"

#include <kel_test/LoopbackServer.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using NSNetwork::EDownloadResult;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Answers by the request's path.
void Answer(int fd, const std::string& request, const std::atomic<bool>&) {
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
  else
    answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
  kel_test::LoopbackServer::Send(fd, answer);
}

TEST(FileDownloader, FetchesWholeFilesAndLeavesNothingBehindOnFailure) {
  kel_test::LoopbackServer server(&Answer);
  kel_test::TempFolder folder("netreach");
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
    const std::filesystem::path target = folder / ("t" + std::to_string(n++) + ".js");
    const NSNetwork::CDownloadOutcome outcome = NSNetwork::DownloadFile(c.url, target.wstring());
    EXPECT_EQ(outcome.result, c.result) << outcome.message;
    EXPECT_EQ(std::filesystem::exists(target) ? ReadText(target) : "(none)", c.content);
  }
  // Only the target itself ever appears: no temporary file stays.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) (void)entry, ++files;
  EXPECT_EQ(files, 2u);
}

TEST(FileDownloader, AFailedFetchKeepsTheOldFileAndAStopEndsIt) {
  kel_test::LoopbackServer server(&Answer);
  kel_test::TempFolder folder("netreach");
  const std::filesystem::path target = folder / "old.js";
  std::ofstream(target) << "old";
  EXPECT_EQ(NSNetwork::DownloadFile(server.Url("/missing.js"), target.wstring()).result,
            EDownloadResult::HttpStatus);
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(NSNetwork::DownloadFile(server.Url("/lib.js"), target.wstring(), [] { return false; })
                .result,
            EDownloadResult::Stopped);
  EXPECT_EQ(ReadText(target), "old");
}

}  // namespace
