/*
 * Lays out small plugin folders below a temporary folder and checks what CPluginCatalog and
 * GetProvidersJson make of the configurations in them. A test writes its config.json files first
 * and then asks for a catalog pointed at the system and user folders. GetPluginGuids returns the
 * identifiers and also fills the catalog's crypto map, external plugin records and flags, so it
 * has to run before a test looks at those fields. The last test repeats the same reads at growing
 * sizes to check their cost.
 */
#include "bridge/PluginCatalog.h"

#include <gtest/gtest.h>
#include <kel_test/CostGrowth.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PluginCatalogTest : public ::testing::Test {
 protected:
  // The path is only named here, not created, so a test that writes no plugin runs against folders
  // that do not exist.
  void SetUp() override {
    root_ = scratch_.Path() / "plugins";
  }

  // The folder is "system", "user" or "providers". The stream is a temporary and closes at the end
  // of its statement, so the file is complete before a catalog reads it.
  void Plugin(const std::string& folder, const std::string& sub, const std::string& config) {
    fs::create_directories(root_ / folder / sub);
    std::ofstream(root_ / folder / sub / "config.json") << config;
  }

  // A new catalog each time, so flags and records from an earlier read cannot leak into the next.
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
  // A configuration without a guid adds neither an identifier nor a mode.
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
  // Called for what it stores in the catalog; the returned identifiers do not matter here.
  c.GetPluginGuids();
  EXPECT_FALSE(c.cryptoDisabledOnStart);
  // One sets the flag with "true", and the "false" in Two does not take it back.
  EXPECT_TRUE(c.cryptoDisabledForLocal) << "a flag once set stays set";
  EXPECT_FALSE(c.cryptoDisabledForInternalCloud);
  EXPECT_TRUE(c.cryptoDisabledForExternalCloud);
  // An assertion that stops the test, since the lines below index both records.
  ASSERT_EQ(c.externalPlugins.size(), 2u);
  EXPECT_EQ(c.externalPlugins[0].id, "kel.{E1}");
  // The nested object is kept as its JSON text, not parsed further.
  EXPECT_EQ(c.externalPlugins[0].nameLocale, R"({"fr":"Un"})");
  EXPECT_FALSE(c.externalPlugins[0].flag);
  EXPECT_EQ(c.externalPlugins[1].name, "Two");
  // The record's flag goes with the plugin's own cryptoDisabledForExternalCloud: Two has it as
  // "1", One lacks it.
  EXPECT_TRUE(c.externalPlugins[1].flag);
}

TEST_F(PluginCatalogTest, MissingFoldersListNothing) {
  CPluginCatalog c = Catalog();
  EXPECT_TRUE(c.GetPluginGuids().empty());
  EXPECT_TRUE(c.cryptoPlugins.empty());
  EXPECT_EQ(GetProvidersJson((root_ / "providers").wstring()), "[]");
}

// Each provider's configuration whole, its folder first; a folder without a readable
// configuration adds nothing.
TEST_F(PluginCatalogTest, ProvidersJoinTheirConfigurationsWithTheirPaths) {
  Plugin("providers", "one", "{\r\n  \"name\": \"One\",\n  \"re\": \"a\\\\b\"\n}");
  fs::create_directories(root_ / "providers" / "empty");
  const std::string json = GetProvidersJson((root_ / "providers").wstring());
  // The path becomes the first member, the line breaks vanish while the indentation stays, and
  // each backslash is doubled: the two in the file come out as four.
  EXPECT_EQ(json, R"([{"path":"./providers/one",  "name": "One",  "re": "a\\\\b"}])");
  Plugin("providers", "two", "no object");
  // Text without an opening brace passes through whole, with no path added. The order of a
  // directory listing is not fixed, so both orders are accepted; substr strips the outer brackets
  // from the first result.
  const std::string both = GetProvidersJson((root_ / "providers").wstring());
  EXPECT_TRUE(both == "[" + json.substr(1, json.size() - 2) + ",no object]" ||
              both == "[no object," + json.substr(1, json.size() - 2) + "]")
      << both;
}

// A configuration is outside text: one of many short lines (each line feed and backslash
// is replaced), and many plugins of a few bytes each, cost in proportion to their bytes.
TEST_F(PluginCatalogTest, ConfigurationsCostLinearTimeAndMemory) {
  const std::string line = "\"k\": \"a\\\\b\",\r\n";
  // The root is removed first, so a run of one size does not also read the plugins of the size
  // before.
  const auto oneConfig = [&](const std::string& folder, const std::string& type, size_t n) {
    fs::remove_all(root_);
    Plugin(folder, "a", R"({"guid":"kel.{A}","name":"N","initDataType":")" + type + "\",\n" +
                            kel_test::Repeated(line, n) + "}");
  };
  const auto manyPlugins = [&](size_t n) {
    fs::remove_all(root_);
    for (size_t i = 0; i < n; ++i)
      Plugin("user", std::to_string(i), R"({"guid":"kel.{)" + std::to_string(i) + "}\"}");
  };
  // Each outer lambda writes the files for size n and returns the work to run, which keeps the
  // writing out of that work.
  kel_test::ExpectLinearGrowth({
      {"plugin list, short lines", [&](size_t n) {
         oneConfig("system", "desktop", n);
         return [&] { Catalog().GetPluginsJson(false); };
       }, 1 << 10, 1 << 20, true},
      {"plugin list, external plugin", [&](size_t n) {
         oneConfig("system", "desktop-external", n);
         return [&] { Catalog().GetPluginGuids(); };
       }, 1 << 10, 1 << 20, true},
      {"providers, short lines", [&](size_t n) {
         oneConfig("providers", "", n);
         return [&] { GetProvidersJson((root_ / "providers").wstring()); };
       }, 1 << 10, 1 << 20, true},
      {"many tiny plugins", [&](size_t n) {
         manyPlugins(n);
         return [&] { Catalog().GetPluginsJson(false); };
       }, 1 << 6, 1 << 12, true},
  });
}

}  // namespace
