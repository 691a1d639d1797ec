#include <sealkit/OpenSslFunctions.h>

#include "../../testing/OpensslCli.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using sealkit_testing::Buffer;
using sealkit_testing::DecodeBase64;
using sealkit_testing::Hex;
using sealkit_testing::OpensslOrFail;
using sealkit_testing::ReadFile;
using sealkit_testing::RunTool;
using sealkit_testing::ScratchFolder;
using sealkit_testing::WriteFile;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Key material of the CBC functions: 32 key bytes, then 16 IV bytes.
std::string KeyMaterial() {
  std::string material;
  for (int i = 0; i < 48; ++i) material += static_cast<char>(i * 7 + 3);
  return material;
}

TEST(Aes, CbcMatchesOpensslEncAndRefusesAWrongKey) {
  ScratchFolder folder;
  const std::string material = KeyMaterial();
  const unsigned char* key = Bytes(material);
  const unsigned char* iv = key + 32;
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
    SCOPED_TRACE(length);
    const std::string plain(length, 'p');
    WriteFile(folder.Path("plain"), plain);
    OpensslOrFail({"enc", "-aes-256-cbc", "-K", Hex(key, 32), "-iv", Hex(iv, 16), "-in",
                   folder.Path("plain"), "-out", folder.Path("cipher")});
    unsigned char* out = nullptr;
    unsigned int outLength = 0;
    ASSERT_TRUE(NSOpenSSL::AES_Encrypt(0, key, iv, Bytes(plain), static_cast<unsigned int>(length),
                                       out, outLength));
    Buffer cipher(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLength),
              ReadFile(folder.Path("cipher")));

    out = nullptr;
    ASSERT_TRUE(NSOpenSSL::AES_Decrypt(0, key, iv, cipher.get(), outLength, out, outLength));
    Buffer decrypted(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLength), plain);
  }
  // A wrong key leaves the padding broken: that is a failure, not a shorter success.
  const std::string plain = "sixteen byte txt and more";
  unsigned char* out = nullptr;
  unsigned int outLength = 0;
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt(0, key, iv, Bytes(plain), 25, out, outLength));
  Buffer cipher(out);
  std::string otherMaterial = material;
  otherMaterial[0] ^= 1;
  int refused = 0;
  for (int trial = 0; trial < 8; ++trial) {
    otherMaterial[1] = static_cast<char>(trial);
    out = nullptr;
    if (!NSOpenSSL::AES_Decrypt(0, Bytes(otherMaterial), iv, cipher.get(), outLength, out,
                                outLength)) {
      ++refused;
    }
    NSOpenSSL::openssl_free(out);
  }
  EXPECT_GE(refused, 6);  // a random last block unpads by chance about once in 256
}

TEST(Aes, OnlyTypeZeroIsKnown) {
  const std::string material = KeyMaterial();
  unsigned char* out = nullptr;
  unsigned int outLength = 5;
  EXPECT_FALSE(NSOpenSSL::AES_Encrypt(1, Bytes(material), Bytes(material) + 32, Bytes(material), 16,
                                      out, outLength));
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt(1, Bytes(material), Bytes(material) + 32, Bytes(material), 16,
                                      out, outLength));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(outLength, 5u);
  EXPECT_EQ(NSOpenSSL::AES_GetKeySize(7), 32);
  EXPECT_EQ(NSOpenSSL::AES_GetIvSize(7), 16);
}

TEST(Aes, DesktopCbcTextDecryptsWithOpensslAndRoundTrips) {
  ScratchFolder folder;
  const std::string plain = "cloud crypto data, ünïcode too";
  std::string text;
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt_desktop("password", plain, text, "salt"));
  Buffer material(NSOpenSSL::PBKDF2_desktop("password", "salt"));
  WriteFile(folder.Path("text"), text);
  OpensslOrFail({"enc", "-d", "-aes-256-cbc", "-a", "-A", "-K", Hex(material.get(), 32), "-iv",
                 Hex(material.get() + 32, 16), "-in", folder.Path("text"), "-out",
                 folder.Path("plain")});
  EXPECT_EQ(ReadFile(folder.Path("plain")), plain);

  std::string output = "unchanged";
  ASSERT_TRUE(NSOpenSSL::AES_Decrypt_desktop(material.get(), text, output));
  EXPECT_EQ(output, plain);
  output = "unchanged";
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop("password", "not base64!", output, "salt"));
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop("wrong", text, output, "salt"));
  EXPECT_EQ(output, "unchanged");
}

TEST(Aes, GcmTextRoundTripsWithAFreshIv) {
  const std::string plain = "hello gcm";
  Buffer key(NSOpenSSL::PBKDF2_desktop_GCM("pw", ""));
  std::string first, second;
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt_desktop_GCM(key.get(), plain, first));
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt_desktop_GCM(key.get(), plain, second));
  EXPECT_NE(first, second);
  EXPECT_EQ(first.substr(0, 5), "VER2;");
  EXPECT_EQ(first.size(), 5 + 4 * ((plain.size() + 28 + 2) / 3));
  std::string output;
  ASSERT_TRUE(NSOpenSSL::AES_Decrypt_desktop_GCM(key.get(), first, output, 5));
  EXPECT_EQ(output, plain);
  output.clear();
  ASSERT_TRUE(NSOpenSSL::AES_Decrypt_desktop_GCM("pw", second, output, "", 5));
  EXPECT_EQ(output, plain);

  std::string viaPassword;
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt_desktop_GCM("pw", "", viaPassword, "s"));
  output = "x";
  ASSERT_TRUE(NSOpenSSL::AES_Decrypt_desktop_GCM("pw", viaPassword, output, "s", 5));
  EXPECT_EQ(output, "");
}

// Debian's Python with its cryptography module judges the "VER2;" layout: IV, tag, then
// cipher text, AES-256-GCM without additional data.
constexpr char kPythonGcm[] = R"(
import base64, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = bytes.fromhex(sys.argv[2])
if sys.argv[1] == "decrypt":
    block = base64.b64decode(sys.argv[3][5:])
    plain = AESGCM(key).decrypt(block[:12], block[28:] + block[12:28], None)
    print(plain.hex().upper())
else:
    iv = bytes(range(12))
    sealed = AESGCM(key).encrypt(iv, bytes.fromhex(sys.argv[3]), None)
    print("VER2;" + base64.b64encode(iv + sealed[-16:] + sealed[:-16]).decode())
)";

std::string PythonGcm(const std::string& action, const std::string& keyHex,
                      const std::string& argument) {
  const auto result = RunTool("/usr/bin/python3", {"-c", kPythonGcm, action, keyHex, argument});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::string line = result.output;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

TEST(Aes, GcmTextAgreesWithAnIndependentAesGcm) {
  Buffer key(NSOpenSSL::PBKDF2_desktop_GCM("pw", "salt"));
  const std::string keyHex = Hex(key.get(), 32);
  const std::string plain = "interoperable \x01\xfe text";
  std::string ours;
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt_desktop_GCM(key.get(), plain, ours));
  EXPECT_EQ(PythonGcm("decrypt", keyHex, ours),
            Hex(Bytes(plain), static_cast<unsigned int>(plain.size())));

  const std::string theirs =
      PythonGcm("encrypt", keyHex, Hex(Bytes(plain), static_cast<unsigned int>(plain.size())));
  std::string output;
  ASSERT_TRUE(NSOpenSSL::AES_Decrypt_desktop_GCM("pw", theirs, output, "salt", 5));
  EXPECT_EQ(output, plain);
}

TEST(Aes, GcmRefusesTamperedShortAndMisreadTexts) {
  Buffer key(NSOpenSSL::PBKDF2_desktop_GCM("pw", ""));
  std::string text;
  ASSERT_TRUE(NSOpenSSL::AES_Encrypt_desktop_GCM(key.get(), "attack at dawn", text));
  const std::string block = DecodeBase64(text.substr(5));
  for (size_t at = 0; at < block.size(); ++at) {
    SCOPED_TRACE(at);
    std::string damaged = block;
    damaged[at] ^= 0x01;
    std::string output = "unchanged";
    EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop_GCM(
        key.get(),
        NSOpenSSL::Serialize(Bytes(damaged), static_cast<unsigned int>(damaged.size()), 0), output,
        0));
    EXPECT_EQ(output, "unchanged");
  }
  std::string output = "unchanged";
  const std::string short27 = NSOpenSSL::Serialize(Bytes(block), 27, 0);
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop_GCM(key.get(), short27, output, 0));
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop_GCM(key.get(), text, output, 0));  // prefix kept
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop_GCM(key.get(), text, output, 1000));
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop_GCM(key.get(), text, output, -1));
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop_GCM(nullptr, text, output, 5));
  EXPECT_FALSE(NSOpenSSL::AES_Decrypt_desktop_GCM("other", text, output, "", 5));
  EXPECT_FALSE(NSOpenSSL::AES_Encrypt_desktop_GCM(nullptr, "x", output));
  EXPECT_EQ(output, "unchanged");
}

}  // namespace
