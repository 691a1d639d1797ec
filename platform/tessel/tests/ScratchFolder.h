// Test helper: a temporary folder with the path forms and file helpers tessel's tests use.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <tessel/StringExt.h>

#include <kel_test/TempFolder.h>

class ScratchFolder {
 public:
  ScratchFolder() : folder_("tessel-test"), path_(folder_.Path().string()) {}

  const std::string& path() const { return path_; }
  std::wstring wide() const { return NSStringExt::Utf8ToWide(path_); }
  std::wstring wide(const std::string& relative) const {
    return NSStringExt::Utf8ToWide(path_ + "/" + relative);
  }

  // Writes a file below the folder, creating its parents.
  void Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(path_) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  kel_test::TempFolder folder_;
  std::string path_;
};
