/*
 * Checks which local files a path access list admits. The static normalising functions are tested
 * on plain text first; the other tests fill a list with folders, single files, named entries or
 * exclusions and then ask about paths, mostly from tables of path and expected answer. Admission
 * by folder and admission as a font are separate questions, and IsAllowed is asked where either a
 * font or a local page should be enough. Tests about links and the fonts log build real files in a
 * temporary folder, since text alone cannot settle those answers. Each list is local to its test,
 * so no rule carries over.
 */
#include "bridge/LocalFileAccessList.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Dot segments are resolved from left to right, and an empty segment is dropped before it can
// absorb a "..": in "/a/b//..//..//c" the two ".." remove b and then a, which leaves "/c". A ".."
// at the root or at a drive has nothing to remove, so "C:/../x" gives "C:/x".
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
  // A folder loses its trailing slash, so the root comes out as the empty string. An empty result
  // therefore has to admit nothing; read as a prefix, it would match every path.
  EXPECT_EQ(CLocalFileAccessList::NormalizeFolder(L"/"), L"");
  EXPECT_EQ(CLocalFileAccessList::NormalizeFolder(L"file:///"), L"");
  EXPECT_EQ(CLocalFileAccessList::NormalizeFolder(L"C:/Users/u/rec/"), L"C:/Users/u/rec");
}

TEST(LocalFileAccessList, FoldersAdmitWholeSegmentsAndHonourExclusions) {
  CLocalFileAccessList list;
  // The first argument is the folder that holds fonts.log, left empty here because this test has
  // no fonts. The second is a folder to admit.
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
  // "C:/Users/u/rec//..//..//etc/passwd" shows why normalising comes before the prefix test: the
  // raw text begins with the permitted folder, but it resolves to "C:/Users/etc/passwd".
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.path));
    EXPECT_EQ(list.IsInAllowedFolder(c.path), c.allowed);
  }
  list.AddFolder(L"");
  // The two are the rec folder and "C:/f". The empty string added no folder, and the single file
  // from AddFile is not counted among them.
  EXPECT_EQ(list.GetFolders().size(), 2u);
  list.AddFolder(L"file:///");  // normalises to nothing, and nothing is admitted by it
  EXPECT_FALSE(list.IsInAllowedFolder(L"D:/elsewhere/a.png"));
  EXPECT_FALSE(list.IsInAllowedFolder(L"/a.png"));
}

// Exclusions and named entries are paths below the folder, matched on folder
// boundaries: an excluded folder takes its contents along, a sibling that shares
// the name's beginning is another entry.
TEST(LocalFileAccessList, NamedAndExcludedEntriesMatchWholePathPrefixes) {
  CLocalFileAccessList list;
  list.AddFolderWithExclusions(L"/u/plugins-x", {L"cloud_crypto.xml", L"addons", L"a/b.xml"});
  // Here the names are the only entries admitted, the reverse of the exclusions above. Slashes
  // around a name are ignored, so "/advanced.docx/" admits "/u/plugins/advanced.docx".
  list.AddFolderWithFiles(L"/u/plugins", {L"cloud_crypto.xml", L"addons", L"/advanced.docx/"});
  // An empty list of names admits nothing; it does not mean the whole folder.
  list.AddFolderWithFiles(L"/u/none", {});
  const struct {
    const wchar_t* path;
    bool allowed;
  } cases[] = {
      {L"/u/plugins-x/other.js", true},
      {L"/u/plugins-x/cloud_crypto.xml", false},
      {L"/u/plugins-x/addons/x/config.json", false},
      {L"/u/plugins-x/addons", false},
      {L"/u/plugins-x/addons2/x.js", true},
      {L"/u/plugins-x/sub/cloud_crypto.xml", true},  // another file of that name
      {L"/u/plugins-x/a/b.xml", false},
      {L"/u/plugins-x/a/c.xml", true},
      {L"/u/plugins-x/x/../addons/y", false},
      {L"/u/plugins/cloud_crypto.xml", true},
      {L"/u/plugins/cloud_crypto_tmp.xml", false},
      {L"/u/plugins/addons/x/config.json", true},
      {L"/u/plugins/addons2/x.js", false},
      {L"/u/plugins/advanced.docx", true},
      {L"/u/plugins/pluginBase.js", false},
      {L"/u/plugins/sub/cloud_crypto.xml", false},
      {L"/u/plugins/addons/../pluginBase.js", false},
      {L"/u/plugins", false},
      {L"/u/none/x", false},
  };
  // Names are matched after dots are resolved: "/u/plugins/addons/../pluginBase.js" becomes
  // "/u/plugins/pluginBase.js", which is not a named entry, although its text passes through one
  // that is.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.path));
    EXPECT_EQ(list.IsInAllowedFolder(c.path), c.allowed);
  }
}

// A link inside a permitted folder admits only what its target's place admits.
TEST(LocalFileAccessList, LinksAreJudgedByTheirTargets) {
  const kel_test::TempFolder scratch("kel-access-links");
  const std::filesystem::path root = scratch.Path();
  std::filesystem::create_directories(root / "allowed/sub");
  std::filesystem::create_directories(root / "outside");
  std::ofstream(root / "outside/secret.txt") << "secret";
  std::ofstream(root / "allowed/sub/own.txt") << "own";
  // Both this link and the directory link below sit in the permitted folder but lead out of it;
  // inner.txt leads back inside, so links as such are not refused.
  std::filesystem::create_symlink(root / "outside/secret.txt", root / "allowed/link.txt");
  std::filesystem::create_directory_symlink(root / "outside", root / "allowed/dir");
  std::filesystem::create_symlink(root / "allowed/sub/own.txt", root / "allowed/inner.txt");
  CLocalFileAccessList list;
  list.AddFolder(root.wstring() + L"/allowed");
  EXPECT_FALSE(list.IsInAllowedFolder(root.wstring() + L"/allowed/link.txt"));
  EXPECT_FALSE(list.IsInAllowedFolder(root.wstring() + L"/allowed/dir/secret.txt"));
  EXPECT_TRUE(list.IsInAllowedFolder(root.wstring() + L"/allowed/inner.txt"));
  EXPECT_TRUE(list.IsInAllowedFolder(root.wstring() + L"/allowed/sub/own.txt"));
  // This file was never created. A path with no file behind it is still judged by its place.
  EXPECT_TRUE(list.IsInAllowedFolder(root.wstring() + L"/allowed/sub/missing.txt"));
}

// "x/link/../name" names, to the file system, a file beside the link's target; its
// text alone says x/name. Each test must judge the file that would be opened.
TEST(LocalFileAccessList, DotsAfterALinkLeadWhereTheFileSystemGoes) {
  const kel_test::TempFolder scratch("kel-access-dots");
  const std::filesystem::path root = scratch.Path();
  // The links made below point to outside/inner, so "deep/.." leads to outside and not back to the
  // folder that holds the link.
  for (const char* folder : {"allowed", "granted", "fonts", "outside/inner"})
    std::filesystem::create_directories(root / folder);
  // outside/pic.png shares its name with the granted picture: "granted/deep/../pic.png" reads as
  // the granted file but opens this one.
  for (const char* file : {"outside/secret.txt", "outside/pic.png", "outside/secret.ttf",
                           "allowed/own.txt", "granted/pic.png", "fonts/real.ttf"})
    std::ofstream(root / file) << "bytes";
  for (const char* link : {"allowed/deep", "granted/deep", "fonts/deep"})
    std::filesystem::create_directory_symlink(root / "outside/inner", root / link);
  // The closing line feed matters, because a last line without one is not counted.
  std::ofstream(root / "fonts.log", std::ios::binary) << (root / "fonts/real.ttf").string() << "\n";

  CLocalFileAccessList list;
  // Naming root as the place of fonts.log does not admit root itself: fonts/real.ttf passes as a
  // font only.
  list.SetFolders(root.wstring(), root.wstring() + L"/allowed");
  list.AddFile(root.wstring() + L"/granted/pic.png");
  const std::wstring r = root.wstring();
  const struct {
    std::wstring path;
    bool inFolder;
    bool font;
  } cases[] = {
      {r + L"/allowed/deep/../secret.txt", false, false},
      {L"file://" + r + L"/allowed/deep/../secret.txt", false, false},
      {r + L"/allowed/./deep/../../allowed/own.txt", true, false},
      {r + L"/allowed/own.txt", true, false},
      {r + L"/allowed/nothing/../own.txt", true, false},
      {r + L"/granted/deep/../pic.png", false, false},
      {r + L"/granted/pic.png", true, false},
      {r + L"/fonts/deep/../secret.ttf", false, false},
      {r + L"/fonts/real.ttf", false, true},
  };
  // Both questions are put for every path, so a path admitted by one rule cannot slip through the
  // other unnoticed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(list.IsInAllowedFolder(c.path), c.inFolder);
    EXPECT_EQ(list.IsFontFile(c.path), c.font);
  }
}

TEST(LocalFileAccessList, FontFoldersComeFromCompleteLinesOfTheFontsLog) {
  const kel_test::TempFolder scratch("kel-fonts-log");
  const std::filesystem::path root = scratch.Path();
  {
    // The inner block closes the stream, so the whole log is on disk before the list is given its
    // folder.
    std::ofstream log(root / "fonts.log", std::ios::binary);
    log << "VANTOR_FONTS_VERSION_7\n/usr/share/fonts/a\\b/arial.ttf\n/opt/fonts/x.otf";
  }
  CLocalFileAccessList list;
  list.SetFolders(root.wstring(), L"");
  // Font folders are kept apart from the ordinary ones and do not show up here.
  EXPECT_TRUE(list.GetFolders().empty());
  // The log lists arial.ttf, yet times.ttf passes: a listed font admits the folder it lies in,
  // though not the subfolders, as the next check shows.
  EXPECT_TRUE(list.IsFontFile(L"/usr/share/fonts/a\\b/times.ttf"));
  EXPECT_FALSE(list.IsFontFile(L"/usr/share/fonts/a\\b/sub/a.ttf"));
  // A backslash is a character of a Linux folder's name: "a\b" admits no folder "a/b".
  EXPECT_FALSE(list.IsFontFile(L"/usr/share/fonts/a/b/times.ttf"));
  EXPECT_FALSE(list.IsFontFile(L"/opt/fonts/x.otf")) << "the last line has no line feed";
  EXPECT_TRUE(list.IsAllowed(L"file:///usr/share/fonts/a\\b/times.ttf"));

  CLocalFileAccessList missing;
  // Without a fonts.log to read, the list simply has no font folders.
  missing.SetFolders(L"/nonexistent/kel", L"");
  EXPECT_FALSE(missing.IsFontFile(L"/usr/share/fonts/a\\b/times.ttf"));
  // For a local page IsAllowed no longer depends on the entries: this list has none that would
  // admit the text.
  missing.SetLocalPage(true);
  EXPECT_TRUE(missing.IsAllowed(L"anything"));
}

}  // namespace
