#include "bridge/LocalFileAccessList.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

TEST(LocalFileAccessList, NormalisesPathsAndFileAddresses) {
  const struct {
    const wchar_t* in;
    const wchar_t* path;
  } cases[] = {
      {L"file:///C:/a/b.png", L"C:/a/b.png"},
      {L"file:/C:/a/b.png", L"C:/a/b.png"},
      {L"file://C:/a/b.png", L"C:/a/b.png"},
      {L"file:///C:\\a\\b.png", L"C:\\a\\b.png"},  // '\\' is part of the name here
      {L"file:///home/u/x.png", L"/home/u/x.png"},
      {L"/a//b/..", L"/a"},
      {L"/a/b//..//..//c", L"/c"},
      {L"C:/a/./b/../c.png", L"C:/a/c.png"},
      {L"/home/u/x.png", L"/home/u/x.png"},
      {L"C:/../x", L"C:/x"},
      {L"/../../x", L"/x"},
      {L"C:/a/././b.png", L"C:/a/b.png"},
      {L"C:/rec/x/..", L"C:/rec"},
      {L"C:/rec/.", L"C:/rec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.in));
    EXPECT_EQ(CLocalFileAccessList::NormalizePath(c.in), c.path);
  }
  EXPECT_EQ(CLocalFileAccessList::NormalizeFolder(L"/"), L"");
  EXPECT_EQ(CLocalFileAccessList::NormalizeFolder(L"file:///"), L"");
  EXPECT_EQ(CLocalFileAccessList::NormalizeFolder(L"C:/Users/u/rec/"), L"C:/Users/u/rec");
}

TEST(LocalFileAccessList, FoldersAdmitWholeSegmentsAndHonourExclusions) {
  CLocalFileAccessList list;
  list.SetFolders(L"", L"C:/Users/u/rec/");
  list.AddFolderWithExclusions(L"C:/f", {L"skip.bin"});
  list.AddFile(L"C:/pics/./a.png");
  const struct {
    const wchar_t* path;
    bool allowed;
  } cases[] = {
      {L"file:///C:/Users/u/rec/doc1/media/image1.png", true},
      {L"C:/Users/u/rec/x.png", true},
      {L"C:/Users/u/rec2/x.png", false},  // a sibling that shares the prefix
      {L"C:/Users/u/rec/../secret.txt", false},
      {L"C:/Users/u/rec/a/../../rec/b.png", true},
      {L"C:/Users/u/rec//..//..//etc/passwd", false},  // an empty segment absorbs no ".."
      {L"file:///C:/Users/u/rec/.//..//secret.txt", false},
      {L"C:/Users/u/rec/x\\..\\..\\secret.txt", true},  // one name inside the folder
      {L"C:/Users/u/x\\..\\rec\\y.png", false},
      {L"C:/f/skip.bin", false},
      {L"C:/f/other.bin", true},
      {L"C:/f/sub/skip2.bin", true},
      {L"file:///C:/pics/a.png", true},
      {L"c:/pics/a.png", false},  // case-sensitive
      {L"D:/elsewhere/a.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.path));
    EXPECT_EQ(list.IsInAllowedFolder(c.path), c.allowed);
  }
  list.AddFolder(L"");
  EXPECT_EQ(list.GetFolders().size(), 2u);
  list.AddFolder(L"file:///");  // normalises to nothing, and nothing is admitted by it
  EXPECT_FALSE(list.IsInAllowedFolder(L"D:/elsewhere/a.png"));
  EXPECT_FALSE(list.IsInAllowedFolder(L"/a.png"));
}

TEST(LocalFileAccessList, FontFoldersComeFromCompleteLinesOfTheFontsLog) {
  const kel_test::TempFolder scratch("kel-fonts-log");
  const std::filesystem::path root = scratch.Path();
  {
    std::ofstream log(root / "fonts.log", std::ios::binary);
    log << "VANTOR_FONTS_VERSION_7\nC:\\Windows\\Fonts\\arial.ttf\nD:/fonts/x.otf";
  }
  CLocalFileAccessList list;
  list.SetFolders(root.wstring(), L"");
  EXPECT_TRUE(list.GetFolders().empty());
  EXPECT_TRUE(list.IsFontFile(L"C:/Windows/Fonts/times.ttf"));
  EXPECT_FALSE(list.IsFontFile(L"C:/Windows/Fonts/sub/a.ttf"));
  EXPECT_FALSE(list.IsFontFile(L"D:/fonts/x.otf")) << "the last line has no line feed";
  EXPECT_TRUE(list.IsAllowed(L"file:///C:/Windows/Fonts/times.ttf"));

  CLocalFileAccessList missing;
  missing.SetFolders(L"/nonexistent/kel", L"");
  EXPECT_FALSE(missing.IsFontFile(L"C:/Windows/Fonts/times.ttf"));
  missing.SetLocalPage(true);
  EXPECT_TRUE(missing.IsAllowed(L"anything"));
}

}  // namespace
