#include <sealkit/OpenSslFunctions.h>

#include "../../testing/OpensslCli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using sealkit_testing::Buffer;
using sealkit_testing::DecodeBase64;
using sealkit_testing::Hex;
using sealkit_testing::OpensslOrFail;
using sealkit_testing::ReadFile;
using sealkit_testing::ScratchFolder;
using sealkit_testing::WriteFile;

class Rsa : public testing::Test {
 protected:
  // One key pair for the whole suite: generating RSA keys is slow.
  static void SetUpTestSuite() {
    unsigned char* publicPem = nullptr;
    unsigned char* privatePem = nullptr;
    ASSERT_TRUE(NSOpenSSL::RSA_GenerateKeys(publicPem, privatePem));
    s_public.reset(publicPem);
    s_private.reset(privatePem);
  }
  static void TearDownTestSuite() {
    s_public.reset();
    s_private.reset();
  }
  static std::string Text(const Buffer& pem) { return reinterpret_cast<const char*>(pem.get()); }

  static Buffer s_public;
  static Buffer s_private;
};

Buffer Rsa::s_public;
Buffer Rsa::s_private;

TEST_F(Rsa, KeysAreStandardPemThatOpensslAccepts) {
  ScratchFolder folder;
  EXPECT_EQ(Text(s_public).rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  EXPECT_EQ(Text(s_private).rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
  WriteFile(folder.Path("private.pem"), Text(s_private));
  WriteFile(folder.Path("public.pem"), Text(s_public));
  const std::string check =
      OpensslOrFail({"rsa", "-in", folder.Path("private.pem"), "-check", "-noout", "-text"});
  EXPECT_NE(check.find("Private-Key: (2048 bit, 2 primes)"), std::string::npos) << check;
  EXPECT_NE(check.find("publicExponent: 65537"), std::string::npos) << check;
  OpensslOrFail(
      {"pkey", "-in", folder.Path("private.pem"), "-pubout", "-out", folder.Path("derived.pem")});
  EXPECT_EQ(ReadFile(folder.Path("derived.pem")), Text(s_public));
}

TEST_F(Rsa, OaepRoundTripsWithOpensslPkeyutl) {
  ScratchFolder folder;
  WriteFile(folder.Path("private.pem"), Text(s_private));
  WriteFile(folder.Path("public.pem"), Text(s_public));
  const std::string plain = "secret \x00\xff bytes";
  std::string cipher;
  ASSERT_TRUE(NSOpenSSL::RSA_EncryptPublic_desktop(s_public.get(), plain, cipher));
  WriteFile(folder.Path("ours"), DecodeBase64(cipher));
  OpensslOrFail({"pkeyutl", "-decrypt", "-inkey", folder.Path("private.pem"), "-pkeyopt",
                 "rsa_padding_mode:oaep", "-in", folder.Path("ours"), "-out",
                 folder.Path("plain")});
  EXPECT_EQ(ReadFile(folder.Path("plain")), plain);

  WriteFile(folder.Path("plain"), plain);
  OpensslOrFail({"pkeyutl", "-encrypt", "-pubin", "-inkey", folder.Path("public.pem"), "-pkeyopt",
                 "rsa_padding_mode:oaep", "-in", folder.Path("plain"), "-out",
                 folder.Path("theirs")});
  const std::string theirs = ReadFile(folder.Path("theirs"));
  unsigned char* out = nullptr;
  unsigned int outLength = 0;
  ASSERT_TRUE(NSOpenSSL::RSA_DecryptPrivate(
      s_private.get(), reinterpret_cast<const unsigned char*>(theirs.data()),
      static_cast<unsigned int>(theirs.size()), out, outLength));
  Buffer decrypted(out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLength), plain);
}

TEST_F(Rsa, RefusesEmptyResultsAndUnreadableKeys) {
  std::string cipher, output = "unchanged";
  ASSERT_TRUE(NSOpenSSL::RSA_EncryptPublic_desktop(s_public.get(), "", cipher));
  EXPECT_FALSE(NSOpenSSL::RSA_DecryptPrivate_desktop(s_private.get(), cipher, output));
  EXPECT_FALSE(NSOpenSSL::RSA_DecryptPrivate_desktop(s_private.get(), "not base64!", output));
  const auto* bad = reinterpret_cast<const unsigned char*>("-----BEGIN PUBLIC KEY-----\nAAAA\n");
  EXPECT_FALSE(NSOpenSSL::RSA_EncryptPublic_desktop(bad, "x", output));
  EXPECT_FALSE(NSOpenSSL::RSA_EncryptPublic_desktop(nullptr, "x", output));
  // A public key is no private key.
  ASSERT_TRUE(NSOpenSSL::RSA_EncryptPublic_desktop(s_public.get(), "x", cipher));
  EXPECT_FALSE(NSOpenSSL::RSA_DecryptPrivate_desktop(s_public.get(), cipher, output));
  EXPECT_EQ(output, "unchanged");
}

}  // namespace
