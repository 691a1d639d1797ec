// Drives a write of a user's file through the faults a real machine has and judges what it
// left. The sound outcome is one of two: the call answered success and an independent reader
// finds the complete new content at the target; or it answered failure, the target is byte for
// byte what it was, and no temporary file is left in its folder.
//
// The faults: the disk full at several points (a file-size limit, RLIMIT_FSIZE, with SIGXFSZ
// ignored so that a write past it fails with EFBIG as on a full disk), a read-only folder, the
// target a folder, a symbolic link, a FIFO (the write must not hang) or a path holding a NUL,
// and, where the entry point has a seam between opening the target and writing it, the target
// replaced or deleted by another program there.
//
// Every fault runs the write in a forked child, so a limit, a dropped permission or a hang
// touches only that write, and a crash is seen as one. Tests that judge a write their own way
// use the same child (RunCallInChild) and the folder's snapshot (FolderSnapshot). The child has only the thread that
// forked it: the write must not wait for other threads of the test program. Call from the
// test's own thread. Failures are reported through gtest, naming the fault.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <kel_test/FileBytes.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/TempFolder.h>

namespace kel_test {

// What a write answered in the child.
enum class EWriteAnswer { Success, Failure, Crashed, Hung };

inline const char* WriteAnswerName(EWriteAnswer answer) {
  switch (answer) {
    case EWriteAnswer::Success:
      return "success";
    case EWriteAnswer::Failure:
      return "failure";
    case EWriteAnswer::Crashed:
      return "crashed";
    default:
      return "hung";
  }
}

// The limits a write runs under in the child.
struct SChildLimits {
  long long fileSizeLimit = -1;        // bytes (RLIMIT_FSIZE); -1: none
  bool obeyFolderPermissions = false;  // drop root's override of folder permissions
  bool obeyReadPermissions = false;    // drop root's overrides of reading files too
  int seconds = 120;                   // a write still running then is killed and counts as hung
};

// The answers of RunCallInChild that are not the call's own.
constexpr int kChildCrashed = -1;  // killed by a signal, or its limit could not be set
constexpr int kChildHung = -2;     // still running after the limit's seconds, then killed

namespace write_faults_detail {

// The calling thread obeys every file and folder permission even as root: the overrides for
// writing and for reading are left out of its effective set.
inline void ObeyAllPermissions() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
  ::syscall(SYS_capset, &header, data);
}

}  // namespace write_faults_detail

// Forks a child that runs `call` under the limits and exits with its answer; the child's pid,
// or -1. For a test that acts while the child lives; WaitChild then takes its answer.
inline pid_t StartChild(const std::function<int()>& call, const SChildLimits& limits = {}) {
  std::fflush(nullptr);  // else the child may print the parent's pending output again
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::signal(SIGXFSZ, SIG_IGN);
  if (limits.fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(limits.fileSizeLimit),
                       static_cast<rlim_t>(limits.fileSizeLimit)};
    // A write without its limit proves nothing: counted as a crash.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(255);
  }
  // The only thread of the child, so the process drops the overrides for good.
  if (limits.obeyReadPermissions) write_faults_detail::ObeyAllPermissions();
  if (limits.obeyFolderPermissions) new FolderPermissionsBind();
  const int answer = call();
  ::_exit(answer >= 0 && answer < 255 ? answer : 255);  // no exit handlers: the parent's
}

// The child's answer once it has ended (as RunCallInChild's), killing it at the deadline.
inline int WaitChild(pid_t child, std::chrono::steady_clock::time_point deadline) {
  if (child < 0) return kChildCrashed;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return kChildCrashed;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return kChildHung;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return kChildCrashed;
  return WEXITSTATUS(status);
}

// Runs `call` in a forked child under the limits and answers the exit code it answered (0 to
// 254), or kChildCrashed or kChildHung.
inline int RunCallInChild(const std::function<int()>& call, const SChildLimits& limits = {}) {
  const pid_t child = StartChild(call, limits);
  return WaitChild(child, std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds));
}

// Runs each call in a forked child of its own, all at once (processes doing their work on one
// file together), under the limits, and answers each one's answer in order, as RunCallInChild.
inline std::vector<int> RunCallsInChildrenAtOnce(const std::vector<std::function<int()>>& calls,
                                                 const SChildLimits& limits = {}) {
  std::vector<pid_t> children;
  for (const std::function<int()>& call : calls) children.push_back(StartChild(call, limits));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
  std::vector<int> answers;
  for (const pid_t child : children) answers.push_back(WaitChild(child, deadline));
  return answers;
}

// Runs `call` in a forked child under the limits and answers what it answered.
inline EWriteAnswer RunWriteInChild(const std::function<bool()>& call,
                                    const SChildLimits& limits = {}) {
  const int answer = RunCallInChild([&] { return call() ? 0 : 1; }, limits);
  if (answer == kChildHung) return EWriteAnswer::Hung;
  if (answer == 0) return EWriteAnswer::Success;
  return answer == 1 ? EWriteAnswer::Failure : EWriteAnswer::Crashed;
}

// Everything below the folder, links not followed: each name (its parts joined by '/') with a
// file's bytes, "folder", "link to " its target, or "special". Equal snapshots before and after
// a write mean no byte and no name below the folder changed.
inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = fs::relative(it->path(), folder).generic_string();
    const fs::file_status status = fs::symlink_status(it->path());
    if (fs::is_symlink(status))
      names[name] = "link to " + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status))
      names[name] = "folder";
    else if (fs::is_regular_file(status))
      names[name] = ReadBytes(it->path());
    else
      names[name] = "special";
  }
  return names;
}

// The faults a write is driven through.
enum class EWriteFault {
  DiskFull,
  ReadOnlyFolder,
  TargetIsFolder,
  TargetIsLink,
  TargetIsFifo,
  PathHoldsNul,
  TargetReplaced,  // needs the case's seam
  TargetDeleted    // needs the case's seam
};

// The faults of an entry point that writes a name of its own in a folder it is given, with no
// seam and no path of the caller's to hold a NUL (settings, recents, a store file).
inline std::vector<EWriteFault> FixedNameWriteFaults() {
  return {EWriteFault::DiskFull, EWriteFault::ReadOnlyFolder, EWriteFault::TargetIsFolder,
          EWriteFault::TargetIsLink, EWriteFault::TargetIsFifo};
}

// The full disk and a folder or a FIFO in the target's place: for entry points whose other
// faults are checked elsewhere (SaverChecks.h) or cannot be driven (a name of their own making).
inline std::vector<EWriteFault> FullDiskAndOddTargetFaults() {
  return {EWriteFault::DiskFull, EWriteFault::TargetIsFolder, EWriteFault::TargetIsFifo};
}

inline std::vector<EWriteFault> AllWriteFaults() {
  return {EWriteFault::DiskFull,       EWriteFault::ReadOnlyFolder, EWriteFault::TargetIsFolder,
          EWriteFault::TargetIsLink,   EWriteFault::TargetIsFifo,   EWriteFault::PathHoldsNul,
          EWriteFault::TargetReplaced, EWriteFault::TargetDeleted};
}

// One entry point that writes a user's file.
struct SWriteCase {
  // The target's file name (its extension may choose the format).
  std::string name;
  // What the target holds before the write (a writer that reads its target first needs a real
  // document here).
  std::string original = "the original content\n";
  // The write: answers the call's success (an entry point that answers nothing answers by what
  // the target holds). Runs in the child.
  std::function<bool(const std::string& target)> write;
  // The same write with a seam: calls `meddle` after it opened the target and before it wrote
  // it. Empty when the entry point has none; the replaced and deleted faults are then skipped.
  std::function<bool(const std::string& target, const std::function<void()>& meddle)> writeWithSeam;
  // Judges the content an independent reader finds after a success; empty: it must equal what
  // the same write produced without a fault.
  std::function<bool(const std::string& bytes)> isNew;
  // Judges the target after each success where a program of its own must read the file (a
  // parser, an image reader), adding failures of its own; empty: none.
  std::function<void(const std::string& target)> judgeFile;
  // More file-size limits for the full disk, beside those below the new content's size: at it
  // and past it, or at a size the format makes a boundary of.
  std::vector<long long> moreDiskFullLimits;
  // The write must answer failure over a FIFO and leave it, rather than put a file in its place.
  bool refusesFifo = false;
  // Other names the entry point may leave in the target's folder (a lock file, a log).
  std::set<std::string> mayLeave;
  // The name of the target's folder, for entry points that write a fixed name in a folder of a
  // fixed name ("data/settings.xml"); empty: any.
  std::string folderName;
};

namespace write_faults_detail {

namespace fs = std::filesystem;

inline std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.insert(entry.path().filename().string());
  return names;
}

inline void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// "same" or where two contents part, short enough for a test's report.
inline std::string Compare(const std::string& found, const std::string& wanted) {
  if (found == wanted) return "same";
  const auto parts = std::mismatch(found.begin(), found.end(), wanted.begin(), wanted.end());
  return std::to_string(found.size()) + " bytes where " + std::to_string(wanted.size()) +
         " were wanted, first different at byte " + std::to_string(parts.first - found.begin());
}

inline void ExpectSameBytes(const std::string& found, const std::string& wanted, const char* what) {
  EXPECT_EQ(Compare(found, wanted), "same") << what;
}

inline std::string FaultName(EWriteFault fault) {
  static const char* const kNames[] = {"disk full",        "read-only folder", "target is a folder",
                                       "target is a link", "target is a FIFO", "path holds a NUL",
                                       "target replaced",  "target deleted"};
  return kNames[static_cast<int>(fault)];
}

// The names the folder may hold after the write, besides `expected`.
inline void ExpectNoStrayFile(const SWriteCase& c, const fs::path& folder,
                              std::set<std::string> expected) {
  for (const std::string& name : Names(folder)) {
    if (expected.count(name) || c.mayLeave.count(name)) continue;
    ADD_FAILURE() << "a stray file is left in the folder: " << name;
  }
  for (const std::string& name : expected)
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / name))) << name << " is gone";
}

// The folder the target goes in, inside a scratch folder: created, named as the case needs.
inline fs::path TargetFolder(const SWriteCase& c, const TempFolder& scratch) {
  if (c.folderName.empty()) return scratch.Path();
  fs::create_directory(scratch / c.folderName);
  return scratch / c.folderName;
}

inline bool IsNew(const SWriteCase& c, const std::string& reference, const std::string& bytes) {
  return c.isNew ? c.isNew(bytes) : bytes == reference;
}

// After a success: the target holds the new content, as the case judges it.
inline void ExpectNew(const SWriteCase& c, const std::string& reference, const fs::path& target) {
  EXPECT_TRUE(IsNew(c, reference, ReadBytes(target))) << "success, but not the new content";
  if (c.judgeFile) c.judgeFile(target.string());
}

inline void ExpectNotBroken(EWriteAnswer answer) {
  EXPECT_NE(answer, EWriteAnswer::Crashed) << "the write crashed";
  EXPECT_NE(answer, EWriteAnswer::Hung) << "the write hung";
}

// What the write produces without a fault, in a folder of its own; `usable` false when the
// write fails or its result is judged bad there already.
inline std::string Reference(const SWriteCase& c, bool& usable) {
  TempFolder scratch("kel-write-faults");
  const fs::path target = TargetFolder(c, scratch) / c.name;
  Write(target, c.original);
  const EWriteAnswer answer = RunWriteInChild([&] { return c.write(target.string()); });
  EXPECT_EQ(answer, EWriteAnswer::Success) << "the write fails without a fault";
  const std::string bytes = ReadBytes(target);
  if (c.isNew) {
    EXPECT_TRUE(c.isNew(bytes)) << "what the write produced without a fault is judged bad";
  }
  EXPECT_FALSE(bytes == c.original)
      << "the write leaves the original: give the case another original";
  if (c.judgeFile && answer == EWriteAnswer::Success) c.judgeFile(target.string());
  usable = answer == EWriteAnswer::Success && (!c.isNew || c.isNew(bytes)) && bytes != c.original;
  return bytes;
}

// The limits to try: below the new content's size, from nothing to all but its last byte.
inline std::vector<long long> DiskFullLimits(size_t newSize) {
  std::vector<long long> limits = {0,
                                   1,
                                   512,
                                   4096,
                                   65536,
                                   static_cast<long long>(newSize / 2),
                                   static_cast<long long>(newSize) - 1};
  limits.erase(
      std::remove_if(limits.begin(), limits.end(),
                     [&](long long l) { return l < 0 || l >= static_cast<long long>(newSize); }),
      limits.end());
  std::sort(limits.begin(), limits.end());
  limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
  return limits;
}

// Writes over the original in `folder` under the limits: whole new content on success, the
// original byte for byte on failure, and no stray file either way.
inline void WriteOverOriginal(const SWriteCase& c, const std::string& reference,
                              const fs::path& folder, const SChildLimits& limits) {
  const fs::path target = folder / c.name;
  const EWriteAnswer answer = RunWriteInChild([&] { return c.write(target.string()); }, limits);
  ExpectNotBroken(answer);
  if (answer == EWriteAnswer::Success)
    ExpectNew(c, reference, target);
  else
    ExpectSameBytes(ReadBytes(target), c.original, "a failed write changed the original");
  ExpectNoStrayFile(c, folder, {c.name});
}

inline void DiskFull(const SWriteCase& c, const std::string& reference) {
  std::vector<long long> all = DiskFullLimits(reference.size());
  all.insert(all.end(), c.moreDiskFullLimits.begin(), c.moreDiskFullLimits.end());
  all.erase(std::remove_if(all.begin(), all.end(), [](long long l) { return l < 0; }), all.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (long long limit : all) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    TempFolder scratch("kel-write-faults");
    const fs::path folder = TargetFolder(c, scratch);
    Write(folder / c.name, c.original);
    SChildLimits limits;
    limits.fileSizeLimit = limit;
    WriteOverOriginal(c, reference, folder, limits);
  }
}

inline void ReadOnlyFolder(const SWriteCase& c, const std::string& reference) {
  TempFolder scratch("kel-write-faults");
  const fs::path locked = scratch / (c.folderName.empty() ? "locked" : c.folderName);
  fs::create_directory(locked);
  Write(locked / c.name, c.original);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  SChildLimits limits;
  limits.obeyFolderPermissions = true;
  WriteOverOriginal(c, reference, locked, limits);
}

inline void TargetIsFolder(const SWriteCase& c) {
  TempFolder scratch("kel-write-faults");
  const fs::path folder = TargetFolder(c, scratch);
  const fs::path target = folder / c.name;
  fs::create_directory(target);
  Write(target / "kept.txt", c.original);
  const EWriteAnswer answer = RunWriteInChild([&] { return c.write(target.string()); });
  ExpectNotBroken(answer);
  EXPECT_EQ(answer, EWriteAnswer::Failure) << "a write over a folder answered success";
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(target))) << "the folder is gone";
  ExpectSameBytes(ReadBytes(target / "kept.txt"), c.original, "the folder's content changed");
  EXPECT_EQ(Names(target), std::set<std::string>{"kept.txt"}) << "a file was left in the folder";
  ExpectNoStrayFile(c, folder, {c.name});
}

// The target a link to a file in another folder: a success writes the new content where the
// link leads (or replaces the link itself, leaving the file it led to as it was).
inline void TargetIsLink(const SWriteCase& c, const std::string& reference) {
  TempFolder scratch("kel-write-faults");
  const fs::path folder = TargetFolder(c, scratch);
  fs::create_directory(folder / "real");
  const fs::path real = folder / "real" / c.name;
  const fs::path link = folder / c.name;
  Write(real, c.original);
  fs::create_symlink(fs::path("real") / c.name, link);
  const EWriteAnswer answer = RunWriteInChild([&] { return c.write(link.string()); });
  ExpectNotBroken(answer);
  const bool stillLink = fs::is_symlink(fs::symlink_status(link));
  if (answer == EWriteAnswer::Success) {
    ExpectNew(c, reference, link);
    if (!stillLink) ExpectSameBytes(ReadBytes(real), c.original, "the linked file was changed");
  } else {
    EXPECT_TRUE(stillLink) << "a failed write removed the link";
    ExpectSameBytes(ReadBytes(real), c.original, "a failed write changed the linked file");
  }
  ExpectNoStrayFile(c, folder, {c.name, "real"});
  ExpectNoStrayFile(c, folder / "real", {c.name});
}

inline void TargetIsFifo(const SWriteCase& c, const std::string& reference) {
  TempFolder scratch("kel-write-faults");
  const fs::path folder = TargetFolder(c, scratch);
  const fs::path target = folder / c.name;
  ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
  SChildLimits limits;
  limits.seconds = 30;
  const EWriteAnswer answer = RunWriteInChild([&] { return c.write(target.string()); }, limits);
  ExpectNotBroken(answer);
  if (c.refusesFifo) {
    EXPECT_EQ(answer, EWriteAnswer::Failure) << "a write over a FIFO answered success";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(target))) << "the FIFO is gone";
  } else if (answer == EWriteAnswer::Success) {
    // Read only a file: a FIFO left in place would wait for a writer forever.
    const bool file = fs::is_regular_file(fs::symlink_status(target));
    EXPECT_TRUE(file) << "success into a FIFO";
    if (file) ExpectNew(c, reference, target);
  } else {
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(target))) << "a failed write removed the FIFO";
  }
  ExpectNoStrayFile(c, folder, {c.name});
}

// The path is the victim's followed by a NUL and more: it names no file, and the victim that
// the kernel would reach through it stays as it was.
inline void PathHoldsNul(const SWriteCase& c) {
  TempFolder scratch("kel-write-faults");
  const fs::path folder = TargetFolder(c, scratch);
  const fs::path victim = folder / c.name;
  Write(victim, c.original);
  std::string path = victim.string();
  path.push_back('\0');
  path += ".tmp";
  const EWriteAnswer answer = RunWriteInChild([&] { return c.write(path); });
  ExpectNotBroken(answer);
  EXPECT_EQ(answer, EWriteAnswer::Failure) << "a path holding a NUL was written";
  ExpectSameBytes(ReadBytes(victim), c.original, "the file before the NUL was changed");
  ExpectNoStrayFile(c, folder, {c.name});
}

// Another program replaces (a file renamed over it) or deletes the target at the write's seam:
// a success leaves the new content there; a failure leaves what the other program left.
inline void Meddled(const SWriteCase& c, const std::string& reference, bool deleted) {
  TempFolder scratch("kel-write-faults");
  const fs::path folder = TargetFolder(c, scratch);
  const fs::path target = folder / c.name;
  const fs::path other = folder / "other-program.tmp";
  const std::string othersBytes = "another program's bytes\n";
  Write(target, c.original);
  Write(other, othersBytes);
  const auto meddle = [&] {
    if (deleted)
      ::unlink(target.c_str());
    else
      ::rename(other.c_str(), target.c_str());
  };
  const EWriteAnswer answer =
      RunWriteInChild([&] { return c.writeWithSeam(target.string(), meddle); });
  ExpectNotBroken(answer);
  const bool exists = fs::exists(fs::symlink_status(target));
  if (answer == EWriteAnswer::Success) {
    EXPECT_TRUE(exists) << "success, but the target is gone";
    if (exists) ExpectNew(c, reference, target);
  } else if (deleted) {
    EXPECT_FALSE(exists && ReadBytes(target) != c.original)
        << "a failed write left something else in place of the deleted file";
  } else {
    ExpectSameBytes(ReadBytes(target), othersBytes,
                    "a failed write changed the other program's file");
  }
  std::set<std::string> expected;
  if (exists) expected.insert(c.name);
  if (deleted) expected.insert(other.filename().string());
  ExpectNoStrayFile(c, folder, expected);
}

}  // namespace write_faults_detail

// Drives the case through the faults and checks each outcome.
inline void ExpectWholeOrNothing(const SWriteCase& c,
                                 const std::vector<EWriteFault>& faults = AllWriteFaults()) {
  using namespace write_faults_detail;
  SCOPED_TRACE("writing " + c.name);
  bool usable = false;
  const std::string reference = Reference(c, usable);
  if (!usable) return;
  for (EWriteFault fault : faults) {
    SCOPED_TRACE(FaultName(fault));
    switch (fault) {
      case EWriteFault::DiskFull:
        DiskFull(c, reference);
        break;
      case EWriteFault::ReadOnlyFolder:
        ReadOnlyFolder(c, reference);
        break;
      case EWriteFault::TargetIsFolder:
        TargetIsFolder(c);
        break;
      case EWriteFault::TargetIsLink:
        TargetIsLink(c, reference);
        break;
      case EWriteFault::TargetIsFifo:
        TargetIsFifo(c, reference);
        break;
      case EWriteFault::PathHoldsNul:
        PathHoldsNul(c);
        break;
      case EWriteFault::TargetReplaced:
      case EWriteFault::TargetDeleted:
        if (c.writeWithSeam) Meddled(c, reference, fault == EWriteFault::TargetDeleted);
        break;
    }
  }
}

}  // namespace kel_test
