/*
 * Checks how a local path carrying a byte-range suffix is taken apart, how the range is clamped
 * when the file is read, and which MIME type an extension gives. The range test writes a real file
 * and feeds what SplitFileRange returns straight into ReadFileRange, so parsing and clamping are
 * checked as a pair.
 */
#include "host/SchemeLocalFile.h"

#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Widens byte by byte without decoding UTF-8, so the result is right for ASCII text alone, which
// includes the temporary folder's path.
std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

TEST(SchemeLocalFile, RangesSplitClampAndRead) {
  kel_test::TempFolder folder("scheme-range");
  std::string content(200, '\0');
  // Each byte equals its own offset, and 200 offsets fit a byte without repeating, so a read from
  // a wrong start shows in the content as well as in the length.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i);
  const std::string file = (folder / "f.bin").string();
  // The unnamed stream closes at the end of the statement, so the content is on disk before the
  // first read.
  std::ofstream(file, std::ios::binary) << content;
  const std::string m = "__kelworkbench__param__";
  const struct {
    std::string suffix;
    bool accepted;
    size_t first, count;  // the bytes answered
  } cases[] = {
      {"", true, 0, 200},
      {m + "100" + m + "50", true, 100, 50},
      {m + "100", true, 100, 100},
      {m + m + "7" + m + m + "3" + m + "99", true, 7, 3},  // empty texts skipped, third ignored
      {m + "150" + m + "80", true, 150, 50},               // length stops at the end
      {m + "200", true, 0, 0},                              // offset at the end: nothing
      {m + "5000", true, 199, 1},                           // past the end: the last byte
      {m + "18446744073709551615" + m + "18446744073709551615", true, 199, 1},
      {m + "18446744073709551616", false, 0, 0},  // does not fit 64 bits
      {m + "-1", false, 0, 0},
      {m + "1" + m + "0x10", false, 0, 0},
      {m + " 1", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    std::wstring path;
    CKelFileRange range;
    ASSERT_EQ(SplitFileRange(Wide(file + c.suffix), &path, &range), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(path, Wide(file));
    const std::vector<uint8_t> bytes = ReadFileRange(path, range);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content.substr(c.first, c.count));
  }
  std::ofstream((folder / "empty").string());
  // The empty name leaves the folder itself as the path, so a directory is tried too. All three
  // must give no bytes.
  for (const char* name : {"empty", "missing", ""}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFileRange(Wide((folder / name).string()), CKelFileRange()).empty());
  }
}

// The match is case-sensitive and takes the text after the last dot of the last path part:
// "x.tar.css" is CSS, while the dot in "/a.js/b" belongs to a folder and does not count.
TEST(SchemeLocalFile, MimeTypesByExactExtension) {
  const struct {
    const wchar_t* path;
    const char* type;
  } cases[] = {{L"C:/p/index.html", "text/html"},    {L"/a/b.js", "text/javascript"},
               {L"x.css", "text/css"},               {L"x.json", "application/json"},
               {L"x.png", "image/png"},              {L"x.jpg", "image/jpeg"},
               {L"x.jpeg", "image/jpeg"},            {L"x.svg", "image/svg+xml"},
               {L"x.HTML", "*/*"},                   {L"x.htm", "*/*"},
               {L"x", "*/*"},                        {L"/a.js/b", "*/*"},
               {L"x.tar.css", "text/css"},           {L"x.", "*/*"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.path));
    EXPECT_EQ(GetMimeTypeForPath(c.path), c.type);
  }
}

}  // namespace
