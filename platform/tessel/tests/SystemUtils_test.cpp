#include <tessel/SystemUtils.h>

#include <tessel/StringExt.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SystemUtils, EnvironmentValueIsDecodedAndEmptyWhenUnset) {
  ::setenv("TESSEL_TEST_APP_NAME",
           "Kel \xC3\x89"
           "diteur",
           1);
  EXPECT_EQ(NSSystemUtils::GetEnvVariable(L"TESSEL_TEST_APP_NAME"), L"Kel \u00C9diteur");
  ::unsetenv("TESSEL_TEST_APP_NAME");
  EXPECT_EQ(NSSystemUtils::GetEnvVariable(L"TESSEL_TEST_APP_NAME"), L"");
  EXPECT_EQ(NSSystemUtils::GetEnvVariable(L""), L"");
  EXPECT_EQ(NSSystemUtils::GetEnvVariable(L"A=B"), L"");
}

// A folder holding the list separator would be read back as several folders, some of them
// relative to whatever the working folder is: it is never put into a list.
TEST(SystemUtils, OnlyAnAbsoluteFolderWithoutTheSeparatorJoinsASearchPathList) {
  const struct {
    std::wstring folder;
    bool entry;
    std::wstring joined;  // before "/usr/bin:/bin"
  } cases[] = {
      {L"/opt/kel/converter", true, L"/opt/kel/converter:/usr/bin:/bin"},
      {L"/opt/k\u00E9l \U0001F600/converter", true, L"/opt/k\u00E9l \U0001F600/converter:/usr/bin:/bin"},
      {L"/opt/a:b/converter", false, L"/usr/bin:/bin"},
      {L"/opt/kel:", false, L"/usr/bin:/bin"},
      {L"converter", false, L"/usr/bin:/bin"},
      {L"", false, L"/usr/bin:/bin"},
      {std::wstring(L"/opt/a\0b", 8), false, L"/usr/bin:/bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NSStringExt::WideToUtf8(c.folder));
    EXPECT_EQ(NSSystemUtils::IsPathListEntry(c.folder), c.entry);
    EXPECT_EQ(NSSystemUtils::PrependPathListEntry(c.folder, L"/usr/bin:/bin"), c.joined);
  }
  EXPECT_EQ(NSSystemUtils::PrependPathListEntry(L"/opt/kel", L""), L"/opt/kel");
}

}  // namespace
