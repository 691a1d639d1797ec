// Where the tests find their documents.
//
// The project's own fixtures live in testdata/ of the checkout. Documents made by other
// producers are not part of the repository: they lie in a folder beside the checkout
// (../shared/testdata, or wherever KEL_PEER_TESTDATA names). A test that needs one of
// them skips, naming that folder, when the folder is absent, so a plain clone still runs
// every other test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kel_test {

inline std::filesystem::path OwnTestData() {
  return std::filesystem::path(KEL_SOURCE_DIR) / "testdata";
}

// The peer folder as configured, whether or not it exists.
inline std::filesystem::path PeerTestDataFolder() {
  const char* configured = std::getenv("KEL_PEER_TESTDATA");
  if (configured && *configured) return configured;
  return std::filesystem::path(KEL_SOURCE_DIR).parent_path() / "shared" / "testdata";
}

inline bool HasPeerTestData() {
  std::error_code ignored;
  return std::filesystem::is_directory(PeerTestDataFolder(), ignored);
}

// The peer folder; only meaningful when HasPeerTestData().
inline std::filesystem::path PeerTestData() { return PeerTestDataFolder(); }

inline std::string PeerTestDataMissing() {
  return "documents of other producers not found in " + PeerTestDataFolder().string() +
         " (set KEL_PEER_TESTDATA to their folder)";
}

}  // namespace kel_test

// Skips the current test when the peer documents are absent. GTEST_SKIP returns from the
// test body, so this has to be a macro.
#define KEL_SKIP_WITHOUT_PEER_TESTDATA()                                  \
  do {                                                                    \
    if (!kel_test::HasPeerTestData()) GTEST_SKIP() << kel_test::PeerTestDataMissing(); \
  } while (false)
