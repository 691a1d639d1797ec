#include "content/BuiltinEncodings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/tests/UrwAfm_p.h"

namespace {

struct JudgedCode {
  int code;
  int character;       // the codec's character, -1 when it has none
  std::string unicode;  // the glyph name read through the Adobe Glyph List
};

// Python's codec names the character of each code; fontTools reads each glyph
// name back to Unicode through the Adobe Glyph List.
std::vector<JudgedCode> judgeEncoding(const char* const* table, const char* codec) {
  const std::string names = testing::TempDir() + codec + "-names.txt";
  FILE* list = std::fopen(names.c_str(), "w");
  if (!list) return {};
  for (int code = 32; code < 256; ++code)
    if (table[code]) std::fprintf(list, "%d %s\n", code, table[code]);
  std::fclose(list);
  const std::string script = std::string(
      "/usr/bin/python3 -c \""
      "import sys\n"
      "from fontTools.agl import toUnicode\n"
      "for line in open(sys.argv[1]):\n"
      "    code, name = line.split()\n"
      "    try: char = ord(bytes([int(code)]).decode('") + codec + "'))\n"
      "    except UnicodeDecodeError: char = -1\n"
      "    print(code, char, ','.join(str(ord(c)) for c in toUnicode(name)) or '-')\n"
      "\" " + names;
  std::vector<JudgedCode> judged;
  FILE* judge = popen(script.c_str(), "r");
  if (!judge) return judged;
  int code, character;
  char named[64];
  while (std::fscanf(judge, "%d %d %63s", &code, &character, named) == 3)
    judged.push_back({code, character, named});
  EXPECT_EQ(pclose(judge), 0);
  return judged;
}

TEST(BuiltinEncodings, WinAnsiNamesNameTheCp1252Characters) {
  for (int code = 0; code < 32; ++code) EXPECT_EQ(winAnsiEncodingNames[code], nullptr) << code;
  const auto judged = judgeEncoding(winAnsiEncodingNames, "cp1252");
  EXPECT_EQ(judged.size(), 224u);
  for (const JudgedCode& j : judged) {
    SCOPED_TRACE(testing::Message() << "code " << j.code << " " << winAnsiEncodingNames[j.code]);
    if (j.character < 0 || j.code == 0x7f) {
      // No printable cp1252 character: WinAnsi shows a bullet there.
      EXPECT_STREQ(winAnsiEncodingNames[j.code], "bullet");
    } else if (j.code == 0xa0 || j.code == 0xad) {
      EXPECT_EQ(j.unicode, std::to_string(j.code == 0xa0 ? 0x20 : 0x2d));
    } else {
      EXPECT_EQ(j.unicode, std::to_string(j.character));
    }
  }
}

// PDF's table differs from Apple's at the four codes checked by name.
TEST(BuiltinEncodings, MacRomanNamesNameTheMacCharacters) {
  EXPECT_EQ(macRomanEncodingNames[127], nullptr);
  const auto judged = judgeEncoding(macRomanEncodingNames, "mac_roman");
  EXPECT_EQ(judged.size(), 223u);
  const std::map<int, std::string> pdfOwn = {
      {202, "space"}, {219, "currency"}, {240, "apple"}, {189, "Omega"}};
  for (const JudgedCode& j : judged) {
    SCOPED_TRACE(testing::Message() << "code " << j.code << " " << macRomanEncodingNames[j.code]);
    auto own = pdfOwn.find(j.code);
    if (own != pdfOwn.end()) {
      EXPECT_EQ(macRomanEncodingNames[j.code], own->second);
    } else {
      EXPECT_EQ(j.unicode, std::to_string(j.character));
    }
  }
}

// The encoded glyphs of a font's metrics file are its built-in encoding.
TEST(BuiltinEncodings, BuiltInEncodingsMatchTheMetricsFiles) {
  struct Case {
    const char* afm;
    const char* const* table;
  } cases[] = {
      {"NimbusSans-Regular", standardEncodingNames},
      {"NimbusRoman-Bold", standardEncodingNames},
      {"StandardSymbolsPS", symbolEncodingNames},
      {"D050000L", zapfDingbatsEncodingNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afm);
    const auto glyphs = readUrwAfm(c.afm);
    ASSERT_FALSE(glyphs.empty()) << "fonts-urw-base35 is missing: run scripts/install-deps";
    const char* expected[256] = {};
    for (const AfmGlyph& g : glyphs)
      if (g.code >= 0 && g.code < 256) expected[g.code] = g.name.c_str();
    if (c.table == symbolEncodingNames) {
      // The URW font moves the apple to 128; the Symbol font has it at 240.
      expected[240] = expected[128];
      expected[128] = nullptr;
    }
    for (int code = 0; code < 256; ++code) {
      if (!expected[code]) EXPECT_EQ(c.table[code], nullptr) << code;
      else EXPECT_STREQ(c.table[code], expected[code]) << code;
    }
  }
}

// The 256 names of the PostScript encoding array named vector in ghostscript's
// Resource file, null for .notdef; empty when ghostscript is missing. The
// version folder is searched, so a newer ghostscript still judges.
std::vector<std::string> ghostscriptEncoding(const std::string& file, const std::string& vector) {
  std::ifstream in;
  std::error_code error;
  for (const auto& version : std::filesystem::directory_iterator("/usr/share/ghostscript", error))
    if (!in.is_open()) in.open(version.path() / "Resource" / file);
  std::vector<std::string> names;
  std::string line;
  bool started = false;
  while (names.size() < 256 && std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('%')));
    std::string word;
    while (names.size() < 256 && words >> word) {
      if (!started) started = word == "/" + vector;
      else if (word[0] == '/') names.push_back(word == "/.notdef" ? "" : word.substr(1));
    }
  }
  return names;
}

// Ghostscript's own copies of the two expert encodings judge the tables.
TEST(BuiltinEncodings, ExpertEncodingsMatchGhostscript) {
  struct Case {
    const char* file;
    const char* vector;
    const char* const* table;
  } cases[] = {
      {"Init/gs_mex_e.ps", "MacExpertEncoding", macExpertEncodingNames},
      {"Encoding/ExpertEncoding", "ExpertEncoding", cffExpertEncodingNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vector);
    const auto expected = ghostscriptEncoding(c.file, c.vector);
    ASSERT_EQ(expected.size(), 256u) << "ghostscript is missing: run scripts/install-deps";
    int named = 0;
    for (int code = 0; code < 256; ++code) {
      if (expected[code].empty()) EXPECT_EQ(c.table[code], nullptr) << code;
      else EXPECT_STREQ(c.table[code], expected[code].c_str()) << code;
      if (c.table[code]) ++named;
    }
    EXPECT_EQ(named, 165);
  }
}

}  // namespace
