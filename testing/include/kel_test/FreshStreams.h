// A host program that has printed nothing yet, for checks that a library leaves the host's
// standard streams usable: `act` runs in a forked child whose stdout and stderr are new files
// opened on the C streams (a reopened stream has no orientation yet); then the child prints
// one line each with printf, fprintf(stderr), std::cout and std::cerr, and ends. What reached
// each stream comes back. Call from the test's own thread; `act` must not start threads.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>

#include <kel_test/TempFolder.h>

namespace kel_test {

struct StreamsSeen {
  std::string out;
  std::string err;
};

// The lines the child prints after `act`, as they arrive when the streams still work.
constexpr const char* kHostOutLines = "host printf\nhost cout\n";
constexpr const char* kHostErrLines = "host fprintf\nhost cerr\n";

inline StreamsSeen RunInFreshStreams(const std::function<void()>& act) {
  TempFolder folder("kel-fresh-streams");
  const std::string out = (folder / "out").string(), err = (folder / "err").string();
  std::fflush(nullptr);  // nothing of the parent's buffers reaches the child's files
  const pid_t child = ::fork();
  if (child == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
      ::_exit(2);
    act();
    std::printf("host printf\n");
    std::fprintf(stderr, "host fprintf\n");
    std::cout << "host cout" << std::endl;
    std::cerr << "host cerr" << std::endl;
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = -1;
  EXPECT_GT(child, 0);
  if (child > 0) ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return {read(out), read(err)};
}

}  // namespace kel_test
