// The plugin methods in real script contexts: the list follows the page's crypto
// mode, only the core's own pages install and remove plugins, and the editor
// reloads its list after every attempt.
#include "EditorPageFixture.h"
#include "PictureFixtures.h"

#include <kel_test/TempFolder.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Points the renderer's startup properties at scratch plugin folders and sets crypto mode 2 before
// a test opens its page.
class PluginPageTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    GetRendererProperties().StoreStartupProperties(
        {"system_plugins_path=" + (root / "system").string(),
         "user_plugins_path=" + (root / "user").string(), "cryptomode=2"});
  }
  void TearDown() override {
    // The properties outlive the fixture, so the paths are emptied to keep later tests from
    // reading this scratch folder.
    GetRendererProperties().StoreStartupProperties({"system_plugins_path=", "user_plugins_path="});
    EditorPageTest::TearDown();
  }
  kel_test::TempFolder scratch{"kel-plugin-page"};
  const fs::path root = scratch.Path() / "plugins";
};

TEST_F(PluginPageTest, OnlyLocalPagesInstallOrRemoveAndTheEditorReloadsItsList) {
  WriteTestFile(root / "system" / "a" / "config.json",
                R"({"guid":"kel.{C2}","initDataType":"desktop","initData":"encryption","cryptoMode":"2"})");
  WriteTestFile(root / "system" / "b" / "config.json",
                R"({"guid":"kel.{C3}","initDataType":"desktop","initData":"encryption","cryptoMode":"3"})");
  WriteTestFile(root / "user" / "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}" / "config.json",
                R"({"guid":"kel.{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"})");
  Open("file:///opt/kel/editors/index.html");
  CefRefPtr<CefFrame> portal = NewFrame("https://portal.example/web-apps/index.html", "portal");
  // Reading the list is open to the portal page too. With mode 2 set, C2 is in it and C3, of mode
  // 3, is not.
  const std::string list = Eval(portal, "KelWorkbench.GetInstallPlugins()");
  EXPECT_NE(list.find("kel.{C2}"), std::string::npos) << list;
  EXPECT_EQ(list.find("kel.{C3}"), std::string::npos) << list;

  // Replaces the editor's reload function with a counter, so each attempt below can be seen as one
  // step.
  Eval(editor, "window.reloads = 0; window.UpdateInstallPlugins = function() { reloads++; };");
  // The https frame is refused and the folder stays, yet the editor still reloads.
  Eval(portal, "KelWorkbench.PluginUninstall('kel.{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}')");
  EXPECT_TRUE(fs::exists(root / "user" / "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
  EXPECT_EQ(Eval(editor, "reloads"), "1");
  // The same call from a frame of the local page removes the folder.
  Eval(side, "KelWorkbench.PluginUninstall('kel.{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}')");
  EXPECT_FALSE(fs::exists(root / "user" / "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
  EXPECT_EQ(Eval(editor, "reloads"), "2");
  // An install that fails for want of an archive also counts as an attempt.
  Eval(side, "KelWorkbench.PluginInstall('/nonexistent.zip')");
  EXPECT_EQ(Eval(editor, "reloads"), "3");
  EXPECT_TRUE(Take().empty());
}

}  // namespace
