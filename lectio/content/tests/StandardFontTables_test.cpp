#include "content/StandardFontTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// fontTools reads each glyph name back to Unicode through the Adobe Glyph List,
// and Python's cp1252 codec says which character each code stands for.
TEST(StandardFontTables, WinAnsiNamesNameTheCp1252Characters) {
  for (int code = 0; code < 32; ++code) EXPECT_EQ(winAnsiEncodingNames[code], nullptr) << code;
  const std::string names = testing::TempDir() + "winansi-names.txt";
  FILE* list = std::fopen(names.c_str(), "w");
  ASSERT_NE(list, nullptr);
  for (int code = 32; code < 256; ++code)
    std::fprintf(list, "%d %s\n", code, winAnsiEncodingNames[code]);
  std::fclose(list);
  const std::string script =
      "/usr/bin/python3 -c \""
      "import sys\n"
      "from fontTools.agl import toUnicode\n"
      "for line in open(sys.argv[1]):\n"
      "    code, name = line.split()\n"
      "    try: char = ord(bytes([int(code)]).decode('cp1252'))\n"
      "    except UnicodeDecodeError: char = -1\n"
      "    print(code, char, ','.join(str(ord(c)) for c in toUnicode(name)) or '-')\n"
      "\" " +
      names;
  FILE* judge = popen(script.c_str(), "r");
  ASSERT_NE(judge, nullptr);
  int code, character, checked = 0;
  char named[64];
  while (std::fscanf(judge, "%d %d %63s", &code, &character, named) == 3) {
    ++checked;
    SCOPED_TRACE(testing::Message() << "code " << code << " " << winAnsiEncodingNames[code]);
    if (character < 0 || code == 0x7f) {
      // No printable cp1252 character: WinAnsi shows a bullet there.
      EXPECT_STREQ(winAnsiEncodingNames[code], "bullet");
    } else if (code == 0xa0 || code == 0xad) {
      EXPECT_EQ(std::string(named), std::to_string(code == 0xa0 ? 0x20 : 0x2d));
    } else {
      EXPECT_EQ(std::string(named), std::to_string(character));
    }
  }
  EXPECT_EQ(pclose(judge), 0);
  EXPECT_EQ(checked, 224);
}

TEST(StandardFontTables, WidthTablesExistOnlyWhileBuilt) {
  EXPECT_EQ(standardFontWidthTable("Helvetica"), nullptr);
  initStandardFontTables();
  const GHashTable* helvetica = standardFontWidthTable("Helvetica");
  ASSERT_NE(helvetica, nullptr);
  EXPECT_EQ(standardFontWidthTable("Arial"), nullptr);
  unsigned short width = 7;
  EXPECT_FALSE(StandardFontWidths::getWidth(helvetica, "no-such-glyph", &width));
  EXPECT_EQ(width, 0);
  freeStandardFontTables();
  EXPECT_EQ(standardFontWidthTable("Helvetica"), nullptr);
}

}  // namespace
