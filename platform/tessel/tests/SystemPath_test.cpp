#include <tessel/SystemPath.h>

#include <gtest/gtest.h>

#include <tessel/StringExt.h>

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
    EXPECT_EQ(NSSystemPath::NormalizePath(NSStringExt::Utf8ToWide(c.in)),
              NSStringExt::Utf8ToWide(c.out));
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
