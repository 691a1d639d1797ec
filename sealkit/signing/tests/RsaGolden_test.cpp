// RSA signatures are what every peer already accepts: the signer must keep writing them byte
// for byte as the stored golden parts show. The golden parts hold placeholders for what
// depends on the key the test makes: the certificate and its digest are filled in from the
// openssl command line, the SignedProperties digest and the signature value are taken from
// the output and judged by xmlsec1.
#include "../PackageSigner_p.h"

#include "../../package/Folder_p.h"

#include "../../testing/OpensslCli.h"
#include "PackageFixture.h"

#include <sealkit/Certificate.h>
#include <tessel/File.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using sealkit_testing::OpensslOrFail;
using sealkit_testing::PackageParts;
using sealkit_testing::ScratchFolder;

const std::time_t kSigningTime = 1709622489;  // 2024-03-05T07:08:09Z
const std::string kGolden = std::string(KEL_SOURCE_DIR) + "/sealkit/signing/tests/golden/";

// The openssl output can end in a line break, which would otherwise end up inside the filled-in
// golden text.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The text between `open` and `close` after `from`; empty when missing.
std::string Between(const std::string& text, const std::string& from, const std::string& open,
                    const std::string& close) {
  // The anchor narrows the search first, because tags such as DigestValue occur many times.
  // Anchored at the #idSignedProperties URI, the first DigestValue after it is the one of that
  // reference.
  const size_t anchor = text.find(from);
  if (anchor == std::string::npos) return {};
  const size_t start = text.find(open, anchor);
  if (start == std::string::npos) return {};
  const size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return {};
  return text.substr(start + open.size(), end - start - open.size());
}

void Fill(std::string& text, const std::string& placeholder, const std::string& value) {
  // The search goes on behind the inserted value, so a value that contained the placeholder would
  // not be expanded again and the loop still ends.
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

struct GoldenCase {
  const char* digest;  // openssl's name of the certificate's signature digest
};

class RsaGolden : public testing::TestWithParam<GoldenCase> {};

// The parameter picks the digest the certificate is signed with, the digest taken over the
// certificate and the golden file to compare with, so the three always change together.
TEST_P(RsaGolden, SignatureAndPackagePartsAreUnchanged) {
  const std::string digest = GetParam().digest;
  ScratchFolder scratch;
  const std::string key = scratch.Path("golden.key");
  const std::string crt = scratch.Path("golden.crt");
  // The key is new in each run, but serial number and subject are fixed: no placeholder is filled
  // in for them, so the golden text has to contain them literally.
  OpensslOrFail({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt,
                 "-" + digest, "-days", "30", "-set_serial", "4242", "-subj", "/CN=Golden Signer"});
  std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
      scratch.WidePath("golden.key"), "", scratch.WidePath("golden.crt"), ""));
  ASSERT_NE(certificate, nullptr);

  COOXMLSignerImpl signer(sealkit_testing::ZipFolder(sealkit_testing::WordPackage()),
                          certificate.get(), kSigningTime);
  signer.SetGuid(L"{6E5E7A5E-0000-4000-8000-000000000001}");
  // Nine is the number of characters in each text, without the terminating zero.
  signer.SetImageValid(reinterpret_cast<const unsigned char*>("PNG image"), 9);
  signer.SetImageInvalid(reinterpret_cast<const unsigned char*>("PNG other"), 9);
  std::unique_ptr<unsigned char[]> archive;
  unsigned int length = 0;
  ASSERT_EQ(signer.SignPackage(archive, length), 0);
  const PackageParts parts = sealkit_testing::UnzipPackage(
      std::string(reinterpret_cast<const char*>(archive.get()), length));
  const std::string signature = parts.at("_xmlsignatures/sig1.xml");

  OpensslOrFail({"x509", "-in", crt, "-outform", "DER", "-out", scratch.Path("crt.der")});
  // The digest is taken over the DER bytes of the certificate, not over the PEM text.
  OpensslOrFail({"dgst", "-" + digest, "-binary", "-out", scratch.Path("crt.digest"),
                 scratch.Path("crt.der")});
  std::string expected = sealkit_testing::ReadFile(kGolden + digest + "-sig1.xml");
  // Stops here if the golden file is missing or empty, so that the failure names the cause and not
  // a long text difference.
  ASSERT_FALSE(expected.empty());
  Fill(expected, "{CERTIFICATE}",
       Trimmed(OpensslOrFail({"base64", "-A", "-in", scratch.Path("crt.der")})));
  Fill(expected, "{CERTIFICATE_DIGEST}",
       Trimmed(OpensslOrFail({"base64", "-A", "-in", scratch.Path("crt.digest")})));
  Fill(expected, "{SIGNED_PROPERTIES_DIGEST}",
       Between(signature, "URI=\"#idSignedProperties\"", "<DigestValue>", "</DigestValue>"));
  Fill(expected, "{SIGNATURE_VALUE}",
       Between(signature, "</SignedInfo>", "<SignatureValue>", "</SignatureValue>"));
  EXPECT_EQ(signature, expected);
  EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, crt), "");

  // These parts do not depend on the key or the digest, so one stored copy of each serves all
  // three runs and no placeholders are needed.
  for (const char* name :
       {"[Content_Types].xml", "_rels/.rels", "_xmlsignatures/_rels/origin.sigs.rels"}) {
    SCOPED_TRACE(name);
    std::string file = name;
    // Golden files lie in one flat folder, so slashes in the part name become underscores:
    // _rels/.rels is stored as _rels_.rels.
    for (char& c : file)
      if (c == '/') c = '_';
    EXPECT_EQ(parts.at(name), sealkit_testing::ReadFile(kGolden + file));
  }
}

INSTANTIATE_TEST_SUITE_P(Digests, RsaGolden,
                         testing::Values(GoldenCase{"sha1"}, GoldenCase{"sha256"},
                                         GoldenCase{"sha512"}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           // The digest name becomes the suffix of the test name. GoogleTest
                           // accepts only letters, digits and underscores there, and each suffix
                           // must be unique.
                           return std::string(info.param.digest);
                         });

}  // namespace
