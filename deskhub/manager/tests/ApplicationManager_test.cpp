#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>

#include "manager/ApplicationManager_p.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WaitUntil.h>
#include <kel_test/WriteFaults.h>

#include <tessel/File.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <mutex>
#include <thread>

#include "docservices/CryptoModeKeyFile.h"

#include <win/dpapi.h>

namespace fs = std::filesystem;

namespace {

std::wstring ProgramFolder() {
  return NSFile::GetProcessDirectory();
}

TEST(ApplicationSettings, UserDataPathMovesOnlyTheUserFoldersWithForwardSlashes) {
  CKelApplicationSettings s;
  s.SetUserDataPath(L"C:\\Users\\u\\AppData");
  const std::wstring p = L"C:/Users/u/AppData";
  const std::wstring program = ProgramFolder();
  const struct {
    const std::wstring& value;
    std::wstring expected;
  } cases[] = {
      {s.userDataPath, p},
      {s.cachePath, p + L"/data/cache"},
      {s.cookiesPath, p + L"/data"},
      {s.fontsCachePath, p + L"/data/fonts"},
      {s.recoverPath, p + L"/data/recover"},
      {s.userDictionariesPath, p + L"/data/dictionaries"},
      {s.userPluginsPath, p + L"/data/zirid-plugins"},
      {s.systemPluginsPath, program + L"/editors/zirid-plugins"},
      {s.dictionariesPath, program + L"/Dictionaries"},
      {s.editorPagePath, program + L"/editors/web-apps/apps/api/documents/index.html"},
      {s.converterPath, program + L"/converter"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected);
  EXPECT_TRUE(s.useSystemFonts);
}

TEST(ApplicationManager, SaveFormatsComeFromTheExactExtension) {
  const struct {
    const wchar_t* path;
    int code;
  } cases[] = {{L"/a/b.docx", 65},     {L"/a/b.DOCX", -1},  {L"/a/b.jpeg", 1025},
               {L"/a/b", -1},          {L"/a/b.xlsx", 257}, {L"/a/b.fb2", 73},
               {L"/a/b.docx.bak", -1}, {L"/a/b.png", 1029}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.path));
    EXPECT_EQ(CKelApplicationManager::GetFileFormatByExtentionForSave(c.path), c.code);
  }
}

TEST(ApplicationManager, NewFileTemplatesFallBackByLanguageAndFolder) {
  const kel_test::TempFolder scratch("kel-templates");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "empty" / "de-DE");
  CKelApplicationManager manager;
  manager.m_oSettings.converterPath = root.wstring();
  const std::wstring empty = root.wstring() + L"/empty/";

  manager.InitAdditionalEditorParams(L"&lang=fr-FR&x=1");
  EXPECT_EQ(manager.GetNewFilePath(1), empty + L"en-US/new.pptx");
  manager.InitAdditionalEditorParams(L"&lang=de-DE");
  EXPECT_EQ(manager.GetNewFilePath(2), empty + L"de-DE/new.xlsx");
  manager.InitAdditionalEditorParams(L"");
  EXPECT_EQ(manager.GetNewFilePath(0), empty + L"/new.docx");
  std::ofstream(root / "empty" / "new.docx") << "x";
  manager.InitAdditionalEditorParams(L"&lang=fr-FR");
  EXPECT_EQ(manager.GetNewFilePath(0), empty + L"new.docx");
}

TEST(ApplicationManager, RendererStartupPropertiesListEveryFactInOrder) {
  const kel_test::TempFolder scratch("kel-props");
  const fs::path root = scratch.Path();
  CKelApplicationManager manager;
  std::string p = root.string() + "/\xc3\xa9t\xc3\xa9";
  manager.m_oSettings.SetUserDataPath(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(p));
  manager.SetRendererProcessVariable(L"{\"a\":\"b=c\"}");
  std::vector<std::string> props = manager.GetRendererStartupProperties();
  std::string program = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(ProgramFolder());
  // The instance's own folder inside "work_temp", made for it.
  const std::string work =
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(manager.m_pInternal->GetWorkTempDirectory());
  EXPECT_EQ(fs::path(work).parent_path(), fs::path(p + "/data/cache/work_temp"));
  EXPECT_TRUE(fs::is_directory(work));
  EXPECT_EQ(
      props,
      (std::vector<std::string>{
          "onlypass=2", "cryptomode=0", "system_plugins_path=" + program + "/editors/zirid-plugins",
          "user_plugins_path=" + p + "/data/zirid-plugins", "cookie_path=" + p + "/data",
          "app_data_path=" + p, "debug_mode=false", "fonts_cache_path=" + p + "/data/fonts",
          "tmp_folder=" + work, "recovers_folder=" + p + "/data/recover",
          "renderer_process_variable={\"a\":\"b=c\"}"}));

  manager.m_pInternal->m_mapCrypto[2] = CCryptoModeRecord{2, "", "kel.{X}"};
  EXPECT_EQ(manager.GetRendererStartupProperties()[0], "onlypass=3");
  manager.m_oSettings.onlyPassCrypto = false;
  manager.m_oSettings.protectionSupport = false;
  EXPECT_EQ(manager.GetRendererStartupProperties()[0], "onlypass=0");
  manager.SetDebugInfoSupport(true);
  EXPECT_EQ(manager.GetRendererStartupProperties()[6], "debug_mode=true");
}

// The IO thread builds the list for each new renderer while the host changes the text and
// the crypto mode: every list holds one whole value of each, never a torn or empty one.
TEST(ApplicationManager, RendererStartupPropertiesReadWhileTheHostWritesAreWhole) {
  const kel_test::TempFolder scratch("kel-props-race");
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath(scratch.Path().wstring());
  manager.m_pInternal->m_mapCrypto[2] = CCryptoModeRecord{2, "", "kel.{X}"};
  // Lengths apart: each growth reallocates the text.
  const std::wstring shortText(40, L'a'), longText(400, L'b');
  const std::set<std::string> texts = {
      "renderer_process_variable=" + std::string(40, 'a'),
      "renderer_process_variable=" + std::string(400, 'b')};
  manager.SetRendererProcessVariable(shortText);
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread host([&] {
    for (int change = 0; !stop; ++change) {
      manager.SetRendererProcessVariable(change % 2 ? shortText : longText);
      if (change % 2000 == 0) manager.SetCryptoMode("", change % 4000 ? 0 : 2);
      ++changes;
    }
  });
  // The reads begin once the changes do, however busy the machine.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return changes > 0; }, 120000));
  int reads = 0, torn = 0;
  for (; reads < 20000; ++reads) {
    const std::vector<std::string> props = manager.GetRendererStartupProperties();
    if (props.size() != 11 || !texts.count(props[10]) ||
        (props[1] != "cryptomode=0" && props[1] != "cryptomode=2"))
      ++torn;
  }
  stop = true;
  host.join();
  EXPECT_GT(changes.load(), 0);
  EXPECT_EQ(torn, 0) << "of " << reads;
}

// Dropped files are admitted on the UI thread while the IO thread asks about a file
// admitted before: it is allowed at every ask, and the list is whole afterwards.
TEST(ApplicationManager, AnAdmittedFileStaysAllowedWhileFilesAreDropped) {
  CKelApplicationManager manager;
  const std::wstring admitted = L"/docs/admitted.png";
  manager.AddFileToLocalResolver(admitted);
  std::atomic<bool> stop{false};
  std::atomic<int> asks{0}, refused{0};
  std::thread io([&] {
    while (!stop) {
      if (!manager.IsResolveLocalFile(admitted)) ++refused;
      ++asks;
    }
  });
  // The drops begin once the asks do, however busy the machine.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return asks > 0; }, 120000));
  constexpr int kDropped = 20000;
  for (int i = 0; i < kDropped; ++i)
    manager.AddFileToLocalResolver(L"/drops/" + std::to_wstring(i) + L".png");
  stop = true;
  io.join();
  EXPECT_EQ(refused.load(), 0) << "of " << asks.load();
  for (int i = 0; i < kDropped; i += 997)
    EXPECT_TRUE(manager.IsResolveLocalFile(L"/drops/" + std::to_wstring(i) + L".png")) << i;
}

TEST(ApplicationManager, HookDefaultsAnswerAsTheBaseDoes) {
  CKelApplicationManager manager;
  EXPECT_EQ(manager.GetExternalSchemeName(), L"vt-office");
  manager.m_pInternal->m_pAdditional.reset();
  EXPECT_EQ(manager.GetExternalSchemeName(), L"vt-office");
  EXPECT_FALSE(manager.IsExternalEventLoop());
  EXPECT_EQ(manager.GetExternalMessageLoop(), nullptr);
  EXPECT_EQ(manager.printPageFitMode, 2);
  manager.LockCS(0);
  manager.LockCS(0);  // recursive
  manager.UnlockCS(0);
  manager.UnlockCS(0);
}

TEST(ApplicationManager, ShutdownCleanupRunsWithOrWithoutCloseApplication) {
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed" : "only destroyed");
    const kel_test::TempFolder scratch("kel-manager-shutdown");
    const fs::path root = scratch.Path();
    fs::path workTemp, cryptoTemp;
    {
      CKelApplicationManager manager;
      manager.m_oSettings.SetUserDataPath(root.wstring());
      workTemp = fs::path(manager.m_pInternal->GetWorkTempDirectory());
      std::ofstream(workTemp / "converted.bin") << "left over";
      cryptoTemp = fs::path(manager.m_oSettings.userPluginsPath) / "cloud_crypto_tmp.xml";
      fs::create_directories(cryptoTemp.parent_path());
      std::ofstream(cryptoTemp) << "<list/>";
      if (close) manager.CloseApplication();
    }
    EXPECT_FALSE(fs::exists(workTemp));
    EXPECT_FALSE(fs::exists(cryptoTemp));
    EXPECT_TRUE(fs::is_directory(root / "data" / "cache"));  // only the scratch folders go
  }
}

// Two instances over one user folder: one signs in its work folder, with a password a
// portal's login waits for, while the other starts (scanning the recovery folders) and
// closes. The closing one removes only its own work folder and that of an instance that
// ended without closing; what the living one uses stays until it closes itself.
TEST(ApplicationManager, AnInstanceClosingLeavesWhatAnotherUses) {
  const kel_test::TempFolder scratch("kel-manager-instances");
  const fs::path root = scratch.Path();
  const fs::path workTemp = root / "data" / "cache" / "work_temp";
  const fs::path cryptoTemp = root / "data" / "zirid-plugins" / "cloud_crypto_tmp.xml";
  const fs::path fresh = root / "data" / "recover" / "fresh";  // just made, no changes yet
  const fs::path livingReady = root / "living", parentDone = root / "done";
  const auto instanceFolder = [&](CKelApplicationManager& manager) {
    manager.m_oSettings.SetUserDataPath(root.wstring());
    return fs::path(manager.m_pInternal->GetWorkTempDirectory());
  };
  // Ends without closing: its folder is left, no longer locked.
  fs::path ended;
  ASSERT_EQ(kel_test::RunCallInChild([&] {
              CKelApplicationManager* manager = new CKelApplicationManager();
              std::ofstream(root / "ended") << instanceFolder(*manager).string();
              return 0;
            }),
            0);
  ended = kel_test::ReadBytes(root / "ended");
  ASSERT_TRUE(fs::is_directory(ended));
  const pid_t living = kel_test::StartChild([&] {
    CKelApplicationManager manager;
    const fs::path own = instanceFolder(manager);
    fs::create_directories(own / "signing" / "word");
    std::ofstream(own / "signing" / "word" / "document.xml") << "PAY 100 EUR";
    fs::create_directories(cryptoTemp.parent_path());
    std::ofstream(cryptoTemp) << "<pending/>";
    std::ofstream(livingReady) << own.string();
    if (!kel_test::WaitUntil([&] { return fs::exists(parentDone); }, 120000)) return 2;
    return kel_test::ReadBytes(own / "signing" / "word" / "document.xml") == "PAY 100 EUR" ? 0 : 1;
  });
  ASSERT_GT(living, 0);
  ASSERT_TRUE(kel_test::WaitUntil([&] { return fs::exists(livingReady); }, 120000));
  const fs::path livingFolder = kel_test::ReadBytes(livingReady);
  {
    CKelApplicationManager manager;
    const fs::path own = instanceFolder(manager);
    fs::create_directories(fresh);
    manager.m_pInternal->LoadRecovers();
    EXPECT_TRUE(fs::is_directory(fresh)) << "another instance may have just made it";
    manager.CloseApplication();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(ended)) << "an ended instance's folder goes";
    EXPECT_TRUE(fs::exists(livingFolder / "signing" / "word" / "document.xml"));
    EXPECT_TRUE(fs::exists(cryptoTemp));
  }
  std::ofstream(parentDone) << "done";
  EXPECT_EQ(kel_test::WaitChild(living, std::chrono::steady_clock::now() + std::chrono::minutes(2)),
            0);
  // The last instance closed: nothing of the work folders is left, nor the login's password.
  EXPECT_FALSE(fs::exists(workTemp));
  EXPECT_FALSE(fs::exists(cryptoTemp));
  // Alone now, a start deletes the recovery folder without changes.
  CKelApplicationManager alone;
  alone.m_oSettings.SetUserDataPath(root.wstring());
  alone.m_pInternal->LoadRecovers();
  EXPECT_FALSE(fs::exists(fresh));
}

// An edition built apart finds each hook operation by its place in the table. The
// place is read from the Itanium C++ ABI's member-function pointer (1 + byte offset
// into the table), where the destructor takes two entries.
template <typename Member>
size_t HookSlot(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(ptrdiff_t), "Itanium member-function pointer");
  ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof(words));
  return static_cast<size_t>(words[0] - 1) / sizeof(void*) - 1;
}

TEST(ApplicationManager, EditionHookOperationsKeepTheirPlaces) {
  using Hook = CApplicationManagerAdditionalBase;
  const std::vector<size_t> slots = {
      HookSlot(&Hook::IsFeatureAllowed),   HookSlot(&Hook::ApplyManagerEvent),
      HookSlot(&Hook::ApplyViewEvent),     HookSlot(&Hook::OnProcessMessage),
      HookSlot(&Hook::OnBeforeConvert),    HookSlot(&Hook::OnAfterConvert),
      HookSlot(&Hook::ReservedOperation1), HookSlot(&Hook::ReservedOperation2),
      HookSlot(&Hook::ReservedOperation3), HookSlot(&Hook::OnSaveCommand),
      HookSlot(&Hook::OnSaveRequest),      HookSlot(&Hook::GetLoadErrorPage),
      HookSlot(&Hook::GetExternalSchemeName)};
  EXPECT_EQ(slots, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST(ApplicationManager, KeychainAnswerGivesModeOneARandomPasswordAndStoresIt) {
  const kel_test::TempFolder scratch("kel-manager-crypto");
  const fs::path root = scratch.Path();
  const std::string plainKey(256, 'k'), protectedKey = "protected";
  const auto* plain = reinterpret_cast<const unsigned char*>(plainKey.data());
  const auto* prot = reinterpret_cast<const unsigned char*>(protectedKey.data());
  std::string passwords[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    CKelApplicationManager manager;
    manager.m_oSettings.SetUserDataPath((root / std::to_string(i)).wstring());
    fs::create_directories(manager.m_oSettings.cookiesPath);
    auto& crypto = manager.m_pInternal->m_mapCrypto;
    crypto[1] = CCryptoModeRecord{1, "", "kel.{P}"};
    manager.m_pInternal->OnKeyChain(prot, 9, plain, 256);
    passwords[i] = crypto[1].password;
    EXPECT_EQ(passwords[i].size(), 1024u);

    std::vector<CCryptoModeKeyRecord> stored;
    const std::wstring keyFile = manager.m_oSettings.cookiesPath + L"/user.data";
    ReadCryptoModeFile(stored, protectedKey, plainKey, keyFile);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].m_nMode, 1);
    EXPECT_EQ(stored[0].m_sData, passwords[i]);

    // The next start finds the stored password instead of making another.
    crypto[1].password.clear();
    manager.m_pInternal->OnKeyChain(prot, 9, plain, 256);
    EXPECT_EQ(crypto[1].password, passwords[i]);
  }
  EXPECT_NE(passwords[0], passwords[1]);
  // 2048 draws leave out one of 62 characters with odds below 1e-12.
  const std::set<char> used(passwords[0].begin(), passwords[0].end());
  std::set<char> all(passwords[1].begin(), passwords[1].end());
  all.insert(used.begin(), used.end());
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(all, std::set<char>(alphabet.begin(), alphabet.end()));
}

// The keychain's answer goes through SetCryptoMode: the key file, "crypto-mode" = 0 in
// the saved settings. The host then sets the password from a text or a file (8005) and
// exports it to a file only the user reads (8006); an unreadable file keeps the stored
// password but still switches the mode. The modes offered come from the plugin folders.
TEST(ApplicationManager, HostSetsAndExportsCryptoPasswordsAndPluginsOfferTheModes) {
  const kel_test::TempFolder scratch("kel-manager-crypto");
  const fs::path root = scratch.Path();
  const std::string plainKey(256, 'k'), protectedKey = "protected";
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath(root.wstring());
  fs::create_directories(manager.m_oSettings.cookiesPath);
  CKelApplicationManager_Private& p = *manager.m_pInternal;
  p.m_mapCrypto[1] = CCryptoModeRecord{1, "", "kel.{P}"};
  p.OnKeyChain(reinterpret_cast<const unsigned char*>(protectedKey.data()), 9,
               reinterpret_cast<const unsigned char*>(plainKey.data()), 256);
  EXPECT_EQ(p.m_mapCrypto[1].password.size(), 1024u);
  EXPECT_EQ(manager.GetCryptoMode(), 0);
  EXPECT_EQ(p.m_mapSettings["crypto-mode"], "0");
  const std::string settings = kel_test::ReadBytes(
      fs::path(manager.m_oSettings.fontsCachePath).parent_path() / "settings.xml");
  EXPECT_NE(settings.find("crypto-mode"), std::string::npos) << settings;

  auto apply = [&](int type, const std::wstring& path, const std::wstring& text) {
    auto* record = new NSEditorApi::CKelFilePath();
    record->put_Path(path);
    record->put_Text(text);
    auto* event = new NSEditorApi::CKelMenuEvent(type);
    event->SetData(record);
    manager.Apply(event);
  };
  auto stored = [&] {
    std::vector<CCryptoModeKeyRecord> records;
    ReadCryptoModeFile(records, protectedKey, plainKey,
                       manager.m_oSettings.cookiesPath + L"/user.data");
    return records.size() == 1 ? records[0].m_sData : std::string("(none)");
  };

  // Mode 0 is on: both events act on mode 1.
  apply(NSEditorApi::MenuEventType::SetCryptoPasswords, L"", L"typed \u00e9");
  EXPECT_EQ(p.m_mapCrypto[1].password, "typed \xc3\xa9");
  EXPECT_EQ(stored(), "typed \xc3\xa9");
  EXPECT_EQ(manager.GetCryptoMode(), 1);
  const fs::path from = root / "from.txt";
  std::ofstream(from) << "from file";
  apply(NSEditorApi::MenuEventType::SetCryptoPasswords, from.wstring(), L"ignored");
  EXPECT_EQ(stored(), "from file");
  apply(NSEditorApi::MenuEventType::SetCryptoPasswords, (root / "missing.txt").wstring(), L"");
  EXPECT_EQ(stored(), "from file");
  EXPECT_EQ(manager.GetCryptoMode(), 1);

  // Over an older file readable by all, too: the exported key is the user's only.
  const fs::path exported = root / "export.key";
  std::ofstream(exported) << "older";
  fs::permissions(exported, fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read);
  apply(NSEditorApi::MenuEventType::ExportCryptoData, exported.wstring(), L"");
  EXPECT_EQ(kel_test::ReadBytes(exported), "from file");
  struct stat info {};
  ASSERT_EQ(::stat(exported.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Offered modes: what the installed plugins declare, in ascending order.
  manager.m_oSettings.systemPluginsPath = (root / "system-plugins").wstring();
  for (const auto& plugin : {std::make_pair("system", "3"), std::make_pair("user", "2")}) {
    const fs::path folder = fs::path(plugin.first == std::string("system")
                                         ? manager.m_oSettings.systemPluginsPath
                                         : manager.m_oSettings.userPluginsPath) /
                            plugin.second;
    fs::create_directories(folder);
    std::ofstream(folder / "config.json")
        << R"({"guid":"kel.{M)" << plugin.second
        << R"(}","initDataType":"desktop","initData":"encryption","cryptoMode":")" << plugin.second
        << R"("})";
  }
  EXPECT_EQ(manager.GetSupportCryptoModes(), (std::vector<int>{2, 3}));
}

// A page (browser UI thread) and the host (main thread) set mode 1's password at once:
// "user.data" ends with the password the manager holds, never an older one, so the
// password documents are now encrypted with is the one the next start reads.
TEST(ApplicationManager, PasswordsSetFromTwoThreadsAtOnceLeaveTheKeyFileWithTheLastOne) {
  const kel_test::TempFolder scratch("kel-manager-crypto");
  const std::string plainKey(256, 'k'), protectedKey = "protected";
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath(scratch.Path().wstring());
  fs::create_directories(manager.m_oSettings.cookiesPath);
  CKelApplicationManager_Private& p = *manager.m_pInternal;
  p.m_mapCrypto[1] = CCryptoModeRecord{1, "first", "kel.{P}"};
  p.OnKeyChain(reinterpret_cast<const unsigned char*>(protectedKey.data()), 9,
               reinterpret_cast<const unsigned char*>(plainKey.data()), 256);
  const std::wstring keyFile = manager.m_oSettings.cookiesPath + L"/user.data";
  int stale = 0;
  for (int round = 0; round < 40; ++round) {
    std::atomic<int> ready{0};
    auto setter = [&](const std::string& password) {
      ++ready;
      while (ready < 2) std::this_thread::yield();
      manager.SetCryptoMode(password, 1);
    };
    std::thread page(setter, "page " + std::to_string(round));
    std::thread host(setter, "host " + std::to_string(round));
    page.join();
    host.join();
    std::vector<CCryptoModeKeyRecord> stored;
    ReadCryptoModeFile(stored, protectedKey, plainKey, keyFile);
    ASSERT_EQ(stored.size(), 1u);
    std::lock_guard<std::mutex> guard(p.m_oCryptoLock);
    if (stored[0].m_sData != p.m_mapCrypto[1].password) ++stale;
  }
  EXPECT_EQ(stale, 0);
}

// Without keys from the keychain (its protection key unusable this start) a change of
// the crypto mode must not replace the stored file, whose passwords the next start
// with a usable key reads again.
TEST(ApplicationManager, WithoutKeychainKeysTheStoredPasswordsAreNeverOverwritten) {
  const kel_test::TempFolder scratch("kel-manager-crypto");
  const std::string plainKey(256, 'k'), protectedKey = "protected";
  std::map<int, CCryptoModeKeyRecord> records;
  records[1] = CCryptoModeKeyRecord{1, "stored password", ""};
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath(scratch.Path().wstring());
  fs::create_directories(manager.m_oSettings.cookiesPath);
  const std::wstring keyFile = manager.m_oSettings.cookiesPath + L"/user.data";
  ASSERT_TRUE(WriteCryptoModeFile(protectedKey, plainKey, records, keyFile));
  manager.m_pInternal->m_mapCrypto[1] = CCryptoModeRecord{1, "", "kel.{P}"};
  manager.SetCryptoMode("typed password", 1);
  std::vector<CCryptoModeKeyRecord> stored;
  ReadCryptoModeFile(stored, protectedKey, plainKey, keyFile);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].m_sData, "stored password");
}

// A password "user.data" cannot keep (a full disk; no keys from the keychain this start) is
// never used: documents encrypted with it would lose it at the next start. The mode and the
// passwords stay, the pages are not told ("crypto-mode" is not set) and the file keeps its
// bytes.
TEST(ApplicationManager, APasswordTheKeyFileCannotKeepIsNotUsed) {
  const struct {
    const char* name;
    bool keys;
    long long fileSizeLimit;
  } cases[] = {{"a full disk", true, 400}, {"no keys from the keychain", false, -1}};
  const std::string plainKey(256, 'k'), protectedKey = "protected";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kel_test::TempFolder scratch("kel-manager-crypto");
    CKelApplicationManager manager;
    manager.m_oSettings.SetUserDataPath(scratch.Path().wstring());
    fs::create_directories(manager.m_oSettings.cookiesPath);
    CKelApplicationManager_Private& p = *manager.m_pInternal;
    const std::wstring keyFile = manager.m_oSettings.cookiesPath + L"/user.data";
    std::map<int, CCryptoModeKeyRecord> records;
    records[1] = CCryptoModeKeyRecord{1, "stored password", ""};
    ASSERT_TRUE(WriteCryptoModeFile(protectedKey, plainKey, records, keyFile));
    p.m_mapCrypto[1] = CCryptoModeRecord{1, "", "kel.{P}"};
    if (c.keys)
      p.OnKeyChain(reinterpret_cast<const unsigned char*>(protectedKey.data()), 9,
                   reinterpret_cast<const unsigned char*>(plainKey.data()), 256);
    const std::string inUse = p.m_mapCrypto[1].password;
    const std::string before = kel_test::ReadBytes(fs::path(keyFile));
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = c.fileSizeLimit;
    const int answer = kel_test::RunCallInChild(
        [&] {
          auto* record = new NSEditorApi::CKelFilePath();
          record->put_Text(std::wstring(4096, L'n'));
          auto* event =
              new NSEditorApi::CKelMenuEvent(NSEditorApi::MenuEventType::SetCryptoPasswords);
          event->SetData(record);
          manager.Apply(event);
          int changed = 0;
          if (p.m_mapCrypto[1].password != inUse) changed |= 1;
          if (manager.GetCryptoMode() != 0) changed |= 2;
          if (p.m_mapSettings.count("crypto-mode")) changed |= 4;
          return changed;
        },
        limits);
    EXPECT_EQ(answer, 0) << "1: the password was used, 2: the mode switched, 4: pages told";
    EXPECT_EQ(kel_test::ReadBytes(fs::path(keyFile)), before);
  }
}

// Two instances over one user folder: one sets mode 1's password again and again while the
// other switches modes (and so writes the file from what it holds). "user.data" ends with
// the first's last password, never an older one the second still held.
TEST(ApplicationManager, TwoInstancesChangingCryptoModesKeepTheLastPassword) {
  const kel_test::TempFolder scratch("kel-manager-crypto");
  const std::string plainKey(256, 'k'), protectedKey = "protected";
  const std::wstring root = scratch.Path().wstring();
  const fs::path done = scratch.Path() / "setter-done";
  // Each child's manager, with the keychain's keys and the file's passwords.
  const auto open = [&](CKelApplicationManager& manager) {
    manager.m_oSettings.SetUserDataPath(root);
    fs::create_directories(manager.m_oSettings.cookiesPath);
    manager.m_pInternal->m_mapCrypto[1] = CCryptoModeRecord{1, "", "kel.{P}"};
    manager.m_pInternal->m_mapCrypto[2] = CCryptoModeRecord{2, "", "kel.{Q}"};
    manager.m_pInternal->OnKeyChain(reinterpret_cast<const unsigned char*>(protectedKey.data()), 9,
                                    reinterpret_cast<const unsigned char*>(plainKey.data()), 256);
  };
  const auto setter = [&] {
    CKelApplicationManager manager;
    open(manager);
    int failed = 0;
    for (int round = 0; round < 60; ++round)
      failed += manager.m_pInternal->ChangeCryptoMode("setter " + std::to_string(round), 1) ? 0 : 1;
    std::ofstream(done) << "done";
    return failed;
  };
  // Goes on until the setter has finished, then writes once more.
  const auto switcher = [&] {
    CKelApplicationManager manager;
    open(manager);
    int failed = 0;
    for (int round = 0;; ++round) {
      const bool last = fs::exists(done);
      failed += manager.m_pInternal->ChangeCryptoMode("", round % 2 + 1) ? 0 : 1;
      if (last) return failed;
    }
  };
  const std::vector<int> answers = kel_test::RunCallsInChildrenAtOnce({setter, switcher});
  EXPECT_EQ(answers, (std::vector<int>{0, 0}));
  std::vector<CCryptoModeKeyRecord> stored;
  ReadCryptoModeFile(stored, protectedKey, plainKey, root + L"/data/user.data");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0].m_nMode, 1);
  EXPECT_EQ(stored[0].m_sData, "setter 59");
}

// Two instances starting at once over one user folder with no "user.data": one key and one
// password for mode 1 between them, which the file keeps, whichever came first.
TEST(ApplicationManager, TwoInstancesStartingAtOnceAgreeOnOneKeyAndPassword) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const kel_test::TempFolder scratch("kel-manager-keychain");
    const std::wstring root = scratch.Path().wstring();
    const auto start = [&](int index) {
      return [&, index] {
        KelSetDataProtectionKeyFile((root + L"/protection.key").c_str());
        CKelApplicationManager manager;
        manager.m_oSettings.SetUserDataPath(root);
        fs::create_directories(manager.m_oSettings.cookiesPath);
        manager.m_pInternal->m_mapCrypto[1] = CCryptoModeRecord{1, "", "kel.{P}"};
        manager.m_pInternal->StartKeychain();
        std::ofstream(scratch.Path() / ("password" + std::to_string(index)))
            << manager.m_pInternal->m_mapCrypto[1].password;
        return manager.m_pInternal->m_mapCrypto[1].password.size() == 1024 ? 0 : 1;
      };
    };
    EXPECT_EQ(kel_test::RunCallsInChildrenAtOnce({start(0), start(1)}), (std::vector<int>{0, 0}));
    EXPECT_EQ(kel_test::ReadBytes(scratch.Path() / "password0"),
              kel_test::ReadBytes(scratch.Path() / "password1"));
  }
}

// Reporter data a page asked for stays the manager's until the host makes the reporter
// from it or the view that asked ends: data an event handed out is never freed under the
// host, a view whose earlier requests the host has not taken gets no more, and a
// creation from data freed before is refused without a read (ASan sees any). What is
// left goes with the manager (the leak checker sees any that would not).
TEST(ApplicationManager, ReporterDataStaysValidUntilTheHostTakesItOrTheViewEnds) {
  CKelApplicationManager manager;
  CKelApplicationManager_Private& p = *manager.m_pInternal;
  std::unique_ptr<CCefView> parent(manager.CreateCefEditor(nullptr));
  const int parentId = parent->GetId();
  std::vector<CKelReporterData*> handed;
  for (int i = 0; i < 10; ++i) {
    auto* data = new CKelReporterData();
    data->ReporterId = 100 + i;
    data->ParentId = parentId;
    data->Url = std::wstring(1000, L'u');
    if (p.KeepReporterData(parentId, data)) handed.push_back(data);
  }
  ASSERT_EQ(handed.size(), kMaxPendingReporters);
  EXPECT_EQ(handed.front()->Url.size(), 1000u) << "the first event's data is whole";
  EXPECT_TRUE(p.KeepReporterData(parentId + 1, new CKelReporterData()));
  EXPECT_EQ(p.PendingReporterCount(), kMaxPendingReporters + 1);

  // The host makes a reporter from the first; the same data again is refused.
  std::unique_ptr<CCefView> reporter(manager.CreateCefPresentationReporter(nullptr, handed.front()));
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(reporter->GetId(), 100);
  EXPECT_EQ(manager.CreateCefPresentationReporter(nullptr, handed.front()), nullptr);
  EXPECT_TRUE(p.KeepReporterData(parentId, new CKelReporterData())) << "one was taken";
  EXPECT_FALSE(p.KeepReporterData(parentId, new CKelReporterData()));

  // The view ends: its data goes, and a host acting on it late makes nothing.
  parent.reset();
  EXPECT_EQ(p.PendingReporterCount(), 1u);
  EXPECT_EQ(manager.CreateCefPresentationReporter(nullptr, handed[1]), nullptr);
  // Data the host made itself is still taken over.
  auto* own = new CKelReporterData();
  own->ReporterId = 300;
  std::unique_ptr<CCefView> hostMade(manager.CreateCefPresentationReporter(nullptr, own));
  ASSERT_NE(hostMade, nullptr);
  EXPECT_EQ(hostMade->GetId(), 300);
}

}  // namespace
