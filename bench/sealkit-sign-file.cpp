// The whole-process side of sealkit-signing_bench: signs a package file into another file, or
// verifies one, as a program of its own, so that its start, reading and writing are timed and
// its peak memory measured as xmlsec1's are.
//
//   sealkit-sign-file sign PACKAGE SIGNED KEY.pem CERT.pem   exit 0 when signed
//   sealkit-sign-file verify PACKAGE                         exit 0 when every signature is valid
#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>
#include <sealkit/OOXMLVerifier.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::wstring Wide(const char* path) {
  std::wstring wide;
  for (const char* c = path; *c; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;  // the bench's paths are ASCII
}

int Sign(char** argv) {
  std::unique_ptr<ICertificate> certificate(
      NSCertificate::FromFiles(Wide(argv[4]), "", Wide(argv[5]), ""));
  if (!certificate) return 2;
  COOXMLSigner signer(Wide(argv[2]), Wide(argv[3]), certificate.get());
  return signer.Sign() == 0 ? 0 : 1;
}

// The package read in place, as the editors core verifies a file it opens.
int Verify(const char* path) {
  const std::unique_ptr<COOXMLVerifier> verifier = COOXMLVerifier::OverFile(Wide(path));
  if (verifier->GetSignatureCount() == 0) return 1;
  for (int i = 0; i < verifier->GetSignatureCount(); ++i)
    if (verifier->GetSignature(i)->GetValid() != CSealkit::kValid) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "sign") == 0) return Sign(argv);
  if (argc == 3 && std::strcmp(argv[1], "verify") == 0) return Verify(argv[2]);
  std::fprintf(stderr,
               "usage: %s sign PACKAGE SIGNED KEY.pem CERT.pem | verify PACKAGE\n", argv[0]);
  return 2;
}
