// A test's scratch folder: a PlainTempFolder that fails the running test when it cannot
// be made.
#pragma once

#include <kel_test/PlainTempFolder.h>

#include <gtest/gtest.h>

#include <string>

namespace kel_test {

class TempFolder : public PlainTempFolder {
 public:
  // `prefix` names the folder's owner for whoever looks into the temporary folder.
  explicit TempFolder(const std::string& prefix = "kel-test") : PlainTempFolder(prefix) {
    EXPECT_FALSE(Path().empty()) << "cannot make a temporary folder under " << TemporaryBase();
  }
};

}  // namespace kel_test
