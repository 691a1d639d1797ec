#include <win/fileapi.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kel_win_file_XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/f.bin";
    FILE* f = fopen(path_.c_str(), "wb");
    fputs("data", f);
    fclose(f);
    wpath_.assign(path_.begin(), path_.end());
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  // A child process opens the file with the given mode and holds it until told.
  pid_t HoldInChild(DWORD access, DWORD share, int* release) {
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      HANDLE h = CreateFileW(wpath_.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
      char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
      (void)!write(ready[1], &c, 1);
      (void)!read(go[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(ready[0]);
    close(ready[1]);
    close(go[0]);
    *release = go[1];
    return pid;
  }

  void Release(pid_t pid, int release) {
    close(release);
    int status = 0;
    waitpid(pid, &status, 0);
  }

  std::string dir_, path_;
  std::wstring wpath_;
};

struct ShareCase {
  DWORD heldAccess, heldShare, access, share;
  bool opens;
};

TEST_F(Files, SharingModesHoldAgainstAnotherProcess) {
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
    int release = -1;
    pid_t pid = HoldInChild(c.heldAccess, c.heldShare, &release);
    HANDLE h = CreateFileW(wpath_.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    Release(pid, release);
  }
  HANDLE h = CreateFileW(wpath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "locks end with the process that held them";
  CloseHandle(h);
}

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

TEST_F(Files, ReadOnlyFilesRefuseWritesEvenForRoot) {
  chmod(path_.c_str(), 0444);
  EXPECT_EQ(GetFileAttributesW(wpath_.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(CreateFileW(wpath_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  chmod(path_.c_str(), 0644);
  EXPECT_EQ(GetFileAttributesW(wpath_.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(L"/nonexistent/kel"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CreateFileW(L"/nonexistent/kel", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

}  // namespace
