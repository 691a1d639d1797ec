// Files and pictures the picture and media tests make: pictures come from ImageMagick,
// whose identify then judges their size.
#pragma once

#include <kel_test/RunCommand.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

inline void WriteTestFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A gradient picture of the size ("WxH"), in the format the file's extension names.
inline void MakePicture(const std::filesystem::path& path, const std::string& size) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_EQ(kel_test::RunCommand("convert -size " + size + " gradient:blue-yellow '" +
                                 path.string() + "'")
                .exitCode,
            0);
  ASSERT_EQ(kel_test::RunCommand("identify -format '%wx%h' '" + path.string() + "'").output, size);
}
