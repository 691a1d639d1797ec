// The mail program's command line for a document, by kind.
#include "MailProgram.h"

#include <gtest/gtest.h>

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
       {L"-compose", L"to='',subject='Q 1.docx',attachment='file://C:/My Docs/Q 1.docx'"}},
      {L"k4",
       L"//server/share/a.docx",
       {L"-compose", L"to='',subject='a.docx',attachment='\\\\server\\share\\a.docx'"}},
      {L"thunderbird", L"", {L"-compose", L"to='',subject='',attachment='file://'"}},
      {L"mutt", L"/a.docx", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.kind) + L" " + c.attachment);
    std::vector<std::wstring> arguments;
    BuildMailArguments(arguments, c.kind, c.attachment);
    EXPECT_EQ(arguments, c.arguments);
  }
}

TEST(MailProgram, NoWindowsFolderFindsNoProgram) {
  unsetenv("SystemRoot");
  unsetenv("windir");
  std::wstring kind = L"outlook";
  EXPECT_EQ(FindMailProgram(kind), L"");
  EXPECT_EQ(kind, L"");
}

}  // namespace
