// Two processes sign one package in place at once, each many times. The signers take turns:
// every signing that answers 0 leaves its signature in the package, and one that cannot have
// its turn answers 1 and leaves nothing. xmlsec1 judges each signature part, the verifier
// counts the signatures the package lists.
#include <sealkit/OOXMLSigner.h>
#include <sealkit/OOXMLVerifier.h>

#include "../../testing/OpensslCli.h"
#include "HeldFile.h"
#include "PackageFixture.h"

#include <sealkit/Certificate.h>
#include <tessel/Xml.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::PackageParts;
using sealkit_testing::ScratchFolder;

constexpr int kSigningsEach = 12;

std::unique_ptr<ICertificate> RsaCertificate() {
  return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
      KeyFiles().WidePath("rsa.key"), "", KeyFiles().WidePath("rsa.crt"), ""));
}

// Runs `first` and `second` kSigningsEach times each, in two child processes let go together;
// answers how many of the calls answered 0.
int RunInTwoProcessesAtOnce(const std::function<int()>& first, const std::function<int()>& second) {
  int release[2];
  if (::pipe(release) != 0) {
    ADD_FAILURE() << "no pipe";
    return -1;
  }
  pid_t children[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const std::function<int()>& call = i == 0 ? first : second;
    pid_t& child = children[i];
    child = ::fork();
    if (child == 0) {
      ::close(release[1]);
      char go = 0;
      while (::read(release[0], &go, 1) > 0) {
      }
      int zeros = 0;
      for (int k = 0; k < kSigningsEach; ++k) zeros += call() == 0 ? 1 : 0;
      ::_exit(zeros);
    }
  }
  ::close(release[0]);
  ::close(release[1]);  // both children go now
  int answeredZero = 0;
  for (const pid_t child : children) {
    int status = -1;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      ADD_FAILURE() << "a process did not end normally (" << status << ")";
      continue;
    }
    answeredZero += WEXITSTATUS(status);
  }
  return answeredZero;
}

int SignInTwoProcessesAtOnce(const std::function<int()>& signOnce) {
  return RunInTwoProcessesAtOnce(signOnce, signOnce);
}

// The signature parts sig1.xml to sigN.xml, each accepted by xmlsec1, and nothing else in the
// signatures folder but the origin part and its relationships; answers N.
int CountSignatures(const PackageParts& parts) {
  std::set<std::string> expected = {"_xmlsignatures/origin.sigs",
                                    "_xmlsignatures/_rels/origin.sigs.rels"};
  int count = 0;
  for (;; ++count) {
    const std::string name = "_xmlsignatures/sig" + std::to_string(count + 1) + ".xml";
    if (!parts.count(name)) break;
    EXPECT_EQ(sealkit_testing::XmlsecRejects(parts.at(name), KeyFiles().Path("rsa.crt")), "")
        << name;
    expected.insert(name);
  }
  for (const auto& part : parts)
    EXPECT_TRUE(part.first.rfind("_xmlsignatures/", 0) != 0 || expected.count(part.first))
        << "a stray part " << part.first;
  return count;
}

// Every signature the verifier finds is valid; answers how many it finds.
int VerifiedSignatures(COOXMLVerifier& verifier) {
  for (int i = 0; i < verifier.GetSignatureCount(); ++i)
    EXPECT_EQ(verifier.GetSignature(i)->GetValid(), CSealkit::kValid) << "signature " << i;
  return verifier.GetSignatureCount();
}

TEST(ConcurrentSigning, EverySigningThatAnswersZeroLeavesItsSignature) {
  const std::unique_ptr<ICertificate> certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  {
    SCOPED_TRACE("a package file signed in place");
    ScratchFolder scratch;
    const std::wstring file = scratch.WidePath("package.docx");
    sealkit_testing::WriteFile(scratch.Path("package.docx"),
                               sealkit_testing::ZipPackage(sealkit_testing::WordPackage()));
    const int answeredZero = SignInTwoProcessesAtOnce([&] {
      COOXMLSigner signer(file, file, certificate.get());
      return signer.Sign();
    });
    EXPECT_GT(answeredZero, 0);
    const PackageParts parts =
        sealkit_testing::UnzipPackage(sealkit_testing::ReadFile(scratch.Path("package.docx")));
    EXPECT_EQ(CountSignatures(parts), answeredZero);
    EXPECT_EQ(VerifiedSignatures(*COOXMLVerifier::OverFile(file)), answeredZero);
  }
  {
    SCOPED_TRACE("an unpacked package folder");
    ScratchFolder scratch;
    sealkit_testing::WritePackage(scratch.Path("package"), sealkit_testing::WordPackage());
    const int answeredZero = SignInTwoProcessesAtOnce([&] {
      COOXMLSigner signer(scratch.WidePath("package"), certificate.get());
      return signer.Sign();
    });
    EXPECT_GT(answeredZero, 0);
    EXPECT_EQ(CountSignatures(sealkit_testing::ReadPackage(scratch.Path("package"))), answeredZero);
    COOXMLVerifier verifier(scratch.WidePath("package"));
    EXPECT_EQ(VerifiedSignatures(verifier), answeredZero);
  }
}

// A removal of every signature beside signings of the same folder: they take turns too, so the
// package lists exactly the signature parts it holds, and each of them verifies.
TEST(ConcurrentSigning, ARemovalBesideSigningsLeavesAConsistentPackage) {
  const std::unique_ptr<ICertificate> certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  ScratchFolder scratch;
  const std::wstring folder = scratch.WidePath("package");
  sealkit_testing::WritePackage(scratch.Path("package"), sealkit_testing::WordPackage());
  RunInTwoProcessesAtOnce(
      [&] {
        COOXMLSigner signer(folder, certificate.get());
        return signer.Sign();
      },
      [&] {
        COOXMLVerifier verifier(folder);
        verifier.RemoveSignature("");
        return verifier.GetSignatureCount();
      });
  const PackageParts parts = sealkit_testing::ReadPackage(scratch.Path("package"));
  const int count = CountSignatures(parts);
  COOXMLVerifier verifier(folder);
  EXPECT_EQ(VerifiedSignatures(verifier), count);
  // The content types and the origin's relationships name exactly those parts.
  XmlUtils::CXmlNode types, origin;
  ASSERT_TRUE(types.FromXmlStringA(parts.at("[Content_Types].xml")));
  std::set<std::string> listed, related, held;
  XmlUtils::CXmlNodes overrides = types.GetNodes(L"Override");
  for (int i = 0; i < overrides.GetCount(); ++i)
    if (overrides[i].GetAttributeA("ContentType").find("xmlsignature") != std::string::npos)
      listed.insert(overrides[i].GetAttributeA("PartName"));
  if (parts.count("_xmlsignatures/_rels/origin.sigs.rels")) {
    ASSERT_TRUE(origin.FromXmlStringA(parts.at("_xmlsignatures/_rels/origin.sigs.rels")));
    XmlUtils::CXmlNodes relationships = origin.GetNodes(L"Relationship");
    for (int i = 0; i < relationships.GetCount(); ++i)
      related.insert("/_xmlsignatures/" + relationships[i].GetAttributeA("Target"));
  }
  for (int k = 1; k <= count; ++k) held.insert("/_xmlsignatures/sig" + std::to_string(k) + ".xml");
  EXPECT_EQ(listed, held);
  EXPECT_EQ(related, held);
}

// A package file that another program holds open as the editors hold a document (reading and
// writing, others may only read) is not signed in place: the signer waits its turn, then
// answers 1 and leaves the file as it was.
TEST(ConcurrentSigning, APackageHeldOpenByAnEditorIsNotSigned) {
  const std::unique_ptr<ICertificate> certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  ScratchFolder scratch;
  const std::wstring file = scratch.WidePath("package.docx");
  const std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  sealkit_testing::WriteFile(scratch.Path("package.docx"), zip);
  const KelFileHeldByOtherProcess editor(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_TRUE(editor.held());
  COOXMLSigner signer(file, file, certificate.get());
  EXPECT_EQ(signer.Sign(), 1);
  EXPECT_TRUE(sealkit_testing::ReadFile(scratch.Path("package.docx")) == zip);
}

}  // namespace
