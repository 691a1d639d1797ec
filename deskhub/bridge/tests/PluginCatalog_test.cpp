#include "bridge/PluginCatalog.h"

#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PluginCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.Path() / "plugins";
  }

  void Plugin(const std::string& folder, const std::string& sub, const std::string& config) {
    fs::create_directories(root_ / folder / sub);
    std::ofstream(root_ / folder / sub / "config.json") << config;
  }

  CPluginCatalog Catalog() {
    CPluginCatalog c;
    c.systemPluginsPath = (root_ / "system").wstring();
    c.userPluginsPath = (root_ / "user").wstring();
    return c;
  }

  kel_test::TempFolder scratch_{"kel-plugins"};
  fs::path root_;
};

TEST_F(PluginCatalogTest, FirstEncryptionPluginOfAModeWinsAndEveryIdentifierIsListed) {
  Plugin(
      "system", "a",
      R"({"guid":"kel.{AAA}","initDataType":"desktop","initData":"encryption","cryptoMode":"2"})");
  Plugin(
      "user", "b",
      R"({"guid":"kel.{BBB}","initDataType":"desktop","initData":"encryption","cryptoMode":"2"})");
  Plugin(
      "user", "c",
      R"({"guid":"kel.{CCC}","initDataType":"desktop","initData":"encryption","cryptoMode":""})");
  Plugin(
      "user", "d",
      R"({"guid":"kel.{DDD}","initDataType":"desktop","initData":"encryption","cryptoMode":3,"x":"9"})");
  Plugin("user", "e", "{}");
  CPluginCatalog c = Catalog();
  EXPECT_EQ(c.GetPluginGuids(),
            (std::vector<std::string>{"kel.{AAA}", "kel.{BBB}", "kel.{CCC}", "kel.{DDD}"}));
  // An unquoted number is not read: the next quoted text ("x") is no number.
  EXPECT_EQ(c.cryptoPlugins, (std::map<int, std::string>{{1, "kel.{CCC}"}, {2, "kel.{AAA}"}}));
}

TEST_F(PluginCatalogTest, ExternalCloudPluginsSetFlagsAndRecords) {
  Plugin(
      "system", "a",
      R"({"guid":"kel.{E1}","initDataType":"desktop-external","name":"One","nameLocale":{"fr":"Un"},"cryptoDisabledForLocal":"true"})");
  Plugin(
      "system", "b",
      R"({"guid":"kel.{E2}","initDataType":"desktop-external","name":"Two","cryptoDisabledForExternalCloud":"1","cryptoDisabledForLocal":"false"})");
  CPluginCatalog c = Catalog();
  c.GetPluginGuids();
  EXPECT_FALSE(c.cryptoDisabledOnStart);
  EXPECT_TRUE(c.cryptoDisabledForLocal) << "a flag once set stays set";
  EXPECT_FALSE(c.cryptoDisabledForInternalCloud);
  EXPECT_TRUE(c.cryptoDisabledForExternalCloud);
  ASSERT_EQ(c.externalPlugins.size(), 2u);
  EXPECT_EQ(c.externalPlugins[0].id, "kel.{E1}");
  EXPECT_EQ(c.externalPlugins[0].nameLocale, R"({"fr":"Un"})");
  EXPECT_FALSE(c.externalPlugins[0].flag);
  EXPECT_EQ(c.externalPlugins[1].name, "Two");
  EXPECT_TRUE(c.externalPlugins[1].flag);
}

// Writes a zip with python's zipfile: entries as name, text pairs.
void MakeZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
  for (const auto& entry : entries)
    script += "z.writestr(" + std::string("'") + entry.first + "', '" + entry.second + "')\n";
  script += "z.close()\n";
  const fs::path program = zip.parent_path() / "make_zip.py";
  std::ofstream(program) << script;
  ASSERT_EQ(kel_test::RunCommand("python3 '" + program.string() + "' '" + zip.string() + "' 2>&1").output,
            "");
}

TEST_F(PluginCatalogTest, ArchivesInstallUnderTheirIdentifierOrNotAtAll) {
  const std::string good = R"({"name":"P","guid":"kel.{G1}","variations":[]})";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    bool installed;
  } cases[] = {
      {"good", {{"config.json", good}, {"index.html", "<p>"}}, true},
      {"no variations", {{"config.json", R"({"name":"P","guid":"kel.{G2}"})"}}, false},
      {"climbing identifier", {{"config.json", R"({"name":"P","guid":"kel.{../../G3}","variations":[]})"}}, false},
      {"slash in identifier", {{"config.json", R"({"name":"P","guid":"kel.{a/G4}","variations":[]})"}}, false},
      {"climbing entry", {{"config.json", good}, {"../outside.txt", "x"}}, false},
      {"no config", {{"index.html", "<p>"}}, false},
  };
  fs::create_directories(scratch_.Path() / "zips");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    const fs::path zip = scratch_.Path() / "zips" / (std::string(c.name) + ".zip");
    MakeZip(zip, c.entries);
    CPluginCatalog catalog = Catalog();
    EXPECT_EQ(catalog.InstallFromArchive(zip.wstring()), c.installed);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      left.push_back(fs::relative(entry.path(), root_).string());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.installed ? std::vector<std::string>{"user", "user/{G1}", "user/{G1}/config.json",
                                               "user/{G1}/index.html"}
                    : std::vector<std::string>{"user"};
    EXPECT_EQ(left, expected);
    EXPECT_FALSE(fs::exists(scratch_.Path() / "outside.txt"));
  }
  // A second install of the same plugin replaces its folder.
  const fs::path update = scratch_.Path() / "zips" / "update.zip";
  MakeZip(update, {{"config.json", good}});
  EXPECT_TRUE(Catalog().InstallFromArchive(update.wstring()));
  EXPECT_FALSE(fs::exists(root_ / "user" / "{G1}" / "index.html"));
  EXPECT_TRUE(fs::exists(root_ / "user" / "{G1}" / "config.json"));
  EXPECT_FALSE(Catalog().InstallFromArchive((scratch_.Path() / "missing.zip").wstring()));
}

TEST_F(PluginCatalogTest, MissingFoldersListNothing) {
  CPluginCatalog c = Catalog();
  EXPECT_TRUE(c.GetPluginGuids().empty());
  EXPECT_TRUE(c.cryptoPlugins.empty());
}

}  // namespace
