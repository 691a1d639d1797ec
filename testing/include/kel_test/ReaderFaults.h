// Drives a reader of a user-named file over the files that are no documents: a FIFO with no
// writer (an open or a read that waits for one never returns) and a character device under a
// document's name (/dev/zero, through a link: a read to the end never ends and allocates without
// bound). The sound outcome is the reader's usual failure, soon, with the FIFO left in place.
//
// Each read runs in a forked child (WriteFaults.h) under a generous bound, so a reader that hangs
// is killed and reported rather than hanging the test; a watchdog thread of the child ends it
// when its memory passes a bound no refusal needs, so an endless read cannot exhaust the
// machine's. Call from the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

namespace kel_test {

// One entry point that reads a file a user names.
struct SReaderCase {
  const char* entry;     // the entry point, for the test's report
  std::string fileName;  // a document's name the reader would take (its extension may count)
  // The read; answers whether the reader took the file as a document. Runs in the child.
  std::function<bool(const std::string& path)> read;
};

enum class ENoDocument { FifoWithoutWriter, ZeroDevice };

namespace reader_faults_detail {

// The exit code of a child whose memory passed the bound.
constexpr int kUnboundedExit = 254;

// Resident bytes of this process, from /proc.
inline long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Runs `read` in the calling (child) process, ending it with kUnboundedExit when its resident
// memory grows by more than `bound` bytes meanwhile.
inline int ReadWatched(const std::function<bool()>& read, long long bound) {
  const long long start = ResidentBytes();
  std::thread([start, bound] {
    for (;;) {
      if (ResidentBytes() - start > bound) ::_exit(kUnboundedExit);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }).detach();
  return read() ? 0 : 1;
}

}  // namespace reader_faults_detail

inline const char* NoDocumentName(ENoDocument kind) {
  return kind == ENoDocument::FifoWithoutWriter ? "a FIFO with no writer" : "/dev/zero";
}

// Each case over each kind of file: refused, never hung, never crashed.
inline void ExpectNoDocumentsRefused(const std::vector<SReaderCase>& cases) {
  namespace fs = std::filesystem;
  for (const SReaderCase& c : cases) {
    for (ENoDocument kind : {ENoDocument::FifoWithoutWriter, ENoDocument::ZeroDevice}) {
      SCOPED_TRACE(std::string(c.entry) + " over " + NoDocumentName(kind));
      TempFolder scratch("kel-reader-faults");
      const fs::path path = scratch / c.fileName;
      if (kind == ENoDocument::FifoWithoutWriter)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      else
        fs::create_symlink("/dev/zero", path);
      SChildLimits limits;
      limits.seconds = 30;
      const int answer = RunCallInChild(
          [&] {
            return reader_faults_detail::ReadWatched([&] { return c.read(path.string()); },
                                                     512LL << 20);
          },
          limits);
      if (answer == kChildHung)
        ADD_FAILURE() << "the reader hung";
      else if (answer == reader_faults_detail::kUnboundedExit)
        ADD_FAILURE() << "the reader allocated without bound";
      else if (answer == kChildCrashed)
        ADD_FAILURE() << "the reader crashed";
      else
        EXPECT_EQ(answer, 1) << "the reader took it as a document";
      if (kind == ENoDocument::FifoWithoutWriter) {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path))) << "the FIFO is gone";
      }
    }
  }
}

}  // namespace kel_test
