#include "tessel/DovoviUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ZipTestSupport.h"

namespace {

using zip_test::RunPython;
using zip_test::ScratchFolder;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file and link below `root`, relative, sorted.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (!entry.is_directory() || entry.is_symlink())
      names.push_back(entry.path().lexically_relative(root).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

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
  ScratchFolder folder("extract_hostile");
  const auto made = RunPython(folder, kHostileArchiveScript, folder.Path("h.zip"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // A link planted in the target before extraction must not be written through.
  std::filesystem::create_directories(folder.Path("outside"));
  std::filesystem::create_directories(folder.Path("box/out"));
  std::filesystem::create_directory_symlink(folder.Path("outside"), folder.Path("box/out/planted"));

  CDovoviUtils utils;
  utils.SetMaxEntrySize(1000);
  EXPECT_EQ(utils.ExtractToDirectory(folder.WidePath("h.zip"), folder.WidePath("box/out")), 1);

  EXPECT_EQ(Tree(folder.Path("box")),
            (std::vector<std::string>{"out/good.txt", "out/planted", "out/sub/ok.txt",
                                      "out/sub/win.txt"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("outside")));
  EXPECT_FALSE(std::filesystem::exists("/tmp/tessel-evil2.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("evil1.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("box/evil5.txt")));
  EXPECT_EQ(FileText(folder.Path("box/out/good.txt")), "good");
}

TEST(DovoviUtils, CompressedFolderPassesPythonsCheckAndExtractsBack) {
  ScratchFolder folder("compress");
  std::filesystem::create_directories(folder.Path("src/word/_rels"));
  std::filesystem::create_directories(folder.Path("src/empty"));
  std::ofstream(folder.Path("src/[Content_Types].xml")) << "<Types/>";
  std::ofstream(folder.Path("src/word/document.xml")) << "<w:document/>";
  std::ofstream(folder.Path("src/word/_rels/\xC3\xA9.rels")) << "rels";
  std::filesystem::create_symlink("/etc/passwd", folder.Path("src/secret"));

  CDovoviUtils utils;
  ASSERT_EQ(utils.CompressFileOrDirectory(folder.WidePath("src"), folder.WidePath("out.zip"), true,
                                          8, -1, false),
            0);
  const auto tested = zip_test::PythonZipfileTest(folder.Path("out.zip"));
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  const auto listed = RunPython(folder, zip_test::kListArchiveScript, folder.Path("out.zip"));
  EXPECT_EQ(listed.output,
            "[Content_Types].xml|8|3c54797065732f3e\n"
            "empty/|8|\n"
            "word/_rels/\xC3\xA9.rels|8|72656c73\n"
            "word/document.xml|8|3c773a646f63756d656e742f3e\n");

  ASSERT_EQ(utils.ExtractToDirectory(folder.WidePath("out.zip"), folder.WidePath("back")), 0);
  EXPECT_EQ(Tree(folder.Path("back")),
            (std::vector<std::string>{"[Content_Types].xml", "word/_rels/\xC3\xA9.rels",
                                      "word/document.xml"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("back/empty")));

  // A single file becomes one entry under its own name.
  ASSERT_EQ(utils.CompressFileOrDirectory(folder.WidePath("src/word/document.xml"),
                                          folder.WidePath("one.zip")),
            0);
  unsigned char* data = nullptr;
  unsigned long length = 0;
  ASSERT_EQ(utils.LoadFileFromArchive(folder.WidePath("one.zip"), L"document.xml", &data, length),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "<w:document/>");
  delete[] data;
  EXPECT_EQ(utils.CompressFileOrDirectory(folder.WidePath("missing"), folder.WidePath("x.zip")), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("x.zip")));
}

TEST(DovoviUtils, LoadsAndFindsEntriesOfArchivesOnly) {
  ScratchFolder folder("load");
  const auto made = RunPython(folder, kHostileArchiveScript, folder.Path("h.zip"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::ofstream(folder.Path("plain.txt")) << "not a zip";

  CDovoviUtils utils;
  utils.SetMaxEntrySize(1000);
  EXPECT_EQ(utils.IsArchive(folder.WidePath("h.zip")), 0);
  EXPECT_EQ(utils.IsArchive(folder.WidePath("plain.txt")), 1);
  EXPECT_EQ(utils.IsArchive(folder.WidePath("missing.zip")), 1);
  EXPECT_EQ(utils.IsFileExistInArchive(folder.WidePath("h.zip"), L"sub/./ok.txt"), 0);
  EXPECT_EQ(utils.IsFileExistInArchive(folder.WidePath("h.zip"), L"GOOD.TXT"), 1);

  struct {
    const wchar_t* entry;
    int result;
    const char* text;
  } cases[] = {{L"good.txt", 0, "good"}, {L"big.bin", 1, ""}, {L"none", 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char* data = reinterpret_cast<unsigned char*>(&folder);
    unsigned long length = 99;
    EXPECT_EQ(utils.LoadFileFromArchive(folder.WidePath("h.zip"), c.entry, &data, length),
              c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), data ? length : 0), c.text);
    delete[] data;
  }
  CDovoviUtils::SetAddonFlag(2);
  EXPECT_EQ(CDovoviUtils::GetAddonFlag(), 2);
}

}  // namespace
