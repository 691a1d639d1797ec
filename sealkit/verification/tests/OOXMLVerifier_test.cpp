/*
 * Signs small word packages with the library's signer, then checks what the verifier reports for
 * them, intact, tampered with, signed anew or stripped of signatures. Most tests follow one path:
 * a package is zipped, signed by SignZip, unpacked into a map of parts, changed there, zipped
 * again and handed to Statuses, which gives one status per signature. The xmlsec1 tool and the
 * helpers of the shared fixture serve as a second opinion, so that signer and verifier cannot
 * merely agree with each other. Removal is tested on folders, where the package itself changes,
 * and on archives in memory or in a file. Keys and certificates come from the shared key files and
 * from a second set made here on first use.
 */
#include <sealkit/OOXMLVerifier.h>

#include "../../signing/tests/PackageFixture.h"
#include "../../testing/OpensslCli.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::PackageParts;
using sealkit_testing::ScratchFolder;

// The part that the first signature of an unsigned package is written to. Tests that sign once can
// therefore go straight to it.
const char kSigPart[] = "_xmlsignatures/sig1.xml";

std::wstring Wide(const std::string& path) {
  return std::wstring(path.begin(), path.end());  // scratch paths are ASCII
}

// Loads a key and certificate pair by file name from the shared key files; the caller owns the
// result.
std::unique_ptr<ICertificate> Certificate(const std::string& key, const std::string& crt) {
  return std::unique_ptr<ICertificate>(
      NSCertificate::FromFiles(KeyFiles().WidePath(key), "", KeyFiles().WidePath(crt), ""));
}

// Self-signed certificates that the shared key files lack: over the shared RSA key SHA-1 and
// SHA-512 signed, and one whose validity ended yesterday; EC keys on P-384 and P-521 with
// certificates signed with SHA-384 and SHA-512.
class ExtraCertificates {
 public:
  ExtraCertificates() {
    // Gives rsa-sha1.crt and rsa-sha512.crt. Both are over the one shared RSA key, so the
    // certificates differ in the digest they were signed with while the key stays the same.
    for (const char* digest : {"sha1", "sha512"}) {
      sealkit_testing::OpensslOrFail({"req", "-x509", "-new", "-key", KeyFiles().Path("rsa.key"),
                                      std::string("-") + digest, "-subj",
                                      "/CN=Verifier " + std::string(digest), "-days", "30", "-out",
                                      m_folder.Path(std::string("rsa-") + digest + ".crt")});
    }
    // Here each certificate gets a new key of its own, such as ec384.key with ec384.crt. -nodes
    // leaves the key file unencrypted, so it can be loaded without a password.
    for (const auto& [curve, name, digest] : {std::tuple{"secp384r1", "ec384", "-sha384"},
                                              std::tuple{"secp521r1", "ec521", "-sha512"}}) {
      sealkit_testing::OpensslOrFail({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                      std::string("ec_paramgen_curve:") + curve, "-nodes",
                                      "-keyout", Path(std::string(name) + ".key"), digest, "-subj",
                                      std::string("/CN=Verifier ") + name, "-days", "30", "-out",
                                      Path(std::string(name) + ".crt")});
    }
    MakeExpired();
  }
  std::string Path(const std::string& name) const { return m_folder.Path(name); }

 private:
  // Builds expired.crt through the OpenSSL library, with both ends of its validity in the past. It
  // is a separate void function because gtest's ASSERT macros return from the function they stand
  // in and do not compile in a constructor.
  void MakeExpired() {
    const std::string keyPem = sealkit_testing::ReadFile(KeyFiles().Path("rsa.key"));
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    ASSERT_NE(key, nullptr);
    std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
    // X.509 versions are counted from zero, so 2 means version 3.
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 7);
    // Offsets are in seconds from now: a day is 86400, so validity began ten days ago and ended
    // one day ago. The certificate thus stays expired whenever the tests run.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -10L * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), -86400);
    X509_NAME* name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Expired"), -1, -1, 0);
    // Issuer equal to subject, together with signing by its own key, makes the certificate
    // self-signed.
    X509_set_issuer_name(x509.get(), name);
    X509_set_pubkey(x509.get(), key.get());
    // Signing comes last because the signature covers every field set above; a later change would
    // break it. X509_sign returns the signature's size, and 0 on failure.
    ASSERT_GT(X509_sign(x509.get(), key.get(), EVP_sha256()), 0);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(out.get(), x509.get());
    char* data = nullptr;
    // `data` points into the memory BIO's own buffer, not to a copy, so the text must be written
    // out while `out` is still alive.
    const long length = BIO_get_mem_data(out.get(), &data);
    sealkit_testing::WriteFile(Path("expired.crt"), std::string(data, static_cast<size_t>(length)));
  }

  ScratchFolder m_folder;
};

// Made when first asked for and shared by the tests of this process; runs that need none of these
// files skip the cost of making the keys.
const ExtraCertificates& Extra() {
  static const ExtraCertificates extra;
  return extra;
}

// The word package zipped and signed once per setup id; empty on failure.
std::string SignZip(ICertificate* certificate, const std::string& zip,
                    const std::wstring& setupId = L"{6E5E7A5E-0000-4000-8000-000000000001}") {
  // Borrows the caller's archive and certificate, both of which outlive this call. Signing an
  // archive that is already signed adds a signature, which the removal tests use to build packages
  // with two or three.
  COOXMLSigner signer(reinterpret_cast<const unsigned char*>(zip.data()),
                      static_cast<unsigned int>(zip.size()), certificate);
  signer.SetGuid(setupId);
  // The length 9 counts the characters of "PNG image" without the closing zero. The two pictures
  // differ, so a test can tell if the verifier mixes them up.
  signer.SetImageValid(reinterpret_cast<const unsigned char*>("PNG image"), 9);
  signer.SetImageInvalid(reinterpret_cast<const unsigned char*>("PNG other"), 9);
  unsigned char* data = nullptr;
  unsigned int length = 0;
  // Failure is an empty string, so callers check for that before they unzip or verify.
  if (signer.Sign(data, length) != 0 || !data) return std::string();
  // Frees the signer's array once the returned string has copied it.
  std::unique_ptr<unsigned char[]> owner(data);
  return std::string(reinterpret_cast<const char*>(data), length);
}

// The signature part with its SignedInfo digests and value computed anew by xmlsec1 with the
// shared RSA key (the manifest as it stands); empty on failure.
std::string ResignedByXmlsec(const std::string& signature) {
  // Needed after a test edits the manifest: the signed digests no longer match it, and xmlsec1
  // computes them and the signature value afresh. The manifest's own part digests are left alone,
  // as --ignore-manifests keeps xmlsec1 from looking for the parts. The two --id-attr options tell
  // it which attributes are ids, without which references by fragment would not resolve.
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("in.xml"), signature);
  const auto resigned = sealkit_testing::RunTool(
      "xmlsec1", {"--sign", "--ignore-manifests", "--privkey-pem", KeyFiles().Path("rsa.key"),
                  "--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:Object", "--id-attr:Id",
                  "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", "--output",
                  scratch.Path("out.xml"), scratch.Path("in.xml")});
  // A plain EXPECT, since ASSERT cannot be used in a function that returns a value; callers test
  // for the empty string instead.
  EXPECT_EQ(resigned.exitCode, 0) << resigned.output;
  return resigned.exitCode == 0 ? sealkit_testing::ReadFile(scratch.Path("out.xml")) : "";
}

// One status per signature, in the verifier's order. The length counts too: comparing with a
// one-element vector also proves that exactly one signature was found, and an unreadable archive
// gives an empty vector.
std::vector<int> Statuses(const std::string& zip) {
  COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(zip.data()),
                          static_cast<unsigned int>(zip.size()));
  std::vector<int> statuses;
  for (int i = 0; i < verifier.GetSignatureCount(); ++i)
    statuses.push_back(verifier.GetSignature(i)->GetValid());
  return statuses;
}

// One key and certificate pair with the signature method that the signer must write for it.
struct SignerCase {
  const char* name;
  std::string key;          // below the shared key files, or "extra:" and a name
  std::string certificate;  // the same
  const char* method;       // the SignatureMethod written
};

// Names starting with "extra:" lead to the certificates made here, the rest to the shared files.
// The prefix has six characters, so "extra:rsa-sha1.crt" becomes "rsa-sha1.crt". rfind with
// position 0 matches at the start only.
std::string CertificatePath(const std::string& certificate) {
  return certificate.rfind("extra:", 0) == 0 ? Extra().Path(certificate.substr(6))
                                             : KeyFiles().Path(certificate);
}

class VerifiesSigned : public testing::TestWithParam<SignerCase> {};

// Follows each pair through signing, xmlsec1's judgement, verification in memory and verification
// of the same parts unpacked in a folder, so that both ways of reading a package are covered.
TEST_P(VerifiesSigned, SignedPackageIsValidInMemoryAndOnDisk) {
  const SignerCase& c = GetParam();
  auto certificate = std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
      Wide(CertificatePath(c.key)), "", Wide(CertificatePath(c.certificate)), ""));
  ASSERT_NE(certificate, nullptr);
  const std::string signedZip =
      SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
  ASSERT_FALSE(signedZip.empty());
  const PackageParts parts = sealkit_testing::UnzipPackage(signedZip);
  // The method follows the certificate and not the key alone: the five RSA rows use the same
  // rsa.key, yet rsa384.crt must give rsa-sha384 and rsa224.crt rsa-sha224.
  EXPECT_NE(
      parts.at(kSigPart).find(std::string("<SignatureMethod Algorithm=\"") + c.method + "\"/>"),
      std::string::npos);
  // XmlsecRejects gives an empty string when xmlsec1 accepts the signature, otherwise something to
  // show in the failure message.
  EXPECT_EQ(sealkit_testing::XmlsecRejects(parts.at(kSigPart), CertificatePath(c.certificate)), "");

  {
    COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(signedZip.data()),
                            static_cast<unsigned int>(signedZip.size()));
    ASSERT_EQ(verifier.GetSignatureCount(), 1);
    CSealkit* record = verifier.GetSignature(0);
    EXPECT_EQ(record->GetValid(), CSealkit::kValid);
    EXPECT_EQ(record->GetGuid(), "{6E5E7A5E-0000-4000-8000-000000000001}");
    // A UTC time to the second, such as 2024-01-02T03:04:05Z, has 20 characters; the value itself
    // changes with each run.
    EXPECT_EQ(record->GetDate().size(), 20u) << record->GetDate();
    ASSERT_NE(record->GetCertificate(), nullptr);
    EXPECT_EQ(record->GetCertificate()->GetCertificateBase64(),
              certificate->GetCertificateBase64());
    // Base64 of the nine bytes passed to SetImageValid: nine bytes make twelve characters with no
    // padding. The next line expects the other picture.
    EXPECT_EQ(record->GetImageValidBase64(), "UE5HIGltYWdl");
    EXPECT_EQ(record->GetImageInvalidBase64(), "UE5HIG90aGVy");
    // With one signature only index 0 exists. One past the end and a negative index must both give
    // null and not read outside the list.
    int index = 1;
    EXPECT_EQ(verifier.GetSignature(index), nullptr);
    index = -1;
    EXPECT_EQ(verifier.GetSignature(index), nullptr);
  }
  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("pkg"), parts);
  COOXMLVerifier onDisk(scratch.WidePath("pkg"));
  ASSERT_EQ(onDisk.GetSignatureCount(), 1);
  EXPECT_EQ(onDisk.GetSignature(0)->GetValid(), CSealkit::kValid);
}

// The RSA rows vary the digest over one key, the EC rows vary curve and digest together. The names
// become part of the test names, where gtest allows no punctuation beyond what it accepts in
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Keys, VerifiesSigned,
    testing::Values(SignerCase{"RsaSha1", "rsa.key", "extra:rsa-sha1.crt",
                               "http://www.w3.org/2000/09/xmldsig#rsa-sha1"},
                    SignerCase{"RsaSha224", "rsa.key", "rsa224.crt",
                               "http://www.w3.org/2001/04/xmldsig-more#rsa-sha224"},
                    SignerCase{"RsaSha256", "rsa.key", "rsa.crt",
                               "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"},
                    SignerCase{"RsaSha384", "rsa.key", "rsa384.crt",
                               "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384"},
                    SignerCase{"RsaSha512", "rsa.key", "extra:rsa-sha512.crt",
                               "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"},
                    SignerCase{"EcP256", "ec.key", "ec.crt",
                               "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256"},
                    SignerCase{"EcP384", "extra:ec384.key", "extra:ec384.crt",
                               "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384"},
                    SignerCase{"EcP521", "extra:ec521.key", "extra:ec521.crt",
                               "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512"}),
    [](const testing::TestParamInfo<SignerCase>& info) { return std::string(info.param.name); });

// Changes the first occurrence only. When `from` is absent the test is marked failed, so a
// tampering that no longer finds its target cannot pass unnoticed; the ASSERT leaves this helper
// only, and the caller runs on with the text unchanged.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// One way to change a signed package and the status it must lead to. The change is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct TamperCase {
  const char* name;
  void (*tamper)(PackageParts& parts);
  // In the table, 1 goes with content that contradicts the signature, and 2 with signatures that
  // cannot be checked at all: no certificate, or a digest method nobody knows.
  int status;
  bool signaturePartJudged;  // xmlsec1 must reject the changed signature part too
};

// The rows go from changes in the signed parts, through changes in the signature part itself, to
// signatures that lack what is needed to check them. Each change works on the unpacked parts after
// signing, and nothing is signed again.
const TamperCase kTampering[] = {
    {"ChangedPart", [](PackageParts& p) { p["word/document.xml"] += " "; }, 1, false},
    {"ChangedRelationship",
     [](PackageParts& p) {
       // Relationship parts are covered by the signature like other parts, so pointing a picture
       // at another file must show.
       ReplaceOnce(p["word/_rels/document.xml.rels"], "media/image1.png", "media/image2.png");
     },
     1, false},
    {"RemovedPart", [](PackageParts& p) { p.erase("word/media/image1.png"); }, 1, false},
    {"ChangedSignedInfo",
     [](PackageParts& p) {
       // An added attribute leaves the reference pointing at the same object, but it changes the
       // SignedInfo text that the signature value was computed over.
       ReplaceOnce(p[kSigPart], "URI=\"#idOfficeObject\"", "URI=\"#idOfficeObject\" Id=\"x\"");
     },
     1, true},
    {"ChangedSignatureValue",
     [](PackageParts& p) {
       std::string& sig = p[kSigPart];
       // The tag "<SignatureValue>" has 16 characters, so adding 20 lands on the fifth character
       // of the value, away from its end and any padding. Swapping to B when it is already A makes
       // sure that something changes.
       const size_t at = sig.find("<SignatureValue>") + 20;
       sig[at] = sig[at] == 'A' ? 'B' : 'A';
     },
     1, true},
    {"ChangedSigningTime",
     [](PackageParts& p) { ReplaceOnce(p[kSigPart], "<xd:SigningTime>2", "<xd:SigningTime>1"); }, 1,
     true},
    {"DuplicatedId",
     [](PackageParts& p) {
       // Puts a forged object in front of the real one with the same Id. A verifier that digested
       // one of them and read the other would report forged content as signed; the status must be
       // invalid.
       ReplaceOnce(p[kSigPart], "<Object Id=\"idOfficeObject\">",
                   "<Object Id=\"idOfficeObject\"><SetupID>forged</SetupID></Object>"
                   "<Object Id=\"idOfficeObject\">");
     },
     1, false},
    {"PathClimbingOut",
     [](PackageParts& p) {
       // The manifest now names a path that leads above the package root. Such a reference must
       // make the signature invalid.
       ReplaceOnce(p[kSigPart], "URI=\"/word/document.xml?", "URI=\"/../../word/document.xml?");
     },
     1, false},
    {"NoCertificate",
     [](PackageParts& p) {
       std::string& sig = p[kSigPart];
       const size_t from = sig.find("<KeyInfo>");
       // The closing tag has 10 characters, so the erased range takes in the whole KeyInfo element
       // and leaves the XML well formed. With it goes the certificate that the value would be
       // checked against.
       const size_t to = sig.find("</KeyInfo>") + 10;
       sig.erase(from, to - from);
     },
     2, false},
    {"UnknownManifestDigest",
     [](PackageParts& p) {
       std::string& sig = p[kSigPart];
       // The search starts at the manifest so that the digest methods in SignedInfo stay as they
       // are. The text replaced has 13 characters, and so does the new one. The expected status is
       // 2, unlike the rows where a known method gives a different digest.
       const size_t manifest = sig.find("<Manifest>");
       const size_t at = sig.find("xmlenc#sha256", manifest);
       ASSERT_NE(at, std::string::npos);
       sig.replace(at, 13, "xmlenc#sha999");
     },
     2, false},
    {"SwappedCertificate",
     [](PackageParts& p) {
       // Another certificate over the same key: the signature value still verifies, the
       // signed certificate digest does not match.
       auto other = Certificate("rsa.key", "rsa384.crt");
       auto mine = Certificate("rsa.key", "rsa.crt");
       ReplaceOnce(p[kSigPart], mine->GetCertificateBase64(), other->GetCertificateBase64());
     },
     1, false},
};

class DetectsTampering : public testing::TestWithParam<TamperCase> {};

// Signs a fresh package for each row, so that no change carries over to the next, then applies the
// change and zips the parts again.
TEST_P(DetectsTampering, GivesTheInvalidStatus) {
  const TamperCase& c = GetParam();
  auto certificate = Certificate("rsa.key", "rsa.crt");
  const std::string signedZip =
      SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
  PackageParts parts = sealkit_testing::UnzipPackage(signedZip);
  c.tamper(parts);
  // Checked on the signature part alone, without the package. Rows whose change lies in other
  // parts, or whose verdict is this library's own rule, leave the flag off.
  if (c.signaturePartJudged) {
    EXPECT_NE(sealkit_testing::XmlsecRejects(parts.at(kSigPart), KeyFiles().Path("rsa.crt")), "");
  }
  // The list must hold exactly one entry: a damaged signature is still reported, with its status,
  // and does not drop out of the count.
  EXPECT_EQ(Statuses(sealkit_testing::ZipPackage(parts)), std::vector<int>{c.status});
}

INSTANTIATE_TEST_SUITE_P(Table, DetectsTampering, testing::ValuesIn(kTampering),
                         [](const testing::TestParamInfo<TamperCase>& info) {
                           return std::string(info.param.name);
                         });

// A value is checked under the method it declares: relabelled to another key type it is
// invalid, and xmlsec1 agrees.
TEST(OOXMLVerifier, SignatureMethodOfAnotherKeyTypeIsInvalid) {
  // `key` names both the key and the certificate file of the shared set; `from` and `to` are the
  // ends of the method names to swap.
  struct Relabel {
    const char* key;
    const char* from;
    const char* to;
  };
  const Relabel rows[] = {
      {"ec", "xmldsig-more#ecdsa-sha256", "xmldsig-more#rsa-sha256"},
      {"rsa", "xmldsig-more#rsa-sha256", "xmldsig-more#ecdsa-sha256"},
  };
  for (const Relabel& row : rows) {
    SCOPED_TRACE(row.key);
    const std::string key = std::string(row.key);
    auto certificate = Certificate(key + ".key", key + ".crt");
    PackageParts parts = sealkit_testing::UnzipPackage(
        SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage())));
    // Proves that the package was valid before the label changed, so that the later invalid status
    // comes from the relabelling.
    ASSERT_EQ(Statuses(sealkit_testing::ZipPackage(parts)), std::vector<int>{CSealkit::kValid});
    ReplaceOnce(parts[kSigPart], row.from, row.to);
    EXPECT_NE(sealkit_testing::XmlsecRejects(parts.at(kSigPart), KeyFiles().Path(key + ".crt")),
              "");
    EXPECT_EQ(Statuses(sealkit_testing::ZipPackage(parts)), std::vector<int>{CSealkit::kInvalid});
  }
}

// Part names that a URI cannot hold as they stand are written percent-encoded: xmlsec1 finds
// the parts by those URIs and digests them alike, and our verifier reads them back. A URI
// encoded otherwise by another signer (more characters, lower-case hexadecimal) verifies too.
TEST(OOXMLVerifier, PartNamesAreWrittenAsUrisAndReadBack) {
  // The three added names each try one thing: a blank, a letter outside ASCII given as its two
  // UTF-8 bytes, and an extension in capitals.
  PackageParts package = sealkit_testing::WordPackage();
  package["word/media/image 1.png"] = "PNG one";
  package["word/media/bild_\xc3\xa4.png"] = "PNG two";
  package["word/media/image2.PNG"] = "PNG three";
  auto certificate = Certificate("rsa.key", "rsa.crt");
  const std::string signedZip = SignZip(certificate.get(), sealkit_testing::ZipPackage(package));
  PackageParts parts = sealkit_testing::UnzipPackage(signedZip);
  const std::string signature = parts.at(kSigPart);
  // The blank becomes %20 and the two bytes C3 A4 become %C3%A4, with capital hexadecimal digits.
  // The capitals in .PNG stay as they are, yet the type is still found to be image/png.
  for (const char* uri : {"/word/media/image%201.png?ContentType=image/png",
                          "/word/media/bild_%C3%A4.png?ContentType=image/png",
                          "/word/media/image2.PNG?ContentType=image/png"})
    EXPECT_NE(signature.find(std::string("URI=\"") + uri + "\""), std::string::npos) << uri;

  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("pkg"), parts);
  sealkit_testing::WriteFile(scratch.Path("signed.zip"), signedZip);
  // Three outside checks come before our own verifier: xmlsec1 on the signature, xmlsec1 on the
  // manifest against the unpacked parts, and the fixture's digest check on the archive. An empty
  // string means no complaint.
  EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, KeyFiles().Path("rsa.crt")), "");
  EXPECT_EQ(sealkit_testing::XmlsecManifestMismatches(scratch.Path("pkg"), signature), "");
  EXPECT_EQ(sealkit_testing::ManifestMismatches(scratch.Path("signed.zip"), kSigPart), "");
  EXPECT_EQ(Statuses(signedZip), std::vector<int>{CSealkit::kValid});
  COOXMLVerifier onDisk(scratch.WidePath("pkg"));
  ASSERT_EQ(onDisk.GetSignatureCount(), 1);
  EXPECT_EQ(onDisk.GetSignature(0)->GetValid(), CSealkit::kValid);

  // Another signer's encoding, signed anew by xmlsec1.
  std::string other = signature;
  // %5F is an underscore, which needs no encoding, and the other two escapes use small digits. All
  // three edits still decode to names of parts in the package: %31 is the digit 1 and %77 the
  // letter w.
  ReplaceOnce(other, "/word/media/bild_%C3%A4.png?", "/word/media/bild%5F%c3%a4.png?");
  ReplaceOnce(other, "/word/media/image%201.png?", "/word/media/image%20%31.png?");
  ReplaceOnce(other, "/word/document.xml?", "/%77ord/document.xml?");
  // The edits changed the signed manifest, so without a new signature the package would be invalid
  // whatever the URIs decode to.
  parts[kSigPart] = ResignedByXmlsec(other);
  ASSERT_FALSE(parts[kSigPart].empty());
  EXPECT_EQ(Statuses(sealkit_testing::ZipPackage(parts)), std::vector<int>{CSealkit::kValid});
  // The same URIs with a part name they do not decode to are refused.
  ReplaceOnce(parts[kSigPart], "/%77ord/document.xml?", "/%78ord/document.xml?");
  // %78 is the letter x, so the URI now decodes to /xord/document.xml, which the package does not
  // hold.
  EXPECT_EQ(Statuses(sealkit_testing::ZipPackage(parts)), std::vector<int>{CSealkit::kInvalid});
}

// A manifest that names one large deflated part four times, signed anew: the part is digested
// once. The same signature with a forged value fails before any part is read.
TEST(OOXMLVerifier, PartsAreDigestedOnceAndOnlyAfterTheSignatureValueVerifies) {
  // 64 MiB, that is 67108864 bytes. The part is all zeros, so it deflates to very little and the
  // archive stays small.
  const uint64_t bigSize = uint64_t(64) << 20;
  PackageParts package = sealkit_testing::WordPackage();
  package["word/media/big.bin"] = std::string(bigSize, '\0');
  auto certificate = Certificate("rsa.key", "rsa.crt");
  PackageParts parts = sealkit_testing::UnzipPackage(
      SignZip(certificate.get(), sealkit_testing::ZipPackage(package)));
  std::string signature = parts.at(kSigPart);
  const size_t uri = signature.find("URI=\"/word/media/big.bin?");
  ASSERT_NE(uri, std::string::npos);
  // Searching backwards from the URI finds the opening tag of its own Reference, and `end` lies
  // just behind the closing tag. The piece between them is one whole element that can be repeated.
  const size_t begin = signature.rfind("<Reference", uri);
  const size_t end = signature.find("</Reference>", uri) + std::string("</Reference>").size();
  const std::string reference = signature.substr(begin, end - begin);
  // Three copies behind the original make four references to the same part, each with the right
  // digest.
  signature.insert(end, reference + reference + reference);
  parts[kSigPart] = ResignedByXmlsec(signature);
  ASSERT_FALSE(parts[kSigPart].empty());
  EXPECT_EQ(sealkit_testing::XmlsecRejects(parts[kSigPart], KeyFiles().Path("rsa.crt")), "");

  const std::string zip = sealkit_testing::ZipPackage(parts);
  // Below 1 MiB for 64 MiB of content, which confirms that the part is stored deflated and has to
  // be inflated to be digested.
  ASSERT_LT(zip.size(), bigSize / 64);
  {
    COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(zip.data()),
                            static_cast<unsigned int>(zip.size()));
    ASSERT_EQ(verifier.GetSignatureCount(), 1);
    EXPECT_EQ(verifier.GetSignature(0)->GetValid(), CSealkit::kValid);
    // The lower bound shows that the large part was really read; the upper one leaves 1 MiB for
    // the small parts. Digesting the part for each of the four references would come to 256 MiB.
    EXPECT_GE(verifier.GetDigestedBytes(), bigSize);
    EXPECT_LT(verifier.GetDigestedBytes(), bigSize + (uint64_t(1) << 20));
  }

  // One character of the value changed: a forgery.
  const size_t value =
      parts[kSigPart].find("<SignatureValue>") + std::string("<SignatureValue>").size();
  // A reference into the map's own string, so the assignment below changes the part that is zipped
  // next.
  char& first = parts[kSigPart][value];
  first = first == 'A' ? 'B' : 'A';
  const std::string forged = sealkit_testing::ZipPackage(parts);
  COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(forged.data()),
                          static_cast<unsigned int>(forged.size()));
  ASSERT_EQ(verifier.GetSignatureCount(), 1);
  EXPECT_EQ(verifier.GetSignature(0)->GetValid(), CSealkit::kInvalid);
  // Zero bytes means that the forged value was refused before any part was digested. Otherwise a
  // small forged archive could cost as much work as a genuine one.
  EXPECT_EQ(verifier.GetDigestedBytes(), 0u);
}

// An unpacked package whose signed parts hold more than a document may have digested (a
// part of 2 GiB and one byte, a hole on disk): the signature is not verifiable, and no more
// than the bound was read.
TEST(OOXMLVerifier, PartsPastTheDigestBoundAreNotVerifiable) {
  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("pkg"), sealkit_testing::WordPackage());
  // 2 GiB, or 2147483648 bytes, computed in 64 bits because the value does not fit a signed 32-bit
  // integer.
  const uint64_t bound = uint64_t(2) << 30;
  {
    // The stream is a temporary that closes at the end of this statement, so the file exists and
    // is complete before it is resized. Growing it to one byte past the bound leaves a hole that
    // reads as zeros.
    std::ofstream(scratch.Path("pkg/word/media/big.bin"), std::ios::binary) << "x";
    std::filesystem::resize_file(scratch.Path("pkg/word/media/big.bin"), bound + 1);
  }
  auto certificate = Certificate("rsa.key", "rsa.crt");
  {
    // Signing this package must succeed: the bound applies when verifying. The signer works on the
    // folder in place and is gone before the verifier opens it.
    COOXMLSigner signer(scratch.WidePath("pkg"), certificate.get());
    ASSERT_EQ(signer.Sign(), 0);
  }
  COOXMLVerifier verifier(scratch.WidePath("pkg"));
  ASSERT_EQ(verifier.GetSignatureCount(), 1);
  // The status is not verifiable and not invalid, since no digest was found to be wrong; the check
  // was given up.
  EXPECT_EQ(verifier.GetSignature(0)->GetValid(), CSealkit::kNotVerifiable);
  EXPECT_LE(verifier.GetDigestedBytes(), bound);
}

TEST(OOXMLVerifier, PackageSignedThroughTheStoreIsValid) {
  // A store folder holding the shared RSA certificate (SHA-256) and its key; the picker
  // chooses it.
  ScratchFolder store;
  sealkit_testing::WriteFile(store.Path("rsa.crt"),
                             sealkit_testing::ReadFile(KeyFiles().Path("rsa.crt")));
  sealkit_testing::WriteFile(store.Path("rsa.key"),
                             sealkit_testing::ReadFile(KeyFiles().Path("rsa.key")));
  // Both variables are set before the certificate object is made and the choice is asked for.
  setenv("KEL_CERT_STORE", store.Path("").c_str(), 1);
  setenv("KEL_CERT_DIALOGS", "0", 1);
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(0));
  // The answer 1 is a choice made. From here the certificate must sign just as one loaded by
  // FromFiles does, which xmlsec1 checks against the same rsa.crt.
  ASSERT_EQ(certificate->ChooseFromStore(nullptr), 1);
  const std::string signedZip =
      SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
  ASSERT_FALSE(signedZip.empty());
  EXPECT_EQ(sealkit_testing::XmlsecRejects(sealkit_testing::UnzipPackage(signedZip).at(kSigPart),
                                           KeyFiles().Path("rsa.crt")),
            "");
  EXPECT_EQ(Statuses(signedZip), std::vector<int>{CSealkit::kValid});
}

// expired.crt is over the shared RSA key, so the signature itself is right and only the
// certificate's dates are at fault. Signing goes through; it is the verifier that reports the
// expiry.
TEST(OOXMLVerifier, ExpiredCertificateIsNotReportedValid) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
      KeyFiles().WidePath("rsa.key"), "", Wide(Extra().Path("expired.crt")), ""));
  ASSERT_NE(certificate, nullptr);
  const std::string signedZip =
      SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
  EXPECT_EQ(Statuses(signedZip), std::vector<int>{CSealkit::kCertificateNotValid});
}

// Another tool may name its signature part in the origin relationships in another letter case
// or percent-encoded; signing again must keep that signature, which xmlsec1 still accepts.
TEST(OOXMLVerifier, SigningAgainKeepsASignatureNamedByAnotherFormOfItsName) {
  auto certificate = Certificate("rsa.key", "rsa.crt");
  ASSERT_NE(certificate, nullptr);
  const std::string once =
      SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
  ASSERT_FALSE(once.empty());
  for (const char* target : {"SIG1.XML", "sig%31.xml"}) {
    SCOPED_TRACE(target);
    PackageParts parts = sealkit_testing::UnzipPackage(once);
    // Only the relationship target changes; the part keeps the name sig1.xml. Part names are
    // compared without regard to case, and %31 is the digit 1, so both forms still lead to that
    // part.
    ReplaceOnce(parts["_xmlsignatures/_rels/origin.sigs.rels"], "Target=\"sig1.xml\"",
                std::string("Target=\"") + target + "\"");
    // A second setup id, so that the new signature differs from the one already there.
    const std::string twice = SignZip(certificate.get(), sealkit_testing::ZipPackage(parts),
                                      L"{6E5E7A5E-0000-4000-8000-000000000002}");
    ASSERT_FALSE(twice.empty());
    // Two valid entries show that the earlier signature was found under its other name, and that
    // the new one did not take its place.
    EXPECT_EQ(Statuses(twice), (std::vector<int>{CSealkit::kValid, CSealkit::kValid}));
    const PackageParts signedParts = sealkit_testing::UnzipPackage(twice);
    ASSERT_EQ(signedParts.count(kSigPart), 1u);
    // Compares the bytes inside EXPECT_TRUE, so a failure prints the short message and not two
    // whole signature parts.
    EXPECT_TRUE(signedParts.at(kSigPart) == parts.at(kSigPart)) << "the earlier signature changed";
    EXPECT_EQ(sealkit_testing::XmlsecRejects(signedParts.at(kSigPart), KeyFiles().Path("rsa.crt")),
              "");
  }
}

// Relationships that share an Id keep their document order in the digested text, as an
// independent verifier (Python's stable sort) computes it; an unstable sort gave a digest that
// only this library's own verifier could repeat.
TEST(OOXMLVerifier, RelationshipsSharingAnIdDigestInDocumentOrder) {
  auto certificate = Certificate("rsa.key", "rsa.crt");
  ASSERT_NE(certificate, nullptr);
  PackageParts parts = sealkit_testing::WordPackage();
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Forty relationships share three ids: rId0 belongs to images 0, 3, 6 and so on up to 39. Sorted
  // by id, each group must stay in that order. The number is large enough for a sort that is not
  // stable to show itself.
  for (int i = 0; i < 40; ++i)
    rels += "<Relationship Id=\"rId" + std::to_string(i % 3) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "image\" Target=\"media/image" +
            std::to_string(i) + ".png\"/>";
  parts["word/_rels/document.xml.rels"] = rels + "</Relationships>";
  const std::string signedZip = SignZip(certificate.get(), sealkit_testing::ZipPackage(parts));
  ASSERT_FALSE(signedZip.empty());
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("signed.zip"), signedZip);
  // The fixture's own digest of the manifest entries is the check that counts here; the status
  // below alone would also pass if signer and verifier shared the same wrong order.
  EXPECT_EQ(sealkit_testing::ManifestMismatches(scratch.Path("signed.zip"), kSigPart), "");
  EXPECT_EQ(Statuses(signedZip), (std::vector<int>{CSealkit::kValid}));
}

// The signature part is still in the archive, but without origin.sigs the verifier lists nothing.
// Bytes that are no archive give the same empty answer and no error.
TEST(OOXMLVerifier, PackageWithoutSigsFileHasNoRecords) {
  auto certificate = Certificate("rsa.key", "rsa.crt");
  PackageParts parts = sealkit_testing::UnzipPackage(
      SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage())));
  parts.erase("_xmlsignatures/origin.sigs");
  EXPECT_TRUE(Statuses(sealkit_testing::ZipPackage(parts)).empty());
  EXPECT_TRUE(Statuses("not a zip").empty());
}

// Starts each test from an unpacked package with two signatures, "first" and "second". It lies on
// disk so that tests can see which files a removal touches.
class RemovesSignatures : public testing::Test {
 protected:
  void SetUp() override {
    auto certificate = Certificate("rsa.key", "rsa.crt");
    std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
    zip = SignZip(certificate.get(), zip, L"first");
    zip = SignZip(certificate.get(), zip, L"second");
    sealkit_testing::WritePackage(m_scratch.Path("pkg"), sealkit_testing::UnzipPackage(zip));
  }
  // Reads the folder anew on each call, so that a test can compare the package before and after a
  // removal.
  PackageParts Parts() const { return sealkit_testing::ReadPackage(m_scratch.Path("pkg")); }

  ScratchFolder m_scratch;
};

TEST_F(RemovesSignatures, OneSignatureLeavesTheOther) {
  COOXMLVerifier verifier(m_scratch.WidePath("pkg"));
  ASSERT_EQ(verifier.GetSignatureCount(), 2);
  // Asks the verifier which of the two parts belongs to "first" instead of relying on the order.
  // It has to be found out before the removal.
  const std::string removedPart = verifier.GetSignature(0)->GetGuid() == "first"
                                      ? "_xmlsignatures/sig1.xml"
                                      : "_xmlsignatures/sig2.xml";
  verifier.RemoveSignature("first");
  ASSERT_EQ(verifier.GetSignatureCount(), 1);
  EXPECT_EQ(verifier.GetSignature(0)->GetGuid(), "second");
  // The remaining signature must still verify, so removal may not disturb anything that it covers.
  EXPECT_EQ(verifier.GetSignature(0)->GetValid(), CSealkit::kValid);
  const PackageParts parts = Parts();
  EXPECT_EQ(parts.count(removedPart), 0u);
  EXPECT_EQ(parts.count("_xmlsignatures/origin.sigs"), 1u);
  // The removed part must vanish from three places: the package, the content types and the origin
  // relationships. A name left behind would point to a part that does not exist.
  EXPECT_EQ(parts.at("[Content_Types].xml").find("/" + removedPart), std::string::npos);
  const std::string& origin = parts.at("_xmlsignatures/_rels/origin.sigs.rels");
  // "_xmlsignatures/" has 15 characters, so this looks for the bare "sig1.xml" or "sig2.xml", the
  // form in which the origin relationships name their neighbours.
  EXPECT_EQ(origin.find(removedPart.substr(15)), std::string::npos) << origin;

  // An id that matches nothing must leave each part as it was, so the whole package is compared
  // and not only the count.
  verifier.RemoveSignature("no such id");
  EXPECT_EQ(verifier.GetSignatureCount(), 1);
  EXPECT_EQ(Parts(), parts);
  verifier.RemoveSignature("second");  // the only one left: removed as all
  EXPECT_EQ(verifier.GetSignatureCount(), 0);
}

// An empty id means every signature. Afterwards the signature folder, its content types and the
// origin relationship must be gone, while the entries for the document itself stay.
TEST_F(RemovesSignatures, AllLeavesAnUnsignedPackage) {
  COOXMLVerifier verifier(m_scratch.WidePath("pkg"));
  ASSERT_EQ(verifier.GetSignatureCount(), 2);
  verifier.RemoveSignature("");
  EXPECT_EQ(verifier.GetSignatureCount(), 0);
  const PackageParts parts = Parts();
  // rfind with position 0 finds the folder name at the start of a part name only.
  for (const auto& part : parts) EXPECT_NE(part.first.rfind("_xmlsignatures", 0), 0u) << part.first;
  const std::string& types = parts.at("[Content_Types].xml");
  EXPECT_EQ(types.find("sigs"), std::string::npos) << types;
  EXPECT_EQ(types.find("xmlsignature"), std::string::npos) << types;
  EXPECT_NE(types.find("/word/document.xml"), std::string::npos) << types;
  EXPECT_EQ(parts.at("_rels/.rels").find("digital-signature/origin"), std::string::npos);
  EXPECT_NE(parts.at("_rels/.rels").find("officeDocument"), std::string::npos);
}

// A verifier removes from the package as it is when the removal comes, not as it was when the
// verifier read it: here another verifier removed "first" meanwhile and a new signing renumbered
// "second" to sig1.xml and wrote "third" as sig2.xml, the part that held "second" before.
TEST_F(RemovesSignatures, ARemovalActsOnThePackageAsItIsNow) {
  COOXMLVerifier earlier(m_scratch.WidePath("pkg"));
  ASSERT_EQ(earlier.GetSignatureCount(), 2);
  // A temporary verifier on the same folder: it removes "first" and is gone at the end of the
  // statement, without `earlier` being told.
  COOXMLVerifier(m_scratch.WidePath("pkg")).RemoveSignature("first");
  auto certificate = Certificate("rsa.key", "rsa.crt");
  {
    COOXMLSigner signer(m_scratch.WidePath("pkg"), certificate.get());
    signer.SetGuid(L"third");
    ASSERT_EQ(signer.Sign(), 0);
  }
  // `earlier` read "second" from sig2.xml, which now holds "third". Deleting by the remembered
  // part name would take the wrong signature, so the id must be looked up in the package as it
  // stands.
  earlier.RemoveSignature("second");
  // The verifier's own list is refreshed as well: it now shows "third", which did not exist when
  // it was made.
  ASSERT_EQ(earlier.GetSignatureCount(), 1);
  EXPECT_EQ(earlier.GetSignature(0)->GetGuid(), "third");
  EXPECT_EQ(earlier.GetSignature(0)->GetValid(), CSealkit::kValid);
  COOXMLVerifier now(m_scratch.WidePath("pkg"));
  ASSERT_EQ(now.GetSignatureCount(), 1);
  EXPECT_EQ(now.GetSignature(0)->GetGuid(), "third");
  // "third" keeps the name sig2.xml although sig1.xml is gone; a removal does not rename what
  // stays.
  const std::string signature = Parts().at("_xmlsignatures/sig2.xml");
  EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, KeyFiles().Path("rsa.crt")), "");
  EXPECT_NE(signature.find("<SetupID>third</SetupID>"), std::string::npos);
}

TEST(OOXMLVerifier, RemovalDropsEveryPartOfASharedSetupId) {
  // Two signatures share a setup id, a third has none and is known by its part name.
  auto certificate = Certificate("rsa.key", "rsa.crt");
  std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  // The two "shared" signatures end up as the first and third parts, with the one that has no id
  // between them, so removing them has to skip over a part.
  zip = SignZip(certificate.get(), zip, L"shared");
  zip = SignZip(certificate.get(), zip, L"");
  zip = SignZip(certificate.get(), zip, L"shared");
  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("pkg"), sealkit_testing::UnzipPackage(zip));
  COOXMLVerifier verifier(scratch.WidePath("pkg"));
  ASSERT_EQ(verifier.GetSignatureCount(), 3);
  // Without a setup id the part name, with its leading slash, stands in as the id. That gives
  // callers something to pass to RemoveSignature, as the end of this test does.
  EXPECT_EQ(verifier.GetSignature(1)->GetGuid(), "/_xmlsignatures/sig2.xml");

  verifier.RemoveSignature("shared");
  ASSERT_EQ(verifier.GetSignatureCount(), 1);
  EXPECT_EQ(verifier.GetSignature(0)->GetValid(), CSealkit::kValid);
  PackageParts parts = sealkit_testing::ReadPackage(scratch.Path("pkg"));
  EXPECT_EQ(parts.count("_xmlsignatures/sig1.xml"), 0u);
  EXPECT_EQ(parts.count("_xmlsignatures/sig3.xml"), 0u);
  EXPECT_EQ(parts.count("_xmlsignatures/sig2.xml"), 1u);
  const std::string& origin = parts.at("_xmlsignatures/_rels/origin.sigs.rels");
  EXPECT_EQ(origin.find("sig1.xml"), std::string::npos) << origin;
  EXPECT_EQ(origin.find("sig3.xml"), std::string::npos) << origin;

  verifier.RemoveSignature("/_xmlsignatures/sig2.xml");
  EXPECT_EQ(verifier.GetSignatureCount(), 0);
}

// A verifier made over bytes has no folder to edit; after the removal its list must come from the
// archive that the removal produced. "second" goes this time, so the earlier signature has to
// survive the loss of the later one.
TEST(OOXMLVerifier, RemovalInMemoryRereadsTheNewArchive) {
  auto certificate = Certificate("rsa.key", "rsa.crt");
  std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  zip = SignZip(certificate.get(), zip, L"first");
  zip = SignZip(certificate.get(), zip, L"second");
  COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(zip.data()),
                          static_cast<unsigned int>(zip.size()));
  verifier.RemoveSignature("second");
  ASSERT_EQ(verifier.GetSignatureCount(), 1);
  EXPECT_EQ(verifier.GetSignature(0)->GetGuid(), "first");
  EXPECT_EQ(verifier.GetSignature(0)->GetValid(), CSealkit::kValid);
}

TEST(OOXMLVerifier, VerifiesAZipFileAndBorrowedBytesInPlace) {
  auto certificate = Certificate("rsa.key", "rsa.crt");
  const std::string signedZip =
      SignZip(certificate.get(), sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
  ASSERT_FALSE(signedZip.empty());
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("signed.zip"), signedZip);
  PackageParts tampered = sealkit_testing::UnzipPackage(signedZip);
  tampered["word/document.xml"] += " ";
  sealkit_testing::WriteFile(scratch.Path("tampered.zip"), sealkit_testing::ZipPackage(tampered));
  // Starts with the letters that a zip file starts with, so it takes more than a look at the first
  // two bytes to turn it down.
  sealkit_testing::WriteFile(scratch.Path("not.zip"), "PK but not a zip");

  // Opens the archive from its path; the record must give the same answers as one read from
  // memory, down to the picture and the certificate.
  const auto fromFile = COOXMLVerifier::OverFile(scratch.WidePath("signed.zip"));
  ASSERT_EQ(fromFile->GetSignatureCount(), 1);
  CSealkit* record = fromFile->GetSignature(0);
  EXPECT_EQ(record->GetValid(), CSealkit::kValid);
  EXPECT_EQ(record->GetGuid(), "{6E5E7A5E-0000-4000-8000-000000000001}");
  EXPECT_EQ(record->GetImageValidBase64(), "UE5HIGltYWdl");
  ASSERT_NE(record->GetCertificate(), nullptr);
  EXPECT_EQ(record->GetCertificate()->GetCertificateBase64(), certificate->GetCertificateBase64());

  // The verifier works on the caller's bytes, so signedZip must stay alive and unchanged as long
  // as `borrowed` is in use.
  const auto borrowed = COOXMLVerifier::OverBorrowedBytes(
      reinterpret_cast<const unsigned char*>(signedZip.data()),
      static_cast<unsigned int>(signedZip.size()));
  ASSERT_EQ(borrowed->GetSignatureCount(), 1);
  EXPECT_EQ(borrowed->GetSignature(0)->GetValid(), CSealkit::kValid);

  const auto changed = COOXMLVerifier::OverFile(scratch.WidePath("tampered.zip"));
  ASSERT_EQ(changed->GetSignatureCount(), 1);
  EXPECT_EQ(changed->GetSignature(0)->GetValid(), CSealkit::kInvalid);
  // A file that is no archive and a file that does not exist both give a verifier with no
  // signatures, not a null pointer. Removing everything from it must pass without effect.
  for (const char* name : {"not.zip", "missing.zip"}) {
    const auto unreadable = COOXMLVerifier::OverFile(scratch.WidePath(name));
    ASSERT_NE(unreadable, nullptr) << name;
    EXPECT_EQ(unreadable->GetSignatureCount(), 0) << name;
    unreadable->RemoveSignature("");
    EXPECT_EQ(unreadable->GetSignatureCount(), 0) << name;
  }
}

TEST(OOXMLVerifier, RemovalOverAFileOrBorrowedBytesLeavesThemAsTheyWere) {
  auto certificate = Certificate("rsa.key", "rsa.crt");
  std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  zip = SignZip(certificate.get(), zip, L"first");
  zip = SignZip(certificate.get(), zip, L"second");
  ASSERT_FALSE(zip.empty());
  ScratchFolder scratch;
  sealkit_testing::WriteFile(scratch.Path("signed.zip"), zip);
  // A second copy is lent to the verifier, so that `zip` stays out of its reach and can serve as
  // the measure at the end.
  const std::string borrowedBytes = zip;

  // Both kinds of verifier go through the same steps below, and neither may write to its source.
  std::unique_ptr<COOXMLVerifier> verifiers[] = {
      COOXMLVerifier::OverFile(scratch.WidePath("signed.zip")),
      COOXMLVerifier::OverBorrowedBytes(
          reinterpret_cast<const unsigned char*>(borrowedBytes.data()),
          static_cast<unsigned int>(borrowedBytes.size()))};
  for (const auto& verifier : verifiers) {
    ASSERT_EQ(verifier->GetSignatureCount(), 2);
    verifier->RemoveSignature("second");
    ASSERT_EQ(verifier->GetSignatureCount(), 1);
    EXPECT_EQ(verifier->GetSignature(0)->GetGuid(), "first");
    EXPECT_EQ(verifier->GetSignature(0)->GetValid(), CSealkit::kValid);
    // This acts on the outcome of the first removal, which therefore lives in the verifier, since
    // the source still holds both signatures.
    verifier->RemoveSignature("");
    EXPECT_EQ(verifier->GetSignatureCount(), 0);
  }
  // Byte for byte the same after two removals each; callers who want the reduced package cannot
  // expect to find it in the file or in the bytes they lent.
  EXPECT_TRUE(sealkit_testing::ReadFile(scratch.Path("signed.zip")) == zip);
  EXPECT_TRUE(borrowedBytes == zip);
}

}  // namespace
