/*
 * Tests the path rules that both kinds of package folder build on: which paths are allowed and how
 * they are normalised, membership in a folder, and two sort orders. The functions are stateless,
 * so each test feeds in plain strings and compares the result.
 */
#include "../PackagePath_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One row of the table below; the name is compared only when the path is accepted.
struct NameCase {
  const wchar_t* path;
  bool accepted;
  const wchar_t* name;
};

TEST(PackagePath, NormalisesPathsAndRefusesThoseThatLeaveThePackage) {
  const NameCase cases[] = {
      {L"word/document.xml", true, L"word/document.xml"},
      {L"/word/document.xml", true, L"word/document.xml"},
      {L"\\word\\.\\media//image1.png", true, L"word/media/image1.png"},
      {L"word/../_rels/.rels", true, L"_rels/.rels"},
      {L"", true, L""},
      {L"/", true, L""},
      {L"..", false, L""},
      {L"../secret.xml", false, L""},
      {L"word/../../secret.xml", false, L""},
      {L"/../etc/passwd", false, L""},
      {L"..\\..\\etc\\passwd", false, L""},
      {L"C:/Windows/win.ini", false, L""},
      {L"//server/share/a.xml", false, L""},
      {L"\\\\server\\share\\a.xml", false, L""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "path " << std::string(c.path, c.path + wcslen(c.path)));
    // Starts with a value that no row expects, so an accepted path that leaves the name unset
    // fails.
    std::wstring name = L"unchanged";
    EXPECT_EQ(NSPackagePath::ToPackageName(c.path, name), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(name, c.name);
    }
  }
}

// A folder counts as being in itself, and the empty folder name, the package root, holds
// everything.
TEST(PackagePath, FolderMembershipComparesWholeSegments) {
  EXPECT_TRUE(NSPackagePath::IsInFolder(L"docProps/core.xml", L"docProps"));
  EXPECT_TRUE(NSPackagePath::IsInFolder(L"docProps", L"docProps"));
  EXPECT_FALSE(NSPackagePath::IsInFolder(L"docPropsX/a.xml", L"docProps"));
  EXPECT_FALSE(NSPackagePath::IsInFolder(L"_xmlsignaturesA.xml", L"_xmlsignatures"));
  EXPECT_TRUE(NSPackagePath::IsInFolder(L"anything", L""));
}

// Ids compare by character value, not by number: "rId10" comes before "rId2", and "RId3" comes
// first because "R" is smaller than "r".
TEST(PackagePath, OrdinalOrderPutsPrefixFirstAndFoldsNoCase) {
  std::vector<std::wstring> ids = {L"rId2", L"rId10", L"rId1", L"RId3", L"rId"};
  std::sort(ids.begin(), ids.end(), NSPackagePath::OrdinalLess);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"RId3", L"rId", L"rId1", L"rId10", L"rId2"}));
}

TEST(PackagePath, PiecesSortByTheirNumber) {
  std::vector<std::wstring> expected;
  for (int i = 0; i <= 10; ++i)
    expected.push_back(L"p/[" + std::to_wstring(i) + (i == 10 ? L"].last.piece" : L"].piece"));
  // The input is in reverse, so a sort that does nothing cannot pass.
  std::vector<std::wstring> names(expected.rbegin(), expected.rend());
  std::stable_sort(names.begin(), names.end(), NSPackagePath::PieceLess);
  EXPECT_EQ(names, expected);
}

}  // namespace
