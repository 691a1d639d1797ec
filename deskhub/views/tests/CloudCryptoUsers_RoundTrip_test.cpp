// A portal page in a real renderer logs a user in through window.KelWorkbench, gets the
// user's key pair, encrypts a document for the user, uploads it to the portal (a
// loopback server), downloads it again and decrypts it. Afterwards no file of the
// core's data folder holds the typed password, the document's password or the
// private key.
#include "tests/PageRequestHarness.h"

#include <kel_test/LoopbackServer.h>
#include <kel_test/WaitUntil.h>

#include <tessel/File.h>
#include <tessel/ScriptLiteral.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kel_test::PageRequestHarness;

// "pässwörd ✓" as UTF-8.
const std::string kPassword = "p\xC3\xA4sw\xC3\xB6rd \xE2\x9C\x93";
const char kDocumentPassword[] = "document-password-7f3a";
const char kText[] = "The quarterly figures";

// The portal: "/upload?<data>" keeps the data, "/download" gives it back, any other
// address is the login page.
class Portal {
 public:
  Portal()
      : server_([this](int fd, const std::string& request, const std::atomic<bool>&) {
          Answer(fd, request);
        }) {}
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

 private:
  void Answer(int fd, const std::string& request) {
    const size_t start = request.find(' ') + 1;
    const std::string target = request.substr(start, request.find(' ', start) - start);
    std::string body = "<html><body>portal</body></html>";
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (target.rfind("/upload?", 0) == 0) stored_ = target.substr(8), body = "ok";
      if (target == "/download") body = stored_;
    }
    kel_test::LoopbackServer::Send(
        fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nAccess-Control-Allow-Origin: *\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }

  std::mutex lock_;
  std::string stored_;
  kel_test::LoopbackServer server_;
};

std::wstring Wide(const std::string& text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text);
}

// Every regular file below folder whose bytes contain secret.
std::vector<std::string> FilesHolding(const fs::path& folder, const std::string& secret) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(secret) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

class CloudCryptoUsersRoundTrip : public PageRequestHarness {};

TEST_F(CloudCryptoUsersRoundTrip, APortalUserEncryptsUploadsDownloadsAndDecryptsWithNoSecretOnDisk) {
  Portal portal;
  const std::string page =
      "var rec = window.__kelTest.record;"
      "window.cloudCryptoCommand = rec('command');"
      "document.getElementById = function (id) { return id === 'pwd' ? { value: " +
      JsStringLiteral(kPassword) + " } : null; };";
  CCefView* view = OpenView(kPlainView, Wide(portal.Url("/login")), page);
  ASSERT_NE(view, nullptr);
  const std::string login = "{\"cryptoEngineId\":\"E1\",\"userId\":\"user-1\",\"domain\":\"" +
                            portal.Host() + "\",\"email\":\"user-1@portal\"}";
  const std::string checkpwd = "{\"domain\":\"" + portal.Host() + "\",\"pwdInput\":\"pwd\"}";
  Eval(view, "", "KelWorkbench.execCommand('portal:checkpwd', " + JsStringLiteral(checkpwd) + ")");
  Eval(view, "", "KelWorkbench.execCommand('portal:login', " + JsStringLiteral(login) + ")");
  ASSERT_TRUE(WaitSeen(view, "", "encryptionKeys")) << Seen(view) << Console(view);

  // The key pair goes to the portal's page: the user, and a private key that opens what
  // the public key seals.
  EXPECT_EQ(Eval(view, "", "KelWorkbench.CryptoCloud_GetUserInfo()[2]"), "user-1");
  const std::string privateKey = Eval(view, "", "KelWorkbench.CryptoCloud_GetUserInfo()[0]");
  ASSERT_EQ(privateKey.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u) << privateKey;

  // Encrypt and upload: the document under its own password, that password sealed for the user.
  Eval(view, "",
       "var info = KelWorkbench.CryptoCloud_GetUserInfo();"
       "KelWorkbench.CryptoAES_Init(" + JsStringLiteral(kDocumentPassword) + ");"
       "var body = KelWorkbench.CryptoAES_Encrypt(" + JsStringLiteral(kText) + ");"
       "KelWorkbench.CryptoAES_Clean();"
       "var sealed = KelWorkbench.CryproRSA_EncryptPublic(info[1], " +
           JsStringLiteral(kDocumentPassword) + ");"
       "var up = new XMLHttpRequest();"
       "up.open('GET', " + JsStringLiteral(portal.Url("/upload?")) +
           " + encodeURIComponent(sealed + '|' + body));"
       "up.onload = rec('uploaded'); up.send(null); 'sent'");
  ASSERT_TRUE(WaitSeen(view, "", "uploaded")) << Seen(view) << Console(view);

  // Download and decrypt with the user's private key.
  Eval(view, "",
       "var down = new XMLHttpRequest();"
       "down.open('GET', " + JsStringLiteral(portal.Url("/download")) + ");"
       "down.onload = function () {"
       "  var parts = decodeURIComponent(down.responseText).split('|');"
       "  var key = KelWorkbench.CryptoCloud_GetUserInfo()[0];"
       "  KelWorkbench.CryptoAES_Init(KelWorkbench.CryproRSA_DecryptPrivate(key, parts[0]));"
       "  rec('plain')(KelWorkbench.CryptoAES_Decrypt(parts[1]));"
       "  KelWorkbench.CryptoAES_Clean();"
       "};"
       "down.send(null); 'sent'");
  ASSERT_TRUE(WaitSeen(view, "", std::string("[\"plain\",\"") + kText + "\"]")) << Seen(view);

  // The store was written under the data folder, and no file there holds a secret.
  const fs::path data = fs::path(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(DataFolder()));
  EXPECT_FALSE(FilesHolding(data, "<privatekeyenc>VER2;").empty()) << "no user store under " << data;
  std::string keyLine = privateKey.substr(privateKey.find('\n') + 1, 64);
  for (const std::string& secret : {kPassword, std::string(kDocumentPassword), keyLine}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(FilesHolding(data, secret), std::vector<std::string>{});
  }
}

}  // namespace
