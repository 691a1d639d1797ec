#include <tessel/SystemUtils.h>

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

}  // namespace
