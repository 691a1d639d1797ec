/*
 * Starts the application core over a scratch data folder and checks what the start leaves in
 * settings, environment, file lists, plug-in folders and file access rules. The fixture fills the
 * folder and points the manager at it first; Start then hands that manager and a fixed argument
 * list to Init_CEF. Further tests start a real renderer, or drive the message loop from several
 * threads to keep two things apart: ending the loop and shutting the browser down. The last tests
 * need no start and cover the subhost's exit codes, argument splitting, provider configs and
 * closing an unused object.
 */
#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>
#include <deskhub/ExternalMessageLoop.h>

#include "manager/ApplicationCEF_p.h"
#include "host/MainMessageLoop.h"
#include "manager/ApplicationManager_p.h"

#include <cef/test/cef_test_harness.h>
#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <tessel/File.h>

#include <sys/wait.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, so a comparison with expected contents fails instead of
// throwing.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shell gives 127 when it cannot find the program, and an abnormal end of the shell gives -1,
// so neither passes for the codes 0, 1 and 2 expected below.
int RunSubhost(const std::string& arguments) {
  int status = std::system((std::string(SUBHOST_PATH) + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A host's own loop: counts the ends it is told of.
class CountingLoop : public IExternalMessageLoop {
 public:
  explicit CountingLoop(std::atomic<int>* exits) : m_exits(exits) {}
  void Run() override {}
  void Execute(void*) override {}
  void SetTimer(long) override {}
  void KillTimer() override {}
  void Exit() override { ++*m_exits; }

 private:
  // Not owned: it points into the manager that offered the loop, which must outlive any call of
  // Exit.
  std::atomic<int>* m_exits;
};

// A host that offers its own loop, as a Qt host does.
class LoopOfferingManager : public CKelApplicationManager {
 public:
  // Each call makes a new loop and keeps no pointer to it, so the counts live in the manager,
  // where a test can read them.
  IExternalMessageLoop* GetExternalMessageLoop() override {
    ++loopsOffered;
    return new CountingLoop(&hostLoopExits);
  }
  int loopsOffered = 0;
  // Atomic because a test reports the last window from a second thread, and Exit may be called
  // there.
  std::atomic<int> hostLoopExits{0};
};

class StartupTest : public ::testing::Test {
 protected:
  // The old and new texts differ on purpose: pluginBase.js exists in both plug-in folders and
  // shows replacement, while plugins.css and v1 exist only in the system folder and show copying.
  void SetUp() override {
    root_ = scratch_.Path();
    fs::create_directories(root_ / "data");
    manager_.m_oSettings.SetUserDataPath(root_.wstring());
    manager_.m_oSettings.systemPluginsPath = (root_ / "system-plugins").wstring();
    fs::create_directories(root_ / "system-plugins" / "v1");
    std::ofstream(root_ / "system-plugins" / "v1" / "api.js") << "new";
    std::ofstream(root_ / "system-plugins" / "pluginBase.js") << "base-new";
    std::ofstream(root_ / "system-plugins" / "plugins.css") << "css-new";
    fs::create_directories(root_ / "system-plugins" / "crypt");
    std::ofstream(root_ / "system-plugins" / "crypt" / "config.json")
        << R"({"guid":"kel.{C1}","initDataType":"desktop","initData":"encryption","cryptoMode":"2"})";
    fs::create_directories(root_ / "data" / "zirid-plugins");
    std::ofstream(root_ / "data" / "zirid-plugins" / "pluginBase.js") << "base-old";
    std::ofstream(root_ / "data" / "recents.xml")
        << "<recents><file path=\"/docs/a.docx\" type=\"65\"/></recents>";
    fs::create_directories(root_ / "data" / "recover" / "r1" / "changes");
    std::ofstream(root_ / "data" / "recover" / "r1" / "changes" / "changes0.json") << "[]";
    std::ofstream(root_ / "data" / "recover" / "r1" / "Editor.bin") << "DOCY;v5;...";
    std::ofstream(root_ / "data" / "recover" / "r1" / "kel_name.info")
        << "<info name=\"a.docx\" type=\"65\"/>";
    // The environment belongs to the whole process, and a start puts its own folder in front of
    // PATH. Setting it afresh lets each test begin from the same value.
    setenv("PATH", "/usr/bin:/bin", 1);
  }

  // The arguments are static writable arrays, so they stay valid if the core keeps the pointers
  // after this call. They cover a value containing an equals sign, a switch without a value, and
  // two switches that are not saved to the settings.
  int Start() {
    static char a0[] = "host", a1[] = "--a=b=c", a2[] = "--crypto-mode=2",
                a3[] = "--keldesktop-enable-experimental-features", a4[] = "--noequals";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    return app_.Init_CEF(&manager_, 5, argv);
  }

  // Members are destroyed in reverse order: the application goes first, while the manager it was
  // given still exists, and the scratch folder last.
  kel_test::TempFolder scratch_{"kel-startup"};
  fs::path root_;
  LoopOfferingManager manager_;
  CApplicationCEF app_;
};

// A start with the disk full (a file-size limit in a forked child) keeps the shared plug-in
// files the user folder had, or puts whole new ones there; none is removed.
TEST_F(StartupTest, AStartOnAFullDiskKeepsTheSharedPluginFiles) {
  const fs::path plugins = root_ / "data" / "zirid-plugins";
  // Limit 0 lets no byte be written; limit 4 would cut the eight bytes of "base-new" in half,
  // which exposes a copy made directly over the old file.
  for (long long limit : {0, 4}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    // The limit applies only to the child, but the folder is shared, so the parent can check the
    // files afterwards. A refused start is mapped to 1, which leaves other values to mean a crash
    // or a hang.
    const int answer = kel_test::RunCallInChild([&] { return Start() == 0 ? 0 : 1; }, limits);
    ASSERT_TRUE(answer == 0 || answer == 1) << "the start crashed or hung";
    EXPECT_EQ(ReadText(plugins / "pluginBase.js"), "base-old");
    // The new file may be absent or whole; a shortened one fails.
    EXPECT_FALSE(fs::exists(plugins / "plugins.css") &&
                 ReadText(plugins / "plugins.css") != "css-new");
  }
}

TEST_F(StartupTest, BrowserStartAppliesArgumentsSettingsEnvironmentAndLists) {
  ASSERT_EQ(Start(), 0);
  EXPECT_FALSE(app_.IsChromiumSubprocess());

  fs::path settings = root_ / "data" / "settings.xml";
  std::string command = std::string(XMLLINT) + " --noout '" + settings.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // Only the two unknown switches are saved, and "--a=b=c" keeps "b=c" as its value. The crypto
  // mode and the experimental switch are absent.
  EXPECT_EQ(ReadText(settings), "<Settings><a>b=c</a><noequals></noequals></Settings>");
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  EXPECT_EQ(p.m_nCurrentCryptoMode, 0);
  EXPECT_EQ(manager_.GetSupportCryptoModes(), std::vector<int>{2});

  EXPECT_TRUE(manager_.m_oSettings.signatureSupport);
  EXPECT_TRUE(manager_.m_oSettings.onlyPassCrypto);
  EXPECT_TRUE(manager_.m_oSettings.protectionSupport);

  std::string program =
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(NSFile::GetProcessDirectory());
  EXPECT_EQ(std::string(getenv("PATH")), program + "/converter:/usr/bin:/bin");
  EXPECT_STREQ(getenv("APPLICATION_NAME"), "Vantor");
  EXPECT_STREQ(getenv("COMPANY_NAME"), manager_.m_oSettings.companyName.c_str());

  ASSERT_EQ(p.m_arRecents.size(), 1u);
  EXPECT_EQ(p.m_arRecents[0].path, L"/docs/a.docx");
  ASSERT_EQ(p.m_arRecovers.size(), 1u);
  // The recovered path joins the folder r1 with the name stored in its kel_name.info; no a.docx
  // exists there.
  EXPECT_EQ(p.m_arRecovers[0].path, (root_ / "data" / "recover" / "r1").wstring() + L"/a.docx");

  const CLocalFileAccessList& files = p.m_oLocalFiles;
  const std::wstring r = root_.wstring();
  EXPECT_EQ(files.GetRootFolder(), r + L"/data/fonts");
  ASSERT_EQ(files.GetFolders().size(), 4u);
  EXPECT_EQ(files.GetFolders()[0].folder, r + L"/data/recover");
  EXPECT_EQ(files.GetFolders()[1].folder, r + L"/data/zirid-plugins");
  EXPECT_EQ(
      files.GetFolders()[1].onlyNames,
      (std::vector<std::wstring>{L"cloud_crypto.xml", L"addons", L"advanced_crypto_data.docx"}));
  EXPECT_EQ(files.GetFolders()[2].folder, r + L"/system-plugins");
  // The instance's own work folder inside the shared "work_temp".
  const std::wstring work = p.GetWorkTempDirectory();
  EXPECT_EQ(fs::path(work).parent_path(), fs::path(r + L"/data/cache/work_temp"));
  EXPECT_EQ(files.GetFolders()[3].folder, work);
  // Of the user plugins folder only the three named entries, a folder with its contents.
  const std::wstring plugins = r + L"/data/zirid-plugins";
  EXPECT_TRUE(manager_.IsResolveLocalFile(plugins + L"/cloud_crypto.xml"));
  EXPECT_TRUE(manager_.IsResolveLocalFile(plugins + L"/addons/a/config.json"));
  // Some refused names merely begin like an allowed one, such as addons2 and the .bak file.
  // pluginBase.js and v1/api.js do exist after the start, so they are refused by name and not for
  // being absent. The empty string asks for the folder itself.
  for (const wchar_t* refused : {L"/cloud_crypto_tmp.xml", L"/pluginBase.js", L"/v1/api.js",
                                 L"/addons2/x.js", L"/cloud_crypto.xml.bak", L""})
    EXPECT_FALSE(manager_.IsResolveLocalFile(plugins + refused)) << refused;
  EXPECT_EQ(NSFile::CFileBinary::GetTempPath(), work);

  EXPECT_EQ(ReadText(root_ / "data" / "zirid-plugins" / "pluginBase.js"), "base-new");
  EXPECT_EQ(ReadText(root_ / "data" / "zirid-plugins" / "plugins.css"), "css-new");
  EXPECT_EQ(ReadText(root_ / "data" / "zirid-plugins" / "v1" / "api.js"), "new");
}

TEST_F(StartupTest, RealSubhostRendererReceivesEveryStartupProperty) {
  ASSERT_EQ(Start(), 0);
  // Set before the renderer starts, since the startup list is handed over at its launch.
  manager_.SetRendererProcessVariable(L"{\"theme\":\"dark\"}");
  int renderer = CefStartRendererForTests();
  ASSERT_GE(renderer, 0);
  std::vector<std::string> expected = manager_.GetRendererStartupProperties();
  ASSERT_EQ(expected.size(), 11u);
  EXPECT_EQ(expected[0], "onlypass=3");
  EXPECT_EQ(CefRendererStartupListForTests(renderer), expected);
  // Closing must also let the renderer end normally, which its exit code 0 confirms.
  app_.Close();
  EXPECT_EQ(CefRendererExitCodeForTests(renderer), 0);
}

TEST_F(StartupTest, LoopRunsPostedTasksInOrderAndCloseEndsItThenShutsDown) {
  ASSERT_EQ(Start(), 0);
  client::MainMessageLoop* loop = client::MainMessageLoop::Get();
  ASSERT_NE(loop, nullptr);
  std::vector<int> order;
  loop->PostCallback([&] { order.push_back(0); });
  // Tasks 0 and 1 are posted before the loop runs, the second from a thread already joined, so
  // they must be kept until the loop starts.
  std::thread early([&] { loop->PostCallback([&] { order.push_back(1); }); });
  early.join();
  // Declared outside the callback so that it can be joined once the loop has returned; destroying
  // a thread that is still joinable would end the process.
  std::thread late;
  loop->PostCallback([&] {
    late = std::thread([&] {
      // The number is captured by value because i changes while the tasks wait. With 0 and 1 from
      // before, these 18 make the 20 entries checked below.
      for (int i = 2; i < 20; ++i) loop->PostCallback([&, i] { order.push_back(i); });
      loop->PostCallback([&] { app_.Close(); });  // ends the loop only
    });
  });
  bool started = false;
  EXPECT_EQ(app_.RunMessageLoop(started), 0);
  late.join();
  EXPECT_TRUE(started);
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);

  EXPECT_TRUE(CefPostTask(TID_UI, CefCreateClosureTask([] {}))) << "the browser stays up";
  // Outside the loop the same call shuts the browser down, so posting to its UI thread is refused
  // from here on.
  app_.Close();
  EXPECT_FALSE(CefPostTask(TID_UI, CefCreateClosureTask([] {})));
  EXPECT_EQ(client::MainMessageLoop::Get(), nullptr);
  app_.Close();  // does nothing
}

TEST_F(StartupTest, ExitMessageLoopEndsTheLoop) {
  ASSERT_EQ(Start(), 0);
  // The task may arrive before or after the loop is entered; the loop has to end in both cases.
  std::thread other(
      [&] { client::MainMessageLoop::Get()->PostCallback([&] { app_.ExitMessageLoop(); }); });
  bool started = false;
  EXPECT_EQ(app_.RunMessageLoop(started), 0);
  other.join();
}

TEST_F(StartupTest, TheLastWindowEndsTheHostsOwnLoopWhileTheCoresLoopDoesNotRun) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(manager_.loopsOffered, 1);
  // The host runs its own loop; the last browser window goes on the browser's thread.
  manager_.m_pInternal->m_oViews.liveWindows = 1;
  // With one live window left, this call reports the last one. Joining at once makes sure the
  // count is final before it is read.
  std::thread([&] { manager_.OnDestroyWindow(); }).join();
  EXPECT_EQ(manager_.hostLoopExits, 1);

  // Inside the core's loop only the core's loop ends (the quit asked above ends it too).
  client::MainMessageLoop::Get()->PostCallback([&] {
    manager_.m_pInternal->m_oViews.liveWindows = 1;
    manager_.OnDestroyWindow();
  });
  bool started = false;
  EXPECT_EQ(app_.RunMessageLoop(started), 0);
  // Still 1: the host's loop was told once, by the first call, and not again from inside the
  // core's loop.
  EXPECT_EQ(manager_.hostLoopExits, 1);
}

TEST_F(StartupTest, CloseAfterTheLoopHasEndedShutsTheBrowserDown) {
  ASSERT_EQ(Start(), 0);
  app_.ExitMessageLoop();  // the last window went before the host entered the loop
  bool started = false;
  // A quit asked before the loop is entered must be remembered, otherwise this call would never
  // return.
  EXPECT_EQ(app_.RunMessageLoop(started), 0);
  app_.Close();
  EXPECT_FALSE(CefPostTask(TID_UI, CefCreateClosureTask([] {}))) << "the browser is down";
  EXPECT_EQ(client::MainMessageLoop::Get(), nullptr);
}

TEST(Subhost, RefusesToRunWithoutAProcessType) {
  fs::path settings = fs::path(SUBHOST_PATH).parent_path() / "data" / "settings.xml";
  // A settings file left by an earlier run would hide whether the refused runs below write one.
  fs::remove(settings);
  EXPECT_EQ(RunSubhost(""), 2);
  // Switches end at the bare "--", so the type after it does not count and the run is refused as
  // if none were given.
  EXPECT_EQ(RunSubhost("--a=b -- --type=renderer"), 2);
  EXPECT_FALSE(fs::exists(settings));
  EXPECT_EQ(RunSubhost("--type=renderer"), 1) << "a renderer without its channel";
  EXPECT_EQ(RunSubhost("--type=gpu-process"), 0);
}

TEST(StartupArguments, SplitAtTheFirstEquals) {
  EXPECT_EQ(SplitArgument("--a=b=c"), (std::pair<std::string, std::string>{"--a", "b=c"}));
  // An empty value and a missing one give the same pair, so callers cannot tell them apart.
  EXPECT_EQ(SplitArgument("--a="), (std::pair<std::string, std::string>{"--a", ""}));
  EXPECT_EQ(SplitArgument("--a"), (std::pair<std::string, std::string>{"--a", ""}));
}

TEST(ProviderConfigs, ReadEveryReadableProviderInListingOrder) {
  const kel_test::TempFolder scratch("kel-providers");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  fs::create_directories(root / "c");  // no config.json: skipped
  // This provider has no id, so its provider name serves as one; the next has both, and its id
  // wins. For cryptoSupport "1" counts as true and "yes" does not.
  std::ofstream(root / "a" / "config.json")
      << R"({"provider":"prov-a","name":"A","editorPage":"https://a/edit","cryptoSupport":"1"})";
  std::ofstream(root / "b" / "config.json")
      << R"({"id":"b","provider":"prov-b","name":"B","cryptoSupport":"yes"})";
  std::vector<CExternalCloudInfo> list;
  ReadProviderConfigs(root.wstring(), list);
  // Results are added to the list passed in, so a missing folder must leave the two entries
  // already read untouched.
  ReadProviderConfigs((root / "missing").wstring(), list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, L"prov-a");
  EXPECT_EQ(list[0].editorPage, L"https://a/edit");
  EXPECT_TRUE(list[0].cryptoSupport);
  EXPECT_EQ(list[1].id, L"b");
  EXPECT_EQ(list[1].name, L"B");
  EXPECT_FALSE(list[1].cryptoSupport);
  EXPECT_TRUE(list[1].data.empty());
}

// Close has to be harmless without a start and when repeated.
TEST(ApplicationCEF, FreshObjectIsNoSubprocessAndClosesQuietly) {
  CApplicationCEF app;
  EXPECT_FALSE(app.IsChromiumSubprocess());
  app.Close();
  app.Close();
  EXPECT_FALSE(app.IsChromiumSubprocess());
}

}  // namespace
