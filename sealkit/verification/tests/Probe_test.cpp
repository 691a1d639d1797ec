/*
 * Signs a Word package from the shared fixture, in some tests altered before or after signing, and
 * prints what the verifier and the helper checks make of it. Most results go to standard output
 * for a person to read; the few assertions stop a test whose later steps would have nothing to
 * work on. Packages move between zip bytes in a string, a map from part name to content, and files
 * in a scratch folder.
 */
#include <sealkit/OOXMLVerifier.h>
#include "../../signing/tests/PackageFixture.h"
#include "../../testing/OpensslCli.h"
#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

using namespace sealkit_testing;
namespace {
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::unique_ptr<ICertificate> Cert() {
  return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(KeyFiles().WidePath("rsa.key"), "", KeyFiles().WidePath("rsa.crt"), ""));
}
// Returns the signed package as zip bytes, or an empty string when Sign gives a non-zero code or
// no buffer, so callers tell failure by empty().
std::string SignZip(ICertificate* c, const std::string& zip, const std::wstring& guid = L"{A}") {
  COOXMLSigner signer(reinterpret_cast<const unsigned char*>(zip.data()), static_cast<unsigned int>(zip.size()), c);
  signer.SetGuid(guid);
  unsigned char* data = nullptr; unsigned int length = 0;
  if (signer.Sign(data, length) != 0 || !data) return {};
  // Takes ownership of Sign's array, so it is freed with delete[] even if building the returned
  // string throws.
  std::unique_ptr<unsigned char[]> o(data);
  return std::string(reinterpret_cast<const char*>(data), length);
}
void Dump(const std::string& zip) {
  COOXMLVerifier v(reinterpret_cast<const unsigned char*>(zip.data()), static_cast<unsigned int>(zip.size()));
  std::cout << "records " << v.GetSignatureCount() << ":";
  for (int i = 0; i < v.GetSignatureCount(); ++i) std::cout << " " << v.GetSignature(i)->GetValid() << "/" << v.GetSignature(i)->GetGuid();
  std::cout << "\n";
}
}

TEST(Probe, ManyRelationships) {
  auto c = Cert();
  PackageParts p = WordPackage();
  std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // N in the environment overrides the default of 100000; text that is not a number makes atoi
  // give 0, which leaves an empty relationship list. Ids start at rId1 and stay unique, while all
  // entries share one target.
  const int n = std::getenv("N") ? std::atoi(std::getenv("N")) : 100000; for (int i = 0; i < n; ++i) rels += "<Relationship Id=\"rId" + std::to_string(i+1) + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>";
  rels += "</Relationships>";
  p["word/_rels/document.xml.rels"] = rels;
  auto t0 = std::chrono::steady_clock::now();
  std::string s = SignZip(c.get(), ZipPackage(p));
  auto t1 = std::chrono::steady_clock::now();
  std::cout << "sign " << std::chrono::duration<double>(t1-t0).count() << "s size " << s.size() << "\n";
  ASSERT_FALSE(s.empty());
  Dump(s);
  // Counted from t1, so the figure takes in loading, checking and the printing in between.
  std::cout << "verify " << std::chrono::duration<double>(std::chrono::steady_clock::now()-t1).count() << "s\n";
  ScratchFolder f; WriteFile(f.Path("s.zip"), s);
  std::cout << "py: [" << ManifestMismatches(f.Path("s.zip"), "_xmlsignatures/sig1.xml") << "]\n";
}

TEST(Probe, DuplicateOverrideAndCase) {
  auto c = Cert();
  std::string s = SignZip(c.get(), ZipPackage(WordPackage()));
  PackageParts p = UnzipPackage(s);
  std::cout << p["[Content_Types].xml"] << "\n";
  PackageParts d = p;
  std::string& ct = d["[Content_Types].xml"];
  size_t at = ct.find("<Override PartName=\"/_xmlsignatures/sig1.xml\"");
  ASSERT_NE(at, std::string::npos);
  // The +2 steps past the closing mark, so the range from at to end is the whole element and the
  // insert below puts an identical copy straight after it.
  size_t end = ct.find("/>", at) + 2;
  ct.insert(end, ct.substr(at, end - at));
  std::string z = ZipPackage(d); Dump(z);
  {
    // Unpacked to a folder so that what RemoveSignature leaves behind can be read back from disk.
    ScratchFolder f; WritePackage(f.Path("pkg"), d);
    COOXMLVerifier v(f.WidePath("pkg"));
    std::cout << "disk records " << v.GetSignatureCount() << "\n";
    v.RemoveSignature("{A}");
    std::cout << "after remove " << v.GetSignatureCount() << "\n";
    PackageParts r = ReadPackage(f.Path("pkg"));
    std::cout << r["[Content_Types].xml"] << "\n" << r["_rels/.rels"] << "\n";
    for (auto& [k, _] : r) std::cout << k << "\n";
  }
  PackageParts e = p;
  std::string& ct2 = e["[Content_Types].xml"];
  // 24 is the length of the lower-case part name, so only letter case changes in the content
  // types, while the part itself keeps its name.
  ct2.replace(ct2.find("/_xmlsignatures/sig1.xml"), 24, "/_XMLSIGNATURES/SIG1.XML");
  Dump(ZipPackage(e));
}

TEST(Probe, TwoSignaturesRemoveOne) {
  auto c = Cert();
  std::string s1 = SignZip(c.get(), ZipPackage(WordPackage()), L"{A}");
  std::string s2 = SignZip(c.get(), s1, L"{B}");
  Dump(s2);
  PackageParts p = UnzipPackage(s2);
  for (auto& [k, v] : p) if (k.find("_xmlsig") != std::string::npos) std::cout << k << "\n" ;
  std::cout << p["_xmlsignatures/_rels/origin.sigs.rels"] << "\n";
  ScratchFolder f; WriteFile(f.Path("s.zip"), s2);
  std::cout << "py1: [" << ManifestMismatches(f.Path("s.zip"), "_xmlsignatures/sig1.xml") << "]\n";
  std::cout << "py2: [" << ManifestMismatches(f.Path("s.zip"), "_xmlsignatures/sig2.xml") << "]\n";
  std::cout << "xs1: [" << XmlsecRejects(p["_xmlsignatures/sig1.xml"], KeyFiles().Path("rsa.crt")) << "]\n";
  std::cout << "xs2: [" << XmlsecRejects(p["_xmlsignatures/sig2.xml"], KeyFiles().Path("rsa.crt")) << "]\n";
  WritePackage(f.Path("pkg"), p);
  COOXMLVerifier v(f.WidePath("pkg"));
  v.RemoveSignature("{A}");
  // Prints -1 when no record is left, which keeps GetSignature(0) from being called on an empty
  // list.
  std::cout << "after remove A " << v.GetSignatureCount() << " " << (v.GetSignatureCount() ? v.GetSignature(0)->GetValid() : -1) << "\n";
  PackageParts r = ReadPackage(f.Path("pkg"));
  std::cout << r["_xmlsignatures/_rels/origin.sigs.rels"] << "\n" << r["[Content_Types].xml"] << "\n";
}
