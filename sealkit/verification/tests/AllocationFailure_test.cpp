// libsealkit when memory runs out: a small package is signed in memory and the signed
// archive verified, through the exported interface alone, while the Nth allocation of the
// process fails, for N swept over the whole run. No exception may leave the library; each
// call answers as it may (a signer or verifier whose own making fails throws as the
// new-expression does, and leaves nothing behind).
#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>
#include <sealkit/OOXMLVerifier.h>

#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../../signing/tests/PackageFixture.h"
#include "../../testing/OpensslCli.h"

namespace {

// Everything a verifier tells of each signature.
void ReadSignatures(COOXMLVerifier& verifier) {
  for (int i = 0; i < verifier.GetSignatureCount(); ++i) {
    CSealkit* signature = verifier.GetSignature(i);
    if (!signature) continue;
    signature->GetValid();
    signature->GetGuid();
    signature->GetDate();
    signature->GetImageValidBase64();
    if (ICertificate* certificate = signature->GetCertificate()) {
      certificate->GetSubjectName();
      certificate->GetCertificateDigest();
      certificate->GetValidityText();
    }
  }
  verifier.GetDigestedBytes();
}

// Signs `zip` and verifies what comes back; the signed bytes are left in `signedZip` when
// the signing went through.
void SignAndVerify(const std::string& zip, ICertificate* certificate, std::string& signedZip) {
  unsigned char* data = nullptr;
  unsigned int length = 0;
  try {
    COOXMLSigner signer(reinterpret_cast<const unsigned char*>(zip.data()),
                        static_cast<unsigned int>(zip.size()), certificate);
    signer.SetGuid(L"{7A2B5B31-6F0E-4B4C-9C1D-2E2A4C1D0E11}");
    if (signer.Sign(data, length) != 0) return;
  } catch (const std::bad_alloc&) {
    return;
  }
  const std::unique_ptr<unsigned char[]> owned(data);
  try {
    COOXMLVerifier verifier(data, length);
    ReadSignatures(verifier);
  } catch (const std::bad_alloc&) {
    return;
  }
  signedZip.assign(reinterpret_cast<const char*>(data), length);
}

}  // namespace

TEST(AllocationFailure, NoExceptionLeavesSigningOrVerifyingWhateverAllocationFails) {
  const std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  const std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
      sealkit_testing::KeyFiles().WidePath("rsa.key"), "",
      sealkit_testing::KeyFiles().WidePath("rsa.crt"), ""));
  ASSERT_TRUE(certificate);
  std::string signedZip;
  signedZip.reserve(zip.size() * 4 + 65536);  // room made beforehand: the run's own
  const std::vector<uint64_t> escapes =
      kel_test::EscapesWhileAllocationsFail([&] { SignAndVerify(zip, certificate.get(), signedZip); });
  EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left sealkit when allocation " << escapes.front()
                               << " failed, and at " << escapes.size() - 1 << " more";
  // The run signs a package the verifier accepts when nothing fails.
  signedZip.clear();
  SignAndVerify(zip, certificate.get(), signedZip);
  ASSERT_FALSE(signedZip.empty());
  COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(signedZip.data()),
                          static_cast<unsigned int>(signedZip.size()));
  ASSERT_EQ(verifier.GetSignatureCount(), 1);
  EXPECT_EQ(verifier.GetSignature(0)->GetValid(), 0);
}
