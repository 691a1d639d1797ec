/*
 * Checks how error reports are worded, silenced, redirected and capped. reported() sends one
 * report and returns what reached standard error, while Collected gathers what a callback
 * receives. The settings pointer and the callback are global, so each test that sets one puts it
 * back to null before its local objects go away. Otherwise later reports would reach destroyed
 * objects.
 */
#include "core/ErrorReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GlobalSettings.h"

namespace {

std::string reported(ErrorCategory category, int position, const char* format, const char* arg) {
  testing::internal::CaptureStderr();
  reportError(category, position, format, arg);
  return testing::internal::GetCapturedStderr();
}

TEST(ErrorReport, PrintsCategoryPositionAndEscapedMessage) {
  // Position -1 leaves the parentheses out, while 0 is a real position and is printed. Bytes such
  // as a line feed or E9 appear as hex in angle brackets.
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

struct Collected {
  std::vector<std::string> messages;
  // Static so that it fits a plain callback pointer; the data pointer given to setErrorCallback()
  // comes back as the first argument and leads to the collector.
  static void add(void* data, ErrorCategory category, int position, const char* message) {
    static_cast<Collected*>(data)->messages.push_back(std::string(errorCategoryName(category)) +
                                                      " " + std::to_string(position) + " " +
                                                      message);
  }
};

TEST(ErrorReport, CallbackTakesReportsInPlaceOfStandardError) {
  Collected collected;
  setErrorCallback(Collected::add, &collected);
  const std::string printed = reported(errSyntaxWarning, 7, "{0:s}", "caf\xe9");
  // This callback drops every report, whereas the null one set below brings standard error back.
  setErrorCallback(quietErrorCallback, nullptr);
  const std::string quiet = reported(errSyntaxError, 1, "{0:s}", "dropped");
  setErrorCallback(nullptr, nullptr);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(collected.messages, std::vector<std::string>{"Syntax Warning 7 caf<e9>"});
  EXPECT_EQ(reported(errSyntaxError, -1, "{0:s}", "back"), "Syntax Error: back\n");
}

TEST(ErrorReport, BudgetPassesTheFirstReportsAndCountsTheRestOnce) {
  Collected collected;
  setErrorCallback(Collected::add, &collected);
  {
    ErrorReportBudget budget;
    {
      ErrorReportBudget::Scope scope(&budget);
      // The first 100 pass and 250 are held back; "outer again" comes after the inner scope has
      // ended and makes 251.
      for (int i = 0; i < ErrorReportBudget::kShown + 250; ++i)
        reportError(errSyntaxError, i, "number {0:d}", i);
      // A scope of another budget inside counts apart, and ends with its own line.
      ErrorReportBudget inner;
      {
        ErrorReportBudget::Scope innerScope(&inner);
        reportError(errSyntaxError, -1, "inner");
      }
      reportError(errSyntaxError, -1, "outer again");
    }
    // No scope is active here, so this report passes at once. It still comes before the summary,
    // which is sent when the budget itself is destroyed, not when its scope ends.
    reportError(errSyntaxError, -1, "outside every scope");
  }
  setErrorCallback(nullptr, nullptr);
  const std::vector<std::string>& m = collected.messages;
  // The three extra messages are "inner", "outside every scope" and the summary. The inner budget
  // held nothing back, so it adds no summary.
  ASSERT_EQ(m.size(), size_t{ErrorReportBudget::kShown} + 3);
  EXPECT_EQ(m[0], "Syntax Error 0 number 0");
  EXPECT_EQ(m[ErrorReportBudget::kShown - 1], "Syntax Error 99 number 99");
  EXPECT_EQ(m[ErrorReportBudget::kShown], "Syntax Error -1 inner");
  EXPECT_EQ(m[ErrorReportBudget::kShown + 1], "Syntax Error -1 outside every scope");
  EXPECT_EQ(m.back(), "Syntax Error -1 251 more errors in this document were not shown");
}

}  // namespace
