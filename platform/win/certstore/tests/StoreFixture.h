// Test helper: a "MY" store folder made with the openssl command line.
#pragma once

#include <win/wincrypt.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace certstore_testing {

inline void RunCommand(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Entries in sorted order: a.p12 ("Alpha", key, serial 1), b.crt + b.key ("Beta", serial 256,
// side file: container "beta-box", provider "Test Provider", type 1), c.pem ("Gamma", no key).
class StoreFolder : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One folder per process: ctest runs the cases of a suite in parallel.
    scratch = new kel_test::TempFolder("certstore-test-store");
    folder = scratch->Path().string();
    const std::string f = "'" + folder + "/";
    RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -set_serial 1 -subj /CN=Alpha "
        "-keyout " +
        f + "a.key' -out " + f + "a.crt'");
    RunCommand("openssl pkcs12 -export -passout pass: -inkey " + f + "a.key' -in " + f +
               "a.crt' -out " + f + "a.p12'");
    RunCommand("rm " + f + "a.key' " + f + "a.crt'");
    RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -set_serial 256 -subj /CN=Beta "
        "-keyout " +
        f + "b.key' -out " + f + "b.crt'");
    WriteText(folder + "/b.prov", "container=beta-box\nprovider=Test Provider\ntype=1\n");
    RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -set_serial 255 -subj "
        "/CN=Gamma "
        "-keyout /dev/null -out " +
        f + "c.pem'");
    CertStoreSetFolder(folder.c_str());
  }

  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }

  static kel_test::TempFolder* scratch;
  static std::string folder;
};

inline kel_test::TempFolder* StoreFolder::scratch = nullptr;
inline std::string StoreFolder::folder;

}  // namespace certstore_testing
