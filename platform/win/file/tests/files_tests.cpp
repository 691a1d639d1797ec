/*
 * Exercises the Win32 file calls against real files on Linux: sharing, positions, copying,
 * attributes, odd names, FIFOs and file identity. Tests start from a fresh folder holding one
 * four-byte file, act through the Win32 calls and check handles, error codes and the bytes on
 * disk, read back through stdio. Sharing is tested against a forked holder, within one process,
 * and by two children racing for the same file. GetLastError is read straight after the call it
 * belongs to, since a later call may replace it.
 */
#include <win/fileapi.h>

#include "HeldFile.h"

#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <tessel/File.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.Path().string();
    path_ = dir_ + "/f.bin";
    FILE* f = fopen(path_.c_str(), "wb");
    fputs("data", f);
    fclose(f);
    wpath_.assign(path_.begin(), path_.end());
  }
  kel_test::TempFolder folder_{"kel-win-file"};
  std::string dir_, path_;
  std::wstring wpath_;
};

// The holder opens first with heldAccess and heldShare; opens says whether a second open with
// access and share is let in.
struct ShareCase {
  DWORD heldAccess, heldShare, access, share;
  bool opens;
};

TEST_F(Files, SharingModesHoldAgainstAnotherProcess) {
  // Both directions have to agree: each side's share must cover the other's access. In the third
  // row the holder reads and the newcomer shares reading, the newcomer writes and the holder
  // shares writing, so it opens. In the fourth the holder writes while the newcomer shares reading
  // only, so it is refused although the holder shares everything asked for.
  const ShareCase cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
      {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ | GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.heldAccess << "/" << c.heldShare << " then " << c.access << "/" << c.share);
    // Destroyed at the end of each pass, which waits for the child to exit, so no row meets the
    // hold of the row before.
    KelFileHeldByOtherProcess held(wpath_, c.heldAccess, c.heldShare);
    ASSERT_TRUE(held.held());
    HANDLE h = CreateFileW(wpath_.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  HANDLE h = CreateFileW(wpath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "locks end with the process that held them";
  CloseHandle(h);
}

// Locks that belong to a process, such as POSIX fcntl record locks, do not clash within it, so
// this case would fail if sharing rested on them alone.
TEST_F(Files, HandlesOfOneProcessShareByTheSameRules) {
  HANDLE a = CreateFileW(wpath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(wpath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  char buf[8] = {};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(a, buf, 8, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "data");
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_FALSE(CloseHandle(a));
}

// A file that cannot be opened answers a marker, so it can't be mistaken for an empty one. Going
// through fopen also lets a test look at the bytes while another process holds the file.
std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// Each hostile name in the folder: the file made is the one read back by that name, or
// the call fails with its error; a name UTF-8 cannot carry fails with the conversion's
// error, never opening or testing another path. A NUL ends the C string, so that row is
// not sent; a '/' separates, as it does on Linux.
TEST_F(Files, HostileNamesOpenTheirOwnFileOrFailWithTheConversionError) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    if (row.text.find(L'\0') != std::wstring::npos) continue;  // no C string holds it
    SCOPED_TRACE(row.name);
    const std::wstring path = std::wstring(dir_.begin(), dir_.end()) + L"/" + row.text;
    SetLastError(0);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const DWORD error = GetLastError();
    if (kel_test::HoldsLoneSurrogate(row.text)) {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      continue;
    }
    if (h == INVALID_HANDLE_VALUE) {
      // A missing folder ("a/") or a name past the file system's limit.
      EXPECT_NE(error, 0u);
      EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
      continue;
    }
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(std::filesystem::exists(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path)));
  }
}

TEST_F(Files, PositionSizeAndEndOfFile) {
  HANDLE h = CreateFileW(wpath_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts nonzero, so the zero below has to come from the call.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 4u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 4u);
  DWORD n = 0;
  // The file is now data+more, 9 bytes with the pointer at 9; moving back to 2 and setting the end
  // there leaves da.
  EXPECT_TRUE(WriteFile(h, "+more", 5, &n, nullptr));
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 2u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  CloseHandle(h);
  EXPECT_EQ(ReadAll(path_), "da");
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, CopyHonoursTheSharingOfTheDestination) {
  const std::string other = dir_ + "/copy.bin";
  const std::wstring wother(other.begin(), other.end());
  FILE* f = fopen(other.c_str(), "wb");
  fputs("old text", f);
  fclose(f);
  EXPECT_FALSE(CopyFileW(wpath_.c_str(), wother.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  {
    KelFileHeldByOtherProcess held(wother, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(held.held());
    // The holder shares reading only, so the copy's write is refused. The check has to come before
    // the destination is truncated, or the old text would be lost.
    EXPECT_FALSE(CopyFileW(wpath_.c_str(), wother.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadAll(other), "old text");
  }
  EXPECT_TRUE(CopyFileW(wpath_.c_str(), wother.c_str(), FALSE));
  EXPECT_EQ(ReadAll(other), "data");
  const std::wstring missing = wother + L".missing";
  EXPECT_FALSE(CopyFileW(missing.c_str(), wother.c_str(), FALSE));
  EXPECT_EQ(ReadAll(other), "data");
  unlink(other.c_str());
}

TEST_F(Files, ReadOnlyFilesRefuseWritesEvenForRoot) {
  chmod(path_.c_str(), 0444);
  EXPECT_EQ(GetFileAttributesW(wpath_.c_str()), FILE_ATTRIBUTE_READONLY);
  // The kernel lets root write whatever the mode bits say, so under root this refusal can only
  // come from a check of the mode itself.
  EXPECT_EQ(CreateFileW(wpath_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  chmod(path_.c_str(), 0644);
  EXPECT_EQ(GetFileAttributesW(wpath_.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(L"/nonexistent/kel"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CreateFileW(L"/nonexistent/kel", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

// A FIFO at the name is refused at once for every access: an open for reading alone (or the
// second description a write-only open makes) would otherwise wait for a writer for ever.
TEST_F(Files, AFifoIsRefusedWithoutWaiting) {
  const std::string fifo = dir_ + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::wstring wide(fifo.begin(), fifo.end());
  for (const DWORD access :
       {DWORD(GENERIC_READ), DWORD(GENERIC_WRITE), DWORD(GENERIC_READ | GENERIC_WRITE)}) {
    SCOPED_TRACE(access);
    // Opened on another thread so that an open that blocks shows up as a failure after 60 seconds
    // instead of hanging the test program.
    auto opened = std::async(std::launch::async, [&] {
      return CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    });
    if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits";
      // On Linux, opening a FIFO for both reading and writing does not wait, and gives the stuck
      // open the other end it needs; without it get() below would block for ever.
      const int other = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // frees it
      if (other >= 0) close(other);
    }
    const HANDLE handle = opened.get();
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}

TEST_F(Files, InformationByHandleIdentifiesTheFileNotThePath) {
  HANDLE first = CreateFileW(wpath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // Builds volume:high:low links N size M. The part before the first blank names the file; link
  // count and size follow because they can change while the file stays the same.
  const auto identity = [](HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
           ":" + std::to_string(info.nFileIndexLow) + " links " +
           std::to_string(info.nNumberOfLinks) + " size " + std::to_string(info.nFileSizeLow);
  };
  const std::string before = identity(first);
  EXPECT_NE(before.find(" links 1 size 4"), std::string::npos) << before;
  EXPECT_TRUE(KelFileIsNamedBy(first, wpath_.c_str()));
  // Another file renamed over the path: the path now names another file.
  const std::string other = dir_ + "/other.bin";
  FILE* f = fopen(other.c_str(), "wb");
  fputs("other", f);
  fclose(f);
  // The first handle still holds the replaced file open, so the system keeps that file and can't
  // give its index to another; the two identities must therefore differ.
  ASSERT_EQ(rename(other.c_str(), path_.c_str()), 0);
  HANDLE second = CreateFileW(wpath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_NE(identity(second).substr(0, identity(second).find(' ')),
            before.substr(0, before.find(' ')));
  EXPECT_NE(identity(first).find(" links 0"), std::string::npos)
      << "the first file has no name left";
  EXPECT_FALSE(KelFileIsNamedBy(first, wpath_.c_str()));
  EXPECT_TRUE(KelFileIsNamedBy(second, wpath_.c_str()));
  EXPECT_FALSE(KelFileIsNamedBy(second, (wpath_ + L".missing").c_str()));
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_FALSE(GetFileInformationByHandle(nullptr, &info));
  CloseHandle(first);
  CloseHandle(second);
}

// Two processes open one file at once, again and again, each asking to be its only user: never
// are both let in. Each one let in adds one to the count the file holds, so a count short of
// the opens that succeeded shows two users at once.
TEST_F(Files, TwoProcessesOpeningAtOnceAreNeverBothLetIn) {
  { std::ofstream(path_, std::ios::binary) << "0"; }
  constexpr int kOpensEach = 3000;
  // A starting gate: nothing is ever written to it, and both children block in read until the last
  // write end closes.
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] != 0) continue;
    // A write end left open here would keep this child's own read from ever seeing end of file.
    close(release[1]);
    char go = 0;
    while (read(release[0], &go, 1) > 0) {
    }
    int entered = 0;
    for (int i = 0; i < kOpensEach; ++i) {
      HANDLE h = CreateFileW(wpath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      char text[32] = {0};
      DWORD got = 0, written = 0;
      ReadFile(h, text, sizeof text - 1, &got, nullptr);
      const std::string next = std::to_string(std::atoi(text) + 1);
      // Overwriting from the start needs no truncation, as a count that grows never gets shorter:
      // 9 becomes 10.
      SetFilePointer(h, 0, nullptr, FILE_BEGIN);
      WriteFile(h, next.data(), static_cast<DWORD>(next.size()), &written, nullptr);
      CloseHandle(h);
      ++entered;
    }
    // The temporary stream is flushed and closed at the end of this statement, which matters
    // because _exit runs no destructors; that also keeps the child from running the fixture's
    // clean-up.
    std::ofstream(dir_ + "/entered" + std::to_string(c)) << entered;
    _exit(0);
  }
  close(release[0]);
  close(release[1]);  // both children go now
  int entered = 0;
  for (int c = 0; c < 2; ++c) {
    int status = -1;
    ASSERT_EQ(waitpid(children[c], &status, 0), children[c]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int mine = 0;
    std::ifstream(dir_ + "/entered" + std::to_string(c)) >> mine;
    entered += mine;
  }
  int count = -1;
  std::ifstream(path_) >> count;
  // Without this, two children refused every time would pass with 0 equal to 0.
  EXPECT_GT(entered, 0);
  // If both were in at once and read 41, both would write 42: two entries counted, one added, and
  // the count falls short.
  EXPECT_EQ(count, entered);
}

}  // namespace
