#include <win/processenv.h>

#include <gtest/gtest.h>

namespace {

// Paths leave the core in this platform's form: on Linux the core's own form, never
// the backslashed form of another system.
TEST(PlatformPathForm, CorePathsLeaveInThePlatformsForm) {
  const struct {
    const wchar_t* core;
    const wchar_t* platform;
  } cases[] = {
      {L"/home/u/out.docx", L"/home/u/out.docx"},
      {L"", L""},
      {L"relative/name.txt", L"relative/name.txt"},
      {L"/odd\\name", L"/odd\\name"},  // a backslash is part of a name here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.core);
    EXPECT_EQ(std::wstring(c.platform), KelPlatformPathW(c.core));
  }
  EXPECT_EQ(L'/', kKelPathSeparator);
}

}  // namespace
