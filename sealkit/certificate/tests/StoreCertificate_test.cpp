/*
 * Tests the store back end of ICertificate against a folder that plays the certificate store. The
 * suite set-up writes three certificates there once and names the folder and the login user in
 * environment variables. Chosen answers the picker through another variable, and the tests sign,
 * verify and hash with the certificate it returns. The environment belongs to the whole process,
 * so a test that changes the user name has to put it back.
 */
#include <sealkit/Certificate.h>

#include "../../testing/OpensslCli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::OpensslOrFail;
using sealkit_testing::ScratchFolder;

// A "MY" store folder: a.crt + a.key (RSA, SHA-256, serial 256, "Owner"), b.crt (the shared RSA
// certificate, no key), c.crt + c.key ("Owner" again, SHA-512 signed, side file naming a type 1
// provider).
class StoreCertificate : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    store = new ScratchFolder();
    // Entries a and c share this RSA key, so they differ in serial number, signature hash and
    // provider but not in subject.
    const std::string key = KeyFiles().Path("rsa.key");
    OpensslOrFail({"req", "-x509", "-new", "-key", key, "-sha256", "-subj", "/CN=Owner", "-days",
                   "30", "-set_serial", "256", "-out", store->Path("a.crt")});
    sealkit_testing::WriteFile(store->Path("a.key"), sealkit_testing::ReadFile(key));
    sealkit_testing::WriteFile(store->Path("b.crt"),
                               sealkit_testing::ReadFile(KeyFiles().Path("rsa.crt")));
    // Serial 255 is lower than the 256 of a.crt, so a default lookup that finds 255 shows that
    // store order decides, not the highest serial.
    OpensslOrFail({"req", "-x509", "-new", "-key", key, "-sha512", "-subj", "/CN=Owner", "-days",
                   "30", "-set_serial", "255", "-out", store->Path("c.crt")});
    sealkit_testing::WriteFile(store->Path("c.key"), sealkit_testing::ReadFile(key));
    sealkit_testing::WriteFile(store->Path("c.prov"), "container=c-box\nprovider=Base\ntype=1\n");
    setenv("KEL_CERT_STORE", store->Path("").c_str(), 1);
    setenv("KEL_USER_NAME", "Owner", 1);
  }
  static void TearDownTestSuite() {
    delete store;
    store = nullptr;
  }

  // Returns the certificate at a zero-based position in the store, or null when ChooseFromStore
  // gives anything but 1. The variable stands in for the user's choice and has to be set before
  // that call.
  static std::unique_ptr<ICertificate> Chosen(int entry) {
    std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(0));
    setenv("KEL_CERT_DIALOGS", std::to_string(entry).c_str(), 1);
    if (certificate->ChooseFromStore(nullptr) != 1) certificate.reset();
    return certificate;
  }

  // Owned by the suite and shared by its tests, so a test that changed a file in it would affect
  // the later ones.
  static ScratchFolder* store;
};

ScratchFolder* StoreCertificate::store = nullptr;

TEST_F(StoreCertificate, SignsAndVerifiesThroughTheStore) {
  // Entry 0 (SHA-256 on its key's provider) and entry 2 (SHA-512: its key's type 1 provider
  // and the named one cannot hash it, the default provider of type 24 can).
  for (int entry : {0, 2}) {
    SCOPED_TRACE(entry);
    auto certificate = Chosen(entry);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->GetSubjectName(), L"Owner");
    const std::string signature = certificate->SignText("package text");
    ASSERT_FALSE(signature.empty());
    const int hash = certificate->GetHashAlgorithm();
    // The hash follows the certificate's own signature, not its key: a.crt was signed with SHA-256
    // and c.crt with SHA-512, both by the same key.
    EXPECT_EQ(hash, entry == 0 ? OOXMLHashAlg::SHA256 : OOXMLHashAlg::SHA512);
    EXPECT_TRUE(certificate->VerifySignature("package text", signature, hash));
    EXPECT_FALSE(certificate->VerifySignature("package text!", signature, hash));

    // The openssl command line agrees, and so does the file back end.
    ScratchFolder scratch;
    sealkit_testing::WriteFile(scratch.Path("data"), "package text");
    // The dgst command expects the raw signature bytes, while SignText returns base64.
    sealkit_testing::WriteFile(scratch.Path("sig"), sealkit_testing::DecodeBase64(signature));
    OpensslOrFail({"dgst", hash == OOXMLHashAlg::SHA256 ? "-sha256" : "-sha512", "-prverify",
                   KeyFiles().Path("rsa.key"), "-signature", scratch.Path("sig"),
                   scratch.Path("data")});
    std::unique_ptr<ICertificate> file(NSCertificate::CreateInstance(1));
    // Only the certificate is passed on, so this verification has to work with the public key
    // alone.
    ASSERT_TRUE(file->LoadFromBase64(certificate->GetCertificateBase64()));
    EXPECT_TRUE(file->VerifySignature("package text", signature, hash));
  }
}

TEST_F(StoreCertificate, ReadsSerialValidityAndDigestsLikeTheStore) {
  auto certificate = Chosen(0);
  ASSERT_NE(certificate, nullptr);
  // 256 takes two bytes, 01 00; read in the wrong order they would give 1.
  EXPECT_EQ(certificate->GetSerialNumber(), "256");
  EXPECT_EQ(certificate->GetId(), "256");
  EXPECT_EQ(certificate->GetType(), 2);
  const std::string validity = certificate->GetValidityText();
  EXPECT_NE(validity.find(" - "), std::string::npos) << validity;
  const std::string text = "abc";
  EXPECT_EQ(certificate->GetTextDigest(text, OOXMLHashAlg::SHA256),
            "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  // SHA-224 hashes as SHA-1 in the store; SHA-384 and EdDSA are refused.
  EXPECT_EQ(certificate->GetTextDigest(text, OOXMLHashAlg::SHA224), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(certificate->GetTextDigest(text, OOXMLHashAlg::SHA384), "");
  EXPECT_EQ(certificate->GetTextDigest(text, OOXMLHashAlg::ED25519), "");
  EXPECT_EQ(certificate->GetTextDigest(text, OOXMLHashAlg::INVALID), "");
  // Neither null nor zero at the start, so the checks show that the refused call itself resets
  // both.
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  unsigned int outLength = 5;
  EXPECT_FALSE(certificate->SignPkcs7Detached(nullptr, 0, out, outLength));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(outLength, 0u);
}

TEST_F(StoreCertificate, LooksUpByIdAndByLoginName) {
  std::unique_ptr<ICertificate> byId(NSCertificate::GetById("255"));
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->GetSerialNumber(), "255");
  // The serial has to match as a whole: 25 is the start of 255 but finds nothing.
  EXPECT_EQ(std::unique_ptr<ICertificate>(NSCertificate::GetById("25")), nullptr);
  // Two certificates carry the login name: the later one in store order wins.
  EXPECT_EQ(NSCertificate::GetDefault().Id, "255");
  // The login name is compared with its case, so "owner" finds no default and the id is empty.
  setenv("KEL_USER_NAME", "owner", 1);
  EXPECT_EQ(NSCertificate::GetDefault().Id, "");
  setenv("KEL_USER_NAME", "Owner", 1);
}

TEST_F(StoreCertificate, CancelledPickerLeavesNoCertificate) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(0));
  // Entry -1 cancels the picker. The object stays usable but empty, and its calls answer with
  // empty text, 0 or false.
  setenv("KEL_CERT_DIALOGS", "-1", 1);
  EXPECT_EQ(certificate->ChooseFromStore(nullptr), 0);
  EXPECT_EQ(certificate->GetCertificateBase64(), "");
  EXPECT_EQ(certificate->ShowCertificate(nullptr), 0);
  EXPECT_FALSE(certificate->VerifySignature("x", "", 0));
  EXPECT_FALSE(certificate->LoadFromBase64("not base64!"));
}

}  // namespace
