// The mail program's command line for a document, by kind, and where it is found on Linux.
#include "MailProgram.h"

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>
#include <tessel/StringExt.h>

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
    if (!BuildMailArguments(arguments, L"thunderbird", path)) continue;
    ASSERT_EQ(arguments.size(), 2u);
    const std::wstring& compose = arguments[1];
    EXPECT_EQ(compose.find(L'\0'), std::wstring::npos) << "the program would get it cut short";
    const size_t start = compose.find(L"attachment='file://");
    ASSERT_NE(start, std::wstring::npos);
    const std::wstring link = compose.substr(start + 19, compose.size() - start - 20);
    EXPECT_EQ(link.find_first_of(L"#?"), std::wstring::npos) << "they would end the path";
    EXPECT_EQ(NSStringExt::Utf8ToWide(PercentDecoded(NSStringExt::WideToUtf8(link))),
              kel_test::WithSurrogatesReplaced(path));
  }
}

TEST(MailProgram, NoWindowsFolderFindsNoProgram) {
  unsetenv("SystemRoot");
  unsetenv("windir");
  std::wstring kind = L"outlook";
  EXPECT_EQ(FindMailProgram(kind), L"");
  EXPECT_EQ(kind, L"");
}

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
  void Entry(const std::string& name, const std::string& exec) {
    std::ofstream(root + "/data/applications/" + name + ".desktop")
        << "[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nName=Mail\nExec=" << exec << "\n";
  }
  static std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

  std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  kel_test::TempFolder folder{"mail-program"};
  std::string root;
};

TEST_F(MailProgramLinuxTest, FindsThunderbirdAndTheSuitesOwnProgramOnPathAndByDesktopEntry) {
  std::wstring kind;
  EXPECT_EQ(FindMailProgram(kind), L"");
  EXPECT_EQ(kind, L"");

  Program(root + "/bin/thunderbird", false);  // not executable: not a program
  EXPECT_EQ(FindMailProgram(kind), L"");

  const std::string viaEntry = Program(root + "/opt/thunderbird-bin");
  Entry("thunderbird", "\"" + viaEntry + "\" %u");
  EXPECT_EQ(FindMailProgram(kind), W(viaEntry));
  EXPECT_EQ(kind, L"thunderbird");

  const std::string onPath = Program(root + "/bin/thunderbird");
  EXPECT_EQ(FindMailProgram(kind), W(onPath)) << "$PATH comes before desktop entries";

  Entry("k4mail", "k4mail --compose %U");  // a name looked up on $PATH, which lacks it
  EXPECT_EQ(FindMailProgram(kind), W(onPath));
  EXPECT_EQ(kind, L"thunderbird");
  const std::string own = Program(root + "/bin/k4mail");
  EXPECT_EQ(FindMailProgram(kind), W(own)) << "the suite's own program before Thunderbird";
  EXPECT_EQ(kind, L"k4");
}

}  // namespace
