#include "tessel/ZipBuffer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <kel_test/FinishesWithin.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZipTestSupport.h"
#include "tessel/StringExt.h"

namespace {

using zip_test::In;
using zip_test::RunPython;

std::string EntryText(CZipBuffer& zip, const std::string& name) {
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!zip.getFile(name, data, length)) return "<missing>";
  return std::string(reinterpret_cast<const char*>(data), length);
}

void AddText(CZipBuffer& zip, const std::string& name, const std::string& text) {
  zip.addFile(name, reinterpret_cast<const unsigned char*>(text.data()),
              static_cast<unsigned int>(text.size()));
}

TEST(ZipBuffer, ReadsArchiveMadeByPython) {
  ScratchFolder folder;
  const auto made = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("[Content_Types].xml", "<Types/>" * 50, zipfile.ZIP_DEFLATED)
    z.writestr("word/document.xml", "stored text", zipfile.ZIP_STORED)
    z.writestr("docs/\u00e9t\u00e9 \u4e2d.txt", "utf-8 name", zipfile.ZIP_DEFLATED)
    z.writestr("empty.bin", b"")
    z.writestr("folder/", b"")
)",
                              In(folder, "in.zip"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto bytes = zip_test::ReadBytes(In(folder, "in.zip"));

  CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
  ASSERT_TRUE(zip.isOpen());
  EXPECT_EQ(zip.getPaths(), (std::vector<std::string>{"[Content_Types].xml", "word/document.xml",
                                                      "docs/\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.txt",
                                                      "empty.bin", "folder/"}));
  std::string types;
  for (int i = 0; i < 50; ++i) types += "<Types/>";
  EXPECT_EQ(EntryText(zip, "[Content_Types].xml"), types);
  EXPECT_EQ(EntryText(zip, "word/document.xml"), "stored text");
  EXPECT_EQ(EntryText(zip, "docs/\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.txt"), "utf-8 name");
  EXPECT_EQ(EntryText(zip, "empty.bin"), "");
  EXPECT_EQ(EntryText(zip, "missing.xml"), "<missing>");
  EXPECT_EQ(EntryText(zip, "Word/document.xml"), "<missing>");
}

TEST(ZipBuffer, SavedArchivePassesPythonsCheck) {
  ScratchFolder folder;
  CZipBuffer zip;
  AddText(zip, "mimetype", "application/test");
  AddText(zip, "a.xml", "<a/>");
  AddText(zip, "b/\xC3\xA9.xml", "<b/>");
  AddText(zip, "gone.xml", "x");
  AddText(zip, "old.xml", "<old/>");
  AddText(zip, "a.xml", "<a>replaced</a>");
  EXPECT_TRUE(zip.removeFile("gone.xml"));
  EXPECT_FALSE(zip.removeFile("gone.xml"));
  EXPECT_TRUE(zip.move("old.xml", "new.xml"));
  EXPECT_FALSE(zip.move("old.xml", "other.xml"));
  AddText(zip, "empty", "");

  unsigned char* data = nullptr;
  unsigned int length = 0;
  ASSERT_TRUE(zip.save(data, length));
  zip_test::WriteBytes(In(folder, "out.zip"), data, length);

  const auto tested = zip_test::PythonZipfileTest(In(folder, "out.zip"));
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  const auto listed = RunPython(folder, zip_test::kListArchiveScript, In(folder, "out.zip"));
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.output,
            "mimetype|0|6170706c69636174696f6e2f74657374\n"
            "a.xml|8|3c613e7265706c616365643c2f613e\n"
            "b/\xC3\xA9.xml|8|3c622f3e\n"
            "new.xml|8|3c6f6c642f3e\n"
            "empty|8|\n");

  // The saved bytes open again, here adopted rather than copied.
  CZipBuffer reopened(data, length, true);
  EXPECT_EQ(reopened.getPaths(),
            (std::vector<std::string>{"mimetype", "a.xml", "b/\xC3\xA9.xml", "new.xml", "empty"}));
  EXPECT_EQ(EntryText(reopened, "new.xml"), "<old/>");
}

TEST(ZipBuffer, HandedOutBytesLiveUntilClose) {
  CZipBuffer zip;
  AddText(zip, "part.xml", "first version");
  AddText(zip, "other.xml", "other");
  unsigned char* first = nullptr;
  unsigned char* other = nullptr;
  unsigned int firstLength = 0, otherLength = 0;
  ASSERT_TRUE(zip.getFile("part.xml", first, firstLength));
  ASSERT_TRUE(zip.getFile("other.xml", other, otherLength));

  AddText(zip, "part.xml", "second version, longer than the first");
  AddText(zip, "more.xml", std::string(100000, 'm'));  // moves the entry table around
  zip.removeFile("other.xml");
  zip.move("part.xml", "renamed.xml");

  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), firstLength), "first version");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other), otherLength), "other");
  EXPECT_EQ(EntryText(zip, "renamed.xml"), "second version, longer than the first");
}

// An archive from Python with one deflated entry, then damaged in different ways.
std::vector<unsigned char> PythonArchive(const ScratchFolder& folder, const std::string& body) {
  const auto made = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("ok.txt", "fine")
    z.writestr("big.bin", sys.argv[2] * 5000)
)",
                              In(folder, "d.zip") + " " + body);
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return zip_test::ReadBytes(In(folder, "d.zip"));
}

TEST(ZipBuffer, DamagedOrOversizedEntriesReadAsMissing) {
  ScratchFolder folder;
  const std::vector<unsigned char> good = PythonArchive(folder, "z");
  ASSERT_FALSE(good.empty());

  // Entry cap below the entry's size: refused, the small entry still reads.
  {
    CZipBuffer zip(good.data(), static_cast<unsigned int>(good.size()));
    zip.setMaxEntrySize(1000);
    EXPECT_EQ(EntryText(zip, "big.bin"), "<missing>");
    EXPECT_EQ(EntryText(zip, "ok.txt"), "fine");
    unsigned char* data = nullptr;
    unsigned int length = 1;
    EXPECT_FALSE(zip.save(data, length));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
  }

  // Corrupted compressed data (CRC or inflate error) and a declared size past any sane cap.
  auto corrupt = good;
  const size_t bigData = std::string(corrupt.begin(), corrupt.end()).find("big.bin") + 7;
  for (size_t i = bigData; i < bigData + 8 && i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
  auto hugeDeclared = good;
  const std::string text(hugeDeclared.begin(), hugeDeclared.end());
  const size_t central = text.find("PK\x01\x02", 0);
  const size_t bigCentral = text.find("PK\x01\x02", central + 4);
  ASSERT_NE(bigCentral, std::string::npos);
  const unsigned char huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  std::memcpy(&hugeDeclared[bigCentral + 24], huge, 4);
  for (const auto& bytes : {corrupt, hugeDeclared}) {
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    zip.setMaxEntrySize(1 << 20);
    EXPECT_EQ(EntryText(zip, "big.bin"), "<missing>");
  }

  // Not an archive at all, or cut short: no entries, no crash.
  const std::vector<std::vector<unsigned char>> broken = {
      {}, {'P', 'K', 5, 6}, std::vector<unsigned char>(good.begin(), good.end() - 30)};
  for (const auto& bytes : broken) {
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_FALSE(zip.isOpen());
    EXPECT_TRUE(zip.getPaths().empty());
  }
}

// Unchanged entries keep their stored bytes: the same method, CRC and compressed size (Python
// deflated them at level 1, which our writer would not reproduce), even a damaged entry that
// was never read. Reading streams the decoded bytes and finds the damage.
TEST(ZipBuffer, SaveCopiesUnchangedEntriesAsStored) {
  ScratchFolder folder;
  const auto made = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("text.xml", "<t>" + "words " * 20000 + "</t>", zipfile.ZIP_DEFLATED, 1)
    z.writestr("stored.bin", bytes(range(256)) * 400, zipfile.ZIP_STORED)
    z.writestr("\u00e4 name.xml", "<a/>" * 100, zipfile.ZIP_DEFLATED, 1)
    z.writestr("empty.bin", b"")
    z.writestr("replaced.xml", "<old/>", zipfile.ZIP_DEFLATED)
    z.writestr("damaged.xml", "<d>" + "x" * 5000 + "</d>", zipfile.ZIP_DEFLATED, 1)
)",
                              In(folder, "in.zip"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::vector<unsigned char> bytes = zip_test::ReadBytes(In(folder, "in.zip"));
  // Damage the last entry's data: its CRC no longer matches.
  const size_t damaged = std::string(bytes.begin(), bytes.end()).find("damaged.xml") + 11;
  bytes[damaged + 20] ^= 0x01;

  // Read in place: the bytes outlive the archive.
  const auto archive =
      CZipBuffer::overBorrowedBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
  CZipBuffer& zip = *archive;
  std::string streamed;
  size_t pieces = 0;
  const auto collect = [&](const unsigned char* data, size_t size) {
    streamed.append(reinterpret_cast<const char*>(data), size);
    ++pieces;
    return true;
  };
  ASSERT_TRUE(zip.readFile("stored.bin", collect));
  EXPECT_EQ(streamed, EntryText(zip, "stored.bin"));
  streamed.clear();
  pieces = 0;
  EXPECT_TRUE(zip.readFile("empty.bin", collect));
  EXPECT_EQ(pieces, 0u);
  EXPECT_FALSE(zip.readFile("missing.bin", collect));
  EXPECT_FALSE(zip.readFile("text.xml", [](const unsigned char*, size_t) { return false; }));
  AddText(zip, "replaced.xml", "<new/>");
  EXPECT_TRUE(zip.move("\xC3\xA4 name.xml", "moved.xml"));

  unsigned char* data = nullptr;
  unsigned int length = 0;
  ASSERT_TRUE(zip.save(data, length));
  std::unique_ptr<unsigned char[]> owner(data);
  zip_test::WriteBytes(In(folder, "out.zip"), data, length);
  const auto listed = RunPython(folder, R"(
import sys, zipfile
def entries(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: (i.compress_type, i.CRC, i.compress_size) for i in z.infolist()}
before, after = entries(sys.argv[1]), entries(sys.argv[2])
before["moved.xml"] = before.pop("\u00e4 name.xml")
for name in ["text.xml", "stored.bin", "moved.xml", "empty.bin", "damaged.xml"]:
    print(name, before[name] == after[name])
with zipfile.ZipFile(sys.argv[2]) as z:
    print(z.read("replaced.xml").decode(), z.read("moved.xml") == b"<a/>" * 100)
)",
                                In(folder, "in.zip") + " " + In(folder, "out.zip"));
  EXPECT_EQ(listed.output,
            "text.xml True\nstored.bin True\nmoved.xml True\nempty.bin True\ndamaged.xml True\n"
            "<new/> True\n");

  // Once read, the damage is known and the archive is not saved over it.
  EXPECT_FALSE(zip.readFile("damaged.xml", collect));
  EXPECT_FALSE(zip.save(data, length));
}

// An archive read in place from a file and saved into the same file: its unchanged entries keep
// their stored bytes (the large stored one copied by the kernel), the new one reads back, and
// Python's check passes. A save that cannot be whole leaves the file as it was.
TEST(ZipBuffer, ArchiveOverAFileIsSavedIntoAFile) {
  ScratchFolder folder;
  const std::string path = In(folder, "in.zip");
  const auto made = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("media/big.bin", bytes(range(256)) * 2000, zipfile.ZIP_STORED)
    z.writestr("text.xml", "<t>" + "words " * 20000 + "</t>", zipfile.ZIP_DEFLATED, 1)
    z.writestr("\u00e4.xml", "<a/>", zipfile.ZIP_DEFLATED)
    z.writestr("damaged.xml", "<d>" + "x" * 5000 + "</d>", zipfile.ZIP_DEFLATED, 1)
)",
                              path);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::vector<unsigned char> before = zip_test::ReadBytes(path);
  // Damage the last entry's data, as in the memory case.
  const size_t damaged = std::string(before.begin(), before.end()).find("damaged.xml") + 11;
  before[damaged + 20] ^= 0x01;
  zip_test::WriteBytes(path, before.data(), before.size());
  zip_test::WriteBytes(In(folder, "before.zip"), before.data(), before.size());

  {
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(path));
    ASSERT_TRUE(zip->isOpen());
    EXPECT_EQ(zip->getPaths(), (std::vector<std::string>{"media/big.bin", "text.xml",
                                                         "\xC3\xA4.xml", "damaged.xml"}));
    std::string streamed;
    ASSERT_TRUE(zip->readFile("media/big.bin", [&](const unsigned char* data, size_t size) {
      streamed.append(reinterpret_cast<const char*>(data), size);
      return true;
    }));
    std::string expected;
    for (int i = 0; i < 2000; ++i)
      for (int c = 0; c < 256; ++c) expected += static_cast<char>(c);
    EXPECT_TRUE(streamed == expected);
    EXPECT_EQ(EntryText(*zip, "\xC3\xA4.xml"), "<a/>");
    AddText(*zip, "added.xml", "<added/>");
    ASSERT_TRUE(zip->saveToFile(NSStringExt::Utf8ToWide(path)));
  }
  const auto compared = RunPython(folder, R"(
import sys, zipfile
def entries(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: (i.compress_type, i.CRC, i.compress_size) for i in z.infolist()}
before, after = entries(sys.argv[1]), entries(sys.argv[2])
for name in before:
    print(name, before[name] == after[name])
with zipfile.ZipFile(sys.argv[2]) as z:
    print(z.read("added.xml").decode(), len(z.read("media/big.bin")), len(z.read("text.xml")))
)",
                                  In(folder, "before.zip") + " " + path);
  EXPECT_EQ(compared.output,
            "media/big.bin True\ntext.xml True\n\xC3\xA4.xml True\ndamaged.xml True\n"
            "<added/> 512000 120007\n");

  // Once the damage is found, saving fails and the file keeps its bytes; no temporary is left.
  const std::vector<unsigned char> saved = zip_test::ReadBytes(path);
  {
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(path));
    EXPECT_EQ(EntryText(*zip, "damaged.xml"), "<missing>");
    EXPECT_FALSE(zip->saveToFile(NSStringExt::Utf8ToWide(path)));
  }
  EXPECT_TRUE(zip_test::ReadBytes(path) == saved);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 3u);  // in.zip, before.zip, the script

  // Missing, not an archive, a folder: nothing opens.
  zip_test::WriteBytes(In(folder, "text.txt"), reinterpret_cast<const unsigned char*>("PK"), 2);
  for (const std::string& other : {In(folder, "missing.zip"), In(folder, "text.txt"),
                                   folder.path()}) {
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(other));
    EXPECT_FALSE(zip->isOpen()) << other;
    EXPECT_TRUE(zip->getPaths().empty());
  }
}

}  // namespace

namespace {

// The files directly in the folder, by name.
std::vector<std::string> FileNames(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A save begun before the last entries exist ends with the archive a single save writes; a
// change to an entry already written, a cancel or a dropped archive leave the file as it was.
TEST(ZipBuffer, SaveBegunAheadEndsLikeAWholeSaveOrLeavesTheFile) {
  ScratchFolder folder;
  const std::string path = In(folder, "in.zip");
  const auto made = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("[Content_Types].xml", "<Types/>" * 40, zipfile.ZIP_DEFLATED)
    z.writestr("media/big.bin", bytes(range(256)) * 36000, zipfile.ZIP_STORED)  # copied in steps
    z.writestr("word/document.xml", "<w>" + "text " * 3000 + "</w>", zipfile.ZIP_DEFLATED)
)",
                              path);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::vector<unsigned char> original = zip_test::ReadBytes(path);

  // The whole save and the save in two steps, each from the same source.
  const auto signLike = [&](CZipBuffer& zip) {
    AddText(zip, "[Content_Types].xml", "<Types><New/></Types>");
    zip.removeFile("word/document.xml");
    AddText(zip, "origin.sigs", "");
  };
  {
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(path));
    signLike(*zip);
    AddText(*zip, "sig1.xml", "<Signature/>");
    ASSERT_TRUE(zip->saveToFile(folder.wide("whole.zip")));
  }
  {
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(path));
    signLike(*zip);
    ASSERT_TRUE(zip->beginSaveToFile(folder.wide("ahead.zip")));
    AddText(*zip, "sig1.xml", "<Signature/>");
    ASSERT_TRUE(zip->finishSaveToFile());
    EXPECT_FALSE(zip->finishSaveToFile());  // once only
  }
  // Python checks every CRC against the data and lists how each entry is stored.
  const char* listing = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(z.testzip())
    for i in z.infolist():
        print(i.filename, i.compress_type, i.CRC, i.compress_size, i.file_size, i.header_offset)
)";
  const auto whole = RunPython(folder, listing, In(folder, "whole.zip"));
  const auto ahead = RunPython(folder, listing, In(folder, "ahead.zip"));
  ASSERT_EQ(ahead.exitCode, 0) << ahead.output;
  EXPECT_EQ(ahead.output, whole.output);
  EXPECT_EQ(ahead.output.rfind("None\n[Content_Types].xml 8 ", 0), 0u) << ahead.output;
  EXPECT_NE(ahead.output.find("\nsig1.xml 8 "), std::string::npos) << ahead.output;

  // Entries written ahead may not change; the target and its folder stay as they were.
  const std::vector<std::function<void(CZipBuffer&)>> changes = {
      [](CZipBuffer& zip) { AddText(zip, "media/big.bin", "replaced"); },
      [](CZipBuffer& zip) { zip.removeFile("[Content_Types].xml"); },
      [](CZipBuffer& zip) { zip.move("word/document.xml", "word/other.xml"); },
      [](CZipBuffer& zip) { zip.cancelSaveToFile(); },
      [](CZipBuffer& zip) { zip.close(); },
  };
  const std::vector<std::string> files = FileNames(folder);
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(path));
    ASSERT_TRUE(zip->beginSaveToFile(NSStringExt::Utf8ToWide(path)));
    changes[i](*zip);
    EXPECT_FALSE(zip->finishSaveToFile());
    EXPECT_TRUE(zip_test::ReadBytes(path) == original);
    EXPECT_EQ(FileNames(folder), files);
  }
  {
    // Damage found while the save is under way: the damaged entry was already copied as it is
    // stored, but the save still fails.
    std::vector<unsigned char> damaged = original;
    const size_t document =
        std::string(damaged.begin(), damaged.end()).find("word/document.xml") + 17;
    damaged[document + 30] ^= 0x01;
    zip_test::WriteBytes(In(folder, "damaged.zip"), damaged.data(), damaged.size());
    const auto zip = CZipBuffer::overFile(folder.wide("damaged.zip"));
    ASSERT_TRUE(zip->beginSaveToFile(folder.wide("damaged.zip")));
    EXPECT_FALSE(zip->readFile("word/document.xml", [](const unsigned char*, size_t) {
      return true;
    }));
    EXPECT_FALSE(zip->finishSaveToFile());
    EXPECT_TRUE(zip_test::ReadBytes(In(folder, "damaged.zip")) == damaged);
    std::filesystem::remove(In(folder, "damaged.zip"));
  }
  {
    // Dropped between the steps.
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(path));
    ASSERT_TRUE(zip->beginSaveToFile(NSStringExt::Utf8ToWide(path)));
  }
  EXPECT_TRUE(zip_test::ReadBytes(path) == original);
  EXPECT_EQ(FileNames(folder), files);
  CZipBuffer empty;
  EXPECT_FALSE(empty.finishSaveToFile());  // nothing begun
}

namespace {

// many.zip in the folder, made by Python: entries "e/0" to "e/<count - 1>", each holding its
// number. Its path, or empty when it could not be made.
std::string NumberedArchive(const ScratchFolder& folder, int count) {
  const std::string path = In(folder, "many.zip");
  const auto made = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(int(sys.argv[2])):
        z.writestr("e/%d" % i, str(i))
)", path + " " + std::to_string(count));
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return made.exitCode == 0 ? path : std::string();
}

// Zip64 entry counts: an archive of more entries than the plain end record counts is read and
// saved with one more entry; Python's zipfile checks the result, and our reader reads it back.
TEST(ZipBuffer, ArchivesOfMoreThan65535EntriesAreReadAndSavedAsZip64) {
  ScratchFolder folder;
  const std::string source = NumberedArchive(folder, 70000), saved = In(folder, "saved.zip");
  ASSERT_FALSE(source.empty());
  {
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(source));
    ASSERT_TRUE(zip->isOpen());
    EXPECT_EQ(zip->getPaths().size(), 70000u);
    EXPECT_EQ(EntryText(*zip, "e/69999"), "69999");
    AddText(*zip, "added.xml", "<added/>");
    ASSERT_TRUE(zip->saveToFile(NSStringExt::Utf8ToWide(saved)));
  }
  const auto judged = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(len(z.namelist()), z.read("e/69999").decode(), z.read("added.xml").decode(), z.testzip())
)", saved);
  EXPECT_EQ(judged.output, "70001 69999 <added/> None\n");

  const auto again = CZipBuffer::overFile(NSStringExt::Utf8ToWide(saved));
  ASSERT_TRUE(again->isOpen());
  EXPECT_EQ(again->getPaths().size(), 70001u);
  EXPECT_EQ(EntryText(*again, "e/0"), "0");
  EXPECT_EQ(EntryText(*again, "added.xml"), "<added/>");
}

// Zip64 sizes and offsets: an entry of 4 GiB + 16 zero bytes (a hole on disk) is copied as
// stored from a source archive, past the entry cap, and an entry is added after it. Python's
// zipfile reads the sizes and checks every CRC; our reader reads both entries back.
TEST(ZipBuffer, AnEntryLargerThan4GiBIsSavedAsZip64) {
  ScratchFolder folder;
  const uint64_t size = (uint64_t(1) << 32) + 16;
  const std::string source = In(folder, "big.zip"), saved = In(folder, "saved.zip");
  // 3387945405 is the CRC-32 of that many zero bytes; Python's testzip below checks it.
  const auto made = RunPython(folder, R"(
import struct, sys
size, crc, name = (1 << 32) + 16, 3387945405, b"big.bin"
extra = struct.pack("<HHQQ", 1, 16, size, size)
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                    len(name), len(extra)) + name + extra
with open(sys.argv[1], "wb") as f:
    f.write(local)
    f.seek(len(local) + size)
    offset = f.tell()
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 45, 0, 0, 0, 0, crc, 0xFFFFFFFF,
                          0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
    f.write(central)
    end64 = f.tell()
    f.write(struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, 1, 1, len(central), offset))
    f.write(struct.pack("<IIQI", 0x07064b50, 0, end64, 1))
    f.write(struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central), 0xFFFFFFFF, 0))
)", source);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // The copy keeps the source's hole; a file system without holes needs the space twice.
  const auto allocated = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_blocks) * 512 : ~uint64_t(0);
  };
  if (allocated(source) > size / 2 &&
      std::filesystem::space(folder.path()).available < 2 * size + (uint64_t(1) << 30))
    GTEST_SKIP() << "the temporary file system keeps no holes and lacks 9 GiB of free space";
  {
    const auto zip = CZipBuffer::overFile(NSStringExt::Utf8ToWide(source));
    ASSERT_TRUE(zip->isOpen());
    EXPECT_EQ(zip->getPaths(), std::vector<std::string>{"big.bin"});
    AddText(*zip, "after.xml", "<after/>");
    ASSERT_TRUE(zip->saveToFile(NSStringExt::Utf8ToWide(saved)));
  }
  if (allocated(source) < size / 2) {
    EXPECT_LT(allocated(saved), uint64_t(64) << 20) << "the hole was written out";
  }
  const auto judged = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    big, after = z.getinfo("big.bin"), z.getinfo("after.xml")
    print(big.file_size, big.compress_size, big.CRC, after.header_offset > (1 << 32))
    print(z.read("after.xml").decode(), z.testzip())
)", saved);
  EXPECT_EQ(judged.output, std::to_string(size) + " " + std::to_string(size) +
                               " 3387945405 True\n<after/> None\n");

  const auto again = CZipBuffer::overFile(NSStringExt::Utf8ToWide(saved));
  ASSERT_TRUE(again->isOpen());
  EXPECT_EQ(EntryText(*again, "after.xml"), "<after/>");
  again->setMaxEntrySize(size);
  uint64_t read = 0;
  bool zeros = true;
  std::vector<unsigned char> zero;
  EXPECT_TRUE(again->readFile("big.bin", [&](const unsigned char* data, size_t length) {
    read += length;
    if (zero.size() < length) zero.resize(length);
    zeros = zeros && std::memcmp(data, zero.data(), length) == 0;
    return true;
  }));  // the CRC is checked at the end
  EXPECT_EQ(read, size);
  EXPECT_TRUE(zeros);
}

}  // namespace

namespace {

// 100,000 entries: every one is found by name, renamed and removed, and the archive saved,
// in work proportional to the count. A scan per lookup would make this some 10^10 name
// comparisons, which the watchdog turns into a failure.
TEST(ZipBuffer, AHundredThousandEntriesAreLookedUpWithoutScanning) {
  ScratchFolder folder;
  const std::string source = NumberedArchive(folder, 100000);
  ASSERT_FALSE(source.empty());
  const std::vector<unsigned char> bytes = zip_test::ReadBytes(source);
  const auto lookUpEveryEntry = [&] {
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    ASSERT_TRUE(zip.isOpen()) << zip.openError();
    const std::vector<std::string> names = zip.getPaths();
    ASSERT_EQ(names.size(), 100000u);
    size_t found = 0;
    for (size_t i = 0; i < names.size(); ++i)
      found += zip.hasFile(names[i]) && EntryText(zip, names[i]) == names[i].substr(2);
    EXPECT_EQ(found, names.size());
    for (int i = 0; i < 100000; i += 2)
      zip.move("e/" + std::to_string(i), "m/" + std::to_string(i));
    for (int i = 1; i < 100000; i += 4) zip.removeFile("e/" + std::to_string(i));
    EXPECT_FALSE(zip.hasFile("e/0"));
    EXPECT_FALSE(zip.hasFile("e/1"));
    EXPECT_EQ(EntryText(zip, "m/99998"), "99998");
    EXPECT_EQ(EntryText(zip, "e/99999"), "99999");
    const std::vector<std::string> under = {"m/99990", "m/99992", "m/99994", "m/99996", "m/99998"};
    EXPECT_EQ(zip.getPathsUnder("m/9999"), under);
    unsigned char* data = nullptr;
    unsigned int length = 0;
    ASSERT_TRUE(zip.save(data, length));
    std::unique_ptr<unsigned char[]> owner(data);
    zip_test::WriteBytes(In(folder, "saved.zip"), data, length);
  };
  kel_test::FinishesWithin(120, lookUpEveryEntry, "100,000 lookups");
  const auto judged = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    print(len(names), names[0], names[1], names[-1], z.read("m/99998").decode())
)", In(folder, "saved.zip"));
  // Renamed entries keep their places; removed ones leave none.
  EXPECT_EQ(judged.output, "75000 m/0 m/2 e/99999 99998\n");
}

// All reads of one archive together decode at most the total bound: entries past it read as
// missing, undamaged, and the save still copies every one of them as stored.
TEST(ZipBuffer, ReadsOfOneArchiveDecodeAtMostTheTotalBound) {
  ScratchFolder folder;
  const std::string source = In(folder, "zeros.zip");
  const auto made = RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for i in range(24):
        z.writestr("zeros/%d.bin" % i, bytes(32 << 20))
)", source);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::vector<unsigned char> bytes = zip_test::ReadBytes(source);
  ASSERT_LT(bytes.size(), 2u << 20);
  EXPECT_EQ(CZipBuffer::defaultMaxTotalSize(bytes.size()), uint64_t(512) << 20);

  const auto zip =
      CZipBuffer::overBorrowedBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
  uint64_t decoded = 0;
  size_t read = 0;
  for (const std::string& name : zip->getPaths())
    read += zip->readFile(name, [&](const unsigned char*, size_t size) {
      decoded += size;
      return true;
    });
  EXPECT_EQ(read, 16u);
  EXPECT_EQ(decoded, uint64_t(512) << 20);
  unsigned char* data = nullptr;
  unsigned int length = 0;
  ASSERT_TRUE(zip->save(data, length));
  std::unique_ptr<unsigned char[]> owner(data);
  zip_test::WriteBytes(In(folder, "saved.zip"), data, length);
  const auto compared = RunPython(folder, R"(
import sys, zipfile
def entries(path):
    with zipfile.ZipFile(path) as z:
        return [(i.filename, i.CRC, i.compress_size, i.file_size) for i in z.infolist()]
print(entries(sys.argv[1]) == entries(sys.argv[2]), len(entries(sys.argv[2])))
)", source + " " + In(folder, "saved.zip"));
  EXPECT_EQ(compared.output, "True 24\n");

  // An entry that getFile keeps counts once, however often it is asked for.
  CZipBuffer kept(bytes.data(), static_cast<unsigned int>(bytes.size()));
  kept.setMaxTotalSize(40 << 20);
  EXPECT_EQ(EntryText(kept, "zeros/0.bin").size(), 32u << 20);
  EXPECT_EQ(EntryText(kept, "zeros/0.bin").size(), 32u << 20);
  EXPECT_TRUE(kept.readFile("zeros/0.bin", [](const unsigned char*, size_t) { return true; }));
  EXPECT_EQ(EntryText(kept, "zeros/1.bin"), "<missing>");
}

}  // namespace
