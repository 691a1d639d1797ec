#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/DpiChecker.h>

#include "manager/ApplicationManager_p.h"
#include "manager/UserSettings_p.h"

#include <gtest/gtest.h>
#include <kel_test/CostGrowth.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>
#include <tessel/StringExt.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class UserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.Path();
    fs::create_directories(root_ / "data");
    manager_.m_oSettings.SetUserDataPath(root_.wstring());
  }

  CKelApplicationManager_Private& p() { return *manager_.m_pInternal; }
  fs::path File() const { return root_ / "data" / "settings.xml"; }
  std::string FileText() const {
    std::ifstream in(File());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool XmllintAccepts() const {
    std::string command = std::string(XMLLINT) + " --noout '" + File().string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
  void WriteFile(const std::string& text) { std::ofstream(File()) << text; }
  // The text set aside the nth time.
  std::string AsideText(size_t n) const {
    std::ifstream in(root_ / "data" / ("settings.xml.unreadable" + (n ? "." + std::to_string(n) : "")),
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  kel_test::TempFolder scratch_{"kel-settings"};
  fs::path root_;
  CKelApplicationManager manager_;
};

TEST_F(UserSettingsTest, ArgumentsAreStoredByTheirRules) {
  const struct {
    const char* key;
    const char* value;
    bool stored;
  } cases[] = {
      {"--a", "b=c", true},   {"a", "x", false},
      {"--b<", "x", false},   {"--b&c", "x", false},
      {"--1abc", "x", false}, {"--ns:key", "x", false},
      {"--", "x", false},     {"--sp ace", "x", false},
      {"--empty", "", true},  {"--\xc3\xa9t\xc3\xa9", "v", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    p().SetCommandLineParameter(c.key, c.value);
    std::string name = std::string(c.key).size() > 2 ? std::string(c.key).substr(2) : "";
    EXPECT_EQ(p().m_mapSettings.count(name) == 1 && p().m_mapSettings[name] == c.value, c.stored);
  }
  p().SetCommandLineParameter("--keldesktop-support-debug-info", "anything");
  EXPECT_TRUE(manager_.GetDebugInfoSupport());
  p().SetCommandLineParameter("--edit", "");
  p().SetCommandLineParameter("--a", "default");
  EXPECT_EQ(p().m_mapSettings.count("a"), 0u);
  EXPECT_EQ(p().m_mapSettings.count("keldesktop-support-debug-info"), 0u);
  EXPECT_EQ(p().m_mapSettings.count("edit"), 0u);
  p().SaveUserSettings();
  EXPECT_TRUE(XmllintAccepts());
}

TEST_F(UserSettingsTest, ValuesOfAnyTextRoundTripThroughAWellFormedFile) {
  const std::string tricky[] = {"a<b&c>\"d'", "line\nbreak", "cr\rhere", "\xe4\xb8\xad\xe6\x96\x87",
                                "  spaced  "};
  for (size_t i = 0; i < std::size(tricky); ++i)
    p().SetCommandLineParameter("--k" + std::to_string(i), tricky[i]);
  p().SetCommandLineParameter("--ctl", std::string("a\x01z"));
  p().SaveUserSettings();
  EXPECT_TRUE(XmllintAccepts());
  // A value the file would keep changed (its control character dropped) is refused.
  EXPECT_EQ(FileText().rfind("<Settings><k0>a&lt;b&amp;c&gt;", 0), 0u);
  p().LoadUserSettings();
  EXPECT_EQ(p().m_mapSettings.count("ctl"), 0u);
  for (size_t i = 0; i < std::size(tricky); ++i)
    EXPECT_EQ(p().m_mapSettings["k" + std::to_string(i)], tricky[i]);
}

TEST_F(UserSettingsTest, UserSettingsRefuseKeysThatWouldBreakTheFile) {
  p().SetCommandLineParameter("--keep", "1");
  p().SaveUserSettings();
  std::unique_ptr<CUserSettings> settings(manager_.GetUserSettings());
  for (const wchar_t* bad : {L"a b", L"<x>", L"1st", L"", L"p:q", L"a/b"}) {
    SCOPED_TRACE(std::wstring(bad));
    settings->Set(bad, L"v");
    EXPECT_TRUE(XmllintAccepts());
  }
  p().LoadUserSettings();
  EXPECT_EQ(p().m_mapSettings, (std::map<std::string, std::string>{{"keep", "1"}}));
}

// A settings file cut short (a crash while an older build wrote it, a full disk) cannot be
// read; the start-up's save must not destroy what of it a person can still recover.
TEST_F(UserSettingsTest, ADamagedFileIsKeptAsideBeforeTheNextSaveReplacesIt) {
  const std::string damaged[] = {"<Settings><keep>1</keep><lost>va", "\xef\xbb\xbf<Settings"};
  for (size_t i = 0; i < std::size(damaged); ++i) {
    SCOPED_TRACE(i);
    WriteFile(damaged[i]);
    p().LoadUserSettings();
    EXPECT_TRUE(p().m_mapSettings.empty());
    p().SetCommandLineParameter("--fresh", "1");
    p().SaveUserSettings();
    EXPECT_TRUE(XmllintAccepts());
    EXPECT_EQ(AsideText(i), damaged[i]);
  }
  // A readable file stays where it is.
  p().LoadUserSettings();
  EXPECT_EQ(p().m_mapSettings["fresh"], "1");
  EXPECT_FALSE(fs::exists(root_ / "data" / "settings.xml.unreadable.2"));
}

// A set-aside name that anything holds is taken: a folder named "settings.xml.unreadable"
// sends the damaged file to the next name. With every set-aside name taken the damaged
// file stays where it is, and no save writes over it.
TEST_F(UserSettingsTest, ADamagedFileIsNeverSavedOverWhenItsSetAsideNameIsBlocked) {
  const std::string damaged = "<Settings><keep>1</keep><lost>va";
  const fs::path data = root_ / "data";
  for (const bool allNamesTaken : {false, true}) {
    SCOPED_TRACE(allNamesTaken ? "1000 names taken" : "a folder in the way");
    fs::remove_all(data);
    fs::create_directories(data / "settings.xml.unreadable");
    for (int n = 1; allNamesTaken && n < 1000; ++n)
      std::ofstream(data / ("settings.xml.unreadable." + std::to_string(n))) << "older";
    WriteFile(damaged);
    p().LoadUserSettings();
    p().SetCommandLineParameter("--fresh", "1");
    p().SaveUserSettings();
    if (allNamesTaken) {
      EXPECT_EQ(FileText(), damaged);
    } else {
      std::ifstream in(data / "settings.xml.unreadable.1", std::ios::binary);
      std::stringstream kept;
      kept << in.rdbuf();
      EXPECT_EQ(kept.str(), damaged);
      EXPECT_TRUE(XmllintAccepts());
    }
    EXPECT_TRUE(fs::is_empty(data / "settings.xml.unreadable"));
  }
}

// Damage done by a hand edit after start-up is found by the next save, which sets the
// damaged text aside before it writes, as the start-up does; a save from the host and one
// of the core's alike.
TEST_F(UserSettingsTest, DamageAfterStartUpIsSetAsideByTheNextSave) {
  const std::string damaged = "<Settings><keep>1</keep><lost>va";
  std::unique_ptr<CUserSettings> settings(manager_.GetUserSettings());
  const std::function<void()> saves[] = {
      [&] { settings->Set(L"fresh", L"1"); },
      [&] { manager_.SetCryptoMode("", 2); },
  };
  WriteFile("<Settings><keep>1</keep></Settings>");
  p().LoadUserSettings();
  for (size_t i = 0; i < std::size(saves); ++i) {
    SCOPED_TRACE(i);
    WriteFile(damaged);
    saves[i]();
    EXPECT_TRUE(XmllintAccepts());
    EXPECT_EQ(AsideText(i), damaged);
  }
}

TEST_F(UserSettingsTest, DefaultIsKeptByUserSettingsButNotByTheManager) {
  WriteFile("<Settings><a>default</a><b>1</b><b>2</b></Settings>");
  p().LoadUserSettings();
  EXPECT_EQ(p().m_mapSettings, (std::map<std::string, std::string>{{"b", "1"}}));
  std::unique_ptr<CUserSettings> settings(manager_.GetUserSettings());
  EXPECT_EQ(settings->Get(L"a"), L"default");
  EXPECT_EQ(settings->Get(L"missing"), L"");
  settings->Set(L"c", L"\x00e9");
  EXPECT_EQ(p().m_mapSettings["c"], "\xc3\xa9");
  EXPECT_NE(FileText().find("<a>default</a>"), std::string::npos);
  settings->Set(L"b", L"default");
  EXPECT_EQ(p().m_mapSettings.count("b"), 0u);
  EXPECT_EQ(FileText().find("<b>"), std::string::npos);

  fs::remove(File());
  CUserSettings detached;
  detached.Set(L"x", L"1");
  EXPECT_EQ(detached.Get(L"x"), L"");
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(UserSettingsTest, SavedKeysDriveTheCoreState) {
  std::map<std::string, std::string> values{{"force-scale", "1,25"},
                                            {"crypto-mode", "7"},
                                            {"converter-logging", "1"},
                                            {"spell-check-input-mode", "false"},
                                            {"veveveduve-support-debug-info-keep", "1"}};
  p().SaveUserSettings(&values);
  EXPECT_DOUBLE_EQ(p().m_dForceDisplayScale, 1.25);
  EXPECT_EQ(p().m_nCurrentCryptoMode, 7);
  EXPECT_TRUE(p().m_bConverterLogging);
  EXPECT_TRUE(p().m_bIsEnableKeyboardChecker);
  EXPECT_TRUE(p().m_bDebugInfoSupport);

  values = {{"crypto-mode", "not a number"}, {"spell-check-input-mode", "0"}};
  p().SaveUserSettings(&values);
  EXPECT_EQ(p().m_dForceDisplayScale, -1);
  EXPECT_EQ(p().m_nCurrentCryptoMode, 7);
  EXPECT_FALSE(p().m_bIsEnableKeyboardChecker);
  EXPECT_TRUE(p().m_bDebugInfoSupport) << "never cleared here";
}

TEST_F(UserSettingsTest, SmallSystemScaleSwitchesSystemScalingOffButForceScaleZeroDoesNot) {
  std::map<std::string, std::string> values{{"force-scale", "0"}};
  p().SaveUserSettings(&values);
  values = {{"system-scale", "0,4"}};
  p().SaveUserSettings(&values);
  EXPECT_FALSE(CKelApplicationManager::IsUseSystemScaling());
}

// Two objects of the host, and the core's own saves, each change only their keys.
TEST_F(UserSettingsTest, EverySaverKeepsTheKeysOthersWrote) {
  std::unique_ptr<CUserSettings> a(manager_.GetUserSettings());
  std::unique_ptr<CUserSettings> b(manager_.GetUserSettings());
  a->Set(L"first", L"1");
  b->Set(L"second", L"2");
  manager_.SetCryptoMode("", 2);  // the core's save
  a->Set(L"third", L"3");
  b->Set(L"first", L"default");  // a removal is a change too
  EXPECT_TRUE(XmllintAccepts());
  EXPECT_EQ(FileText(), "<Settings><crypto-mode>2</crypto-mode><second>2</second><third>3</third></Settings>");
  EXPECT_EQ(p().m_mapSettings, (std::map<std::string, std::string>{
                                   {"crypto-mode", "2"}, {"second", "2"}, {"third", "3"}}));
  EXPECT_EQ(p().m_nCurrentCryptoMode, 2);
  // The core's start-up save merges its arguments as well.
  b->Set(L"force-scale", L"1.5");
  p().SetCommandLineParameter("--third", "default");
  p().SetCommandLineParameter("--fourth", "4");
  p().SaveUserSettings();
  EXPECT_EQ(FileText(), "<Settings><crypto-mode>2</crypto-mode><force-scale>1.5</force-scale>"
                        "<fourth>4</fourth><second>2</second></Settings>");
  EXPECT_DOUBLE_EQ(manager_.GetForceScale(), 1.5);
}

// A page's crypto-mode change saves the settings on the browser's UI thread while the
// host sets a value on its own thread and the IO thread builds a renderer's start-up list:
// the map is never torn and the file stays well-formed. Each saver changes only its own
// keys, so the file ends holding the page's crypto mode and the last value the host gave
// each of its keys.
TEST_F(UserSettingsTest, SavesFromAPageAndFromTheHostAtOnceKeepMapAndFileWhole) {
  std::unique_ptr<CUserSettings> settings(manager_.GetUserSettings());
  std::atomic<bool> stop{false};
  std::atomic<int> pageSaves{0};
  std::thread page([&] {
    for (int i = 0; !stop || pageSaves < 50; ++i) {
      manager_.SetCryptoMode("", i % 3);
      ++pageSaves;
    }
  });
  std::thread io([&] {
    while (!stop) EXPECT_EQ(manager_.GetRendererStartupProperties().size(), 11u);
  });
  for (int i = 0; i < 200; ++i) {
    settings->Set(L"key" + std::to_wstring(i % 20), std::wstring(i % 7 * 30, L'v'));
    manager_.SetDebugInfoSupport(i % 2 == 0);
  }
  stop = true;
  page.join();
  io.join();
  EXPECT_TRUE(XmllintAccepts());
  p().LoadUserSettings();
  EXPECT_EQ(p().m_mapSettings.count("crypto-mode"), 1u);
  for (int i = 180; i < 200; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p().m_mapSettings["key" + std::to_string(i % 20)], std::string(i % 7 * 30, 'v'));
  }
}

// Run by the test below in a process of its own: sets 300 keys named after its prefix in
// the user data folder it is given.
TEST(UserSettingsProcess, SetsItsKeys) {
  const char* root = std::getenv("KEL_SETTINGS_ROOT");
  const char* prefix = std::getenv("KEL_SETTINGS_PREFIX");
  if (!root || !prefix) GTEST_SKIP() << "run by TwoProcessesSavingKeepEachOthersKeys";
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath(NSStringExt::Utf8ToWide(root));
  std::unique_ptr<CUserSettings> settings(manager.GetUserSettings());
  for (int i = 0; i < 300; ++i)
    settings->Set(NSStringExt::Utf8ToWide(prefix + std::to_string(i)), L"1");
}

pid_t StartSetter(const std::string& root, const std::string& prefix) {
  std::vector<std::string> env = {"KEL_SETTINGS_ROOT=" + root, "KEL_SETTINGS_PREFIX=" + prefix};
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=UserSettingsProcess.SetsItsKeys";
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Two processes (two hosts over one user data folder) saving at once: each save reads,
// changes and writes the file while the other waits, so every key of both stays.
TEST_F(UserSettingsTest, TwoProcessesSavingKeepEachOthersKeys) {
  const pid_t a = StartSetter(root_.string(), "a"), b = StartSetter(root_.string(), "b");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (const pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  p().LoadUserSettings();
  for (const char* prefix : {"a", "b"}) {
    SCOPED_TRACE(prefix);
    int kept = 0;
    for (int i = 0; i < 300; ++i) kept += p().m_mapSettings.count(prefix + std::to_string(i));
    EXPECT_EQ(kept, 300);
  }
}

class SizedWidget : public CCefViewWidgetImpl {
 public:
  void UpdateSize() override { ++sizes; }
  void AfterCreate() override {}
  void OnLoaded() override {}
  void OnRelease() override {}
  int sizes = 0;
};

TEST_F(UserSettingsTest, ANewForcedScaleLaysEveryViewOutAgain) {
  SizedWidget widgets[2];
  std::unique_ptr<CCefView> plain(manager_.CreateCefView(&widgets[0]));
  std::unique_ptr<CCefView> editor(manager_.CreateCefEditor(&widgets[1]));
  std::unique_ptr<CUserSettings> settings(manager_.GetUserSettings());
  settings->Set(L"spell-check-input-mode", L"0");
  EXPECT_EQ(0, widgets[0].sizes + widgets[1].sizes);
  settings->Set(L"force-scale", L"1.5");
  EXPECT_DOUBLE_EQ(1.5, p().m_dForceDisplayScale);
  EXPECT_EQ(1, widgets[0].sizes);
  EXPECT_EQ(1, widgets[1].sizes);
  settings->Set(L"force-scale", L"default");  // back to the screens' own scale
  EXPECT_DOUBLE_EQ(-1, p().m_dForceDisplayScale);
  EXPECT_EQ(2, widgets[1].sizes);
}

TEST(UserSettingsFile, ParseDecimalReadsPointAndCommaAlike) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"1.25", 1.25},
               {"1,25", 1.25},
               {"5.", 5},
               {"2", 2},
               {"0,4", 0.4},
               {"abc", 0},
               {"-1.5", -1.5},
               {"1.2.3", 0.012},
               // More digits than a 64-bit integer holds: each still moves the point.
               {"1.25000000000000000000", 1.25},
               {"2.0000000000000000000", 2},
               {"-3,50000000000000000000000000000000", -3.5},
               {"123456789012345678901234.5", 1.234567890123456789e23},
               {"0.00000000000000000000000125", 1.25e-24},
               // No hexadecimal, infinity or NaN: a settings file is written in decimals.
               {"0x2", 0},
               {"nan", 0},
               {"inf", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(NSUserSettingsFile::ParseDecimal(c.text), c.value);
  }
}

// A "force-scale" that is no usable scale leaves the scale unforced, and the DPI the
// checker derives from it stays a real screen's.
TEST_F(UserSettingsTest, ForcedScalesThatAreNoUsableNumberAreIgnored) {
  const struct {
    const char* text;
    double scale;
    unsigned int dpi;
  } cases[] = {{"1.5", 1.5, 144},   {"0", 0, 0},          {"16", 16, 1536},
               {"nan", -1, 7},      {"-nan", -1, 7},      {"inf", -1, 7},
               {"-inf", -1, 7},     {"1e10", -1, 7},      {"16.5", -1, 7},
               {"-2", -1, 7},       {"1e400", -1, 7},     {"2.0000000000000000000", 2, 192}};
  CKelDpiChecker checker(&manager_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::map<std::string, std::string> values{{"force-scale", c.text}};
    p().SaveUserSettings(&values);
    EXPECT_DOUBLE_EQ(manager_.GetForceScale(), c.scale);
    unsigned int dpiX = 7, dpiY = 7;
    EXPECT_DOUBLE_EQ(checker.GetForceScale(&dpiX, &dpiY), c.scale < 0 ? -1 : c.scale);
    EXPECT_EQ(dpiX, c.dpi);
    EXPECT_EQ(dpiY, c.dpi);
  }
}

// Edges of the name-character ranges, first and later in a key.
TEST(UserSettingsFile, KeysAreXmlNames) {
  const struct {
    const char* key;
    bool valid;
  } cases[] = {{"_a", true},         {"Za", true},          {"a-b.c9", true},       {"a\xC2\xB7", true},
               {"\xC3\x80", true},   {"\xC3\x97", false},   {"\xC3\xB8", true},     {"a\xCC\x80", true},
               {"\xCC\x80", false},  {"\xCD\xBE", false},   {"\xCD\xBF", true},     {"a\xE2\x80\xBF", true},
               {"\xE2\x80\xBF", false}, {"\xE3\x80\x81", true}, {"\xE3\x80\x80", false}, {"\xF0\x90\x80\x80", true},
               {"-a", false},        {"9a", false},         {".a", false},          {"a/b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(NSUserSettingsFile::IsValidKey(c.key), c.valid);
  }
}

// The settings file is outside text: many tiny keys, and long values of what escaping
// changes, are written and read back in linear time; so are long numbers and keys.
TEST(UserSettingsFile, ReadingAndWritingCostLinearTimeAndMemory) {
  kel_test::TempFolder folder("kel-settings-cost");
  const std::wstring path = (folder.Path() / "settings.xml").wstring();
  const auto manyKeys = [](size_t n) {
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < n; ++i) values["k" + std::to_string(i)] = "v";
    return values;
  };
  const auto longValue = [](size_t n) {
    return std::map<std::string, std::string>{
        {"k", kel_test::Repeated(std::string("&<>\"'\r\n \t"), n)}};
  };
  const auto write = [&](const std::map<std::string, std::string>& values) {
    std::ofstream(folder.Path() / "settings.xml", std::ios::binary)
        << NSUserSettingsFile::BuildText(values);
  };
  const auto read = [&] {
    std::map<std::string, std::string> values;
    EXPECT_TRUE(NSUserSettingsFile::Read(path, values));
  };
  kel_test::ExpectLinearGrowth({
      {"write, many keys", [&](size_t n) {
         return [values = manyKeys(n)] { NSUserSettingsFile::BuildText(values); };
       }, 1 << 8, 1 << 20, true},
      {"write, long value", [&](size_t n) {
         return [values = longValue(n)] { NSUserSettingsFile::BuildText(values); };
       }, 1 << 8, 1 << 20, true},
      {"read, many keys", [&](size_t n) {
         write(manyKeys(n));
         return read;
       }, 1 << 8, 1 << 20, true},
      {"read, long value", [&](size_t n) {
         write(longValue(n));
         return read;
       }, 1 << 8, 1 << 20, true},
      {"long number", [](size_t n) {
         return [text = std::string(n, '9') + "." + std::string(n, '9')] {
           NSUserSettingsFile::ParseDecimal(text);
         };
       }, 1 << 10, 1 << 24, false},
      {"long key", [](size_t n) {
         return [key = std::string(n, 'k')] { NSUserSettingsFile::IsValidKey(key); };
       }, 1 << 10, 1 << 24, true},
  });
}

// The write table's row of "data/settings.xml". SaveUserSettings answers nothing: the row
// judges it by what the file holds, which must be the whole merged file or the old one.
TEST(UserSettingsWrites, SettingsAreWholeOrNothing) {
  const std::string big(48 * 1024, 'v');
  kel_test::SWriteCase c;
  c.name = "settings.xml";
  c.folderName = "data";
  // A file that cannot be read (a FIFO) is set aside before the next save, by design.
  c.mayLeave = {"settings.xml.lock", "settings.xml.unreadable"};
  c.original = NSUserSettingsFile::BuildText({{"kept", std::string(20 * 1024, 'k')}});
  const std::string wanted =
      NSUserSettingsFile::BuildText({{"kept", std::string(20 * 1024, 'k')}, {"new-value", big}});
  const std::string alone = NSUserSettingsFile::BuildText({{"new-value", big}});
  c.isNew = [&](const std::string& bytes) { return bytes == wanted || bytes == alone; };
  c.write = [&](const std::string& target) {
    CKelApplicationManager manager;
    manager.m_oSettings.SetUserDataPath(fs::path(target).parent_path().parent_path().wstring());
    manager.m_pInternal->SetCommandLineParameter("--new-value", big);
    manager.m_pInternal->SaveUserSettings();
    return fs::is_regular_file(target) && c.isNew(kel_test::ReadBytes(target));
  };
  kel_test::ExpectWholeOrNothing(c, kel_test::FixedNameWriteFaults());
}

}  // namespace
