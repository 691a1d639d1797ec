/*
 * Signs whole packages, as a zip in memory, a zip file or an unpacked folder, and has the results
 * judged by outside tools: openssl for part digests, xmlsec1 for the signature and xmllint for the
 * schema. SignZipped is the shared path: it zips the parts, lets a test configure the signer,
 * signs, and unpacks the returned archive into a map that can be compared. The signing time is
 * fixed, so separate runs over the same parts can be compared byte for byte. The failure tests
 * expect result 1, no archive and a package that keeps its former bytes.
 */
#include "../PackageSigner_p.h"

#include "../../package/Folder_p.h"
#include "../../testing/CannotSign.h"
#include "../../testing/OpensslCli.h"
#include "PackageFixture.h"
#include <kel_test/TestData.h>

#include <sealkit/Certificate.h>
#include <tessel/File.h>
#include <tessel/Xml.h>
#include <tessel/ZipBuffer.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::OpensslOrFail;
using sealkit_testing::PackageParts;
using sealkit_testing::ScratchFolder;

const std::time_t kSigningTime = 1709622489;  // 2024-03-05T07:08:09Z

// The raw pointer from FromFiles is owned by the caller from here on. A null result passes
// through, which is why tests check for it before signing.
std::unique_ptr<ICertificate> LoadCertificate(const std::string& key, const std::string& cert) {
  return std::unique_ptr<ICertificate>(
      NSCertificate::FromFiles(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(key), "",
                               NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(cert), ""));
}

std::unique_ptr<ICertificate> RsaCertificate() {
  return LoadCertificate(KeyFiles().Path("rsa.key"), KeyFiles().Path("rsa.crt"));
}

// Signs the parts as a zip in memory; answers the result and the new parts.
int SignZipped(const PackageParts& package, ICertificate* certificate, PackageParts& signedParts,
               const std::function<void(COOXMLSignerImpl&)>& configure = {}) {
  // The signer takes over the folder but gets only a bare pointer to the certificate, so the
  // caller must keep the certificate alive until signing is done. The configure callback runs
  // before SignPackage because its settings go into the signature.
  COOXMLSignerImpl signer(sealkit_testing::ZipFolder(package), certificate, kSigningTime);
  if (configure) configure(signer);
  std::unique_ptr<unsigned char[]> archive;
  unsigned int length = 0;
  const int result = signer.SignPackage(archive, length);
  // Without an archive there is nothing to unpack, and the caller gets its input parts back. An
  // unchanged map therefore stands for a run that returned no archive.
  signedParts = archive ? sealkit_testing::UnzipPackage(
                              std::string(reinterpret_cast<const char*>(archive.get()), length))
                        : package;
  return result;
}

// Base64 SHA-256 of the bytes, computed by the openssl command line.
std::string OpensslDigest(const std::string& bytes) {
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("in"), bytes);
  // The raw digest goes through a file instead of captured output, because its bytes may include
  // zeros or line ends. The -A option then keeps the base64 text on one line, as the manifest
  // writes it.
  OpensslOrFail({"dgst", "-sha256", "-binary", "-out", scratch.Path("digest"), scratch.Path("in")});
  std::string text = OpensslOrFail({"base64", "-A", "-in", scratch.Path("digest")});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Picks an Object by its Id, so the tests do not depend on the order in which objects are written.
// Without a match it returns a default-constructed node.
XmlUtils::CXmlNode ObjectById(const XmlUtils::CXmlNode& signature, const std::wstring& id) {
  XmlUtils::CXmlNodes objects = signature.GetNodes(L"Object");
  for (int i = 0; i < objects.GetCount(); ++i)
    if (objects[i].GetAttribute(L"Id") == id) return objects[i];
  return XmlUtils::CXmlNode();
}

TEST(COOXMLSignerImpl, FolderAndZipGiveTheSameSignaturePartAndLayout) {
  auto certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  // The zero-length part added next makes sure that both kinds of storage carry an empty file
  // through signing.
  PackageParts package = sealkit_testing::WordPackage();
  package["customXml/empty.xml"] = "";

  PackageParts zipped;
  ASSERT_EQ(SignZipped(package, certificate.get(), zipped), 0);

  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("pkg"), package);
  std::unique_ptr<unsigned char[]> archive;
  unsigned int length = 7;
  COOXMLSignerImpl signer(std::make_unique<CFolderSystem>(scratch.WidePath("pkg")),
                          certificate.get(), kSigningTime);
  ASSERT_EQ(signer.SignPackage(archive, length), 0);
  // A folder on disk is signed in place, so success comes with no archive. The result has to be
  // read back from the folder.
  EXPECT_EQ(archive, nullptr);
  const PackageParts onDisk = sealkit_testing::ReadPackage(scratch.Path("pkg"));

  // Whole maps are compared, signature value included. That works because key, time and input are
  // the same and the RSA signature used here is repeatable.
  EXPECT_EQ(onDisk, zipped);

  ASSERT_EQ(zipped.count("_xmlsignatures/sig1.xml"), 1u);
  // The origin part has no content of its own; it exists so that its relationships can lead to the
  // signature parts.
  EXPECT_EQ(zipped.at("_xmlsignatures/origin.sigs"), "");
  EXPECT_NE(
      zipped.at("_rels/.rels")
          .find("<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                "relationships/digital-signature/origin\" Target=\"_xmlsignatures/origin.sigs\"/>"
                "</Relationships>"),
      std::string::npos);
  EXPECT_NE(zipped.at("_xmlsignatures/sig1.xml").find("<mdssi:Value>2024-03-05T07:08:09Z<"),
            std::string::npos);

  // A second signature, on disk (the same signer once more) and in memory, keeps the first
  // and renumbers alike.
  ASSERT_EQ(signer.SignPackage(archive, length), 0);
  // The disk side reuses one signer for both signatures while the memory side starts a new one
  // from the signed parts. Equal results show that the signer carries nothing over from its first
  // run that would alter the second.
  PackageParts twice;
  ASSERT_EQ(SignZipped(zipped, certificate.get(), twice), 0);
  EXPECT_EQ(sealkit_testing::ReadPackage(scratch.Path("pkg")), twice);
  EXPECT_EQ(twice.at("_xmlsignatures/sig1.xml"), zipped.at("_xmlsignatures/sig1.xml"));
  EXPECT_EQ(twice.count("_xmlsignatures/sig2.xml"), 1u);
  // The origin relationship is there since the first signature, so signing again must leave the
  // package relationships alone.
  EXPECT_EQ(twice.at("_rels/.rels"), zipped.at("_rels/.rels"));
}

TEST(COOXMLSignerImpl, XmlsecAcceptsTheSignatureAndPartDigestsMatchOpenssl) {
  auto certificate = RsaCertificate();
  // Of the parts added below, only docPropsX/custom.xml and customXml/empty.xml appear in the
  // expected manifest. The [trash] item, the name without an extension and the names with dot
  // segments must be left out, yet signing still has to succeed.
  PackageParts package = sealkit_testing::WordPackage();
  package["docPropsX/custom.xml"] = "<x/>";  // covered: only the docProps folder is left out
  package["[trash]/0001.dat"] = "x";
  package["noextension"] = "x";
  package["../outside.xml"] = "<x/>";  // archive names that are no part names
  package["word/./dot.xml"] = "<x/>";
  package["customXml/empty.xml"] = "";
  PackageParts signedParts;
  ASSERT_EQ(SignZipped(package, certificate.get(), signedParts), 0);
  const std::string signature = signedParts.at("_xmlsignatures/sig1.xml");

  EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, KeyFiles().Path("rsa.crt")), "");
  // The judge does judge: a changed digest inside the manifest breaks the signature.
  std::string tampered = signature;
  // The search starts at the manifest so that it skips the digests in SignedInfo. Changing one of
  // those would test something else.
  const size_t digest = tampered.find("<DigestValue>", tampered.find("<Manifest>"));
  ASSERT_NE(digest, std::string::npos);
  // The tag <DigestValue> is 13 characters long, so this is the first character of the digest.
  // Swapping it for A or B changes the value but keeps it valid base64. The manifest lies inside a
  // signed object, so that object's digest no longer matches.
  tampered[digest + 13] = tampered[digest + 13] == 'A' ? 'B' : 'A';
  EXPECT_NE(sealkit_testing::XmlsecRejects(tampered, KeyFiles().Path("rsa.crt")), "");

  XmlUtils::CXmlNode root;
  ASSERT_TRUE(root.FromXmlStringA(signature));
  XmlUtils::CXmlNodes references =
      ObjectById(root, L"idPackageObject").ReadNode(L"Manifest").GetNodes(L"Reference");
  const std::string relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string relType =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // For relationships parts the digest covers the transformed XML, not the stored bytes:
  // relationships sorted by Id as text, a missing TargetMode filled in as Internal, attributes in
  // canonical order and empty elements written as tag pairs. As text rId10 sorts before rId7,
  // because 1 comes before 7. Only the officeDocument relationship of the package is covered.
  // Other parts are digested as they are.
  const std::map<std::string, std::string> expected = {
      {"/_rels/.rels?ContentType=application/vnd.openxmlformats-package.relationships+xml",
       OpensslDigest("<Relationships xmlns=\"" + relsNs +
                     "\"><Relationship Id=\"rId1\" Target=\"word/document.xml\" "
                     "TargetMode=\"Internal\" Type=\"" +
                     relType + "officeDocument\"></Relationship></Relationships>")},
      {"/word/_rels/document.xml.rels?ContentType=application/"
       "vnd.openxmlformats-package.relationships+xml",
       OpensslDigest("<Relationships xmlns=\"" + relsNs +
                     "\"><Relationship Id=\"rId10\" Target=\"media/image1.png\" "
                     "TargetMode=\"Internal\" Type=\"" +
                     relType +
                     "image\"></Relationship><Relationship Id=\"rId7\" "
                     "Target=\"http://example.com/?a=1&amp;b=2\" TargetMode=\"External\" Type=\"" +
                     relType + "hyperlink\"></Relationship></Relationships>")},
      {"/customXml/empty.xml?ContentType=application/xml", OpensslDigest("")},
      {"/docPropsX/custom.xml?ContentType=application/xml",
       OpensslDigest(package.at("docPropsX/custom.xml"))},
      {"/word/document.xml?ContentType=application/"
       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
       OpensslDigest(package.at("word/document.xml"))},
      {"/word/media/image1.png?ContentType=image/png",
       OpensslDigest(package.at("word/media/image1.png"))},
  };
  std::vector<std::string> uris;
  for (int i = 0; i < references.GetCount(); ++i) {
    const std::string uri = references[i].GetAttributeA("URI");
    uris.push_back(uri);
    SCOPED_TRACE(uri);
    // This has to stop the test on an unknown URI, since the lookup in the next check would throw
    // for it.
    ASSERT_EQ(expected.count(uri), 1u);
    EXPECT_EQ(references[i].ReadNode(L"DigestValue").GetTextA(), expected.at(uri));
  }
  // The loop has shown that each URI found is expected, so an equal count means that none is
  // missing, provided none repeats.
  EXPECT_EQ(uris.size(), expected.size());
  // Relationships parts first, each group in ordinal order.
  EXPECT_EQ(uris.front().substr(0, 12), "/_rels/.rels");
  // Both prefixes are exactly as long as the part names, 12 and 22 characters, which leaves the
  // ContentType query out of the comparison.
  EXPECT_EQ(uris.back().substr(0, 22), "/word/media/image1.png");

  // The transform lists the covered relationships in document order.
  const std::string transforms = references[1].ReadNode(L"Transforms").GetXmlA();
  EXPECT_LT(transforms.find("SourceId=\"rId7\""), transforms.find("SourceId=\"rId10\""));
}


// The XML-DSig schema accepts the structure, manifest and signature properties included.
TEST(COOXMLSignerImpl, SignatureFollowsTheXmlDsigSchema) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  auto certificate = RsaCertificate();
  PackageParts signedParts;
  ASSERT_EQ(SignZipped(sealkit_testing::WordPackage(), certificate.get(), signedParts), 0);
  ScratchFolder schemaCheck;
  sealkit_testing::WriteFile(schemaCheck.Path("sig.xml"), signedParts.at("_xmlsignatures/sig1.xml"));
  // The schema is a local file and --nonet keeps xmllint from fetching anything. The tool's output
  // is printed on failure because the exit code alone does not say which element was refused.
  const auto valid = sealkit_testing::RunTool(
      "xmllint", {"--noout", "--nonet", "--schema",
                  (kel_test::PeerTestData() / "ooxml-schemas/xmldsig-core-schema.xsd").string(),
                  schemaCheck.Path("sig.xml")});
  EXPECT_EQ(valid.exitCode, 0) << valid.output;
}
TEST(COOXMLSignerImpl, EscapesEveryValueItWrites) {
  ScratchFolder scratch;
  // The certificate is self-signed, so this subject is also the issuer name that the signature has
  // to write. It holds an ampersand, angle brackets and quotes.
  OpensslOrFail({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", scratch.Path("k.pem"),
                 "-out", scratch.Path("c.pem"), "-days", "2", "-subj", "/CN=R&D <Lab> \"x\""});
  auto certificate = LoadCertificate(scratch.Path("k.pem"), scratch.Path("c.pem"));
  ASSERT_NE(certificate, nullptr);
  PackageParts package = sealkit_testing::WordPackage();
  package["word/a&b.xml"] = "<ab/>";
  std::string types = package.at("[Content_Types].xml");
  // The override is escaped here because it is inserted as XML text. The parser turns it into
  // word/a&b.xml and text/x<y, and the signer must escape both again when it builds the reference
  // URI.
  types.insert(types.find("</Types>"),
               "<Override PartName=\"/word/a&amp;b.xml\" ContentType=\"text/x&lt;y\"/>");
  package["[Content_Types].xml"] = types;

  PackageParts signedParts;
  // The value contains a closing tag and a new element. Written unescaped, it would end SetupID
  // early and add an element to the signed object.
  ASSERT_EQ(SignZipped(package, certificate.get(), signedParts,
                       [](COOXMLSignerImpl& signer) { signer.SetGuid(L"{1}</SetupID><evil/>&"); }),
            0);
  const std::string signature = signedParts.at("_xmlsignatures/sig1.xml");
  EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, scratch.Path("c.pem")), "");

  XmlUtils::CXmlNode root;
  ASSERT_TRUE(root.FromXmlStringA(signature));
  const XmlUtils::CXmlNode info = ObjectById(root, L"idOfficeObject")
                                      .ReadNode(L"SignatureProperties")
                                      .ReadNode(L"SignatureProperty")
                                      .ReadNode(L"SignatureInfoV1");
  // Reading the full string back as the text of SetupID shows that it stayed character data and
  // did not become markup.
  EXPECT_EQ(info.ReadNodeText(L"SetupID"), L"{1}</SetupID><evil/>&");
  EXPECT_NE(signature.find("<X509IssuerName>CN=R&amp;D &lt;Lab&gt; &quot;x&quot;</X509IssuerName>"),
            std::string::npos);
  EXPECT_NE(signature.find("URI=\"/word/a&amp;b.xml?ContentType=text/x&lt;y\""), std::string::npos);
}

// A GUID that is a path below /_xmlsignatures/ is not written out. The SetupID element itself
// remains, with empty content.
TEST(COOXMLSignerImpl, SetupIdInTheSignaturesFolderIsLeftOut) {
  auto certificate = RsaCertificate();
  PackageParts signedParts;
  SignZipped(sealkit_testing::WordPackage(), certificate.get(), signedParts,
             [](COOXMLSignerImpl& signer) { signer.SetGuid(L"/_xmlsignatures/sig1.xml"); });
  EXPECT_NE(signedParts.at("_xmlsignatures/sig1.xml").find("<SetupID></SetupID>"),
            std::string::npos);
}

TEST(COOXMLSignerImpl, SignatureLineImagesComeFromDataUrisOrPackageParts) {
  auto certificate = RsaCertificate();
  struct Case {
    const char* name;
    std::wstring valid;
    std::wstring invalid;
    std::string expectedValid;  // empty: no image objects
  };
  // A data URI contributes its base64 text as it stands, while a package part is read and encoded.
  // The valid image decides whether images are written: with it, both objects appear even if the
  // invalid image is empty; without a usable one, neither does. A path that leaves the package
  // counts as no image, and signing still succeeds.
  const Case cases[] = {
      {"data uri", L"data:image/png;base64,QUJD", L"data:image/png;base64,REVG", "QUJD"},
      {"package part", L"/word/media/image1.png", L"", "iVBORw0KGgoAAAANSUhEUg=="},
      {"outside the package", L"../../../../../../../../etc/passwd", L"data:image/png;base64,QQ==",
       ""},
      {"invalid image alone", L"", L"data:image/png;base64,QQ==", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts signedParts;
    ASSERT_EQ(SignZipped(sealkit_testing::WordPackage(), certificate.get(), signedParts,
                         [&](COOXMLSignerImpl& signer) {
                           signer.SetImageValid(c.valid);
                           signer.SetImageInvalid(c.invalid);
                         }),
              0);
    const std::string signature = signedParts.at("_xmlsignatures/sig1.xml");
    XmlUtils::CXmlNode root;
    ASSERT_TRUE(root.FromXmlStringA(signature));
    const int references = root.ReadNode(L"SignedInfo").GetNodes(L"Reference").GetCount();
    const int objects = root.GetNodes(L"Object").GetCount();
    // Without images there are three references, and the valid and invalid pictures add one each,
    // which makes five. The number of Object elements must keep step with them.
    EXPECT_EQ(references, c.expectedValid.empty() ? 3 : 5);
    EXPECT_EQ(objects, references);
    if (!c.expectedValid.empty()) {
      EXPECT_EQ(ObjectById(root, L"idValidSigLnImg").GetTextA(), c.expectedValid);
    }
    EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, KeyFiles().Path("rsa.crt")), "");
  }
}

TEST(COOXMLSignerImpl, CertificateThatCannotSignLeavesThePackageAsItWas) {
  auto real = RsaCertificate();
  // The wrapper borrows the real certificate, so that one is declared first and destroyed last.
  sealkit_testing::CannotSign certificate(real.get());
  // The signature part added next has no origin relationship leading to it. A failed run must
  // neither remove it nor write over it.
  PackageParts package = sealkit_testing::WordPackage();
  package["_xmlsignatures/sig1.xml"] = "<orphan/>";

  PackageParts zipped;
  EXPECT_EQ(SignZipped(package, &certificate, zipped), 1);
  EXPECT_EQ(zipped, package);

  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("pkg"), package);
  COOXMLSignerImpl signer(std::make_unique<CFolderSystem>(scratch.WidePath("pkg")), &certificate,
                          kSigningTime);
  std::unique_ptr<unsigned char[]> archive;
  unsigned int length = 0;
  EXPECT_EQ(signer.SignPackage(archive, length), 1);
  // Here the disk itself is read back, so a part left half written or an added content type would
  // show as a difference.
  EXPECT_EQ(sealkit_testing::ReadPackage(scratch.Path("pkg")), package);

  // Into a file: what was written ahead while the parts were digested is dropped, the target
  // keeps its bytes and no temporary file stays beside it.
  const std::string zip = sealkit_testing::ZipPackage(package);
  sealkit_testing::WritePackage(scratch.Path("out"), {{"package.zip", zip}});
  {
    // The path is passed twice: once to open the archive for reading, and once to tell the folder
    // where to save.
    COOXMLSignerImpl fileSigner(
        std::make_unique<CZipFolderMemory>(CZipBuffer::overFile(scratch.WidePath("out/package.zip")),
                                           scratch.WidePath("out/package.zip")),
        &certificate, kSigningTime);
    EXPECT_EQ(fileSigner.SignPackage(archive, length), 1);
    EXPECT_EQ(archive, nullptr);
    // The checks run while the signer still exists, so the cleanup has to be finished when
    // SignPackage returns and cannot wait for a destructor. A leftover temporary file would appear
    // as a second entry in the map.
    EXPECT_EQ(sealkit_testing::ReadPackage(scratch.Path("out")),
              (PackageParts{{"package.zip", zip}}));
  }
}

TEST(COOXMLSignerImpl, ArchiveThatCannotBeSavedAnswersOne) {
  auto certificate = RsaCertificate();
  const std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  auto archive = std::make_unique<CZipBuffer>(reinterpret_cast<const unsigned char*>(zip.data()),
                                              static_cast<unsigned int>(zip.size()));
  archive->setMaxEntrySize(64);  // the larger parts can no longer be read back
  COOXMLSignerImpl signer(std::make_unique<CZipFolderMemory>(std::move(archive)), certificate.get(),
                          kSigningTime);
  std::unique_ptr<unsigned char[]> bytes;
  unsigned int length = 0;
  // Being unable to read a part back must be reported as a failure with no bytes handed out, not
  // as an archive that lacks the part.
  EXPECT_EQ(signer.SignPackage(bytes, length), 1);
  EXPECT_EQ(bytes, nullptr);

  // Read from a file and saved into it: the file keeps its bytes.
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("package.zip"), zip);
  auto fileArchive = CZipBuffer::overFile(scratch.WidePath("package.zip"));
  fileArchive->setMaxEntrySize(64);
  // The file is both source and target here, so replacing it before every part has been read would
  // destroy the only copy.
  COOXMLSignerImpl fileSigner(
      std::make_unique<CZipFolderMemory>(std::move(fileArchive), scratch.WidePath("package.zip")),
      certificate.get(), kSigningTime);
  EXPECT_EQ(fileSigner.SignPackage(bytes, length), 1);
  EXPECT_EQ(sealkit_testing::ReadFile(scratch.Path("package.zip")), zip);
}

}  // namespace
