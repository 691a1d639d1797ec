// Cloud-crypto users through the page: the portal's login commands, the user store on
// disk (no secret in the clear, 0600 files in a 0700 folder), the key pair that only
// the portal's own pages get, commands relayed to the main frame, the plugin worker
// and uploads. The key pair is judged by openssl.
#include "EditorPageFixture.h"

#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include "bridge/CloudCryptoUsers.h"

#include <sealkit/OpenSslFunctions.h>
#include <tessel/ScriptLiteral.h>
#include <win/dpapi.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using kel_test::ReadBytes;

// "pässwörd ✓" as UTF-8, and as the page writes it.
const std::string kPassword = "p\xC3\xA4sw\xC3\xB6rd \xE2\x9C\x93";
const char kPasswordScript[] = "'p\\u00e4sw\\u00f6rd \\u2713'";

const char kPlugin[] =
    "window.calls = [];"
    "window.cloudCryptoCommand = function(type, param) { calls.push([type, param]); };"
    "document.getElementById = function(id) { return id === 'pwd' ? { value: PASSWORD } : null; };";

class CloudCryptoTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    KelSetDataProtectionKeyFile((scratch.Path() / "protection.key").wstring().c_str());
    GetRendererProperties().StoreStartupProperties(
        {"user_plugins_path=" + users.string(), "system_plugins_path=" + system.string()});
    Open(kPortal);
    for (CefRefPtr<CefFrame> f : {main, editor, side})
      Eval(f, std::string("var PASSWORD = ") + kPasswordScript + ";" + kPlugin);
  }
  void TearDown() override {
    GetRendererProperties().SetRendererProperty("user", "");
    KelSetDataProtectionKeyFile(nullptr);
    EditorPageTest::TearDown();
  }
  // execCommand(command, param) in frame; param is JSON text.
  void Exec(CefRefPtr<CefFrame> frame, const std::string& command, const std::string& param) {
    SetGlobal(frame, "PARAM", param);
    Eval(frame, "KelWorkbench.execCommand('" + command + "', PARAM)");
    CefAdvanceClockForTests(page, 20);
  }
  static std::string LoginParam(const std::string& user, const std::string& extra = "") {
    return R"({"cryptoEngineId":"E1","userId":")" + user +
           R"(","domain":"portal.example","email":"a@portal.example")" + extra + "}";
  }
  void CheckPassword(CefRefPtr<CefFrame> frame) {
    Exec(frame, "portal:checkpwd", R"({"domain":"portal.example","pwdInput":"pwd"})");
  }
  // Each file of the user plugins folder: no secret in it, mode 0600, folder 0700.
  void ExpectNoSecretOnDisk(const std::vector<std::string>& secrets) {
    struct stat folder {};
    ASSERT_EQ(stat(users.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    for (const auto& entry : fs::directory_iterator(users)) {
      SCOPED_TRACE(entry.path().string());
      struct stat file {};
      ASSERT_EQ(stat(entry.path().c_str(), &file), 0);
      EXPECT_EQ(file.st_mode & 0777, 0600u);
      const std::string bytes = ReadBytes(entry.path());
      for (const std::string& secret : secrets) EXPECT_EQ(bytes.find(secret), std::string::npos);
    }
  }
  std::string Calls(CefRefPtr<CefFrame> frame) {
    return Eval(frame, "JSON.stringify(calls.splice(0))");
  }

  static constexpr const char* kPortal = "https://portal.example/web-apps/index.html";
  const kel_test::TempFolder scratch{"kel-cloudcrypto"};
  const fs::path users = scratch.Path() / "user-plugins";
  const fs::path system = scratch.Path() / "system-plugins";
};

std::string Body(const std::string& pem) {
  std::string body;
  for (size_t at = pem.find('\n'); at != std::string::npos && at + 1 < pem.size();) {
    const size_t end = pem.find('\n', at + 1);
    const std::string line = pem.substr(at + 1, end - at - 1);
    if (line.rfind("-----", 0) != 0) body += line;
    at = end;
  }
  return body;
}

// openssl's public key of a private key.
std::string OpensslPublicKey(const fs::path& folder, const std::string& privateKey) {
  const fs::path in = folder / "private.pem", out = folder / "public.pem";
  std::ofstream(in) << privateKey;
  const std::string command = "openssl pkey -in '" + in.string() + "' -pubout -out '" +
                              out.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string result = ReadBytes(out);
  fs::remove(in);
  fs::remove(out);
  return result;
}

// A first login: keys are made, the private key is encrypted with the typed password for
// the portal, the pending password goes, and only the portal's pages get the key pair.
TEST_F(CloudCryptoTest, AFirstLoginMakesKeysThatOnlyThePortalsPagesGet) {
  CheckPassword(main);
  EXPECT_TRUE(fs::exists(users / "cloud_crypto_tmp.xml"));
  ExpectNoSecretOnDisk({kPassword});
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        R"(on_exec_command('portal:checkpwd','{"domain":"portal.example","pwdInput":"pwd"}'))"}));

  Exec(main, "portal:login", LoginParam("User1"));
  EXPECT_FALSE(fs::exists(users / "cloud_crypto_tmp.xml"));
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_EQ(Eval(main, "KelWorkbench.Property_GetCryptoMode()"), "2");
  EXPECT_EQ(Eval(main, "calls.length + ' ' + calls[0][0]"), "1 encryptionKeys");
  const std::string publicKey = Eval(main, "calls[0][1].publicKey");
  const std::string privateKeyEnc = Eval(main, "calls[0][1].privateKeyEnc");
  EXPECT_EQ(publicKey.rfind("-----BEGIN PUBLIC KEY-----&#xA", 0), 0u) << publicKey;
  EXPECT_EQ(privateKeyEnc.rfind("VER2;", 0), 0u);

  const std::string info = "KelWorkbench.CryptoCloud_GetUserInfo()";
  ASSERT_EQ(Eval(main, info + ".length"), "3");
  const std::string privateKey = Eval(main, info + "[0]");
  EXPECT_EQ(Eval(main, info + "[2]"), "User1");
  EXPECT_EQ(Eval(main, info + "[1]"), OpensslPublicKey(scratch.Path(), privateKey));
  std::string opened;
  EXPECT_TRUE(NSOpenSSL::AES_Decrypt_desktop_GCM(kPassword, privateKeyEnc, opened, "User1", 5));
  EXPECT_EQ(opened, privateKey);

  // Neither the typed password nor the private key (whole or any line) is on disk.
  std::vector<std::string> secrets = {kPassword, privateKey, Body(privateKey).substr(0, 64)};
  ExpectNoSecretOnDisk(secrets);

  // Another site asks for the keys, or logs the same user in under the portal's name.
  CefRefPtr<CefFrame> other = NewFrame("https://elsewhere.example/p.html");
  Eval(other, std::string("var PASSWORD = 'x';") + kPlugin);
  EXPECT_EQ(Eval(other, "typeof " + info), "undefined");
  EXPECT_EQ(Eval(main, info + "[0]"), privateKey);
  CheckPassword(other);
  Exec(other, "portal:login", LoginParam("User2"));
  EXPECT_FALSE(fs::exists(users / "cloud_crypto_tmp.xml"));
  EXPECT_EQ(Calls(other), "[]");
  EXPECT_EQ(ReadBytes(users / "cloud_crypto.xml").find("User2"), std::string::npos);
}

// The portal's keys in the older form: the key is opened and stored, the file keeps the
// portal's text, the page gets the key in the current form; later logins change nothing.
TEST_F(CloudCryptoTest, APortalKeyInTheOlderFormIsStoredAndOfferedInTheCurrentOne) {
  unsigned char* publicPem = nullptr;
  unsigned char* privatePem = nullptr;
  ASSERT_TRUE(NSOpenSSL::RSA_GenerateKeys(publicPem, privatePem));
  const std::string publicKey = reinterpret_cast<char*>(publicPem);
  const std::string privateKey = reinterpret_cast<char*>(privatePem);
  NSOpenSSL::openssl_free(publicPem);
  NSOpenSSL::openssl_free(privatePem);
  std::string older;
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt_desktop(kPassword, privateKey, older, "user1"));
  std::string pagePublic = publicKey;
  for (size_t at; (at = pagePublic.find('\n')) != std::string::npos;) pagePublic.replace(at, 1, "&#xA");
  const std::string keys = R"(,"publicKey":")" + pagePublic + R"(","privateKeyEnc":")" + older + "\"";

  CheckPassword(side);
  Exec(side, "portal:login", LoginParam("user1", keys));
  EXPECT_EQ(Eval(side, "calls[0][0] + ' ' + calls[0][1].publicKey"), "updateEncryptionKeys " + pagePublic);
  const std::string current = Eval(side, "calls.splice(0)[0][1].privateKeyEnc");
  std::string opened;
  EXPECT_TRUE(NSOpenSSL::AES_Decrypt_desktop_GCM(kPassword, current, opened, "user1", 5));
  EXPECT_EQ(opened, privateKey);
  const std::string stored = ReadBytes(users / "cloud_crypto.xml");
  EXPECT_NE(stored.find("<privatekeyenc>" + older + "</privatekeyenc>"), std::string::npos);
  EXPECT_EQ(Eval(side, "KelWorkbench.CryptoCloud_GetUserInfo()[0]"), privateKey);
  ExpectNoSecretOnDisk({kPassword, privateKey, Body(privateKey).substr(0, 64)});

  // The same user in other letter cases: one record, unchanged, and the pending entry goes.
  CheckPassword(side);
  Exec(side, "portal:login", LoginParam("USER1", keys));
  EXPECT_EQ(ReadBytes(users / "cloud_crypto.xml"), stored);
  EXPECT_FALSE(fs::exists(users / "cloud_crypto_tmp.xml"));
  EXPECT_EQ(Calls(side), "[]");
}

TEST_F(CloudCryptoTest, LoginsWithoutAPasswordOrWithANewerKeyFormAreNotStored) {
  // Not stored and no password typed: the main frame asks to log in again.
  Exec(side, "portal:login", LoginParam("u3"));
  EXPECT_EQ(Calls(main), R"([["relogin",null]])");
  EXPECT_FALSE(fs::exists(users / "cloud_crypto.xml"));
  Take();
  // A key of a later version: the application must be updated, before the command goes.
  Exec(side, "portal:login", LoginParam("u3", R"(,"privateKeyEnc":"VER3;AAAA")"));
  EXPECT_EQ(Take(), (std::vector<std::string>{"on_need_update_app()",
                                             "on_exec_command('portal:login','" +
                                                 LoginParam("u3", R"(,"privateKeyEnc":"VER3;AAAA")") +
                                                 "')"}));
  // Text that is no JSON object gives empty values: nothing happens but the message.
  Exec(side, "portal:login", R"({"cryptoEngineId":"E1",)");
  Exec(side, "portal:cryptoinfo", R"({"cryptoEngineId":"E9","userId":"u9"})");
  Exec(side, "portal:other", "");
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        R"(on_exec_command('portal:login','{"cryptoEngineId":"E1",'))",
                        "on_exec_command('portal:other')"}));
  EXPECT_EQ(GetRendererProperties().GetRendererProperty("cryptoEngineId"), "E9");
  EXPECT_EQ(GetRendererProperties().GetRendererProperty("user"), "u9");
}

// Both stores on their own: keys fold A to Z only, one pending entry per domain, and the
// last pending entry's removal leaves no file.
TEST_F(CloudCryptoTest, TheStoresKeepOneEntryPerUserAndDomain) {
  CCloudCryptoPendingLogins logins;
  logins.Load((users / "cloud_crypto_tmp.xml").wstring());
  logins.Add(L"", L"", L"first", L"Portal.Example");
  logins.Add(L"", L"", L"second", L"portal.example");
  CCloudCryptoPendingLogins again;
  again.Load((users / "cloud_crypto_tmp.xml").wstring());
  ASSERT_NE(again.Find(L"", L"PORTAL.example"), nullptr);
  EXPECT_EQ(again.Find(L"", L"portal.example")->password, L"second");
  again.Remove(L"", L"portal.example");
  EXPECT_FALSE(fs::exists(users / "cloud_crypto_tmp.xml"));

  CCloudCryptoUsers store;
  store.Load((users / "cloud_crypto.xml").wstring());
  CCloudCryptoDesktop record;
  record.user = L"\u00c4User";
  record.privatekey = L"secret <&>";
  store.AddOrUpdate(record);
  record.user = L"\u00c4USER";
  record.portal = L"p";
  store.AddOrUpdate(record);
  record.user = L"\u00e4user";
  store.AddOrUpdate(record);
  CCloudCryptoUsers read;
  read.Load((users / "cloud_crypto.xml").wstring());
  ASSERT_NE(read.Find(L"\u00c4user"), nullptr);
  EXPECT_EQ(read.Find(L"\u00c4user")->user, L"\u00c4USER");
  EXPECT_EQ(read.Find(L"\u00c4user")->privatekey, L"secret <&>");
  ASSERT_NE(read.Find(L"\u00e4USER"), nullptr);
  EXPECT_EQ(ReadBytes(users / "cloud_crypto.xml").find("secret"), std::string::npos);

  // Another user's protection key opens nothing: the key reads as empty.
  KelSetDataProtectionKeyFile((scratch.Path() / "another.key").wstring().c_str());
  CCloudCryptoUsers foreign;
  foreign.Load((users / "cloud_crypto.xml").wstring());
  ASSERT_NE(foreign.Find(L"\u00c4user"), nullptr);
  EXPECT_EQ(foreign.Find(L"\u00c4user")->privatekey, L"");
}

// A store written with the disk full (a file-size limit in a forked child) keeps the file it
// had, and the users' store answers the failure: no pending login is lost to a new one, and
// no user is taken as stored.
TEST_F(CloudCryptoTest, AFullDiskKeepsEachStoreAsItWas) {
  const fs::path pendingFile = users / "cloud_crypto_tmp.xml",
                 usersFile = users / "cloud_crypto.xml";
  CCloudCryptoPendingLogins logins;
  logins.Load(pendingFile.wstring());
  logins.Add(L"", L"", L"first", L"one.example");
  CCloudCryptoUsers store;
  store.Load(usersFile.wstring());
  CCloudCryptoDesktop record;
  record.user = L"first";
  ASSERT_TRUE(store.AddOrUpdate(record));
  struct SRow {
    const char* store;
    fs::path file;
    std::function<bool()> write;  // false: the store answered the failure
    bool answers;                 // the store's write answers whether it kept the file
  };
  const SRow rows[] = {
      {"pending logins", pendingFile,
       [&] {
         logins.Add(L"", L"", L"second", L"two.example");
         return true;
       },
       false},
      {"users", usersFile,
       [&] {
         record.user = L"second";
         return store.AddOrUpdate(record);
       },
       true},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.store);
    const std::string before = ReadBytes(row.file);
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = 0;
    const int answer = kel_test::RunCallInChild([&] { return row.write() ? 0 : 1; }, limits);
    ASSERT_TRUE(answer == 0 || answer == 1) << "the write crashed or hung";
    if (row.answers) EXPECT_EQ(answer, 1) << "a write that kept nothing answered success";
    EXPECT_EQ(ReadBytes(row.file), before);
  }
}

// The command reaches the main frame's plugin as the text it was, less the line breaks
// between its members; a frame of another origin relays nothing.
TEST_F(CloudCryptoTest, CommandsForTheMainFramesPluginArriveIntact) {
  for (const std::string& evil : HostileTexts()) {
    SCOPED_TRACE(evil);
    SetGlobal(side, "EVIL", evil);
    Eval(side, "KelWorkbench._cloudCryptoCommandMainFrame('3', "
               "JSON.stringify({type: EVIL, param: {p: EVIL}}, null, 2))");
    SetGlobal(main, "EVIL", evil);
    EXPECT_EQ(Eval(main, "var c = calls.splice(0); c.length === 1 && c[0][0] === EVIL && c[0][1].p === EVIL"),
              "true");
    EXPECT_EQ(Eval(main, "typeof window.pwned"), "undefined");
  }
  CefRefPtr<CefFrame> other = NewFrame("https://elsewhere.example/p.html");
  Eval(other, "KelWorkbench._cloudCryptoCommandMainFrame('10', '{\"type\":\"decrypt\"}')");
  EXPECT_EQ(Calls(main), "[]");
}

TEST_F(CloudCryptoTest, TheWorkerComesOnlyFromAPluginFolderNamedByItsGuid) {
  const std::string guid = "{0A1B2C3D-0000-4000-8000-00000000BEEF}";
  fs::create_directories(users / guid);
  std::ofstream(users / guid / "worker.js") << "window.worker = 'user';";
  fs::create_directories(scratch.Path() / "x");
  std::ofstream(scratch.Path() / "x" / "worker.js") << "window.pwned = 1;";
  for (const std::string& name : {std::string("../x"), std::string("kel.../x"), guid + "/../../x", std::string("")})
    Eval(side, "KelWorkbench.initCryptoWorker(" + JsStringLiteral(name) + ")");
  EXPECT_EQ(Eval(side, "typeof window.pwned + typeof window.worker"), "undefinedundefined");
  Eval(side, "KelWorkbench.initCryptoWorker('kel." + guid + "')");
  EXPECT_EQ(Eval(side, "window.worker"), "user");
  fs::create_directories(system / guid);
  std::ofstream(system / guid / "worker.js") << "window.worker = 'system';";
  Eval(side, "KelWorkbench.initCryptoWorker('" + guid + "')");
  EXPECT_EQ(Eval(side, "window.worker"), "system");
}

TEST_F(CloudCryptoTest, UploadsInstallTheirHookOnceAndSendTheirRequests) {
  Eval(side, "window.seen = []; window.onSystemMessage = function(e) { seen.push(e.type); };");
  const RequestStep steps[] = {
      {"_CloudCryptoUpload(['/a.docx', '/b.xlsx'])", {"cloud_crypto_upload(false,'3',2,'/a.docx','/b.xlsx')"}},
      {"_CloudCryptoUpload([], true)", {"cloud_crypto_upload(true,'3',0)"}},
      {"_CloudCryptoUploadPass('pw', 'info')", {"cloud_crypto_upload_pass('pw','info')"}},
      {"_CloudCryptoUploadSave()", {"cloud_crypto_upload_save()"}},
      {"CloudCryptUploadEnd()", {"cloud_crypto_upload_end()"}},
  };
  ExpectRequests(side, steps);
  Eval(side, "window.onSystemMessage({type: 'generatePassword', password: 'p', docinfo: 'd'})");
  Eval(side, "window.onSystemMessage({type: 'setPasswordByFile'})");
  EXPECT_EQ(Take(), (std::vector<std::string>{"cloud_crypto_upload_pass('p','d')",
                                             "cloud_crypto_upload_save()"}));
  EXPECT_EQ(Eval(side, "seen.join()"), "generatePassword,setPasswordByFile");
}

}  // namespace
