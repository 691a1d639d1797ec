#include <sealkit/OOXMLSigner.h>

#include "../../testing/OpensslCli.h"
#include "PackageFixture.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLVerifier.h>

#include <gtest/gtest.h>
#include <kel_test/TestData.h>

#include <memory>
#include <utility>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::PackageParts;
using sealkit_testing::RunTool;
using sealkit_testing::ScratchFolder;

const char kPython[] = "/usr/bin/python3";

std::unique_ptr<ICertificate> Certificate(const std::string& key) {
  return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
      KeyFiles().WidePath(key + ".key"), "", KeyFiles().WidePath(key + ".crt"), ""));
}

// True when signing the archive bytes in memory answers 1 and hands nothing back.
bool RefusedInMemory(const std::string& zip, ICertificate* certificate) {
  unsigned char marker = 0;
  unsigned char* data = &marker;
  unsigned int length = 42;
  COOXMLSigner signer(reinterpret_cast<const unsigned char*>(zip.data()),
                      static_cast<unsigned int>(zip.size()), certificate);
  return signer.Sign(data, length) == 1 && data == &marker && length == 42u;
}

// True when signing the archive as a file in place answers 1 and leaves its folder holding
// the file alone, byte for byte.
bool RefusedInPlace(const std::string& zip, ICertificate* certificate) {
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("package.docx"), zip);
  int status = 0;
  {
    COOXMLSigner signer(scratch.WidePath("package.docx"), scratch.WidePath("package.docx"),
                        certificate);
    status = signer.Sign();
  }
  return status == 1 &&
         sealkit_testing::ReadPackage(scratch.Path("")) == PackageParts{{"package.docx", zip}};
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
                        scratch.Path("parts"), scratch.Path("in.zip")});
  EXPECT_EQ(zipped.exitCode, 0) << zipped.output;
  return sealkit_testing::ReadFile(scratch.Path("in.zip"));
}

enum class Source { Made, Own, Peer };

struct PackageCase {
  const char* name;
  Source source;
  std::string file;  // below the own or the peer test data; unused for the made package
  int earlier;       // signatures already in the package
  // The part that an earlier signature had before renumbering, kept as sig1.xml.
  std::string firstEarlier;
};

class SignsPackages : public testing::TestWithParam<PackageCase> {};

TEST_P(SignsPackages, SignedPackageVerifiesAndStaysAValidZip) {
  const PackageCase& c = GetParam();
  auto certificate = Certificate("rsa");
  ASSERT_NE(certificate, nullptr);
  if (c.source == Source::Peer) KEL_SKIP_WITHOUT_PEER_TESTDATA();
  ScratchFolder scratch;
  const std::string input =
      c.source == Source::Made
          ? ZipWithPython(scratch, sealkit_testing::WordPackage())
          : sealkit_testing::ReadFile(
                ((c.source == Source::Own ? kel_test::OwnTestData() : kel_test::PeerTestData()) /
                 c.file)
                    .string());
  ASSERT_FALSE(input.empty());

  unsigned char* data = nullptr;
  unsigned int length = 0;
  {
    COOXMLSigner signer(reinterpret_cast<const unsigned char*>(input.data()),
                        static_cast<unsigned int>(input.size()), certificate.get());
    signer.SetGuid(L"{6E5E7A5E-0000-4000-8000-000000000001}");
    signer.SetImageValid(reinterpret_cast<const unsigned char*>("PNG"), 3);
    ASSERT_EQ(signer.Sign(data, length), 0);
  }
  ASSERT_NE(data, nullptr);
  std::unique_ptr<unsigned char[]> owner(data);
  // The same package signed as a file, in place: read as parts are needed, written in one step.
  sealkit_testing::WriteFile(scratch.Path("package.zip"), input);
  {
    COOXMLSigner signer(scratch.WidePath("package.zip"), scratch.WidePath("package.zip"),
                        certificate.get());
    signer.SetGuid(L"{6E5E7A5E-0000-4000-8000-000000000001}");
    signer.SetImageValid(reinterpret_cast<const unsigned char*>("PNG"), 3);
    unsigned char marker = 0;
    unsigned char* untouched = &marker;
    unsigned int untouchedLength = 42;
    ASSERT_EQ(signer.Sign(untouched, untouchedLength), 0);
    EXPECT_EQ(untouched, &marker);
    EXPECT_EQ(untouchedLength, 42u);
  }
  const std::string inMemory(reinterpret_cast<const char*>(data), length);
  for (const std::string& output :
       {inMemory, sealkit_testing::ReadFile(scratch.Path("package.zip"))}) {
    sealkit_testing::WriteFile(scratch.Path("signed.zip"), output);

    const auto zipTest = RunTool(kPython, {"-m", "zipfile", "-t", scratch.Path("signed.zip")});
    EXPECT_EQ(zipTest.exitCode, 0) << zipTest.output;
    EXPECT_EQ(zipTest.output.find("Bad"), std::string::npos) << zipTest.output;

    const std::string newPart = "_xmlsignatures/sig" + std::to_string(c.earlier + 1) + ".xml";
    const PackageParts parts = sealkit_testing::UnzipPackage(output);
    ASSERT_EQ(parts.count(newPart), 1u);
    EXPECT_EQ(sealkit_testing::XmlsecRejects(parts.at(newPart), KeyFiles().Path("rsa.crt")), "");
    EXPECT_EQ(sealkit_testing::ManifestMismatches(scratch.Path("signed.zip"), newPart), "");

    const PackageParts before = sealkit_testing::UnzipPackage(input);
    for (const auto& [name, bytes] : before) {
      if (name.rfind("_xmlsignatures/", 0) == 0 || name == "_rels/.rels" ||
          name == "[Content_Types].xml")
        continue;
      EXPECT_EQ(parts.count(name) ? parts.at(name) : "(missing)", bytes) << name;
    }
    if (!c.firstEarlier.empty()) {
      EXPECT_EQ(parts.at("_xmlsignatures/sig1.xml"), before.at(c.firstEarlier));
    }
    EXPECT_EQ(parts.count("_xmlsignatures/sig" + std::to_string(c.earlier + 2) + ".xml"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    MadeAndPeerPackages, SignsPackages,
    testing::Values(PackageCase{"made", Source::Made, "", 0, ""},
                    PackageCase{"libreoffice_docx", Source::Own, "office-formats/hello.docx", 0, ""},
                    PackageCase{"libreoffice_xlsx", Source::Own, "office-formats/table.xlsx", 0, ""},
                    PackageCase{"libreoffice_pptx", Source::Peer, "office-formats/slides.pptx", 0,
                                ""},
                    PackageCase{"office_signed_twice", Source::Peer,
                                "ooxml-peer/office-signed/hello-world-signed-twice.docx", 2,
                                "_xmlsignatures/sig1.xml"},
                    PackageCase{"office_signed_other_name", Source::Peer,
                                "ooxml-peer/office-signed/signed.docx", 1,
                                "_xmlsignatures/sig-347563fd-46a6-45af-bd89-39eafd6b4bb4.xml"},
                    PackageCase{"office_signed_xlsx", Source::Peer,
                                "ooxml-peer/office-signed/ms-office-2010-signed.xlsx", 1,
                                "_xmlsignatures/sig1.xml"}),
    [](const testing::TestParamInfo<PackageCase>& info) { return std::string(info.param.name); });

TEST(COOXMLSigner, SigningAFolderLeavesTheOutputsAlone) {
  auto certificate = Certificate("rsa");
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

// A '\\' in the folder's path is a character of a name on Linux, not a separator: the package
// named is the one signed, verified and cleared, and a folder whose path reads the same with
// '/' in its place is never touched. xmlsec1 judges the signature.
TEST(COOXMLSigner, ABackslashInTheFolderPathNamesThatFolderOnly) {
  auto certificate = Certificate("rsa");
  ASSERT_NE(certificate, nullptr);
  const std::pair<const char*, const char*> rows[] = {
      {"my\\docs/pkg", "my/docs/pkg"}, {"pkg\\", "pkg"}, {"a\\b", "a/b"}};
  for (const auto& [named, other] : rows) {
    SCOPED_TRACE(named);
    ScratchFolder scratch;
    sealkit_testing::WritePackage(scratch.Path(named), sealkit_testing::WordPackage());
    sealkit_testing::WritePackage(scratch.Path(other), sealkit_testing::WordPackage());
    const PackageParts otherBefore = sealkit_testing::ReadPackage(scratch.Path(other));
    {
      COOXMLSigner signer(scratch.WidePath(named), certificate.get());
      ASSERT_EQ(signer.Sign(), 0);
    }
    EXPECT_TRUE(sealkit_testing::ReadPackage(scratch.Path(other)) == otherBefore)
        << "the other folder was signed";
    const std::string signature =
        sealkit_testing::ReadFile(scratch.Path(std::string(named) + "/_xmlsignatures/sig1.xml"));
    ASSERT_FALSE(signature.empty());
    EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, KeyFiles().Path("rsa.crt")), "");
    EXPECT_EQ(sealkit_testing::XmlsecManifestMismatches(scratch.Path(named), signature), "");

    COOXMLVerifier verifier(scratch.WidePath(named));
    ASSERT_EQ(verifier.GetSignatureCount(), 1);
    EXPECT_EQ(verifier.GetSignature(0)->GetValid(), CSealkit::kValid);
    EXPECT_EQ(COOXMLVerifier(scratch.WidePath(other)).GetSignatureCount(), 0);
    verifier.RemoveSignature("");
    EXPECT_EQ(verifier.GetSignatureCount(), 0);
    for (const auto& part : sealkit_testing::ReadPackage(scratch.Path(named)))
      EXPECT_NE(part.first.rfind("_xmlsignatures/", 0), 0u) << part.first << " was left";
    EXPECT_TRUE(sealkit_testing::ReadPackage(scratch.Path(other)) == otherBefore)
        << "the other folder was changed by the removal";
  }
}

// A package that cannot be read as an archive is not signed as an empty one: nothing is
// written and no bytes come back.
TEST(COOXMLSigner, UnreadableArchiveIsNotSigned) {
  auto certificate = Certificate("rsa");
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("text.docx"), "not a zip archive");
  for (const char* name : {"missing.docx", "text.docx"}) {
    SCOPED_TRACE(name);
    COOXMLSigner signer(scratch.WidePath(name), scratch.WidePath("signed.docx"),
                        certificate.get());
    EXPECT_EQ(signer.Sign(), 1);
    EXPECT_EQ(sealkit_testing::ReadPackage(scratch.Path("")),
              (PackageParts{{"text.docx", "not a zip archive"}}));
  }
  EXPECT_TRUE(RefusedInMemory("not a zip archive", certificate.get()));

  // A signer whose archive was saved has nothing left to sign: a second call does not replace
  // the signed package with a signed empty one.
  sealkit_testing::WriteFile(scratch.Path("package.docx"),
                             sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
  COOXMLSigner twice(scratch.WidePath("package.docx"), scratch.WidePath("signed.docx"),
                     certificate.get());
  ASSERT_EQ(twice.Sign(), 0);
  const std::string signedOnce = sealkit_testing::ReadFile(scratch.Path("signed.docx"));
  EXPECT_EQ(twice.Sign(), 1);
  EXPECT_TRUE(sealkit_testing::ReadFile(scratch.Path("signed.docx")) == signedOnce);
  EXPECT_EQ(sealkit_testing::UnzipPackage(signedOnce).count("word/document.xml"), 1u);
}

// A part whose data do not match their CRC is never signed, also while the signed file is
// being written ahead: nothing comes back and the target keeps its bytes.
TEST(COOXMLSigner, DamagedPartIsNeverSigned) {
  auto certificate = Certificate("rsa");
  std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  // The first occurrence is the local header's name; the deflated data follow it.
  const size_t data = zip.find("word/document.xml") + std::string("word/document.xml").size();
  zip[data + 20] = static_cast<char>(zip[data + 20] ^ 0x01);

  EXPECT_TRUE(RefusedInMemory(zip, certificate.get()));
  EXPECT_TRUE(RefusedInPlace(zip, certificate.get()));
}

}  // namespace

namespace {

// No EdDSA method is checked by the Debian peers yet: such certificates are refused and the
// package stays as it was.
TEST(COOXMLSigner, EdDsaCertificateIsRefusedAndThePackageUntouched) {
  for (const char* key : {"ed25519", "ed448"}) {
    SCOPED_TRACE(key);
    auto certificate = Certificate(key);
    ASSERT_NE(certificate, nullptr);
    const std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
    EXPECT_TRUE(RefusedInMemory(zip, certificate.get()));
    EXPECT_TRUE(RefusedInPlace(zip, certificate.get()));

    ScratchFolder scratch;
    sealkit_testing::WritePackage(scratch.Path("pkg"), sealkit_testing::WordPackage());
    COOXMLSigner signer(scratch.WidePath("pkg"), certificate.get());
    EXPECT_EQ(signer.Sign(), 1);
    EXPECT_EQ(sealkit_testing::ReadPackage(scratch.Path("pkg")), sealkit_testing::WordPackage());
  }
}

}  // namespace
