/*
 * Runs the archive class against real zip files, some written by Python's zipfile, which can
 * produce names and modes that an ordinary packer would not, and some written by the class and
 * then checked by Python. Each test builds its input in scratch folders, makes the calls, then
 * compares the tree on disk or the returned bytes with literal values. The integer answers read
 * backwards from a bool: 0 is success or yes, 1 is failure or no. The hostile script feeds both
 * the extraction test and the loading test, so a changed entry there touches the expectations of
 * both.
 */
#include "tessel/DovoviUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <kel_test/SaverChecks.h>
#include <kel_test/WriteFaults.h>

#include "ZipTestSupport.h"

namespace {

using zip_test::In;
using zip_test::RunPython;

// A file that cannot be opened gives an empty string, so a missing file shows up as a content
// mismatch and not as an error here.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file and link below `root`, relative, sorted.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> names;
  // The iterator does not descend into linked folders, so what lies behind a link is not listed.
  // is_directory() does follow links, which is why is_symlink() is asked too: without it a link to
  // a folder would drop out of the list.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (!entry.is_directory() || entry.is_symlink())
      names.push_back(entry.path().lexically_relative(root).generic_string());
  // Directory order is unspecified; sorting by bytes lets the tests compare with a literal list,
  // where '[' comes before 'w'.
  std::sort(names.begin(), names.end());
  return names;
}

// create_system 3 marks an entry as made on Unix, where the upper 16 bits of external_attr hold
// the file mode; 0o120777 makes "link" a symbolic link whose data is its target. In this raw
// string Python still reads the escapes, so "..\\evil4.txt" is stored with a single backslash.
constexpr const char* kHostileArchiveScript = R"(
import sys, zipfile
def add(z, name, data, unix_mode=None):
    info = zipfile.ZipInfo(name)
    if unix_mode is not None:
        info.create_system = 3
        info.external_attr = unix_mode << 16
    z.writestr(info, data)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    add(z, "good.txt", "good")
    add(z, "../evil1.txt", "x")
    add(z, "/tmp/tessel-evil2.txt", "x")
    add(z, "C:/evil3.txt", "x")
    add(z, "..\\evil4.txt", "x")
    add(z, "sub/../../evil5.txt", "x")
    add(z, "\\\\server\\evil6.txt", "x")
    add(z, "c:evil7.txt", "x")
    add(z, "link", "/etc", 0o120777)
    add(z, "planted/x.txt", "x")
    add(z, "sub/./ok.txt", "ok")
    add(z, "sub\\win.txt", "win")
    add(z, "big.bin", "z" * 5000)
    add(z, "dir/", "")
)";

TEST(DovoviUtils, ExtractionRefusesEscapingEntriesAndKeepsTheRest) {
  ScratchFolder folder;
  const auto made = RunPython(folder, kHostileArchiveScript, In(folder, "h.zip"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // A link planted in the target before extraction must not be written through.
  std::filesystem::create_directories(In(folder, "outside"));
  // The target sits one level down in box, so that "../evil1.txt" and "sub/../../evil5.txt" would
  // both land in box, where the tree comparison sees them.
  std::filesystem::create_directories(In(folder, "box/out"));
  std::filesystem::create_directory_symlink(In(folder, "outside"), In(folder, "box/out/planted"));

  CDovoviUtils utils;
  // With a cap of 1000 bytes, the 5000 bytes of big.bin are refused while the small entries pass.
  utils.SetMaxEntrySize(1000);
  // Refused entries turn the answer into 1 even though the good ones are extracted, so 1 does not
  // mean that nothing was written.
  EXPECT_EQ(utils.ExtractToDirectory(folder.wide("h.zip"), folder.wide("box/out")), 1);

  // "sub/./ok.txt" and "sub\win.txt" both end up under out/sub, the backslash taken as a
  // separator. out/planted is the test's own link, and the empty folder "dir/" would not show
  // because Tree lists no folders.
  EXPECT_EQ(Tree(In(folder, "box")),
            (std::vector<std::string>{"out/good.txt", "out/planted", "out/sub/ok.txt",
                                      "out/sub/win.txt"}));
  // "planted/x.txt" would arrive here if extraction went through the planted link.
  EXPECT_TRUE(std::filesystem::is_empty(In(folder, "outside")));
  // An absolute entry name would land outside the scratch folder, where Tree does not look.
  EXPECT_FALSE(std::filesystem::exists("/tmp/tessel-evil2.txt"));
  EXPECT_FALSE(std::filesystem::exists(In(folder, "evil1.txt")));
  EXPECT_FALSE(std::filesystem::exists(In(folder, "box/evil5.txt")));
  EXPECT_EQ(FileText(In(folder, "box/out/good.txt")), "good");
}

TEST(DovoviUtils, CompressedFolderPassesPythonsCheckAndExtractsBack) {
  ScratchFolder folder;
  std::filesystem::create_directories(In(folder, "src/word/_rels"));
  std::filesystem::create_directories(In(folder, "src/empty"));
  std::ofstream(In(folder, "src/[Content_Types].xml")) << "<Types/>";
  std::ofstream(In(folder, "src/word/document.xml")) << "<w:document/>";
  std::ofstream(In(folder, "src/word/_rels/\xC3\xA9.rels")) << "rels";
  // A link out of the folder being packed; neither the link nor the text behind it may appear in
  // the listing below.
  std::filesystem::create_symlink("/etc/passwd", In(folder, "src/secret"));

  CDovoviUtils utils;
  ASSERT_EQ(
      utils.CompressFileOrDirectory(folder.wide("src"), folder.wide("out.zip"), true, 8, -1, false),
      0);
  // Python reads the archive as an independent judge, so an error shared by the class's own writer
  // and reader would still show.
  const auto tested = zip_test::PythonZipfileTest(In(folder, "out.zip"));
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  const auto listed = RunPython(folder, zip_test::kListArchiveScript, In(folder, "out.zip"));
  // The last field is the content in hex: 72656c73 is "rels". Names start below src, and the empty
  // folder has an entry of its own with a trailing slash and no bytes.
  EXPECT_EQ(listed.output,
            "[Content_Types].xml|8|3c54797065732f3e\n"
            "empty/|8|\n"
            "word/_rels/\xC3\xA9.rels|8|72656c73\n"
            "word/document.xml|8|3c773a646f63756d656e742f3e\n");

  ASSERT_EQ(utils.ExtractToDirectory(folder.wide("out.zip"), folder.wide("back")), 0);
  EXPECT_EQ(Tree(In(folder, "back")),
            (std::vector<std::string>{"[Content_Types].xml", "word/_rels/\xC3\xA9.rels",
                                      "word/document.xml"}));
  // Tree leaves folders out, so the empty one needs its own check.
  EXPECT_TRUE(std::filesystem::is_directory(In(folder, "back/empty")));

  // A single file becomes one entry under its own name.
  ASSERT_EQ(
      utils.CompressFileOrDirectory(folder.wide("src/word/document.xml"), folder.wide("one.zip")),
      0);
  unsigned char* data = nullptr;
  unsigned long length = 0;
  ASSERT_EQ(utils.LoadFileFromArchive(folder.wide("one.zip"), L"document.xml", &data, length), 0);
  // The text is taken by length, so the test does not count on a terminating zero after the data.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "<w:document/>");
  // The buffer belongs to the caller and is released with delete[].
  delete[] data;
  EXPECT_EQ(utils.CompressFileOrDirectory(folder.wide("missing"), folder.wide("x.zip")), 1);
  EXPECT_FALSE(std::filesystem::exists(In(folder, "x.zip")));
}

// Extraction while the disk fills at several points, and into a read-only folder: it answers
// failure, and every entry it leaves is whole (an entry cut short is removed).
TEST(DovoviUtils, ExtractionUnderTheWriteFaultsLeavesOnlyWholeEntries) {
  ScratchFolder source;
  const std::string big(30000, 'b');
  source.Write("a.txt", "small");
  source.Write("sub/big.bin", big);
  ScratchFolder archive;
  ASSERT_EQ(CDovoviUtils().CompressFileOrDirectory(source.wide(), archive.wide("in.zip")), 0);
  // The limits cut at different places: 0 stops the first byte, 3 cuts the five bytes of "small",
  // 4096 lets a.txt through but cuts big.bin, and 29999 is one byte short of big.bin. The value -1
  // selects the read-only folder instead.
  for (const long long limit : {0LL, 3LL, 4096LL, static_cast<long long>(big.size()) - 1, -1LL}) {
    SCOPED_TRACE(limit < 0 ? std::string("read-only folder")
                           : "file-size limit " + std::to_string(limit));
    ScratchFolder target;
    if (limit < 0)
      std::filesystem::permissions(
          target.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    limits.obeyFolderPermissions = limit < 0;
    // The limits are meant for this one call, so it runs in a child and the test process goes on
    // without them. The lambda folds every nonzero answer into 1.
    const int answer = kel_test::RunCallInChild(
        [&] {
          return CDovoviUtils().ExtractToDirectory(archive.wide("in.zip"), target.wide()) == 0 ? 0
                                                                                               : 1;
        },
        limits);
    std::filesystem::permissions(target.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(answer, 1);
    // An empty folder passes, as nothing cut is left in it. Any name other than a.txt must hold
    // all 30000 bytes, so a leftover partial file under another name fails too.
    for (const std::string& name : Tree(target.path())) {
      const std::string bytes = FileText(target.path() + "/" + name);
      EXPECT_TRUE(bytes == (name == "a.txt" ? "small" : big)) << "a cut entry is left: " << name;
    }
  }
}

TEST(DovoviUtils, CompressionReplacesALinkedArchiveAndNothingInAReadOnlyFolder) {
  ScratchFolder source;
  source.Write("a.txt", "text");
  // Turns the 0 of success into true, the form in which both helpers below take a save.
  const auto compress = [&](const std::string& target) {
    return CDovoviUtils().CompressFileOrDirectory(source.wide(), NSStringExt::Utf8ToWide(target)) ==
           0;
  };
  kel_test::ExpectSaveFollowsLink("out.zip", compress, [](const std::string& saved) {
    // These four bytes open a zip's first local file header, so the saved file is an archive with
    // at least one entry.
    EXPECT_EQ(saved.compare(0, 4, "PK\x03\x04"), 0);
  });
  kel_test::ExpectSaveRefusedInReadOnlyFolder("out.zip", compress);
}

TEST(DovoviUtils, LoadsAndFindsEntriesOfArchivesOnly) {
  ScratchFolder folder;
  const auto made = RunPython(folder, kHostileArchiveScript, In(folder, "h.zip"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::ofstream(In(folder, "plain.txt")) << "not a zip";

  CDovoviUtils utils;
  utils.SetMaxEntrySize(1000);
  EXPECT_EQ(utils.IsArchive(folder.wide("h.zip")), 0);
  EXPECT_EQ(utils.IsArchive(folder.wide("plain.txt")), 1);
  EXPECT_EQ(utils.IsArchive(folder.wide("missing.zip")), 1);
  // Entries are found by the name as stored, "./" included, although extraction writes this one to
  // sub/ok.txt.
  EXPECT_EQ(utils.IsFileExistInArchive(folder.wide("h.zip"), L"sub/./ok.txt"), 0);
  // The lookup is case-sensitive: the entry is "good.txt".
  EXPECT_EQ(utils.IsFileExistInArchive(folder.wide("h.zip"), L"GOOD.TXT"), 1);

  struct {
    const wchar_t* entry;
    int result;
    const char* text;
  } cases[] = {{L"good.txt", 0, "good"}, {L"big.bin", 1, ""}, {L"none", 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both outputs start with stale values, so a failing call has to clear the pointer itself; if
    // it did not, the delete[] below would be handed the address of folder.
    unsigned char* data = reinterpret_cast<unsigned char*>(&folder);
    unsigned long length = 99;
    EXPECT_EQ(utils.LoadFileFromArchive(folder.wide("h.zip"), c.entry, &data, length), c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), data ? length : 0), c.text);
    delete[] data;
  }
  // Heads are read past the entry cap: only their own bytes are decoded.
  struct {
    const wchar_t* entry;
    size_t count;
    int result;
    std::string head;
  } heads[] = {{L"big.bin", 4, 0, "zzzz"},
               {L"good.txt", 100, 0, "good"},
               {L"good.txt", 0, 0, ""},
               {L"none", 4, 1, ""}};
  // A count past the end gives what there is: 100 asked of good.txt yields its four bytes. A count
  // of 0 succeeds with an empty head, while a missing entry fails even though its head is empty as
  // well.
  for (const auto& h : heads) {
    SCOPED_TRACE(h.head);
    // Starts non-empty to show that the call replaces the old text on failure too.
    std::string head = "stale";
    EXPECT_EQ(utils.LoadFileHeadFromArchive(folder.wide("h.zip"), h.entry, h.count, head),
              h.result);
    EXPECT_EQ(head, h.head);
  }
  std::string head = "stale";
  EXPECT_EQ(utils.LoadFileHeadFromArchive(folder.wide("plain.txt"), L"good.txt", 4, head), 1);
  EXPECT_EQ(head, "");
  // The flag is set and read without an object, so the value outlives this test's utils.
  CDovoviUtils::SetAddonFlag(2);
  EXPECT_EQ(CDovoviUtils::GetAddonFlag(), 2);
}

// An archive holding two entries of one name is none to any of these calls: nothing is
// extracted from it, nor read.
TEST(DovoviUtils, AnArchiveOfTwoEntriesOfOneNameIsRefused) {
  ScratchFolder folder;
  // zipfile warns about the repeated name but still writes both entries; the filter keeps that
  // warning out of the output.
  const auto made = RunPython(folder, R"(
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("a.txt", "first")
    z.writestr("a.txt", "second")
)", In(folder, "twice.zip"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  CDovoviUtils utils;
  EXPECT_EQ(utils.IsArchive(folder.wide("twice.zip")), 1);
  EXPECT_EQ(utils.IsFileExistInArchive(folder.wide("twice.zip"), L"a.txt"), 1);
  unsigned char* data = nullptr;
  unsigned long length = 0;
  EXPECT_EQ(utils.LoadFileFromArchive(folder.wide("twice.zip"), L"a.txt", &data, length), 1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(utils.ExtractToDirectory(folder.wide("twice.zip"), folder.wide("out"), nullptr, 0), 1);
  // Looks for the entry and not for the folder, so whether "out" itself gets created is left open.
  EXPECT_FALSE(std::filesystem::exists(In(folder, "out/a.txt")));
}

}  // namespace
