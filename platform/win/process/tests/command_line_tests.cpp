#include <win/processenv.h>

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <tessel/StringExt.h>

#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Split(const wchar_t* line) {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(line, &n);
  std::vector<std::wstring> out;
  if (!argv) return out;
  for (int i = 0; i < n; ++i) out.push_back(argv[i]);
  EXPECT_EQ(argv[n], nullptr);
  LocalFree(argv);
  return out;
}

struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> args;
};

TEST(CommandLine, SplitsByWindowsQuotingRules) {
  const SplitCase cases[] = {
      {L"p a b", {L"p", L"a", L"b"}},
      {L"\"C:\\Program Files\\x.exe\" --type=renderer",
       {L"C:\\Program Files\\x.exe", L"--type=renderer"}},
      {L"p \"a b\"  c", {L"p", L"a b", L"c"}},
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},    // 3 backslashes + quote: \ and literal quote
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},  // 2 backslashes + quote: \ and toggle
      {L"p a\\\\b", {L"p", L"a\\\\b"}},        // backslashes without a quote stay
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},      // "" inside quotes
      {L"p \"\"", {L"p", L""}},                // an empty argument
      {L"C:\\dir\\p.exe\t--x=\"1 2\"", {L"C:\\dir\\p.exe", L"--x=1 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + wcslen(c.line)));
    EXPECT_EQ(Split(c.line), c.args);
  }
}

TEST(CommandLine, QuotingRoundTripsThroughTheSplitter) {
  const wchar_t* args[] = {L"plain",      L"with space",          L"quote\"inside",
                           L"trailing\\", L"slash\\\"quote",      L"",
                           L"tab\there",  L"\x00e9t\x00e9 \x4e2d"};
  std::wstring line = L"prog";
  for (const wchar_t* a : args) {
    LPWSTR q = KelQuoteArgumentW(a);
    line += L' ';
    line += q;
    LocalFree(q);
  }
  std::vector<std::wstring> split = Split(line.c_str());
  ASSERT_EQ(split.size(), 1 + std::size(args));
  for (size_t i = 0; i < std::size(args); ++i) EXPECT_EQ(split[i + 1], args[i]);
}

TEST(CommandLine, ProcessCommandLineSplitsBackIntoTheRealArguments) {
  std::vector<std::wstring> split = Split(GetCommandLineW());
  ASSERT_FALSE(split.empty());
  wchar_t exe[4096];
  GetModuleFileNameW(nullptr, exe, 4096);
  EXPECT_NE(std::wstring(exe).find(L"win_process_tests"), std::wstring::npos);
  EXPECT_NE(split[0].find(L"win_process_tests"), std::wstring::npos);
}

TEST(Environment, SetsReadsAndRemovesVariables) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"KEL_WIN_TEST_VAR", L"\x00e9t\x00e9"));
  EXPECT_STREQ(getenv("KEL_WIN_TEST_VAR"), "\xc3\xa9t\xc3\xa9");
  wchar_t small[2];
  EXPECT_EQ(GetEnvironmentVariableW(L"KEL_WIN_TEST_VAR", small, 2), 4u);
  wchar_t buf[8];
  EXPECT_EQ(GetEnvironmentVariableW(L"KEL_WIN_TEST_VAR", buf, 8), 3u);
  EXPECT_STREQ(buf, L"\x00e9t\x00e9");
  ASSERT_TRUE(SetEnvironmentVariableW(L"KEL_WIN_TEST_VAR", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(L"KEL_WIN_TEST_VAR", buf, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_FALSE(SetEnvironmentVariableW(L"A=B", L"x"));
}

// Each hostile text as a variable's value, and as its name where a name may hold it, is
// read back unchanged, or the call fails with the conversion's error and the variable
// keeps its value; a NUL ends the C string the call is given, so that row is not sent.
TEST(Environment, HostileNamesAndValuesArriveUnchangedOrTheCallFails) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    if (row.text.find(L'\0') != std::wstring::npos) continue;  // no C string holds it
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(SetEnvironmentVariableW(L"KEL_WIN_HOSTILE", L"before"));
    const BOOL set = SetEnvironmentVariableW(L"KEL_WIN_HOSTILE", row.text.c_str());
    std::vector<wchar_t> buffer(row.text.size() + 8);
    const DWORD got = GetEnvironmentVariableW(L"KEL_WIN_HOSTILE", buffer.data(),
                                              static_cast<DWORD>(buffer.size()));
    if (kel_test::HoldsLoneSurrogate(row.text)) {
      EXPECT_FALSE(set);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      EXPECT_STREQ(getenv("KEL_WIN_HOSTILE"), "before");
    } else {
      ASSERT_TRUE(set);
      EXPECT_TRUE(std::wstring(buffer.data(), got) == row.text);
    }
    // As a name: a '=' cannot be in one; a lone surrogate fails with the conversion error.
    const std::wstring name = L"KEL_" + row.text;
    if (SetEnvironmentVariableW(name.c_str(), L"v")) {
      EXPECT_EQ(GetEnvironmentVariableW(name.c_str(), buffer.data(), 2), 1u);
      EXPECT_TRUE(SetEnvironmentVariableW(name.c_str(), nullptr));
    } else {
      EXPECT_TRUE(kel_test::HoldsLoneSurrogate(row.text));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      EXPECT_EQ(GetEnvironmentVariableW(name.c_str(), buffer.data(), 2), 0u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
  }
  // A value another program set that is not UTF-8 is not read as an empty one.
  ASSERT_EQ(setenv("KEL_WIN_HOSTILE", "a\xff", 1), 0);
  wchar_t buffer[8] = L"x";
  EXPECT_EQ(GetEnvironmentVariableW(L"KEL_WIN_HOSTILE", buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  unsetenv("KEL_WIN_HOSTILE");
}

// A program whose path is not UTF-8 gets no empty path for its own name: the call fails
// with the conversion's error.
TEST(Environment, AProgramPathNotInUtf8FailsRatherThanAnswerAnEmptyPath) {
  kel_test::TempFolder folder("kel-module-name");
  const std::filesystem::path copy = folder.Path() / "probe\xff";
  std::filesystem::copy_file(KEL_PROCESS_PROBE, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(kel_test::RunCommand("'" + copy.string() + "' module-name").output, "0 1113 0\n");
  const std::filesystem::path named = folder.Path() / "probe\xC3\xA9";
  std::filesystem::copy_file(KEL_PROCESS_PROBE, named);
  std::filesystem::permissions(named, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const std::string n = std::to_string(NSStringExt::Utf8ToWide(named.string()).size());
  EXPECT_EQ(kel_test::RunCommand("'" + named.string() + "' module-name").output,
            n + " 0 " + n + "\n");
}

}  // namespace
