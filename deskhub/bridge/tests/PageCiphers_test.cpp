// The cipher methods of window.KelWorkbench in a real renderer process (the product's
// subhost), judged by the openssl command line: AES output decrypts with openssl enc
// under a key openssl kdf derives itself, RSA output with openssl pkeyutl and the
// exported private key, and hashes equal openssl dgst.
#include "LoadedPagesFixture.h"

#include <gtest/gtest.h>
#include "../../../sealkit/testing/OpensslCli.h"

#include <algorithm>
#include <string>
#include <thread>

namespace {

using namespace loaded_pages;
using sealkit_testing::OpensslOrFail;

// "pässwörd ✓" and "Kel ключ ✓ <&>'\"" as UTF-8; the page writes them with escapes.
const std::string kPassword = "p\xC3\xA4sw\xC3\xB6rd \xE2\x9C\x93";
const char kPasswordScript[] = "'p\\u00e4sw\\u00f6rd \\u2713'";
const std::string kText = "Kel \xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xE2\x9C\x93 <&>'\"";
const char kTextScript[] = "'Kel \\u043a\\u043b\\u044e\\u0447 \\u2713 <&>\\'\"'";

const char kPageScript[] = R"(
var K = KelWorkbench;
function send(name, value) { K.js_message(name, String(value)); }
function tamper(data) {
  var at = data.length - 6;
  return data.slice(0, at) + (data.charAt(at) === 'A' ? 'B' : 'A') + data.slice(at + 1);
}
send('before-init', K.CryptoAES_Encrypt(TEXT) + '|' + K.CryptoAES_Decrypt('VER2;AAAA'));
K.CryptoAES_Init(PASSWORD, 'ignored');
var first = K.CryptoAES_Encrypt(TEXT), second = K.CryptoAES_Encrypt(TEXT);
send('aes-salted', first);
send('aes-fresh', first !== second);
send('aes-back', (K.CryptoAES_Decrypt(first) === TEXT) + ' ' + (K.CryptoAES_Decrypt(second) === TEXT));
send('aes-tampered', '[' + K.CryptoAES_Decrypt(tamper(first)) + ']');
send('aes-short', '[' + K.CryptoAES_Decrypt('VER2;AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA') + ']');
send('aes-not-base64', '[' + K.CryptoAES_Decrypt('VER2;%%%%%%%%') + ']');
K.CryptoAES_Init(PASSWORD, 'another second argument');
send('aes-same-key', K.CryptoAES_Decrypt(first) === TEXT);
K.CryptoAES_Init(PASSWORD);
send('aes-digest-salted', K.CryptoAES_Encrypt(TEXT));
send('aes-other-key', '[' + K.CryptoAES_Decrypt(first) + ']');
K.CryptoAES_Clean();
K.CryptoAES_Clean();
send('after-clean', '[' + K.CryptoAES_Encrypt(TEXT) + K.CryptoAES_Decrypt(first) + ']');
var keys = K.CryproRSA_CreateKeys();
send('rsa-count', keys.length);
send('rsa-private', keys[0]);
send('rsa-public', keys[1]);
var sealed = K.CryproRSA_EncryptPublic(keys[1].replace(/\n/g, '&#xA'), TEXT);
send('rsa-sealed', sealed);
send('rsa-back', K.CryproRSA_DecryptPrivate(keys[0], sealed) === TEXT);
send('rsa-bad', '[' + K.CryproRSA_EncryptPublic('no key', TEXT) + K.CryproRSA_DecryptPrivate(keys[0], 'AAAA')
     + K.CryproRSA_DecryptPrivate('no key', sealed) + ']');
for (var alg = 0; alg <= 6; ++alg) send('hash' + alg, '[' + K.CryptoGetHash(TEXT, alg) + ']');
send('done', 'yes');
)";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
  return hex;
}

// The hexadecimal after the last "= " or ": " of openssl's answer, upper case, without
// colons or line breaks.
std::string ToolHex(const std::string& output) {
  std::string hex;
  for (char c : output.substr(output.rfind("= ") == std::string::npos ? 0 : output.rfind("= ") + 2))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(c));
  return hex;
}

class PageCiphers : public LoadedPages {
 protected:
  std::string Scratch(const std::string& name, const std::string& bytes) {
    const std::string path = (root / name).string();
    sealkit_testing::WriteFile(path, bytes);
    return path;
  }
  // AES-256 key of PBKDF2-HMAC-SHA-256 with 1000 iterations, as openssl kdf derives it.
  std::string OpensslKey(const std::string& saltHex) {
    return ToolHex(OpensslOrFail({"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
                                  "hexpass:" + Hex(kPassword), "-kdfopt", "hexsalt:" + saltHex,
                                  "-kdfopt", "iter:1000", "PBKDF2"}));
  }
  // The plain text openssl enc recovers from a versioned text: GCM's cipher text is
  // AES-CTR from the counter block after IV || 00000001.
  std::string OpensslAesDecrypt(const std::string& versioned, const std::string& keyHex) {
    EXPECT_EQ(versioned.substr(0, 5), "VER2;");
    const std::string raw = sealkit_testing::DecodeBase64(versioned.substr(5));
    if (raw.size() < 28) {
      ADD_FAILURE() << "too short: " << versioned;
      return "";
    }
    const std::string in = Scratch("aes.bin", raw.substr(28)), out = (root / "aes.out").string();
    OpensslOrFail({"enc", "-d", "-aes-256-ctr", "-K", keyHex, "-iv", Hex(raw.substr(0, 12)) + "00000002",
                   "-in", in, "-out", out});
    return sealkit_testing::ReadFile(out);
  }
};

TEST_F(PageCiphers, CiphersAndHashesOfAPageAreTheOnesOpensslComputes) {
  std::string script = Replace(Replace(kPageScript, "TEXT", kTextScript), "PASSWORD", kPasswordScript);
  Open(AddFile("index.html", "<meta charset='utf-8'><script>try {" + script + "} catch (e) { K.js_message('error', e.message); }</script>"));
  ASSERT_TRUE(client->WaitFor("main js_message done yes")) << testing::PrintToString(client->Lines());

  // No key: empty answers. Fresh vectors, same key for any second argument, tag checked.
  EXPECT_EQ(Sent("before-init"), "|");
  EXPECT_EQ(Sent("aes-fresh"), "true");
  EXPECT_EQ(Sent("aes-back"), "true true");
  EXPECT_EQ(Sent("aes-tampered"), "[]");
  EXPECT_EQ(Sent("aes-short"), "[]");
  EXPECT_EQ(Sent("aes-not-base64"), "[]");
  EXPECT_EQ(Sent("aes-same-key"), "true");
  EXPECT_EQ(Sent("aes-other-key"), "[]");
  EXPECT_EQ(Sent("after-clean"), "[]");

  // With a second argument the salt is the password; with one, its SHA-512 digest.
  EXPECT_EQ(OpensslAesDecrypt(Sent("aes-salted"), OpensslKey(Hex(kPassword))), kText);
  const std::string digest =
      ToolHex(OpensslOrFail({"dgst", "-sha512", Scratch("password.txt", kPassword)}));
  ASSERT_EQ(digest.size(), 128u);
  EXPECT_EQ(OpensslAesDecrypt(Sent("aes-digest-salted"), OpensslKey(digest)), kText);

  // RSA: a 2048-bit PKCS#1 private key and its SubjectPublicKeyInfo, OAEP both ways.
  EXPECT_EQ(Sent("rsa-count"), "2");
  const std::string privateKey = Sent("rsa-private"), publicKey = Sent("rsa-public");
  EXPECT_EQ(privateKey.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(publicKey.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  const std::string privatePath = Scratch("private.pem", privateKey);
  const std::string publicPath = Scratch("public.pem", publicKey);
  EXPECT_NE(OpensslOrFail({"pkey", "-in", privatePath, "-noout", "-text"}).find("2048 bit"),
            std::string::npos);
  EXPECT_EQ(OpensslOrFail({"pkey", "-pubin", "-in", publicPath, "-pubout"}),
            OpensslOrFail({"pkey", "-in", privatePath, "-pubout"}));
  const std::string plainPath = (root / "rsa.out").string();
  OpensslOrFail({"pkeyutl", "-decrypt", "-inkey", privatePath, "-pkeyopt", "rsa_padding_mode:oaep",
                 "-in", Scratch("rsa.bin", sealkit_testing::DecodeBase64(Sent("rsa-sealed"))),
                 "-out", plainPath});
  EXPECT_EQ(sealkit_testing::ReadFile(plainPath), kText);
  EXPECT_EQ(Sent("rsa-back"), "true");
  EXPECT_EQ(Sent("rsa-bad"), "[]");

  // What openssl seals with the public key, the page opens with the private one.
  const std::string sealedPath = (root / "sealed.bin").string();
  OpensslOrFail({"pkeyutl", "-encrypt", "-pubin", "-inkey", publicPath, "-pkeyopt",
                 "rsa_padding_mode:oaep", "-in", Scratch("plain.txt", kText), "-out", sealedPath});
  std::string sealed = OpensslOrFail({"base64", "-A", "-in", sealedPath});
  sealed.erase(std::remove(sealed.begin(), sealed.end(), '\n'), sealed.end());
  const std::string call = "KelWorkbench.CryproRSA_DecryptPrivate('" +
                           Replace(privateKey, "\n", "\\n") + "', '" + sealed + "')";
  client->Browser()->GetMainFrame()->ExecuteJavaScript(
      "KelWorkbench.js_message('opened', String(" + call + " === " + kTextScript + "));", "", 0);
  EXPECT_TRUE(client->WaitFor("main js_message opened true"));

  // Hashes of the UTF-8 bytes in upper-case hexadecimal; 1 and 6 have none.
  const std::string textPath = Scratch("text.txt", kText);
  const std::vector<std::pair<int, const char*>> digests = {
      {0, "-sha1"}, {2, "-sha256"}, {3, "-sha224"}, {4, "-sha384"}, {5, "-sha512"}};
  for (const auto& [algorithm, option] : digests) {
    SCOPED_TRACE(option);
    const std::string expected = ToolHex(OpensslOrFail({"dgst", option, textPath}));
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Sent("hash" + std::to_string(algorithm)), "[" + expected + "]");
  }
  EXPECT_EQ(Sent("hash1"), "[]");
  EXPECT_EQ(Sent("hash6"), "[]");
}

}  // namespace
