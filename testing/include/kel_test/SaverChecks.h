// Checks every program that saves over a user's file must pass: a target that is a symbolic
// link is followed and the file it points to replaced by a complete new file, the link
// staying a link and the file keeping its permissions; in a folder where no file may be created the save fails and leaves
// the old file as it was. Neither case may leave a stray temporary file.
//
// The save under test is a callable taking the target's path and answering whether it
// reported success. Call from the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <kel_test/TempFolder.h>

namespace kel_test {

using SaveCall = std::function<bool(const std::string& target)>;

namespace saver_checks_detail {

inline std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace saver_checks_detail

// While it lives, the calling thread (and the threads it starts) obeys folder permissions even
// when it runs as root: the override capability is left out of its effective set. Linux keeps
// capabilities per thread, so the rest of the test program is not affected.
class FolderPermissionsBind {
 public:
  FolderPermissionsBind() { Set(false); }
  ~FolderPermissionsBind() { Set(true); }
  FolderPermissionsBind(const FolderPermissionsBind&) = delete;
  FolderPermissionsBind& operator=(const FolderPermissionsBind&) = delete;

 private:
  static void Set(bool override) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const __u32 bit = 1u << CAP_DAC_OVERRIDE;
    if (override)
      data[0].effective |= data[0].permitted & bit;
    else
      data[0].effective &= ~bit;
    ::syscall(SYS_capset, &header, data);
  }
};

// Saves through a relative link in another folder; `name` is the file's name (its extension
// may choose the format), `old` what the file holds before (a saver that must read its target
// first needs a real document). `check` judges the new content of the file the link points to.
inline void ExpectSaveFollowsLink(const std::string& name, const SaveCall& save,
                                  const std::function<void(const std::string&)>& check = {},
                                  const std::string& old = "old content") {
  namespace fs = std::filesystem;
  using namespace saver_checks_detail;
  TempFolder folder("kel-saver");
  fs::create_directory(folder / "real");
  const fs::path real = folder / "real" / name;
  const fs::path link = folder / name;
  Write(real, old);
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(fs::path("real") / name, link);
  struct stat before {};
  ::stat(real.c_str(), &before);

  ASSERT_TRUE(save(link.string())) << "saving through a link to " << name;
  struct stat after {};
  ASSERT_EQ(::stat(real.c_str(), &after), 0) << "the linked file is gone";
  EXPECT_NE(after.st_ino, before.st_ino) << "the linked file was not replaced by a new one";
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link was replaced";
  EXPECT_EQ(fs::read_symlink(link), fs::path("real") / name);
  const std::string saved = Read(real);
  if (check) check(saved);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(folder.Path()), (std::set<std::string>{"real", name}));
  EXPECT_EQ(Names(folder / "real"), std::set<std::string>{name});
}

// Saves over a writable file in a read-only folder: the save must fail and change nothing.
inline void ExpectSaveRefusedInReadOnlyFolder(const std::string& name, const SaveCall& save,
                                              const std::string& old = "old content") {
  namespace fs = std::filesystem;
  using namespace saver_checks_detail;
  TempFolder folder("kel-saver");
  const fs::path locked = folder / "locked";
  fs::create_directory(locked);
  Write(locked / name, old);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  bool saved = false;
  {
    FolderPermissionsBind bind;
    saved = save((locked / name).string());
  }
  EXPECT_FALSE(saved) << "a save in a read-only folder reported success";
  EXPECT_EQ(Read(locked / name), old);
  EXPECT_EQ(Names(locked), std::set<std::string>{name});
}

}  // namespace kel_test
