// A fresh folder under the system temporary folder, removed with everything in it when
// the object goes. The name ends in random characters and the folder is created
// exclusively (mkdtemp, mode 0700), so two runs at once never share or delete each other's
// folders; a child process that inherited the object never removes it, only its owner does.
// Made with POSIX calls, not with the code under test. This is the one scratch-folder helper
// for every test and fuzz program; free of gtest, so that fuzz targets can use it.
// TempFolder.h adds a test's report when it cannot be made.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kel_test {

class PlainTempFolder {
 public:
  // `prefix` names the folder's owner for whoever looks into the temporary folder.
  explicit PlainTempFolder(const std::string& prefix) : owner_(::getpid()) {
    std::string pattern = (TemporaryBase() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PlainTempFolder() {
    std::error_code ignored;
    if (!path_.empty() && ::getpid() == owner_) {
      // A test may have left a sub-folder read-only; the owner may still empty it.
      for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
           !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
          std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                       std::filesystem::perm_options::add, ignored);
      std::filesystem::remove_all(path_, ignored);
    }
  }
  PlainTempFolder(const PlainTempFolder&) = delete;
  PlainTempFolder& operator=(const PlainTempFolder&) = delete;

  // Where the folders are made: the system temporary folder, else /tmp.
  static std::filesystem::path TemporaryBase() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : base;
  }

  // Empty when the folder could not be made.
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  pid_t owner_;
};

}  // namespace kel_test
