#include "core/ErrorReport.h"

#include <gtest/gtest.h>

#include <string>

#include "core/GlobalSettings.h"

namespace {

std::string reported(ErrorCategory category, int position, const char* format, const char* arg) {
  testing::internal::CaptureStderr();
  reportError(category, position, format, arg);
  return testing::internal::GetCapturedStderr();
}

TEST(ErrorReport, PrintsCategoryPositionAndEscapedMessage) {
  const struct {
    ErrorCategory category;
    int position;
    const char* arg;
    std::string expected;
  } cases[] = {
      {errSyntaxError, -1, "message", "Syntax Error: message\n"},
      {errSyntaxWarning, 42, "x", "Syntax Warning (42): x\n"},
      {errInternal, 0, "a\nb", "Internal Error (0): a<0a>b\n"},
      {errIO, -1, "caf\xe9", "I/O Error: caf<e9>\n"},
      {errConfig, -1, "", "Config Error: \n"},
      {errCommandLine, -1, "", "Command Line Error: \n"},
      {errPermission, -1, "", "Permission Error: \n"},
      {errUnimplemented, -1, "", "Unimplemented Feature: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(reported(c.category, c.position, "{0:s}", c.arg), c.expected);
  }
}

TEST(ErrorReport, StaysSilentWhileTheSettingsAskForQuiet) {
  GlobalSettings settings;
  settings.setErrQuiet(1);
  globalSettings = &settings;
  const std::string quiet = reported(errSyntaxError, 3, "{0:s}", "hidden");
  settings.setErrQuiet(0);
  const std::string loud = reported(errSyntaxError, 3, "{0:s}", "shown");
  globalSettings = nullptr;
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(loud, "Syntax Error (3): shown\n");
}

}  // namespace
