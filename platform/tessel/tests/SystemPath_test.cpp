#include <tessel/SystemPath.h>

#include <gtest/gtest.h>

#include <tessel/StringExt.h>
#include <kel_test/HostileStrings.h>

namespace {

TEST(SystemPath, NormalizesByTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"word/document.xml", "word/document.xml"},
      {"word/./document.xml", "word/document.xml"},
      {"word/../[Content_Types].xml", "[Content_Types].xml"},
      {"word//media///image1.png", "word/media/image1.png"},
      {"word\\_rels\\document.xml.rels", "word/_rels/document.xml.rels"},
      {"../../etc/passwd", "etc/passwd"},  // never above the start
      {"a/../../b", "b"},
      {"/../x", "/x"},
      {"/a/b/../../..", "/"},
      {"/home/u/./docs/../file.docx", "/home/u/file.docx"},
      {"C:\\Users\\..\\..\\Temp\\f.txt", "C:/Temp/f.txt"},
      {"folder/sub/", "folder/sub/"},
      {"./", ""},
      {"", ""},
      {"..", ""},
      {"a/b/..", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NSSystemPath::NormalizePath(std::string(c.in)), c.out);
    // File paths follow Linux rules, where '\\' and a drive are parts of names.
    if (std::string(c.in).find_first_of("\\:") != std::string::npos) continue;
    EXPECT_EQ(NSSystemPath::NormalizePath(NSStringExt::Utf8ToWide(c.in)),
              NSStringExt::Utf8ToWide(c.out));
  }
}

// In a Linux path '\\' is a character of a name and "C:" a name: splitting there would
// name another file, and a ".." inside a name would climb out of its folder.
TEST(SystemPath, FilePathsSeparateAtSlashAlone) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"/home/u/a\\b.docx", L"/home/u/a\\b.docx"},
      {L"/home/u/x\\..\\..\\secret", L"/home/u/x\\..\\..\\secret"},
      {L"/home/u/..\\x/../y", L"/home/u/y"},
      {L"/home/u\\/./a", L"/home/u\\/a"},
      {L"C:/../x", L"x"},
      {L"C:\\Users\\..\\f.txt", L"C:\\Users\\..\\f.txt"},
      {L"\\\\server\\share", L"\\\\server\\share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NSStringExt::WideToUtf8(c.in));
    EXPECT_EQ(NSSystemPath::NormalizePath(std::wstring(c.in)), c.out);
  }
}

// Each hostile name, as a file in a folder, keeps its whole text through the normal form;
// a '/' in it separates, as it does on Linux.
TEST(SystemPath, HostileNamesInAFolderKeepTheirText) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::wstring path = L"/home/u/" + row.text;
    EXPECT_EQ(NSSystemPath::NormalizePath(path), path);
  }
}

TEST(SystemPath, TwoSpellingsOfOneFileCompareEqual) {
  EXPECT_EQ(NSSystemPath::NormalizePath(std::wstring(L"/tmp/x/../doc.pdf")),
            NSSystemPath::NormalizePath(std::wstring(L"/tmp//./doc.pdf")));
}

TEST(SystemPath, CombineJoinsWithOneSeparator) {
  EXPECT_EQ(NSSystemPath::Combine(L"/a/", L"/b"), L"/a/b");
  EXPECT_EQ(NSSystemPath::Combine(L"/a", L"b"), L"/a/b");
  EXPECT_EQ(NSSystemPath::Combine(L"", L"b"), L"b");
  // '\\' belongs to Linux names on either side.
  EXPECT_EQ(NSSystemPath::Combine(L"/a\\", L"\\b"), L"/a\\/\\b");
}

}  // namespace
