// The page's plugin list, and user plugins installed from archives and removed.
// Archives are made by Python's zipfile (hostile ones patched by hand); Python's json
// judges the list.
#include "bridge/PluginCatalog.h"

#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <tessel/File.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Braces included, this is 38 characters long; the uninstall step below relies on that length.
const char kGuid[] = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// Runs a Python program with the scratch folder as its working folder.
void Python(const fs::path& folder, const std::string& program) {
  // The temporary stream closes at the end of the statement, so the whole script is on disk before
  // Python starts.
  const fs::path script = folder / "make.py";
  std::ofstream(script) << program;
  // Error output is joined to the normal output, so a Python traceback shows up in the failure
  // message.
  const kel_test::CommandResult r =
      kel_test::RunCommand("cd '" + folder.string() + "' && python3 make.py 2>&1");
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

// The quotes carry a backslash because the text is pasted into a single-quoted Python string,
// where \" becomes a plain quote. Written straight to a file it would not be valid JSON.
std::string PluginConfig(const std::string& guid) {
  return "{\\\"name\\\":\\\"P\\\",\\\"guid\\\":\\\"kel." + guid + "\\\",\\\"variations\\\":[]}";
}

class PluginFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user folder is left out on purpose of the setup: an install has to create it itself.
    fs::create_directories(root / "system");
    fs::create_directories(outside);
  }
  CPluginCatalog Catalog() {
    CPluginCatalog c;
    c.systemPluginsPath = (root / "system").wstring();
    c.userPluginsPath = (root / "user").wstring();
    return c;
  }
  // Binary mode keeps carriage returns and the byte order mark exactly as the test wrote them.
  void Plugin(const std::string& folder, const std::string& sub, const std::string& config) {
    fs::create_directories(root / folder / sub);
    std::ofstream(root / folder / sub / "config.json", std::ios::binary) << config;
  }
  // Every file below the scratch folder except the archives and the script.
  std::vector<std::string> FilesOutsideUser() {
    std::vector<std::string> files;
    // Folders do not count, only what lies in them. A path is below the user folder when that
    // folder's path is found at position 0, so any other position, or none, keeps the entry.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.Path()))
      if (!entry.is_directory() && entry.path().extension() != ".zip" &&
          entry.path().filename() != "make.py" &&
          entry.path().string().find((root / "user").string()) != 0)
        files.push_back(fs::relative(entry.path(), scratch.Path()).string());
    return files;
  }

  // Members are initialised in the order of declaration, so scratch has to stay above the two
  // paths built from it.
  kel_test::TempFolder scratch{"kel-plugin-folders"};
  const fs::path root = scratch.Path() / "plugins";
  const fs::path outside = scratch.Path() / "outside";
};

TEST_F(PluginFoldersTest, ThePageListHasOneBlockPerFolderWithoutLineBreaks) {
  Plugin("system", "a", "\xEF\xBB\xBF{\r\n \"guid\":\"kel.{A}\",\n \"name\":\"A\"\r\n}\n");
  Plugin("system", "b",
         R"({"guid":"kel.{E}","initDataType":"desktop-external","name":"Cloud"})");
  Plugin("system", "c",
         R"({"guid":"kel.{C1}","initDataType":"desktop","initData":"encryption","cryptoMode":"2"})");
  Plugin("user", "d",
         R"({"guid":"kel.{C2}","initDataType":"desktop","initData":"encryption","cryptoMode":"2"})");
  Plugin("user", "e",
         R"({"guid":"kel.{C3}","initDataType":"desktop","initData":"encryption","cryptoMode":"3"})");
  Plugin("user", "f", "no object");
  CPluginCatalog c = Catalog();
  // With mode 2 and an exclusive list, C1 stays. C2 has the same mode but comes later, and C3 has
  // mode 3, so both drop out. The external plugin E and the text without an object are not listed
  // either, which leaves the user block present but empty.
  c.cryptoMode = 2;
  const std::string sys = "file://" + (root / "system").string() + "/";
  const std::string user = "file://" + (root / "user").string() + "/";
  const std::string json = c.GetPluginsJson(true);
  // The byte order mark, carriage returns and line feeds of the first configuration are gone,
  // while the spaces that followed the line breaks remain.
  EXPECT_EQ(json, "[{ \"url\" : \"" + sys + "\", \"pluginsData\" : [{ \"guid\":\"kel.{A}\", "
                  "\"name\":\"A\"},{\"guid\":\"kel.{C1}\",\"initDataType\":\"desktop\","
                  "\"initData\":\"encryption\",\"cryptoMode\":\"2\"}] }, { \"url\" : \"" + user +
                  "\", \"pluginsData\" : [] }]");
  // A real JSON parser must also accept the text: two blocks, with two plugins in the first.
  std::ofstream(scratch.Path() / "list.json") << json;
  EXPECT_EQ(kel_test::RunCommand("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                                 "print(len(d), len(d[0][\"pluginsData\"]))' '" +
                                 (scratch.Path() / "list.json").string() + "'")
                .output,
            "2 2\n");
  // Not exclusive: every encryption plugin is listed.
  EXPECT_EQ(Catalog().GetPluginsJson(false).find("kel.{C3}") != std::string::npos, true);
}

TEST_F(PluginFoldersTest, AnArchiveInstallsUnderItsGuidListsAndUninstalls) {
  Python(scratch.Path(),
         "import zipfile\n"
         "z = zipfile.ZipFile('good.zip', 'w')\n"
         "z.writestr('config.json', '" + PluginConfig(kGuid) + "')\n"
         "z.writestr('scripts/code.js', 'run()')\n"
         "z.close()\n");
  CPluginCatalog c = Catalog();
  ASSERT_TRUE(c.InstallFromArchive((scratch.Path() / "good.zip").wstring()));
  // The folder takes the guid without its "kel." prefix.
  const fs::path folder = root / "user" / kGuid;
  EXPECT_TRUE(fs::exists(folder / "scripts" / "code.js"));
  EXPECT_FALSE(fs::exists(root / "user" / "temp_kel_plugin_directory"));
  // A new catalog reads from disk, so this proves the installed files rather than anything c
  // remembers.
  EXPECT_NE(Catalog().GetPluginsJson(true).find(std::string("kel.") + kGuid), std::string::npos);
  EXPECT_EQ(Catalog().GetPluginGuids(), std::vector<std::string>{std::string("kel.") + kGuid});
  // Installing again replaces the folder.
  std::ofstream(folder / "stale.txt") << "old";
  // The stale file is not in the archive, so it would survive if the new files were merely
  // unpacked over the old folder.
  ASSERT_TRUE(c.InstallFromArchive((scratch.Path() / "good.zip").wstring()));
  EXPECT_FALSE(fs::exists(folder / "stale.txt"));

  // The range constructor widens the characters one by one and stops at 38, before the terminating
  // zero. The prefixed identifier is accepted although the folder has no prefix.
  EXPECT_TRUE(c.Uninstall(std::wstring(L"kel.") + std::wstring(kGuid, kGuid + 38)));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(Catalog().GetPluginGuids().empty());
}

// Two processes install their own plug-in 40 times each into one user folder at once: every
// install succeeds, and no work folder is left in the temporary folder.
TEST_F(PluginFoldersTest, TwoInstallersIntoOneUserFolderEachSucceedEveryTime) {
  const std::string guids[] = {kGuid, "{1A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"};
  Python(scratch.Path(),
         "import zipfile\n"
         "for n, g in (('a.zip', '" +
             guids[0] + "'), ('b.zip', '" + guids[1] +
             "')):\n"
             "  z = zipfile.ZipFile(n, 'w')\n"
             "  z.writestr('config.json', '{\"name\":\"P\",\"guid\":\"kel.' + g + "
             "'\",\"variations\":[]}')\n"
             "  for i in range(20): z.writestr('scripts/code%d.js' % i, 'run()' * 200)\n"
             "  z.close()\n");
  const fs::path temporary = scratch.Path() / "tmp";
  fs::create_directories(temporary);
  // Real processes rather than threads, so the two installers share nothing but the file system.
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      // Set in the child after the fork, so the parent's own temporary path stays as it was.
      NSFile::CFileBinary::SetTempPath(temporary.wstring());
      CPluginCatalog c = Catalog();
      const std::wstring archive = (scratch.Path() / (i == 0 ? "a.zip" : "b.zip")).wstring();
      int failed = 0;
      // A failed expectation in a child would not reach the parent's test result, so the child
      // counts its failures and returns them as its exit code; at most 40, they fit the eight bits
      // of an exit status. Leaving through _exit skips destructors and exit handlers, so the
      // fixture stays the parent's to clean up.
      for (int round = 0; round < 40; ++round) failed += c.InstallFromArchive(archive) ? 0 : 1;
      ::_exit(failed);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this comes before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "installs of 40 that answered false";
  }
  // Script 19 is the last entry written to each archive, so its presence shows that unpacking
  // reached the end.
  for (const std::string& guid : guids)
    EXPECT_TRUE(fs::exists(root / "user" / guid / "scripts" / "code19.js")) << guid;
  EXPECT_TRUE(fs::is_empty(temporary));
  std::vector<std::string> user;
  for (const auto& entry : fs::directory_iterator(root / "user"))
    user.push_back(entry.path().filename().string());
  std::sort(user.begin(), user.end());
  // Directory order is not fixed, hence the sort; guids is already in sorted order. A work folder
  // left in the user folder would appear here as an extra name.
  EXPECT_EQ(user, std::vector<std::string>(std::begin(guids), std::end(guids)));
}

// Hostile archives install nothing and write nothing outside: climbing and absolute
// names, a link, an entry declaring 1 GiB, an identifier that is no GUID, no config.
TEST_F(PluginFoldersTest, HostileArchivesAreRefusedWhole) {
  const std::string outsideAbs = (outside / "abs.txt").string();
  // Most archives hold a valid configuration plus one bad entry, so only that entry can be the
  // reason for refusal. The link archive marks an entry as a Unix symbolic link and then writes a
  // file through it. For big.zip, ten stored bytes are written first, then the uncompressed size
  // is overwritten in both headers, at offset 22 of the local one and 24 of the central one. The
  // search for the local header starts 40 bytes before the name, because that header's fixed part
  // is 30 bytes long.
  Python(scratch.Path(),
         "import zipfile, struct\n"
         "def plugin(name, extra):\n"
         "    z = zipfile.ZipFile(name, 'w')\n"
         "    z.writestr('config.json', '" + PluginConfig(kGuid) + "')\n"
         "    extra(z)\n"
         "    z.close()\n"
         "plugin('climb.zip', lambda z: z.writestr('../../outside/climb.txt', 'x'))\n"
         "plugin('absolute.zip', lambda z: z.writestr('" + outsideAbs + "', 'x'))\n"
         "plugin('backslash.zip', lambda z: z.writestr('..\\\\..\\\\outside\\\\back.txt', 'x'))\n"
         "def link(z):\n"
         "    i = zipfile.ZipInfo('escape')\n"
         "    i.external_attr = (0o120777 << 16)\n"
         "    i.create_system = 3\n"
         "    z.writestr(i, '../../../outside')\n"
         "    z.writestr('escape/through.txt', 'x')\n"
         "plugin('link.zip', link)\n"
         "plugin('big.zip', lambda z: z.writestr('big.bin', b'0123456789', zipfile.ZIP_STORED))\n"
         "data = bytearray(open('big.zip', 'rb').read())\n"
         "local = data.find(b'PK\\x03\\x04', data.find(b'big.bin') - 40)\n"
         "struct.pack_into('<I', data, local + 22, 1 << 30)\n"
         "central = data.rfind(b'PK\\x01\\x02')\n"
         "struct.pack_into('<I', data, central + 24, 1 << 30)\n"
         "open('big.zip', 'wb').write(data)\n"
         "z = zipfile.ZipFile('notguid.zip', 'w')\n"
         "z.writestr('config.json', '" + PluginConfig("{..}") + "')\n"
         "z.close()\n"
         "z = zipfile.ZipFile('slash.zip', 'w')\n"
         "z.writestr('config.json', '" + PluginConfig("{../../outside/x}") + "')\n"
         "z.close()\n"
         "z = zipfile.ZipFile('noconfig.zip', 'w')\n"
         "z.writestr('readme.txt', 'x')\n"
         "z.close()\n"
         "open('broken.zip', 'wb').write(b'PK\\x03\\x04 not really')\n");
  // The script does not make missing.zip, so the last round covers a path that does not exist.
  for (const char* archive : {"climb.zip", "absolute.zip", "backslash.zip", "link.zip", "big.zip",
                              "notguid.zip", "slash.zip", "noconfig.zip", "broken.zip",
                              "missing.zip"}) {
    SCOPED_TRACE(archive);
    CPluginCatalog c = Catalog();
    EXPECT_FALSE(c.InstallFromArchive((scratch.Path() / archive).wstring()));
    // A refused install still leaves the user folder itself in place, and is_empty needs it, as it
    // throws for a missing path. Nothing half unpacked may remain in it.
    EXPECT_TRUE(fs::is_empty(root / "user"));
    // The system and outside folders hold no files in this test, so any file found was written by
    // an archive. The message is evaluated only on failure, when front() has an element.
    EXPECT_TRUE(FilesOutsideUser().empty()) << FilesOutsideUser().front();
  }
}

// Only a real folder directly inside the user folder is removed; system plugins,
// folders outside, links and names that climb stay.
TEST_F(PluginFoldersTest, UninstallRemovesOnlyAFolderInsideTheUserFolder) {
  Plugin("system", "{S}", "{}");
  Plugin("user", "{ABC}", "{}");
  // Same letters without braces: removing one of the two must not touch the other.
  Plugin("user", "ABC", "{}");
  std::ofstream(outside / "keep.txt") << "keep";
  fs::create_directory_symlink(outside, root / "user" / "{LINK}");
  std::ofstream(root / "user" / "file") << "f";
  CPluginCatalog c = Catalog();
  // The empty name would mean the user folder itself, and "kel..." turns into ".." once the prefix
  // is cut off. Others climb, are absolute, or name a link, a plain file or nothing at all.
  for (const wchar_t* refused : {L"", L"..", L"kel...", L"../system/{S}", L"kel.{S}/..", L"x{..}",
                                 L"kel.{LINK}", L"file", L"kel.{NONE}", L"/tmp"}) {
    SCOPED_TRACE(std::string(refused, refused + std::wcslen(refused)));
    EXPECT_FALSE(c.Uninstall(refused));
  }
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(root / "system" / "{S}"));
  EXPECT_TRUE(fs::exists(root / "user"));
  // Both forms work: with the prefix, and as the bare folder name.
  EXPECT_TRUE(c.Uninstall(L"kel.{ABC}"));
  EXPECT_FALSE(fs::exists(root / "user" / "{ABC}"));
  EXPECT_TRUE(c.Uninstall(L"ABC"));
  EXPECT_FALSE(fs::exists(root / "user" / "ABC"));
}

}  // namespace
