#include <sealkit/OOXMLSigner.h>

#include "../../testing/OpensslCli.h"
#include "PackageFixture.h"

#include <sealkit/Certificate.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::PackageParts;
using sealkit_testing::RunTool;
using sealkit_testing::ScratchFolder;

const char kPython[] = "/usr/bin/python3";

std::unique_ptr<ICertificate> RsaCertificate() {
  return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
      KeyFiles().WidePath("rsa.key"), "", KeyFiles().WidePath("rsa.crt"), ""));
}

// The parts zipped by Python's zipfile, deflated, as another producer would write a .docx.
std::string ZipWithPython(const ScratchFolder& scratch, const PackageParts& parts) {
  sealkit_testing::WritePackage(scratch.Path("parts"), parts);
  const auto zipped =
      RunTool(kPython, {"-c",
                        "import os, sys, zipfile\n"
                        "root, out = sys.argv[1], sys.argv[2]\n"
                        "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    for folder, _, files in sorted(os.walk(root)):\n"
                        "        for name in sorted(files):\n"
                        "            path = os.path.join(folder, name)\n"
                        "            z.write(path, os.path.relpath(path, root))\n",
                        scratch.Path("parts"), scratch.Path("in.docx")});
  EXPECT_EQ(zipped.exitCode, 0) << zipped.output;
  return sealkit_testing::ReadFile(scratch.Path("in.docx"));
}

TEST(COOXMLSigner, SignedDocxVerifiesAndStaysAValidZip) {
  auto certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  ScratchFolder scratch;
  const std::string docx = ZipWithPython(scratch, sealkit_testing::WordPackage());

  unsigned char* data = nullptr;
  unsigned int length = 0;
  {
    COOXMLSigner signer(reinterpret_cast<const unsigned char*>(docx.data()),
                        static_cast<unsigned int>(docx.size()), certificate.get());
    signer.SetGuid(L"{6E5E7A5E-0000-4000-8000-000000000001}");
    signer.SetImageValid(reinterpret_cast<const unsigned char*>("PNG"), 3);
    ASSERT_EQ(signer.Sign(data, length), 0);
  }
  ASSERT_NE(data, nullptr);
  std::unique_ptr<unsigned char[]> owner(data);
  const std::string signedDocx(reinterpret_cast<const char*>(data), length);
  sealkit_testing::WriteFile(scratch.Path("signed.docx"), signedDocx);

  const auto zipTest = RunTool(kPython, {"-m", "zipfile", "-t", scratch.Path("signed.docx")});
  EXPECT_EQ(zipTest.exitCode, 0) << zipTest.output;
  EXPECT_EQ(zipTest.output.find("Bad"), std::string::npos) << zipTest.output;

  const PackageParts parts = sealkit_testing::UnzipPackage(signedDocx);
  ASSERT_EQ(parts.count("_xmlsignatures/sig1.xml"), 1u);
  EXPECT_EQ(parts.at("word/document.xml"), sealkit_testing::WordPackage().at("word/document.xml"));
  sealkit_testing::WriteFile(scratch.Path("sig1.xml"), parts.at("_xmlsignatures/sig1.xml"));
  const auto verdict = RunTool(
      "xmlsec1", {"--verify", "--ignore-manifests", "--pubkey-cert-pem", KeyFiles().Path("rsa.crt"),
                  "--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:Object", "--id-attr:Id",
                  "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", scratch.Path("sig1.xml")});
  EXPECT_EQ(verdict.exitCode, 0) << verdict.output;

  // The document's digest in the manifest is the SHA-256 of its bytes.
  sealkit_testing::WriteFile(scratch.Path("document.xml"), parts.at("word/document.xml"));
  const std::string digest = sealkit_testing::OpensslOrFail(
      {"dgst", "-sha256", "-binary", "-out", scratch.Path("d"), scratch.Path("document.xml")});
  std::string base64 = sealkit_testing::OpensslOrFail({"base64", "-A", "-in", scratch.Path("d")});
  while (!base64.empty() && base64.back() == '\n') base64.pop_back();
  EXPECT_NE(parts.at("_xmlsignatures/sig1.xml")
                .find("/word/document.xml?ContentType=application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\">"
                      "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                      "<DigestValue>" +
                      base64 + "</DigestValue>"),
            std::string::npos);
}

TEST(COOXMLSigner, SigningAFolderLeavesTheOutputsAlone) {
  auto certificate = RsaCertificate();
  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("pkg"), sealkit_testing::WordPackage());
  unsigned char marker = 0;
  unsigned char* data = &marker;
  unsigned int length = 42;
  COOXMLSigner signer(scratch.WidePath("pkg"), certificate.get());
  EXPECT_EQ(signer.Sign(data, length), 0);
  EXPECT_EQ(data, &marker);
  EXPECT_EQ(length, 42u);
  EXPECT_FALSE(sealkit_testing::ReadFile(scratch.Path("pkg/_xmlsignatures/sig1.xml")).empty());
}

}  // namespace
