// Signatures and certificate texts made under a host's process locale (German decimal comma,
// Turkish dotless i) are byte-equal to those made in C: RSA signing is deterministic, so a
// package signed with one key, time and GUID must come out the same under every locale.
#include "../PackageSigner_p.h"

#include "../../package/Folder_p.h"

#include "../../testing/OpensslCli.h"
#include "PackageFixture.h"

#include <sealkit/Certificate.h>

#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using sealkit_testing::OpensslOrFail;
using sealkit_testing::ScratchFolder;

const std::time_t kSigningTime = 1709622489;  // 2024-03-05T07:08:09Z

std::string SignedParts(ICertificate* certificate) {
  COOXMLSignerImpl signer(sealkit_testing::ZipFolder(sealkit_testing::WordPackage()), certificate,
                          kSigningTime);
  signer.SetGuid(L"{6E5E7A5E-0000-4000-8000-000000000001}");
  std::unique_ptr<unsigned char[]> archive;
  unsigned int length = 0;
  if (signer.SignPackage(archive, length) != 0) return "not signed";
  std::string out;
  for (const auto& part : sealkit_testing::UnzipPackage(
           std::string(reinterpret_cast<const char*>(archive.get()), length)))
    out += part.first + "\n" + part.second + "\n";
  return out;
}

std::string CertificateTexts(ICertificate* certificate) {
  std::string out = certificate->GetSerialNumber() + "\n" + certificate->GetValidityText() + "\n" +
                    certificate->GetId() + "\n" + certificate->GetCertificateDigest() + "\n";
  for (const std::wstring& name : {certificate->GetSubjectName(), certificate->GetIssuerName()})
    out += std::string(name.begin(), name.end()) + "\n";
  return out;
}

struct Row {
  const char* output;
  std::function<std::string(ICertificate*)> produce;
};

// Names the row in test reports.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.output;
}

const Row kRows[] = {
    {"package signature", SignedParts},
    {"certificate texts", CertificateTexts},
};

class SealkitHostLocale : public testing::TestWithParam<Row> {};

TEST_P(SealkitHostLocale, SignsAsInC) {
  ScratchFolder scratch;
  OpensslOrFail({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                 scratch.Path("locale.key"), "-out", scratch.Path("locale.crt"), "-sha256", "-days",
                 "30", "-set_serial", "4242", "-subj", "/CN=INFO Signer/O=Istanbul Ltd"});
  std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
      scratch.WidePath("locale.key"), "", scratch.WidePath("locale.crt"), ""));
  ASSERT_NE(certificate, nullptr);
  kel_test::ExpectSameUnderHostLocales([&] { return GetParam().produce(certificate.get()); });
}

INSTANTIATE_TEST_SUITE_P(Outputs, SealkitHostLocale, testing::ValuesIn(kRows), kel_test::RowName());

}  // namespace
