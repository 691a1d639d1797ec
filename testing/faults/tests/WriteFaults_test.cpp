// The harness judged on writers whose soundness is known: a sound one passes every fault, a
// broken one is reported, and a write that claims success over a FIFO is judged without the
// harness itself waiting on the FIFO.
#include <kel_test/FinishesWithin.h>
#include <kel_test/WriteFaults.h>

#include <gtest/gtest-spi.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace {

const std::string kNew(10000, 'n');

// A temporary file beside the target, renamed over it; a folder or a name holding a NUL is
// refused.
bool WriteBeside(const std::string& target) {
  if (target.find('\0') != std::string::npos || std::filesystem::is_directory(target)) return false;
  const std::string temporary = target + ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, kNew.data(), kNew.size()) == static_cast<ssize_t>(kNew.size());
  const bool closed = ::close(fd) == 0;
  if (written && closed && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

bool WriteInPlace(const std::string& target) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << kNew;
  out.close();
  return out.good();
}

// Writes a regular file sound, and answers success for anything else without touching it.
bool ClaimOverOddTargets(const std::string& target) {
  return !std::filesystem::is_regular_file(target) || WriteBeside(target);
}

struct SHarnessRow {
  const char* writer;
  bool (*write)(const std::string&);
  std::vector<kel_test::EWriteFault> faults;
  const char* reported;  // a failure the harness must report; empty: none
};

TEST(WriteFaultsHarness, JudgesKnownWritersWithoutWaitingOnAFifo) {
  using kel_test::EWriteFault;
  const SHarnessRow rows[] = {
      {"beside", WriteBeside, kel_test::AllWriteFaults(), ""},
      {"in place", WriteInPlace, {EWriteFault::DiskFull}, "a failed write changed the original"},
      {"claims success", ClaimOverOddTargets, {EWriteFault::TargetIsFifo}, "success into a FIFO"},
  };
  for (const SHarnessRow& row : rows) {
    SCOPED_TRACE(row.writer);
    kel_test::SWriteCase c;
    c.name = "target.bin";
    c.write = row.write;
    c.isNew = [](const std::string& bytes) { return bytes == kNew; };
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      kel_test::FinishesWithin(
          300, [&] { kel_test::ExpectWholeOrNothing(c, row.faults); }, "judging the writer");
    }
    std::string reported;
    for (int i = 0; i < results.size(); ++i) reported += results.GetTestPartResult(i).message();
    if (*row.reported == '\0')
      EXPECT_EQ(reported, "");
    else
      EXPECT_NE(reported.find(row.reported), std::string::npos) << reported;
  }
}

}  // namespace
