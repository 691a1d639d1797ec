// The signatures of a document the view opens: read from the file in place, and only for
// signed office packages.
#include "signatures/OpenSignatureCheck_p.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>
#include <sealkit/OOXMLVerifier.h>

#include "../../../sealkit/signing/tests/PackageFixture.h"
#include "../../../sealkit/testing/OpensslCli.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using sealkit_testing::KeyFiles;

// Answers the signed package, or an empty string when the certificate cannot be loaded or signing
// fails, so the caller must check for empty before using it.
std::string Signed(const std::string& zip) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
      KeyFiles().WidePath("rsa.key"), "", KeyFiles().WidePath("rsa.crt"), ""));
  if (!certificate) return std::string();
  COOXMLSigner signer(reinterpret_cast<const unsigned char*>(zip.data()),
                      static_cast<unsigned int>(zip.size()), certificate.get());
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (signer.Sign(data, length) != 0 || !data) return std::string();
  // Sign hands over an array the caller has to free; the owner frees it once the bytes are copied
  // into the answer.
  const std::unique_ptr<unsigned char[]> owner(data);
  return std::string(reinterpret_cast<const char*>(data), length);
}

TEST(OpenSignatureCheck, OnlyASignedPackageFileGivesAVerifier) {
  const std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  const std::string signedZip = Signed(zip);
  ASSERT_FALSE(signedZip.empty());
  sealkit_testing::ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("signed.docx"), signedZip);
  sealkit_testing::WriteFile(scratch.Path("plain.docx"), zip);
  // The space after the last escape ends it; a c straight after it would be read as one more hex
  // digit.
  sealkit_testing::WriteFile(scratch.Path("protected.docx"), "\xD0\xCF\x11\xE0 compound file");

  const std::unique_ptr<COOXMLVerifier> verifier =
      NSOpenSignatures::ReadSignatures(scratch.WidePath("signed.docx"), 65);
  ASSERT_NE(verifier, nullptr);
  ASSERT_EQ(verifier->GetSignatureCount(), 1);
  EXPECT_EQ(verifier->GetSignature(0)->GetValid(), CSealkit::kValid);

  // The same signed file gives nothing under another format number, so the format passed in
  // decides as well as the content.
  EXPECT_EQ(NSOpenSignatures::ReadSignatures(scratch.WidePath("signed.docx"), 1), nullptr);
  // The last name is not written above, so it covers a file that cannot be opened; it too gives
  // null.
  for (const char* name : {"plain.docx", "protected.docx", "missing.docx"})
    EXPECT_EQ(NSOpenSignatures::ReadSignatures(scratch.WidePath(name), 65), nullptr) << name;
}

}  // namespace
