// Signing a package while its writes fail: the disk full at several sizes (a file-size limit in
// a child process), a read-only folder, targets that are folders, links or FIFOs, parts that
// cannot be read and a source changed under the signer. Every signing must either answer 0 with
// a package xmlsec1 and Python read as signed, or answer 1 and leave every byte and name as it
// was.
#include <sealkit/OOXMLSigner.h>

#include "../../testing/OpensslCli.h"
#include "PackageFixture.h"

#include <sealkit/Certificate.h>

#include <gtest/gtest.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/WriteFaults.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using sealkit_testing::KeyFiles;
using sealkit_testing::PackageParts;
using sealkit_testing::RunTool;
using sealkit_testing::ScratchFolder;

const char kPython[] = "/usr/bin/python3";

std::unique_ptr<ICertificate> RsaCertificate() {
  return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
      KeyFiles().WidePath("rsa.key"), "", KeyFiles().WidePath("rsa.crt"), ""));
}

// The word package with content types of about 4 KB, as Office writes them for a real
// document, so that the disk fills in the middle of them.
PackageParts LargerWordPackage() {
  PackageParts parts = sealkit_testing::WordPackage();
  std::string& types = parts["[Content_Types].xml"];
  std::string defaults;
  for (int i = 0; i < 40; ++i)
    defaults += "<Default Extension=\"ext" + std::to_string(i) +
                "\" ContentType=\"application/vnd.example.type-" + std::to_string(i) + "\"/>";
  types.insert(types.find("</Types>"), defaults);
  return parts;
}

// A child whose files may grow to `limit` bytes at most (writes past it fail with EFBIG as on
// a full disk; -1: no limit), obeying folder permissions, and file permissions if asked.
kel_test::SChildLimits ChildLimits(long long limit, bool obeyReadPermissions = false) {
  kel_test::SChildLimits limits;
  limits.fileSizeLimit = limit;
  limits.obeyFolderPermissions = true;
  limits.obeyReadPermissions = obeyReadPermissions;
  return limits;
}

// xmlsec1 accepts the signature part and the digests of the parts it names; the content types
// still parse as XML.
void ExpectSignedFolder(const fs::path& folder, const std::string& part) {
  const std::string signature = sealkit_testing::ReadFile((folder / part).string());
  EXPECT_EQ(sealkit_testing::XmlsecRejects(signature, KeyFiles().Path("rsa.crt")), "");
  EXPECT_EQ(sealkit_testing::XmlsecManifestMismatches(folder.string(), signature), "");
  const auto parsed = RunTool(
      kPython, {"-c",
                "import sys, xml.dom.minidom\n"
                "for name in sys.argv[1:]: xml.dom.minidom.parse(name)\n",
                (folder / "[Content_Types].xml").string(), (folder / "_rels/.rels").string(),
                (folder / "_xmlsignatures/_rels/origin.sigs.rels").string()});
  EXPECT_EQ(parsed.exitCode, 0) << parsed.output;
}

// The parts the signature does not change are the ones the package had.
void ExpectPartsKept(const PackageParts& before, const fs::path& folder) {
  const PackageParts after = sealkit_testing::ReadPackage(folder.string());
  for (const auto& [name, bytes] : before) {
    if (name == "_rels/.rels" || name == "[Content_Types].xml" ||
        name.rfind("_xmlsignatures/", 0) == 0)
      continue;
    EXPECT_EQ(after.count(name) ? after.at(name) : "(missing)", bytes) << name;
  }
}

// The package signed once already, as parts: a second signing removes, renames and rewrites
// the parts of the first.
PackageParts SignedOnce(ICertificate* certificate) {
  ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path("package"), LargerWordPackage());
  COOXMLSigner signer(scratch.WidePath("package"), certificate);
  EXPECT_EQ(signer.Sign(), 0);
  return sealkit_testing::ReadPackage(scratch.Path("package"));
}

// The disk fills at several points of a signing: the answer says whether the package was
// signed, and a package that was not is as it was, byte for byte and name for name.
TEST(SigningUnderFailingWrites, AFolderIsSignedWholeOrLeftAsItWas) {
  auto certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  const std::pair<PackageParts, std::string> packages[] = {
      {LargerWordPackage(), "_xmlsignatures/sig1.xml"},
      {SignedOnce(certificate.get()), "_xmlsignatures/sig2.xml"}};
  for (const auto& [parts, newPart] : packages) {
    SCOPED_TRACE(newPart);
    ASSERT_GT(parts.at("[Content_Types].xml").size(), 3000u);
    int refused = 0, signedCount = 0;
    for (const long long limit : {0, 512, 2048, 3000, 4096, 6144, 9000, -1}) {
      SCOPED_TRACE("file-size limit " + std::to_string(limit));
      ScratchFolder scratch;
      const fs::path folder = scratch.Path("package");
      sealkit_testing::WritePackage(folder.string(), parts);
      const auto before = kel_test::FolderSnapshot(folder);
      const int answer = kel_test::RunCallInChild(
          [&] {
            COOXMLSigner signer(folder.wstring(), certificate.get());
            return signer.Sign();
          },
          ChildLimits(limit));
      ASSERT_TRUE(answer == 0 || answer == 1) << answer;
      if (answer == 1) {
        ++refused;
        EXPECT_EQ(kel_test::FolderSnapshot(folder), before);
        continue;
      }
      ++signedCount;
      ExpectSignedFolder(folder, newPart);
      ExpectPartsKept(parts, folder);
    }
    EXPECT_GT(refused, 0) << "no limit made a write fail";
    EXPECT_GT(signedCount, 0) << "no limit let the signing through";
  }
}

// Where the signature's parts cannot go (a signatures folder that links out of the package, a
// read-only package, a signature part name taken by a folder) nothing of the package changes,
// the answer is 1, and nothing is written outside.
TEST(SigningUnderFailingWrites, AFolderWhoseSignaturePartsCannotBeWrittenIsLeftAsItWas) {
  auto certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  struct Row {
    const char* name;
    std::function<void(const fs::path& package, const fs::path& outside)> prepare;
    bool readOnly;
  };
  const Row rows[] = {
      {"signatures folder links outside",
       [](const fs::path& package, const fs::path& outside) {
         fs::create_symlink(outside, package / "_xmlsignatures");
       },
       false},
      {"signature relationships folder links outside",
       [](const fs::path& package, const fs::path& outside) {
         fs::create_directories(package / "_xmlsignatures");
         fs::create_symlink(outside, package / "_xmlsignatures/_rels");
       },
       false},
      {"signature part name is a folder",
       [](const fs::path& package, const fs::path&) {
         fs::create_directories(package / "_xmlsignatures/sig1.xml");
       },
       false},
      {"read-only package",
       [](const fs::path& package, const fs::path&) {
         for (const char* sub : {"", "_rels", "word", "word/_rels", "word/media", "docProps"})
           fs::permissions(package / sub, fs::perms::owner_read | fs::perms::owner_exec);
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    const fs::path package = scratch.Path("package"), outside = scratch.Path("outside");
    sealkit_testing::WritePackage(package.string(), LargerWordPackage());
    fs::create_directories(outside);
    row.prepare(package, outside);
    const auto before = kel_test::FolderSnapshot(package);
    int answer = -1;
    {
      std::unique_ptr<kel_test::FolderPermissionsBind> bind;
      if (row.readOnly) bind = std::make_unique<kel_test::FolderPermissionsBind>();
      COOXMLSigner signer(package.wstring(), certificate.get());
      answer = signer.Sign();
    }
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(kel_test::FolderSnapshot(package), before);
    EXPECT_TRUE(fs::is_empty(outside));
    for (const char* sub : {"", "_rels", "word", "word/_rels", "word/media", "docProps"})
      fs::permissions(package / sub, fs::perms::owner_all);
  }
}

// A part that cannot be read (a FIFO, which must not hang the signer; a file without read
// permission) has no digest: a signature over it would verify nowhere, so none is made.
TEST(SigningUnderFailingWrites, APartThatCannotBeReadIsNeverSigned) {
  auto certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "unreadable file");
    ScratchFolder scratch;
    const fs::path package = scratch.Path("package");
    sealkit_testing::WritePackage(package.string(), LargerWordPackage());
    const fs::path part = package / "word/document.xml";
    if (fifo) {
      fs::remove(part);
      ASSERT_EQ(mkfifo(part.c_str(), 0600), 0);
    } else {
      fs::permissions(part, fs::perms::none);
    }
    const auto before = kel_test::FolderSnapshot(package);
    const int answer = kel_test::RunCallInChild(
        [&] {
          COOXMLSigner signer(package.wstring(), certificate.get());
          return signer.Sign();
        },
        ChildLimits(-1, true));
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(kel_test::FolderSnapshot(package), before);
  }
}

// The package as a file signed into a file: the disk full at several points, a read-only
// folder, a target that is a folder, a FIFO or a link, and a source cut short or removed after
// the signer opened it. The target is either a complete signed package or the bytes it had.
TEST(SigningUnderFailingWrites, AFileIsSignedWholeOrLeftAsItWas) {
  auto certificate = RsaCertificate();
  ASSERT_NE(certificate, nullptr);
  const std::string zip = sealkit_testing::ZipPackage(LargerWordPackage());
  const std::string old = "the target's old bytes";

  // Answers 0 with a target Python's zipfile reads and xmlsec1 accepts, or 1 with the target
  // and its folder as they were.
  const auto judge = [&](const fs::path& folder, const fs::path& target, int answer,
                         const std::map<std::string, std::string>& before) {
    ASSERT_TRUE(answer == 0 || answer == 1) << answer;
    if (answer == 1) {
      EXPECT_EQ(kel_test::FolderSnapshot(folder), before);
      return;
    }
    const auto zipTest = RunTool(kPython, {"-m", "zipfile", "-t", target.string()});
    EXPECT_EQ(zipTest.exitCode, 0) << zipTest.output;
    const PackageParts parts =
        sealkit_testing::UnzipPackage(sealkit_testing::ReadFile(target.string()));
    ASSERT_EQ(parts.count("_xmlsignatures/sig1.xml"), 1u);
    EXPECT_EQ(sealkit_testing::XmlsecRejects(parts.at("_xmlsignatures/sig1.xml"),
                                             KeyFiles().Path("rsa.crt")),
              "");
    EXPECT_EQ(sealkit_testing::ManifestMismatches(target.string(), "_xmlsignatures/sig1.xml"), "");
  };

  int refused = 0, signedCount = 0;
  const long long zipSize = static_cast<long long>(zip.size());
  for (const long long limit : {0LL, 1024LL, 4096LL, 8192LL, zipSize, zipSize + 4096, -1LL}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    ScratchFolder scratch;
    const fs::path folder = scratch.Path("docs");
    fs::create_directories(folder);
    sealkit_testing::WriteFile((folder / "in.docx").string(), zip);
    sealkit_testing::WriteFile((folder / "out.docx").string(), old);
    const auto before = kel_test::FolderSnapshot(folder);
    const int answer = kel_test::RunCallInChild(
        [&] {
          COOXMLSigner signer((folder / "in.docx").wstring(), (folder / "out.docx").wstring(),
                              certificate.get());
          return signer.Sign();
        },
        ChildLimits(limit));
    (answer == 1 ? refused : signedCount)++;
    judge(folder, folder / "out.docx", answer, before);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(signedCount, 0);

  enum class Fault { ReadOnlyFolder, TargetFolder, TargetFifo, TargetLink, SourceCut, SourceGone };
  const std::pair<const char*, Fault> faults[] = {
      {"read-only folder", Fault::ReadOnlyFolder}, {"target is a folder", Fault::TargetFolder},
      {"target is a FIFO", Fault::TargetFifo},     {"target is a link", Fault::TargetLink},
      {"source cut short", Fault::SourceCut},      {"source removed", Fault::SourceGone}};
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    ScratchFolder scratch;
    const fs::path folder = scratch.Path("docs");
    fs::create_directories(folder / "real");
    const fs::path source = folder / "in.docx", target = folder / "out.docx";
    sealkit_testing::WriteFile(source.string(), zip);
    switch (fault) {
      case Fault::TargetFolder:
        fs::create_directories(target);
        break;
      case Fault::TargetFifo:
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        break;
      case Fault::TargetLink:
        sealkit_testing::WriteFile((folder / "real/out.docx").string(), old);
        fs::create_symlink("real/out.docx", target);
        break;
      default:
        sealkit_testing::WriteFile(target.string(), old);
    }
    if (fault == Fault::ReadOnlyFolder)
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = kel_test::FolderSnapshot(folder);
    const int answer = kel_test::RunCallInChild(
        [&] {
          COOXMLSigner signer(source.wstring(), target.wstring(), certificate.get());
          // Changed after the signer opened it: the signer reads it in place as parts are needed.
          if (fault == Fault::SourceCut) fs::resize_file(source, zip.size() / 2);
          if (fault == Fault::SourceGone) fs::remove(source);
          return signer.Sign();
        },
        ChildLimits(-1));
    fs::permissions(folder, fs::perms::owner_all);
    if (fault == Fault::SourceCut || fault == Fault::SourceGone) {
      // The source is not the signer's to keep: compare the target alone.
      auto expected = before;
      const auto now = kel_test::FolderSnapshot(folder);
      expected.erase("in.docx");
      auto current = now;
      current.erase("in.docx");
      if (answer == 1) {
        EXPECT_EQ(current, expected);
      } else {
        judge(folder, target, answer, before);
      }
      continue;
    }
    if (fault == Fault::TargetLink && answer == 0) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
      judge(folder, folder / "real/out.docx", answer, before);
      continue;
    }
    EXPECT_EQ(answer, fault == Fault::TargetLink ? 0 : 1);
    judge(folder, target, answer, before);
  }
}

}  // namespace
