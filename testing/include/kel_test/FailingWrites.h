// Writes that fail part way, for the checks every writer of a user's file must pass: the
// call answers success and the file holds the complete new content, or it answers failure
// and the old file is byte for byte as it was, with no temporary file left in its folder.
//
// A full disk is played by a file-size limit (RLIMIT_FSIZE) in a forked child that ignores
// SIGXFSZ, so a write past the limit fails with EFBIG as on a full disk; the parent's limits
// never change. Call from the test's own thread; the save under test must not need threads
// the parent started (a forked child has only the calling thread).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <kel_test/FinishesWithin.h>
#include <kel_test/SaverChecks.h>

namespace kel_test {

// What a save under a size limit did: answered success, answered failure, or never answered
// (the child died: a crash, or SIGXFSZ not ignored).
enum class LimitedSave { Succeeded, Failed, Died };

inline LimitedSave SaveUnderSizeLimit(rlim_t limit, const std::function<bool()>& save) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) ::_exit(3);
    ::_exit(save() ? 0 : 1);
  }
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return LimitedSave::Died;
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return LimitedSave::Died;
  return WEXITSTATUS(status) == 0 ? LimitedSave::Succeeded : LimitedSave::Failed;
}


// Saves over `target` (holding its old content already) under each size limit: each save
// must answer success with content `judge` accepts (it adds failures of its own), or failure
// with the old bytes kept; either way the folder holds the same names as before. `limits`
// should include sizes below, at and above the new content's size.
inline void ExpectWholeOrNothingUnderSizeLimits(
    const std::filesystem::path& target, const std::vector<rlim_t>& limits,
    const std::function<bool()>& save,
    const std::function<void(const std::filesystem::path&)>& judge) {
  using namespace saver_checks_detail;
  const std::string old = Read(target);
  const std::set<std::string> names = Names(target.parent_path());
  for (const rlim_t limit : limits) {
    SCOPED_TRACE(testing::Message() << "file-size limit " << limit);
    const LimitedSave result = SaveUnderSizeLimit(limit, save);
    ASSERT_NE(result, LimitedSave::Died) << "the save did not come back";
    if (result == LimitedSave::Succeeded) {
      judge(target);
    } else {
      EXPECT_TRUE(Read(target) == old) << "a failed save changed the file";
    }
    EXPECT_EQ(Names(target.parent_path()), names) << "a file was left beside the target";
    std::ofstream(target, std::ios::binary | std::ios::trunc) << old;
  }
}

// Saves to a path that is a folder and to one that is a FIFO (named as given, for savers that
// choose their names' endings): each save must fail within a bound (a FIFO must not hang it)
// and leave the folder, its content and the FIFO as they were.
inline void ExpectFolderAndFifoRefused(const std::filesystem::path& folder,
                                       const std::function<bool(const std::string&)>& save,
                                       const std::string& folderName = "is-a-folder",
                                       const std::string& fifoName = "is-a-fifo") {
  using namespace saver_checks_detail;
  const std::filesystem::path asFolder = folder / folderName;
  std::filesystem::create_directory(asFolder);
  std::ofstream(asFolder / "inside") << "kept";
  const std::filesystem::path fifo = folder / fifoName;
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::set<std::string> names = Names(folder);
  bool folderSaved = true, fifoSaved = true;
  FinishesWithin(60, [&] { folderSaved = save(asFolder.string()); }, "a save to a folder");
  FinishesWithin(60, [&] { fifoSaved = save(fifo.string()); }, "a save to a FIFO");
  EXPECT_FALSE(folderSaved) << "a save to a folder answered success";
  EXPECT_FALSE(fifoSaved) << "a save to a FIFO answered success";
  EXPECT_TRUE(std::filesystem::is_directory(asFolder));
  EXPECT_EQ(Read(asFolder / "inside"), "kept");
  EXPECT_EQ(Names(asFolder), std::set<std::string>{"inside"});
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
  EXPECT_EQ(Names(folder), names) << "a file was left beside the targets";
}

}  // namespace kel_test
