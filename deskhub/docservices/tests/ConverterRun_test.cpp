/*
 * Runs the converter program on task files and checks what comes back: the exit code, the error
 * log, the target file and what is left in the folder. A test writes the source and the task text
 * with CopyTask, stores the text through a CTaskFile and hands that to RunConverter. Environment
 * variables starting with KEL_FMTCONV_ steer the converter, for example to a chosen exit code, and
 * must be set before the run. The redaction of passwords and the log record are also checked on
 * plain strings.
 */
#include "ConverterTestSupport.h"

#include <docservices/ConverterRun.h>
#include <docservices/ConverterTask.h>

#include <kel_test/CostGrowth.h>
#include <kel_test/WaitUntil.h>

#include <tessel/File.h>

#include <thread>

namespace {

using namespace NSConverterTest;
using namespace NSConverterRun;

const std::wstring kConverter = kConverterFolder + L"/fmtconv";

// A task that copies a small source into a target, both in `folder`.
std::wstring CopyTask(const fs::path& folder, const std::wstring& password = std::wstring()) {
  // The source must exist before the run, since the task holds only its path. Tests recognise a
  // successful run by this text in out.docx.
  WriteFileBytes(folder / "in.txt", "source text");
  return NSConverterTask::TextIntoDocumentTask(
      (folder / "in.txt").wstring(), (folder / "out.docx").wstring(), L"/fonts", password);
}

// Spells out the expected record by hand, so a change in the log's layout fails the tests that
// read it.
std::string LogRecord(const std::string& code, const std::string& task) {
  return std::string(56, '-') + "\nerror: " + code + "\nxml:\n" + task + "\n\n";
}

TEST(RunConverter, ExitCodesAndErrorLog) {
  // The exit code comes back unchanged with logging on or off. A record is written only for a
  // failure with logging on, so 87 appears once with a log and once without.
  const struct {
    const char* exitCode;
    bool logging;
    int expected;
    bool logged;
  } cases[] = {
      {"0", true, 0, false},
      {"1", true, 1, true},
      {"87", true, 87, true},
      {"87", false, 87, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exitCode) + (c.logging ? " logged" : ""));
    CTempFolder folder;
    CScopedEnvironment exitCode("KEL_FMTCONV_EXIT", c.exitCode);
    const std::wstring text = CopyTask(folder.Path());
    CTaskFile task;
    ASSERT_TRUE(task.Write(folder.Path().wstring(), L"params.xml", text));
    EXPECT_EQ(RunConverter(kConverter, task, c.logging), c.expected);
    const std::string utf8 = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
    EXPECT_EQ(ReadText(folder / "errors.log"),
              c.logged ? LogRecord(c.exitCode, utf8) : std::string("<missing>"));
  }
}

TEST(RunConverter, AConverterThatCannotStartIsAFailure) {
  CTempFolder folder;
  const std::wstring text = CopyTask(folder.Path());
  CTaskFile task;
  ASSERT_TRUE(task.Write(folder.Path().wstring(), L"params.xml", text));
  // There is no exit code when nothing ran, so a value of its own is returned, and the log shows
  // it as -1.
  EXPECT_EQ(RunConverter((folder / "no-such-converter").wstring(), task, true), kNotStarted);
  EXPECT_EQ(ReadText(folder / "errors.log"),
            LogRecord("-1", NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text)));
  EXPECT_FALSE(fs::exists(folder / "out.docx"));
}

TEST(RunConverter, CodesWithTheTopBitSetAreLoggedNegative) {
  // 0x80040303 is 2147746563, and less 2^32 that is -2147220733. The log prints the signed value.
  EXPECT_EQ(ErrorLogRecord(static_cast<int>(0x80040303u), "<x/>"),
            LogRecord("-2147220733", "<x/>"));
}

// The task reaches the converter in a private folder, the error log never shows the
// password, and nothing of the task is left after the run.
TEST(RunConverter, PasswordsStayPrivate) {
  // The characters that XML escapes come after the plain part, so a search for s3cret finds the
  // password in its raw and its escaped form.
  const std::wstring password = L"s3cret&<pw>";
  CTempFolder folder;
  // The recordings go to a folder of their own, or they would show up in the listing at the end.
  CTempFolder record;
  CScopedEnvironment recording("KEL_FMTCONV_RECORD", record.Path().string());
  CScopedEnvironment exitCode("KEL_FMTCONV_EXIT", "5");
  const std::wstring text = CopyTask(folder.Path(), password);
  {
    // The block ends the task file's life before the folder is listed, because the listing must
    // show that it has cleaned up.
    CTaskFile task;
    ASSERT_TRUE(task.Write(folder.Path().wstring(), L"params.xml", text));
    EXPECT_TRUE(task.HasPassword());
    EXPECT_NE(fs::path(task.Path()).parent_path(), folder.Path());
    task.Keep();  // not honoured for a task with a password
    EXPECT_EQ(RunConverter(kConverter, task, true), 5);
  }
  EXPECT_EQ(ReadText(record / "task-modes.txt"), "file 600 folder 700\n");
  // The converter gets the real password behind a UTF-8 byte order mark; only the log has it
  // masked.
  EXPECT_EQ(ReadText(record / "task.xml"),
            "\xEF\xBB\xBF" + NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text));
  const std::string log = ReadText(folder / "errors.log");
  EXPECT_NE(log.find("<m_sSavePassword>***</m_sSavePassword>"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(Listing(folder.Path()), "errors.log\nin.txt\nout.docx\n");
}

// A value with no closing tag is masked to the end of the text, and an empty one is masked too, so
// the log does not tell that it was empty.
TEST(RunConverter, RedactsEveryPasswordValue) {
  const struct {
    std::string task, redacted;
  } cases[] = {
      {"<a><m_sPassword>x</m_sPassword><m_sSavePassword>y&amp;</m_sSavePassword></a>",
       "<a><m_sPassword>***</m_sPassword><m_sSavePassword>***</m_sSavePassword></a>"},
      {"<m_sPassword>a</m_sPassword><m_sPassword>b</m_sPassword>",
       "<m_sPassword>***</m_sPassword><m_sPassword>***</m_sPassword>"},
      {"<m_sPassword>cut off", "<m_sPassword>***"},
      {"<m_sPassword></m_sPassword>", "<m_sPassword>***</m_sPassword>"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactPasswords(c.task), c.redacted);
  kel_test::ExpectLinearGrowth({
      {"many values", [](size_t n) {
         return [task = kel_test::Repeated(std::string("<m_sPassword>secret</m_sPassword>"), n)] {
           RedactPasswords(task);
         };
       }, 1 << 10, 1 << 20, true},
  });
}

TEST(RunConverter, ATaskPathWithQuotesAndBlanksReachesTheConverter) {
  CTempFolder folder;
  // On POSIX the backslash is an ordinary character, so this is one folder name with quotes,
  // blanks and a backslash in it.
  const fs::path odd = folder / "a \"b\" c\\d";
  fs::create_directories(odd);
  CTempFolder record;
  CScopedEnvironment recording("KEL_FMTCONV_RECORD", record.Path().string());
  const std::wstring text = CopyTask(odd);
  CTaskFile task;
  ASSERT_TRUE(task.Write(odd.wstring(), L"params x.xml", text));
  EXPECT_EQ(RunConverter(kConverter, task, false), 0);
  // The copied text shows that the converter found the task under its exact path; a wrongly split
  // argument would leave no target.
  EXPECT_EQ(ReadText(odd / "out.docx"), "source text");
}

// Gone or a zombie waiting for its new parent.
TEST(RunConverter, WhatTheConverterLeftRunningEndsWithTheRun) {
  CTempFolder folder;
  CScopedEnvironment leave("KEL_FMTCONV_LEAVE_CHILD", (folder / "pid").string());
  const std::wstring text = CopyTask(folder.Path());
  CTaskFile task;
  ASSERT_TRUE(task.Write(folder.Path().wstring(), L"params.xml", text));
  EXPECT_EQ(RunConverter(kConverter, task, false), 0);
  // The converter leaves a child process running and writes its process id to this file.
  const pid_t left = static_cast<pid_t>(std::stol(ReadText(folder / "pid")));
  ASSERT_GT(left, 0);
  // The end is waited for, as a killed process may take a moment to disappear.
  EXPECT_TRUE(kel_test::WaitUntil([left] { return IsDead(left); }, 10000));
}

}  // namespace
