#include "views/DocumentNames.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentNames, InsideAFolderMeansBelowItUnderLinuxRules) {
  const struct {
    const wchar_t* path;
    const wchar_t* folder;
    bool inside;
  } rows[] = {
      {L"/home/u/pics/a.png", L"/home/u/pics", true},
      {L"/home/u/pics/sub/../a.png", L"/home/u/pics/", true},
      {L"/home/u/pics/../a.png", L"/home/u/pics", false},
      {L"/home/u/pics2/a.png", L"/home/u/pics", false},
      {L"/home/u/pics", L"/home/u/pics", false},
      // A backslash is a character of a Linux name: these files lie beside the folder.
      {L"/home/u/pics\\a.png", L"/home/u/pics", false},
      {L"/home/u/pics\\..\\pics\\a.png", L"/home/u/pics", false},
      // And a name holding "\..\" stays inside.
      {L"/home/u/pics/x\\..\\..\\a.png", L"/home/u/pics", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.path << " in " << row.folder);
    EXPECT_EQ(NSDocumentNames::IsInsideFolder(row.path, row.folder), row.inside);
  }
}

}  // namespace
