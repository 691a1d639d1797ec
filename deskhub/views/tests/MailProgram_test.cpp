// The mail program's command line for a document, by kind, and where it is found on Linux.
#include "MailProgram.h"

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>
#include <tessel/StringExt.h>
#include <win/processenv.h>
#include <win/processthreadsapi.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(MailProgram, ArgumentsOpenANewMessageWithTheDocumentAttached) {
  const struct {
    const wchar_t* kind;
    const wchar_t* attachment;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"outlook",
       L"C:/My Docs/Q 1.docx",
       {L"/c", L"ipm.note", L"/m", L"?subject=Q%201.docx", L"/a", L"C:\\My Docs\\Q 1.docx"}},
      {L"outlook", L"", {L"/c", L"ipm.note", L"/m", L"?subject="}},
      {L"thunderbird",
       L"C:/My Docs/Q 1.docx",
       {L"-compose", L"to='',subject='Q 1.docx',attachment='file://C:/My%20Docs/Q%201.docx'"}},
      {L"k4",
       L"//server/share/a.docx",
       {L"-compose", L"to='',subject='a.docx',attachment='\\\\server\\share\\a.docx'"}},
      {L"thunderbird", L"", {L"-compose", L"to='',subject='',attachment='file://'"}},
      {L"mutt", L"/a.docx", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.kind) + L" " + c.attachment);
    std::vector<std::wstring> arguments;
    EXPECT_TRUE(BuildMailArguments(arguments, c.kind, c.attachment));
    EXPECT_EQ(arguments, c.arguments);
  }
}

// The address the mail program decodes back into a path.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, or the percent sign is copied as it stands. For "%20"
    // at i = 0 the size is 3, so i + 2 = 2 is still inside; "20" read as hex is 32, a space, and i
    // skips the two digits.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Each hostile file name is attached as that very file, or refused.
TEST(MailProgram, AHostileFileNameIsAttachedAsItselfOrRefused) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::wstring path = L"/home/u/" + row.text + L".docx";
    std::vector<std::wstring> arguments;
    // A refusal is a pass here; the next test checks that each refusal has a reason.
    if (!BuildMailArguments(arguments, L"thunderbird", path)) continue;
    ASSERT_EQ(arguments.size(), 2u);
    const std::wstring& compose = arguments[1];
    EXPECT_EQ(compose.find(L'\0'), std::wstring::npos) << "the program would get it cut short";
    const size_t start = compose.find(L"attachment='file://");
    ASSERT_NE(start, std::wstring::npos);
    const std::wstring link = compose.substr(start + 19, compose.size() - start - 20);
    EXPECT_EQ(link.find_first_of(L"#?"), std::wstring::npos) << "they would end the path";
    // The decoded bytes are UTF-8, which has no form for a lone surrogate, so the path is compared
    // with its surrogates replaced.
    EXPECT_EQ(NSStringExt::Utf8ToWide(PercentDecoded(NSStringExt::WideToUtf8(link))),
              kel_test::WithSurrogatesReplaced(path));
  }
}

// The stand-in mail program writes each argument it gets, as code points in hex, one a line.
const char kStandIn[] = R"(#!/usr/bin/python3
import os, sys
with open(os.path.join(os.path.dirname(sys.argv[0]), 'argv.txt'), 'w') as out:
    for a in sys.argv[1:]:
        out.write(''.join('%x ' % ord(c) for c in os.fsencode(a).decode('utf-8', 'surrogateescape')) + '\n')
)";

// Starts the program as a host does (each argument quoted by the rules the program's start-up
// splits by, no shell) and answers the lines it wrote.
std::vector<std::string> ArgumentsTheChildGot(const std::filesystem::path& program,
                                              const std::vector<std::wstring>& arguments) {
  std::wstring commandLine = L"mail";
  for (const std::wstring& argument : arguments) {
    const KelLocalMemory<wchar_t> quoted(KelQuoteArgumentW(argument.c_str()));
    commandLine += L" " + std::wstring(quoted.get());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Without this, a child that failed to write would be credited with the lines of the run before
  // it.
  std::filesystem::remove(program.parent_path() / "argv.txt");
  // CreateProcessW takes the command line as a writable buffer, hence data() on a non-const
  // string.
  if (!CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info))
    return {"not started"};
  // The file is complete only once the child has ended, so the wait must come before the read.
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::vector<std::string> lines;
  std::ifstream in(program.parent_path() / "argv.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The escapes stand for UTF-8 bytes, not characters, so the decoding runs on the narrow form and
// is widened afterwards: %C3%A9 becomes two bytes first and then the single character é.
std::wstring PercentDecodedWide(const std::wstring& text) {
  return NSStringExt::Utf8ToWide(PercentDecoded(NSStringExt::WideToUtf8(text)));
}

// Each hostile file name reaches the argv of the mail program unchanged, and the subject and
// the attachment the program reads from it are the file's own name and path; or it is
// refused (quotes, line breaks and NUL, which could end or add an argument or a value, and
// paths no Linux file has: a lone surrogate, past 4096 bytes).
TEST(MailProgram, TheChildGetsTheHostileSubjectAndAttachmentUnchanged) {
  kel_test::TempFolder folder("mail-argv");
  const std::filesystem::path program = folder.Path() / "mail";
  // The temporary stream closes at the end of the statement, so the script is fully written before
  // it is made executable and started.
  std::ofstream(program) << kStandIn;
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  for (const wchar_t* kind : {L"thunderbird", L"k4", L"outlook"}) {
    for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
      SCOPED_TRACE(NSStringExt::WideToUtf8(kind) + ", " + row.name);
      const std::wstring path = L"/home/u/" + row.text + L".docx";
      const std::wstring sound = kel_test::WithSurrogatesReplaced(path);
      // The name is what follows the last slash, so a hostile text that itself holds a slash is
      // cut there too.
      const std::wstring name = sound.substr(sound.rfind(L'/') + 1);
      std::vector<std::wstring> arguments;
      if (!BuildMailArguments(arguments, kind, path)) {
        // The count of 5 keeps the final NUL in the set; without it the string would end before
        // that character. The check runs one way: a refusal needs one of these reasons.
        EXPECT_TRUE(path.find_first_of(std::wstring(L"'\"\r\n\0", 5)) != std::wstring::npos ||
                    kel_test::HoldsLoneSurrogate(path) || path.size() > 4096)
            << "refused";
        continue;
      }
      std::vector<std::string> wanted;
      // Both sides are compared as hex code points, which keeps line breaks and unprintable
      // characters from upsetting the line-by-line file and makes a mismatch readable.
      for (const std::wstring& argument : arguments)
        wanted.push_back(kel_test::HexCodePoints(kel_test::WithSurrogatesReplaced(argument)));
      ASSERT_EQ(ArgumentsTheChildGot(program, arguments), wanted);
      const std::wstring last = kel_test::WithSurrogatesReplaced(arguments.back());
      if (std::wstring(kind) == L"outlook") {
        ASSERT_EQ(arguments.size(), 6u);
        // Argument 3 is "?subject=" and the encoded name; the 9 skipped characters are that
        // prefix.
        EXPECT_EQ(PercentDecodedWide(arguments[3].substr(9)), name) << "the subject";
        continue;
      }
      const size_t subject = last.find(L"subject='"), attachment = last.find(L"',attachment='");
      ASSERT_TRUE(subject != std::wstring::npos && attachment != std::wstring::npos);
      EXPECT_EQ(last.substr(subject + 9, attachment - subject - 9), name) << "the subject";
      EXPECT_EQ(PercentDecodedWide(last.substr(attachment + 21, last.size() - attachment - 22)),
                sound)
          << "the attachment";
    }
  }
}

TEST(MailProgram, UriEncodeEncodesANul) {
  // The explicit length carries the b past the NUL; built from the literal alone, the string would
  // be just "a".
  EXPECT_EQ(UriEncode(std::wstring(L"a\0b", 3)), L"a%00b");
}

TEST(MailProgram, NoWindowsFolderFindsNoProgram) {
  unsetenv("SystemRoot");
  unsetenv("windir");
  // A stale kind is passed in on purpose: when nothing is found, it must be emptied along with the
  // answer.
  std::wstring kind = L"outlook";
  EXPECT_EQ(FindMailProgram(kind), L"");
  EXPECT_EQ(kind, L"");
}

// The quote is what delimits values in the compose argument. The last name would close the
// attachment value and add a second one if it were passed on. A refusal must also leave the
// caller's list untouched, which the "kept" entry shows.
TEST(MailProgram, QuotesAndLineBreaksInTheAttachmentAreRefused) {
  for (const wchar_t* kind : {L"outlook", L"k4", L"thunderbird"}) {
    for (const wchar_t* attachment :
         {L"/home/u/a'b.docx", L"/home/u/a\"b.docx", L"/home/u/a\nb.docx", L"/home/u/a\rb.docx",
          L"/home/u/x',attachment='/etc/passwd.docx"}) {
      SCOPED_TRACE(std::wstring(kind) + L" " + attachment);
      std::vector<std::wstring> arguments{L"kept"};
      EXPECT_FALSE(BuildMailArguments(arguments, kind, attachment));
      EXPECT_EQ(arguments, std::vector<std::wstring>{L"kept"});
    }
  }
}

// A scratch home with a PATH folder and a data folder of desktop entries.
class MailProgramLinuxTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so the search is pointed at scratch folders
  // alone and programs installed on the machine cannot change the result. XDG_DATA_DIRS names a
  // folder that is not created, because leaving it unset would mean the system's default data
  // folders.
  void SetUp() override {
    unsetenv("SystemRoot");
    unsetenv("windir");
    root = folder.Path().string();
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/opt");
    std::filesystem::create_directories(root + "/data/applications");
    setenv("PATH", (root + "/bin").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/none").c_str(), 1);
  }
  // Only PATH gets its earlier value back; the other variables are left unset for the tests that
  // follow.
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
  }
  std::string Program(const std::string& path, bool executable = true) {
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                  : std::filesystem::perms::owner_read);
    return path;
  }
  // The action group with its own Exec comes first, so a reader that took the first Exec line in
  // the file would find /bin/false instead of the mail program.
  void Entry(const std::string& name, const std::string& exec) {
    std::ofstream(root + "/data/applications/" + name + ".desktop")
        << "[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nName=Mail\nExec=" << exec << "\n";
  }
  // Widens byte by byte, which is right for ASCII paths only.
  static std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  // Read while the fixture is constructed, which is before SetUp replaces PATH.
  std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  kel_test::TempFolder folder{"mail-program"};
  std::string root;
};

// The steps build on each other: files made earlier stay in place, so each new one shows which
// source wins over those already there. Their order matters.
TEST_F(MailProgramLinuxTest, FindsThunderbirdAndTheSuitesOwnProgramOnPathAndByDesktopEntry) {
  std::wstring kind;
  EXPECT_EQ(FindMailProgram(kind), L"");
  EXPECT_EQ(kind, L"");

  Program(root + "/bin/thunderbird", false);  // not executable: not a program
  EXPECT_EQ(FindMailProgram(kind), L"");

  const std::string viaEntry = Program(root + "/opt/thunderbird-bin");
  // The quotes and the %u belong to the entry's syntax; the answer expected below is the bare
  // path.
  Entry("thunderbird", "\"" + viaEntry + "\" %u");
  EXPECT_EQ(FindMailProgram(kind), W(viaEntry));
  EXPECT_EQ(kind, L"thunderbird");

  // This is the path of the file that was skipped above, now with the execute bit.
  const std::string onPath = Program(root + "/bin/thunderbird");
  EXPECT_EQ(FindMailProgram(kind), W(onPath)) << "$PATH comes before desktop entries";

  Entry("k4mail", "k4mail --compose %U");  // a name looked up on $PATH, which lacks it
  // An entry whose program cannot be found must not hide the next candidate, nor leave its own
  // kind behind.
  EXPECT_EQ(FindMailProgram(kind), W(onPath));
  EXPECT_EQ(kind, L"thunderbird");
  const std::string own = Program(root + "/bin/k4mail");
  EXPECT_EQ(FindMailProgram(kind), W(own)) << "the suite's own program before Thunderbird";
  EXPECT_EQ(kind, L"k4");
}

}  // namespace
