/*
 * Runs the real probe program through CreateProcessW and checks what the process and job calls
 * report about it. Start builds a quoted command line and keeps the outcome in a Started, whose
 * destructor closes the handles at the end of each test. Exit codes come back through the wait
 * calls, while arguments and pids come back through files the probe writes in a temporary folder.
 * The job tests close the job by hand, because that close is the event under test.
 */
#include <win/jobapi.h>
#include <win/processenv.h>
#include <win/processthreadsapi.h>

#include <gtest/gtest.h>

#include <kel_test/FailingThreadStarts.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WaitUntil.h>
#include <kel_test/WriteFaults.h>
#include <tessel/StringExt.h>

#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// The empty wide literal joins the macro's narrow literal at compile time and makes the whole path
// wide.
const std::wstring kProbe = L"" KEL_PROCESS_PROBE;

std::wstring Quote(const std::wstring& arg) {
  LPWSTR quoted = KelQuoteArgumentW(arg.c_str());
  std::wstring out = quoted ? quoted : L"";
  LocalFree(quoted);
  return out;
}

// Owns the handles a start hands out.
struct Started {
  PROCESS_INFORMATION info{};
  BOOL ok = FALSE;
  DWORD error = 0;
  // A failed start leaves both handles null, so there is nothing to close.
  ~Started() {
    if (info.hProcess) CloseHandle(info.hProcess);
    if (info.hThread) CloseHandle(info.hThread);
  }
};

// The line begins with argv[0], here just "probe"; the file to run is passed separately as the
// program, so no PATH search takes place.
void Start(Started& started, const std::wstring& program, const std::vector<std::wstring>& args,
           const wchar_t* folder = nullptr) {
  std::wstring line = Quote(L"probe");
  for (const std::wstring& arg : args) line += L" " + Quote(arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  started.ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                              CREATE_NO_WINDOW, nullptr, folder, &startup, &started.info);
  // Read straight after the call, before anything else can change the last error.
  started.error = started.ok ? 0 : GetLastError();
}

DWORD RunToEnd(const std::vector<std::wstring>& args) {
  Started started;
  Start(started, kProbe, args);
  EXPECT_TRUE(started.ok) << started.error;
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, INFINITE), WAIT_OBJECT_0);
  // Lies above the 0 to 255 range of exit codes, so a code that was never written cannot pass for
  // a real one.
  DWORD code = 0xDEAD;
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  return code;
}

HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  EXPECT_TRUE(
      SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
  return job;
}

// A file that cannot be opened reads as empty text, which IsDead relies on for a pid that is gone.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gone or a zombie: /proc shows state Z, or nothing.
bool IsDead(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  // The state follows the program name in parentheses, and that name may itself contain ')', so
  // the last one is sought. In "12 (a) b) Z 1" it is at index 8, and the state is at 8 + 2 = 10.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// Polls because the kill is asynchronous and the process need not be a child of this one, so it
// cannot be waited for directly.
bool BecomesDead(pid_t pid) {
  return kel_test::WaitUntil([pid] { return IsDead(pid); }, 10000);
}

TEST(Processes, ExitCodesComeBackUnchanged) {
  // 255 is the largest code an exit status can carry, as only its low 8 bits reach the parent.
  for (DWORD code : {0u, 3u, 255u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(RunToEnd({L"exit", std::to_wstring(code)}), code);
  }
}

TEST(Processes, ArgumentsReachTheProgramWithoutAShell) {
  kel_test::TempFolder folder;
  const std::wstring record = (folder / "args.txt").wstring();
  const std::vector<std::wstring> args = {
      L"two words",  L"say \"hi\"", L"a\\\\b\\", L"$(touch pwned)",
      L"; rm -rf x", L"caf\u00e9",  L""};
  std::vector<std::wstring> all = {L"args", record};
  all.insert(all.end(), args.begin(), args.end());
  Started started;
  // The probe runs inside the temporary folder, so a shell expanding "$(touch pwned)" would create
  // the file there, where the last check looks.
  Start(started, kProbe, all, folder.Path().wstring().c_str());
  ASSERT_TRUE(started.ok);
  ASSERT_EQ(WaitForSingleObject(started.info.hProcess, INFINITE), WAIT_OBJECT_0);
  std::string expected = folder.Path().string() + "\n";
  // The final argument is empty and shows up as a bare newline, which proves it was passed and not
  // dropped.
  expected += "two words\nsay \"hi\"\na\\\\b\\\n$(touch pwned)\n; rm -rf x\ncaf\xc3\xa9\n\n";
  EXPECT_EQ(ReadText(record), expected);
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

// Each hostile text as an argument reaches the program's argv unchanged, or the start is
// refused: a NUL ends the command line's text (its tail is not passed), and a lone surrogate,
// which no argv on Linux can hold, refuses the start instead of passing an empty argument.
TEST(Processes, HostileArgumentsArriveUnchangedOrTheStartIsRefused) {
  kel_test::TempFolder folder;
  const std::wstring record = (folder / "args.txt").wstring();
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    if (row.text.find(L'\0') != std::wstring::npos) continue;  // no C string holds it
    SCOPED_TRACE(row.name);
    // Removes the previous row's record, so stale output cannot satisfy this row.
    std::filesystem::remove(folder / "args.txt");
    Started started;
    // The trailing "after" exposes a hostile argument that swallows its neighbour, splits in two
    // or vanishes.
    Start(started, kProbe, {L"args", record, row.text, L"after"}, folder.Path().wstring().c_str());
    if (!started.ok) {
      EXPECT_TRUE(kel_test::HoldsLoneSurrogate(row.text)) << "refused: " << started.error;
      EXPECT_EQ(started.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      continue;
    }
    ASSERT_EQ(WaitForSingleObject(started.info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ReadText(folder / "args.txt"), folder.Path().string() + "\n" +
                                                 NSStringExt::WideToUtf8(row.text) + "\nafter\n");
  }
}

TEST(Processes, ProgramsThatCannotStartFail) {
  kel_test::TempFolder folder;
  std::ofstream(folder / "plain.txt") << "not a program";
  const struct {
    std::wstring program;
    // A missing file gives ENOENT, while a file without execute permission and a directory both
    // give EACCES; ErrorFromSpawn maps these to the two errors expected here.
    DWORD error;
  } cases[] = {{(folder / "missing").wstring(), ERROR_FILE_NOT_FOUND},
               {(folder / "plain.txt").wstring(), ERROR_ACCESS_DENIED},
               {folder.Path().wstring(), ERROR_ACCESS_DENIED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.program).string());
    Started started;
    Start(started, c.program, {L"exit", L"0"});
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.error, c.error);
    EXPECT_EQ(started.info.hProcess, nullptr);
  }
}

// The handle of a running process closed with no thread to be had for reaping it later (a
// process limit): the close goes on and the process lives; the child is ended here.
TEST(Processes, ClosingARunningProcessWithoutAThreadToReapItGoesOn) {
  const int answer = kel_test::RunCallInChild([] {
    Started started;
    Start(started, kProbe, {L"hang"});
    // 3 marks a probe that never started, apart from 2, where the close did not try to start a
    // thread.
    if (!started.ok) return 3;
    const pid_t pid = static_cast<pid_t>(started.info.dwProcessId);
    uint64_t refused;
    {
      kel_test::FailingThreadStarts noThreads;
      // Destroying the process object of a live child starts a thread to reap it; the refusal
      // arrives there as std::system_error and must not escape the destructor.
      CloseHandle(started.info.hProcess);
      // Keeps the destructor of Started from closing the same handle twice.
      started.info.hProcess = nullptr;
      refused = noThreads.Refused();
    }
    ::kill(pid, SIGKILL);
    return refused > 0 ? 0 : 2;
  });
  EXPECT_EQ(answer, 0) << "2: no thread start was reached";
}

TEST(Jobs, ClosingAKillOnCloseJobEndsAHangingProcess) {
  HANDLE job = KillOnCloseJob();
  Started started;
  Start(started, kProbe, {L"hang"});
  ASSERT_TRUE(started.ok);
  ASSERT_TRUE(AssignProcessToJobObject(job, started.info.hProcess));
  // A zero wait only polls, and shows that joining the job did not end the process.
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(CloseHandle(job));
  // The process handle is separate from the job, so it can still be waited on after the job is
  // closed.
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
  // Death by signal is reported as 128 plus the signal number, so SIGKILL (9) gives 137.
  EXPECT_EQ(code, 128u + SIGKILL);
}

TEST(Jobs, ClosingTheJobEndsWhatTheProcessLeftBehind) {
  kel_test::TempFolder folder;
  const std::wstring pidFile = (folder / "pid").wstring();
  HANDLE job = KillOnCloseJob();
  Started started;
  Start(started, kProbe, {L"leave-child", pidFile});
  ASSERT_TRUE(started.ok);
  ASSERT_TRUE(AssignProcessToJobObject(job, started.info.hProcess));
  // The probe writes the pid file before it exits, so after this wait the file is complete. The
  // wait also reaps the group's leader, leaving only the forked process in the group.
  ASSERT_EQ(WaitForSingleObject(started.info.hProcess, INFINITE), WAIT_OBJECT_0);
  const pid_t left = static_cast<pid_t>(std::stol(ReadText(std::filesystem::path(pidFile))));
  ASSERT_GT(left, 0);
  // Without this check, a process that had died early would make the final one pass for the wrong
  // reason.
  EXPECT_FALSE(IsDead(left));
  CloseHandle(job);
  EXPECT_TRUE(BecomesDead(left));
}

TEST(Jobs, AJobWithoutTheKillFlagLeavesItsProcessRunning) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  Started started;
  Start(started, kProbe, {L"hang"});
  ASSERT_TRUE(started.ok);
  ASSERT_TRUE(AssignProcessToJobObject(job, started.info.hProcess));
  CloseHandle(job);
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 0), WAIT_TIMEOUT);
  // The job spares the probe, which would otherwise sleep on after the test; the wait that follows
  // reaps it.
  kill(static_cast<pid_t>(started.info.dwProcessId), SIGKILL);
  EXPECT_EQ(WaitForSingleObject(started.info.hProcess, INFINITE), WAIT_OBJECT_0);
}

TEST(Jobs, RefusesWhatIsNotAJobOrAProcess) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  // A job handle is valid but has no child process behind it, so it is refused as a process both
  // here and in the wait below.
  EXPECT_FALSE(AssignProcessToJobObject(job, job));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(job, 0), WAIT_FAILED);
  EXPECT_EQ(CreateJobObjectW(nullptr, L"named"), nullptr);
  CloseHandle(job);
}

}  // namespace
