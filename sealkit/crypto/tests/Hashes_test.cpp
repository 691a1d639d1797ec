#include <sealkit/OpenSslFunctions.h>

#include "../../testing/OpensslCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using sealkit_testing::Buffer;
using sealkit_testing::Hex;
using sealkit_testing::OpensslOrFail;
using sealkit_testing::ScratchFolder;
using sealkit_testing::WriteFile;

// "AB:CD:..." or "(stdin)= abcd..." output of the openssl tool as upper-case hex.
std::string ToolHex(std::string output) {
  const size_t equals = output.find("= ");
  if (equals != std::string::npos) output.erase(0, equals + 2);
  std::string hex;
  for (char c : output) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(c));
  }
  return hex;
}

const unsigned char kBytes[] = {0x00, 0xAB, 0x10, 0xFF, 'k', 'e', 'l'};

TEST(Hashes, DigestsMatchOpensslAndUnknownValuesGiveNothing) {
  ScratchFolder folder;
  WriteFile(folder.Path("data"), std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes));
  const std::pair<int, const char*> rows[] = {
      {0, "-sha1"}, {2, "-sha256"}, {3, "-sha224"}, {4, "-sha384"}, {5, "-sha512"}};
  for (const auto& [hash, option] : rows) {
    SCOPED_TRACE(option);
    unsigned int length = 0;
    Buffer digest(NSOpenSSL::GetHash(kBytes, sizeof kBytes, hash, length));
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(length, NSOpenSSL::GetHashSize(hash));
    EXPECT_EQ(
        Hex(digest.get(), length),
        ToolHex(OpensslOrFail({"dgst", option, "-r", folder.Path("data")}).substr(0, 2 * length)));
  }
  for (int hash : {1, 6, 7, 10, -1}) {
    SCOPED_TRACE(hash);
    unsigned int length = 99;
    EXPECT_EQ(NSOpenSSL::GetHash(kBytes, sizeof kBytes, hash, length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(NSOpenSSL::GetHashSize(hash), 0u);
  }
}

TEST(Hashes, Pbkdf2MatchesOpensslKdf) {
  struct Row {
    int hash;
    const char* digestName;
    int keyLength;
  };
  const Row rows[] = {{2, "SHA256", 48}, {3, "SHA224", 20}, {4, "SHA384", 64},
                      {5, "SHA512", 32}, {0, "SHA1", 16},   {9, "SHA1", 33}};
  const std::string password = "pässword";
  const unsigned char salt[] = {0x01, 0x00, 0xFE, 0x7F, 0x80};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hash);
    Buffer key(NSOpenSSL::PBKDF2(password.data(), static_cast<int>(password.size()), salt,
                                 sizeof salt, row.hash, row.keyLength));
    ASSERT_NE(key, nullptr);
    const std::string expected = OpensslOrFail(
        {"kdf", "-keylen", std::to_string(row.keyLength), "-kdfopt",
         std::string("digest:") + row.digestName, "-kdfopt", "pass:" + password, "-kdfopt",
         "hexsalt:" + Hex(salt, sizeof salt), "-kdfopt", "iter:1000", "PBKDF2"});
    EXPECT_EQ(Hex(key.get(), static_cast<unsigned int>(row.keyLength)), ToolHex(expected));
  }
  EXPECT_EQ(NSOpenSSL::PBKDF2("x", 1, salt, sizeof salt, 2, 0), nullptr);
  EXPECT_EQ(NSOpenSSL::PBKDF2("x", -1, salt, sizeof salt, 2, 16), nullptr);
}

TEST(Hashes, DesktopKeysUseThePasswordDigestAsDefaultSalt) {
  const std::string password = "desk";
  unsigned int saltLength = 0;
  Buffer salt(NSOpenSSL::GetHash(reinterpret_cast<const unsigned char*>(password.data()),
                                 static_cast<unsigned int>(password.size()), 5, saltLength));
  Buffer expected(NSOpenSSL::PBKDF2(password.data(), static_cast<int>(password.size()), salt.get(),
                                    static_cast<int>(saltLength), 2, 48));
  Buffer cbc(NSOpenSSL::PBKDF2_desktop(password, ""));
  Buffer gcm(NSOpenSSL::PBKDF2_desktop_GCM(password, ""));
  ASSERT_TRUE(expected && cbc && gcm);
  EXPECT_EQ(Hex(cbc.get(), 48), Hex(expected.get(), 48));
  EXPECT_EQ(Hex(gcm.get(), 32), Hex(expected.get(), 32));

  const std::string givenSalt = "salt";
  Buffer salted(NSOpenSSL::PBKDF2_desktop(password, givenSalt));
  Buffer direct(NSOpenSSL::PBKDF2(
      password.data(), 4, reinterpret_cast<const unsigned char*>(givenSalt.data()), 4, 2, 48));
  EXPECT_EQ(Hex(salted.get(), 48), Hex(direct.get(), 48));
}

TEST(Hashes, SerializeWritesEachTextForm) {
  const unsigned char bytes[] = {0x00, 0xAB};
  EXPECT_EQ(NSOpenSSL::Serialize(bytes, 2, 0), "AKs=");
  EXPECT_EQ(NSOpenSSL::Serialize(bytes, 2, 1), "00AB");
  EXPECT_EQ(NSOpenSSL::Serialize(bytes, 2, 2), std::string("\x00\xAB", 2));
  EXPECT_EQ(NSOpenSSL::Serialize(bytes, 2, 3), "");
  EXPECT_EQ(NSOpenSSL::Serialize(bytes, 0, 1), "");
}

}  // namespace
