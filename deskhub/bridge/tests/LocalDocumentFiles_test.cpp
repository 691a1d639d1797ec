/*
 * Runs the helpers that keep a local document's folder on real scratch folders, and checks the
 * bytes they leave on disk. Changes are stored as JSON strings, each followed by a comma, so a
 * file can grow by appending and be cut back to a number of items. The user number lives in a
 * small text file that is read, raised and rewritten on each call. Where the parent folder is
 * missing, the tests expect nothing to be created.
 */
#include "bridge/LocalDocumentFiles.h"

#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace kel_client_renderer;

using kel_test::ReadBytes;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lowercase digits match what Python's hex() prints. The unsigned char matters: a byte such as
// 0xC3 could be negative as a plain char and index outside digits.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

TEST(LocalDocumentFiles, FolderAddressAndNextMediaNumber) {
  const struct {
    const wchar_t* folder;
    const wchar_t* address;
  } addresses[] = {
      {L"/home/u/rec", L"file:///home/u/rec"},
      {L"C:/rec", L"file:///C:/rec"},
      {L"", L"file:///"},
  };
  // A path with a leading slash does not get a second one, while a drive path gains one.
  for (const auto& a : addresses) EXPECT_EQ(LocalPathAddress(a.folder), a.address);

  const kel_test::TempFolder scratch("kel-media");
  const fs::path folder = scratch.Path();
  // With no media folder yet, numbering starts at 1.
  EXPECT_EQ(NextMediaNumber(folder.wstring()), 1);
  fs::create_directories(folder / "media" / "nested");
  for (const char* name : {"image1.png", "image2.jpg", "image3.gif", "x"})
    WriteBytes(folder / "media" / name, "P");
  WriteBytes(folder / "media" / "nested" / "deeper.png", "P");
  // Four files lie directly in media, so the next number is 5. The file x counts despite its name,
  // while the nested folder and its file add nothing.
  EXPECT_EQ(NextMediaNumber(folder.wstring()), 5);

  EXPECT_EQ(ChangesFilePath(folder.wstring()), folder.wstring() + L"/changes/changes0.json");
  EnsureChangesFolder(folder.wstring());
  EXPECT_TRUE(fs::is_directory(folder / "changes"));
  EnsureChangesFolder((folder / "missing").wstring());
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// Every text comes back exactly from the file read as a JSON array, each item holds
// two double quotes, and Python's json module (not our code) is the reader.
TEST(LocalDocumentFiles, ChangesOfAnyTextReadBackAsJsonWithTwoQuotesAnItem) {
  std::string controls;
  // Covers the control characters 0x01 to 0x1F, which JSON does not allow unescaped inside a
  // string.
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  const std::vector<std::string> texts = {
      "plain",   "",       "\"",   "\\",     "\\u0022", "a\nb\r\tc", controls + "\x7f",
      "\"); alert(1); (\"", "</script>", "\xe2\x80\xa8\xe2\x80\xa9", "\xf0\x9f\x98\x80 \xc3\xa9",
      "{\"k\":[1,\"v\"]},"};
  const kel_test::TempFolder scratch("kel-changes");
  const fs::path file = scratch.Path() / "changes0.json";
  // Two calls split the texts after the fifth, so the second must add to the file and not replace
  // it.
  ASSERT_TRUE(AppendChanges(file.wstring(), {texts.begin(), texts.begin() + 5}));
  ASSERT_TRUE(AppendChanges(file.wstring(), {texts.begin() + 5, texts.end()}));

  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '"'), static_cast<long>(2 * texts.size()));
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  EXPECT_EQ(ChangesFileItem("a\"b\\c\n"), "\"a\\u0022b\\\\c\\u000a\",");

  // The script drops the last comma and adds brackets to make a valid array. It prints each text
  // as hex, so texts with line breaks still take one output line each.
  const kel_test::CommandResult judged = kel_test::RunCommand(
      "/usr/bin/python3 -c 'import json,sys; t=open(sys.argv[1],encoding=\"utf-8\").read(); "
      "[print(s.encode(\"utf-8\").hex()) for s in json.loads(\"[\"+t[:-1]+\"]\")]' " +
      file.string());
  ASSERT_EQ(judged.exitCode, 0);
  std::string expected;
  for (const std::string& text : texts) expected += Hex(text) + "\n";
  EXPECT_EQ(judged.output, expected);
}

TEST(LocalDocumentFiles, CuttingKeepsTheFirstItemsOnly) {
  const std::string three = "\"a\",\"b\\u0022\",\"c\",";
  // Keeping 0 items leaves an empty file. A count above the three stored, or a negative one,
  // leaves the file as it was.
  const struct {
    int64_t keep;
    const char* left;
  } cuts[] = {
      {0, ""},
      {1, "\"a\","},
      {2, "\"a\",\"b\\u0022\","},
      {3, "\"a\",\"b\\u0022\",\"c\","},
      {7, "\"a\",\"b\\u0022\",\"c\","},
      {-1, "\"a\",\"b\\u0022\",\"c\","},
  };
  const kel_test::TempFolder scratch("kel-cut");
  const fs::path file = scratch.Path() / "changes0.json";
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.keep);
    // The cut changes the file in place, so each case starts from all three items again.
    WriteBytes(file, three);
    EXPECT_TRUE(CutChangesAfter(file.wstring(), cut.keep));
    EXPECT_EQ(ReadBytes(file), cut.left);
  }
  // Nothing to cut is no failure, and no file appears.
  EXPECT_TRUE(CutChangesAfter((scratch.Path() / "none.json").wstring(), 1));
  EXPECT_FALSE(fs::exists(scratch.Path() / "none.json"));
  // A file that cannot be made loses its changes; nothing else is created.
  EXPECT_FALSE(AppendChanges((scratch.Path() / "no" / "changes0.json").wstring(), {"a"}));
  EXPECT_FALSE(fs::exists(scratch.Path() / "no"));
}

TEST(LocalDocumentFiles, TheUserNumberCountsUpAcrossCallsAndStoredTexts) {
  const kel_test::TempFolder scratch("kel-user");
  const std::wstring folder = scratch.Path().wstring();
  const fs::path counter = scratch.Path() / "user_name.log";
  EXPECT_EQ(AdvanceUserNumber(folder), 1);
  EXPECT_EQ(ReadBytes(counter), "1");
  EXPECT_EQ(AdvanceUserNumber(folder), 2);
  EXPECT_EQ(ReadBytes(counter), "2");

  // A leading number is used even after a byte order mark or a space, and with text behind it.
  // Text without a number, or one too large for int64_t, restarts at 1, while the largest int64_t
  // stays put because adding one would overflow.
  const struct {
    const char* stored;
    int64_t next;
  } stored[] = {
      {"41", 42},
      {"\xef\xbb\xbf"
       "7",
       8},
      {" 12 apples", 13},
      {"apples", 1},
      {"", 1},
      {"-5", -4},
      {"99999999999999999999", 1},
      {"9223372036854775807", 9223372036854775807},
  };
  for (const auto& s : stored) {
    SCOPED_TRACE(s.stored);
    WriteBytes(counter, s.stored);
    EXPECT_EQ(AdvanceUserNumber(folder), s.next);
    // The file is rewritten as bare digits, so the mark, spaces and words do not survive.
    EXPECT_EQ(ReadBytes(counter), std::to_string(s.next));
  }
  // A folder that is not there keeps no number: none is handed out, and nothing is created.
  EXPECT_EQ(AdvanceUserNumber(folder + L"/none"), 0);
  EXPECT_FALSE(fs::exists(scratch.Path() / "none"));
}

}  // namespace
