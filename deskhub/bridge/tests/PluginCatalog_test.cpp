#include "bridge/PluginCatalog.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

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

TEST_F(PluginCatalogTest, MissingFoldersListNothing) {
  CPluginCatalog c = Catalog();
  EXPECT_TRUE(c.GetPluginGuids().empty());
  EXPECT_TRUE(c.cryptoPlugins.empty());
}

}  // namespace
