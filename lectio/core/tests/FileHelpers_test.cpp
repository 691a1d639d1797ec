/*
 * Checks the file and path helpers: reading lines, cutting and joining paths, converting text
 * between encodings, opening files by UTF-8 name and finding the home folder. Helpers that return
 * a new GString go through str(), which frees it. The file tests create real files in temporary
 * folders, and the home test changes the process environment and restores it at the end.
 */
#include "core/FileHelpers.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/GString.h"

namespace {

// Takes ownership of the string, so a call may be wrapped directly and its argument must not be
// used afterwards.
std::string str(GString* s) {
  std::unique_ptr<GString> owner(s);
  return std::string(s->cstr(), static_cast<size_t>(s->length()));
}

FILE* fileWith(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Needed between writing and reading the same FILE, and it puts the first read at byte 0.
  std::rewind(f);
  return f;
}

// The size counts the closing zero, as for fgets: size 3 takes at most two characters a call, so
// "abcde" comes as "ab", "cd", "e".
std::vector<std::string> lines(const std::string& bytes, int size) {
  FILE* f = fileWith(bytes);
  std::vector<std::string> out;
  std::vector<char> buffer(static_cast<size_t>(size));
  while (readLine(buffer.data(), size, f)) out.push_back(buffer.data());
  std::fclose(f);
  return out;
}

TEST(FileHelpers, ReadLineKeepsLineEndsAndSplitsAtLoneCr) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(lines("ab\r\ncd", 64), (Lines{"ab\r\n", "cd"}));
  EXPECT_EQ(lines("ab\rcd", 64), (Lines{"ab\r", "cd"}));
  EXPECT_EQ(lines("ab\ncd\n", 64), (Lines{"ab\n", "cd\n"}));
  EXPECT_EQ(lines("", 64), Lines{});
  EXPECT_EQ(lines("abcde", 3), (Lines{"ab", "cd", "e"}));
  // No room for the LF after the CR: it comes with the next call.
  EXPECT_EQ(lines("a\r\n", 3), (Lines{"a\r", "\n"}));
}

TEST(FileHelpers, DirPartCutsAtTheLastSeparator) {
  // A slash wins over a backslash even when the backslash comes later, so "/a/b\c" gives "/a". A
  // colon counts when there is neither and stays in the result. A file directly under the root
  // gives an empty string.
  const struct {
    const char* path;
    const char* dir;
  } cases[] = {{"C:/x/y.pdf", "C:/x"}, {"C:a.pdf", "C:"}, {"a.pdf", ""},
               {"a\\b\\c", "a\\b"},    {"/a/b\\c", "/a"}, {"/f", ""}};
  for (const auto& c : cases) {
    GString path(c.path);
    EXPECT_EQ(str(dirPart(&path)), c.dir) << c.path;
  }
}

TEST(FileHelpers, Utf8ToUtf16TakesUpToThreeByteSequences) {
  unsigned short out[16];
  utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", out, 16);
  const std::vector<unsigned short> got(out, out + 7);
  // The first three characters become one unit each. The four-byte sequence is not turned into a
  // surrogate pair: each of its bytes becomes a unit, which makes seven before the closing zero.
  EXPECT_EQ(got, (std::vector<unsigned short>{'a', 0xe9, 0x20ac, 0xf0, 0x9f, 0x98, 0x80}));
  EXPECT_EQ(out[7], 0);
  // A capacity of 3 holds two units and the closing zero.
  utf8ToUtf16("abcdef", out, 3);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[2], 0);
}

TEST(FileHelpers, ConvertsLatin1AndUtf16ToUtf8) {
  EXPECT_EQ(str(latin1ToUtf8("a\xe9")), "a\xc3\xa9");
  // The lone surrogate D83D is encoded like any other unit, as the three bytes ED A0 BD.
  const unsigned short units[] = {'a', 0xe9, 0x20ac, 0xd83d, 0};
  EXPECT_EQ(str(utf16ToUtf8(units)), "a\xc3\xa9\xe2\x82\xac\xed\xa0\xbd");
}

TEST(FileHelpers, OpensUtf8NamesAndJoinsPathsToFullOnes) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lectio-files-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string name = "caf\xc3\xa9.pdf";
  FILE* f = openFileUtf8((dir / name).c_str(), "wb+ignored");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(openFileUtf8((dir / "missing").c_str(), "rb"), nullptr);

  GString joined(dir.c_str());
  // The folder "sub" is never created, so ".." has to be resolved on the text alone and not on the
  // disk.
  joinPath(&joined, "sub/../café.pdf");
  EXPECT_EQ(std::string(joined.cstr()), (dir / name).string());
  GString relative("x/./y");
  fullPath(&relative);
  EXPECT_EQ(std::string(relative.cstr()), (std::filesystem::current_path() / "x/y").string());
  std::filesystem::remove_all(dir);
}

// A name is opened whole however long it is (folders of 200-byte names, as Linux allows),
// never cut to the file a shorter name would point to; only the system refuses a name
// longer than it takes.
TEST(FileHelpers, OpensALongNameWholeAndNeverCutsIt) {
  const kel_test::TempFolder scratch("lectio-long");
  const std::filesystem::path dir = scratch.Path();
  const std::string folder = (dir / std::string(200, 'd')).string() + "/";
  const std::string deep = folder + std::string(200, 'e') + "/";
  // Keeps the subtraction below from wrapping around, as both sizes are unsigned.
  ASSERT_LT(folder.size(), 260u);
  std::filesystem::create_directories(deep);
  // Exactly 260 bytes long, and the full name is the same with nine more. Opening the full name
  // cut at 260 bytes would therefore find this file and read "WRONG".
  const std::string cut = folder + std::string(260 - folder.size(), 'x');
  const std::string full = cut + "123456789";
  const std::string cafe = deep + "caf\xc3\xa9-" + std::string(150, 'n') + ".pdf";
  for (const auto& [name, text] :
       {std::pair{cut, "WRONG"}, std::pair{full, "RIGHT"}, std::pair{cafe, "CAFE"}}) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fputs(text, f);
    std::fclose(f);
  }
  const struct {
    std::string name;
    const char* text;  // null: refused, ENAMETOOLONG
  } rows[] = {
      {full, "RIGHT"},
      {cafe, "CAFE"},
      {cut, "WRONG"},
      {deep + std::string(300, 'z') + ".pdf", nullptr},         // a name part longer than 255 bytes
      {std::string(1, '/') + std::string(5000, 'a'), nullptr},  // longer than the system takes
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name.size());
    // Cleared so that a value left by an earlier call cannot pass for the refusal.
    errno = 0;
    FILE* f = openFileUtf8(row.name.c_str(), "rb");
    if (!row.text) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(errno, ENAMETOOLONG);
      if (f) std::fclose(f);
      continue;
    }
    ASSERT_NE(f, nullptr);
    // Zero-filled and read one byte short, so the text is always terminated for the comparison.
    char got[16] = {};
    EXPECT_GT(std::fread(got, 1, sizeof got - 1, f), 0u);
    std::fclose(f);
    EXPECT_STREQ(got, row.text);
  }
}

TEST(FileHelpers, HomeFolderFallsBackToTheCurrentFolder) {
  const char* saved = std::getenv("HOME");
  // Copied first, because setenv() may invalidate the pointer from getenv(); after this the
  // pointer is only tested for null.
  const std::string home = saved ? saved : "";
  setenv("HOME", "/h", 1);
  EXPECT_EQ(str(homeFolder()), "/h");
  setenv("HOME", "", 1);
  // An empty HOME is returned as an empty string; only an unset one gives ".".
  std::unique_ptr<GString> empty(homeFolder());
  ASSERT_NE(empty->cstr(), nullptr);
  EXPECT_EQ(std::string(empty->cstr()), "");
  unsetenv("HOME");
  EXPECT_EQ(str(homeFolder()), ".");
  if (saved) setenv("HOME", home.c_str(), 1);
}

}  // namespace
