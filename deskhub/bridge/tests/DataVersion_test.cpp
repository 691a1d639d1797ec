/*
 * Runs ParseDataVersion over a table of texts, once as a narrow and once as a wide string, and
 * expects the same version number and prefix length from both.
 */
#include "bridge/DataVersion.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
  const char* text;
  int version;
  size_t prefixLength;
};

// The UTF-8 and wide forms read every text alike.
TEST(DataVersion, APrefixBeforeABodyNamesTheVersionAndOtherTextIsTheOlderForm) {
  // The body starts at prefixLength, so 0 means the whole text: "VER2;abc" gives version 2 and a
  // body from index 5. A prefix without digits gives version 0.
  const VersionCase cases[] = {
      {"VER2;", 1, 0},                // too short to carry a body
      {"VER2;abc", 2, 5},
      {"VER2;SGVsbG8gd29ybGQ=", 2, 5},
      {"VER12;QUJD", 12, 6},
      {"VER;abcdef", 0, 4},
      {"VER1234;abc", 1234, 0},       // no ';' within four characters
      {"SGVsbG8gd29ybGQ=", 1, 0},
      {"ver2;abcdef", 1, 0},
      {"", 1, 0},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const NSDataVersion::DataVersion narrow = NSDataVersion::ParseDataVersion(text);
    // Widening byte by byte is enough because the table is plain ASCII.
    const NSDataVersion::DataVersion wide =
        NSDataVersion::ParseDataVersion(std::wstring(text.begin(), text.end()));
    EXPECT_EQ(narrow.version, c.version);
    EXPECT_EQ(narrow.prefixLength, c.prefixLength);
    EXPECT_EQ(wide.version, c.version);
    EXPECT_EQ(wide.prefixLength, c.prefixLength);
  }
}

}  // namespace
