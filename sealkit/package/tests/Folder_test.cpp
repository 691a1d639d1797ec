/*
 * Tests the two kinds of package folder, a directory on disk and a zip archive, through the
 * path-based calls they share. The first tests pin what is special to each: path mapping and links
 * for the directory, listing, empty entries and finishing for the archive. The FolderReads tests
 * then run the same checks on both. Where a call must have no effect, the test compares the
 * package's whole content afterwards instead of relying on a return value.
 */
#include "../Folder_p.h"

#include "../../signing/tests/PackageFixture.h"
#include "../../testing/OpensslCli.h"

#include <tessel/ZipBuffer.h>

#include <gtest/gtest.h>
#include <kel_test/FinishesWithin.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

using sealkit_testing::ZipFolder;

using sealkit_testing::PackageParts;

// Takes over the buffer and deletes it after copying the text, so the caller must not use it
// again. It must not be null, hence the checks on Read before it.
std::string Text(IFolder::CBuffer* buffer) {
  std::unique_ptr<IFolder::CBuffer> owner(buffer);
  return std::string(reinterpret_cast<const char*>(buffer->data), buffer->length);
}

TEST(CFolderSystem, MapsPackagePathsOntoTheRoot) {
  // A '\\' in the root is a character of a folder's name; in a package path it separates.
  for (const std::wstring root : {L"/pkg", L"/my\\docs/pkg", L"/pkg\\"}) {
    SCOPED_TRACE(std::string(root.begin(), root.end()));
    CFolderSystem folder(root + L"/");
    EXPECT_EQ(folder.GetFullPath(L"word/document.xml"), root + L"/word/document.xml");
    EXPECT_EQ(folder.GetFullPath(L"/word/document.xml"), root + L"/word/document.xml");
    EXPECT_EQ(folder.GetFullPath(L"\\word\\document.xml"), root + L"/word/document.xml");
    // A path that already starts with the root is kept: the root is not put in front a second
    // time.
    EXPECT_EQ(folder.GetFullPath(root + L"/x.xml"), root + L"/x.xml");
    EXPECT_EQ(folder.GetFullPath(L""), root);
    EXPECT_EQ(folder.GetRelativePath(root + L"/_xmlsignatures/sig1.xml"),
              L"_xmlsignatures/sig1.xml");
    EXPECT_EQ(folder.GetRelativePath(L"/_xmlsignatures/sig1.xml"), L"_xmlsignatures/sig1.xml");
    EXPECT_EQ(folder.GetRelativePath(root), L"");
    // A sibling folder whose name merely starts like the root is not the package: its path
    // reads as a package path and stays inside the package.
    EXPECT_EQ(folder.GetFullPath(root + L"other/a.xml").rfind(root + L"/", 0), 0u);
    // The refusal is an empty string. In "word/../../x" the first ".." returns to the root and the
    // second leaves it.
    for (const std::wstring& outside :
         {std::wstring(L"../secret.xml"), root + L"/../secret.xml", std::wstring(L"word/../../x")})
      EXPECT_EQ(folder.GetFullPath(outside), L"");
  }
}

TEST(CFolderSystem, NeverReadsOrWritesOutsideThePackage) {
  // The package is the subfolder "pkg", so that its parent is also a scratch folder, in which a
  // stray read or write can be seen.
  sealkit_testing::ScratchFolder scratch;
  sealkit_testing::WritePackage(scratch.Path(""),
                                {{"secret.txt", "secret"}, {"pkg/word/document.xml", "<w/>"}});
  CFolderSystem folder(scratch.WidePath("pkg"));
  IFolder::CBuffer* buffer = nullptr;
  EXPECT_FALSE(folder.Read(L"../secret.txt", buffer));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_FALSE(folder.Exists(L"/../secret.txt"));
  folder.Remove(L"../secret.txt");
  folder.WriteText(L"../written.txt", L"x");
  folder.Move(L"../secret.txt", L"stolen.txt");
  // The whole scratch folder is compared, so a "written.txt" beside the package or a "stolen.txt"
  // inside it would show as well as a lost "secret.txt".
  EXPECT_EQ(sealkit_testing::ReadPackage(scratch.Path("")),
            (PackageParts{{"secret.txt", "secret"}, {"pkg/word/document.xml", "<w/>"}}));
  ASSERT_TRUE(folder.Read(L"/word/document.xml", buffer));
  EXPECT_EQ(Text(buffer), "<w/>");
}

// A link inside the package folder that leads out of it is no way out: removing every
// signature lists and deletes below "_xmlsignatures", which must not reach the linked folder.
TEST(CFolderSystem, FollowsNoLinkOutOfThePackage) {
  sealkit_testing::ScratchFolder scratch;
  sealkit_testing::WritePackage(
      scratch.Path(""), {{"outside/victim.xml", "precious"}, {"pkg/word/document.xml", "<w/>"}});
  // Two links lead out, one to a folder and one to a single file, since a path can leave the
  // package at a middle segment or at its last one.
  std::filesystem::create_directory_symlink(scratch.Path("outside"),
                                            scratch.Path("pkg/_xmlsignatures"));
  std::filesystem::create_symlink(scratch.Path("outside/victim.xml"), scratch.Path("pkg/a.xml"));
  // The target is relative to the link's own folder, so "inner" leads to "pkg/word".
  std::filesystem::create_directory_symlink("word", scratch.Path("pkg/inner"));
  CFolderSystem folder(scratch.WidePath("pkg"));
  EXPECT_TRUE(folder.GetFiles(L"_xmlsignatures", false).empty());
  EXPECT_FALSE(folder.Exists(L"_xmlsignatures/victim.xml"));
  IFolder::CBuffer* buffer = nullptr;
  EXPECT_FALSE(folder.Read(L"/a.xml", buffer));
  EXPECT_EQ(buffer, nullptr);
  folder.Remove(L"_xmlsignatures/victim.xml");
  folder.WriteText(L"_xmlsignatures/new.xml", L"x");
  folder.Move(L"a.xml", L"word/stolen.xml");
  EXPECT_EQ(sealkit_testing::ReadFile(scratch.Path("outside/victim.xml")), "precious");
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("outside/new.xml")));
  // A link that stays inside the package still reads.
  ASSERT_TRUE(folder.Read(L"inner/document.xml", buffer));
  EXPECT_EQ(Text(buffer), "<w/>");
}

// A package folder named with a value that is no character is no other folder: the folder whose
// name holds the stand-in U+FFFD instead is neither read nor written.
TEST(CFolderSystem, ARootHoldingNoCharacterReachesNoOtherFolder) {
  sealkit_testing::ScratchFolder scratch;
  // The three bytes are U+FFFD in UTF-8, so the folder on disk bears the very name that a lossy
  // conversion of the roots below would give.
  const PackageParts victim = {{"pkg\xEF\xBF\xBD/a.xml", "<victim/>"}};
  sealkit_testing::WritePackage(scratch.Path(""), victim);
  // 0xD800 is a lone surrogate and 0x110000 the first value past the Unicode range; the latter
  // needs a wchar_t wider than 16 bits.
  for (const wchar_t value : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}) {
    SCOPED_TRACE(static_cast<unsigned long>(value));
    CFolderSystem folder(scratch.WidePath("pkg") + std::wstring(1, value));
    IFolder::CBuffer* buffer = nullptr;
    EXPECT_FALSE(folder.Read(L"a.xml", buffer));
    EXPECT_FALSE(folder.Exists(L"a.xml"));
    EXPECT_TRUE(folder.GetFiles(L"", true).empty());
    // One write aims at the existing part and the next at a new one: neither replacing nor
    // creating may reach the other folder.
    EXPECT_FALSE(folder.WriteText(L"a.xml", L"<written/>"));
    EXPECT_FALSE(folder.WriteText(L"b.xml", L"<written/>"));
    EXPECT_FALSE(folder.CreateDirectory(L"_xmlsignatures"));
    folder.Remove(L"a.xml");
  }
  EXPECT_EQ(sealkit_testing::ReadPackage(scratch.Path("")), victim);
}

// The folder "_xmlsignaturesX" shares its first letters with the one listed, so a plain prefix
// comparison would wrongly return its part too.
TEST(CZipFolderMemory, ListsFoldersOnWholeNames) {
  auto folder = ZipFolder({{"_xmlsignatures/origin.sigs", ""},
                           {"_xmlsignatures/sig1.xml", "<s/>"},
                           {"_xmlsignatures/_rels/origin.sigs.rels", "<r/>"},
                           {"_xmlsignaturesX/other.xml", "<o/>"}});
  // The part below "_rels" is missing here because it lies one folder deeper; the empty
  // "origin.sigs" is listed all the same.
  EXPECT_EQ(folder->GetFiles(L"_xmlsignatures", false),
            (std::vector<std::wstring>{L"_xmlsignatures/origin.sigs", L"_xmlsignatures/sig1.xml"}));
  // The leading slash makes no difference to the names returned. "_rels" comes before
  // "origin.sigs" as "_" sorts before "o".
  EXPECT_EQ(folder->GetFiles(L"/_xmlsignatures", true),
            (std::vector<std::wstring>{L"_xmlsignatures/_rels/origin.sigs.rels",
                                       L"_xmlsignatures/origin.sigs", L"_xmlsignatures/sig1.xml"}));
  // The empty path is the package root, so all four entries count, the similarly named folder
  // included.
  EXPECT_EQ(folder->GetFiles(L"", true).size(), 4u);
}

TEST(CZipFolderMemory, EmptyEntryExistsButDoesNotRead) {
  auto folder = ZipFolder({{"_xmlsignatures/origin.sigs", ""}, {"a/b.xml", "<b/>"}});
  IFolder::CBuffer* buffer = nullptr;
  EXPECT_FALSE(folder->Read(L"/_xmlsignatures/origin.sigs", buffer));
  EXPECT_TRUE(folder->Exists(L"/_xmlsignatures/origin.sigs"));
  // The archive is asked for an entry of just this name; a folder that exists only as part of
  // other names is none.
  EXPECT_FALSE(folder->Exists(L"_xmlsignatures"));
  // The path would end at a real part, but its second ".." leaves the package on the way, and that
  // is enough to refuse it.
  EXPECT_FALSE(folder->Read(L"a/../../a/b.xml", buffer));
  EXPECT_TRUE(folder->Read(L"a/./b.xml", buffer));
  // The buffer only points at the archive's bytes, so deleting it in Text leaves the entry intact.
  EXPECT_FALSE(buffer->owns);
  EXPECT_EQ(Text(buffer), "<b/>");
}

// A package of 100,000 parts: parts are tested and the signatures folder listed, as the
// verifier does, without a pass over all names per call (some 10^9 name copies, which the
// watchdog turns into a failure).
TEST(CZipFolderMemory, TestsAndListsAmongAHundredThousandPartsWithoutScanning) {
  auto zip = std::make_unique<CZipBuffer>();
  // The parts are empty because only their names matter to Exists and GetFiles.
  for (int i = 0; i < 100000; ++i) zip->addFile("word/media/p" + std::to_string(i), nullptr, 0);
  zip->addFile("_xmlsignatures/origin.sigs", nullptr, 0);
  CZipFolderMemory folder(std::move(zip));
  const auto testAndList = [&] {
    size_t found = 0;
    // Every tenth part is tested, which makes 10,000 rounds. A round counts only if the part
    // exists and the listing holds exactly the one signature file.
    for (int i = 0; i < 100000; i += 10)
      found += folder.Exists(L"/word/media/p" + std::to_wstring(i)) &&
               folder.GetFiles(L"_xmlsignatures", false).size() == 1;
    EXPECT_EQ(found, 10000u);
  };
  kel_test::FinishesWithin(120, testAndList, "10,000 part tests and listings");
}

// Makes each kind of change once and unzips the result, so that the finished bytes are checked and
// not just the folder's own view of them.
TEST(CZipFolderMemory, FinishGivesTheChangedArchive) {
  auto folder = ZipFolder({{"a.xml", "<a/>"}, {"b.xml", "<b/>"}});
  // Creating a folder leaves no entry behind: the parts expected below hold none for it.
  folder->CreateDirectory(L"/_xmlsignatures");
  // The wide text is stored as UTF-8, so U+00E9 comes back below as the bytes C3 A9.
  folder->WriteText(L"/c.xml", L"<c>\u00e9</c>");
  folder->Move(L"a.xml", L"d.xml");
  folder->Remove(L"b.xml");
  std::unique_ptr<IFolder::CBuffer> finished(folder->Finish());
  ASSERT_NE(finished, nullptr);
  EXPECT_TRUE(finished->owns);
  EXPECT_EQ(sealkit_testing::UnzipPackage(
                std::string(reinterpret_cast<const char*>(finished->data), finished->length)),
            (PackageParts{{"c.xml", "<c>\xc3\xa9</c>"}, {"d.xml", "<a/>"}}));
  // A directory has no archive to hand over, so its Finish gives null even though nothing failed.
  CFolderSystem directory(L"/nonexistent");
  EXPECT_EQ(directory.Finish(), nullptr);
}

// The folder-independent reads, on both kinds of folder.
class FolderReads : public testing::TestWithParam<bool> {
 protected:
  // The parameter picks the folder: true gives the zip archive, false a directory filled with the
  // same parts.
  std::unique_ptr<IFolder> Make(const PackageParts& parts) {
    if (GetParam()) return ZipFolder(parts);
    sealkit_testing::WritePackage(m_scratch.Path(""), parts);
    return std::make_unique<CFolderSystem>(m_scratch.WidePath(""));
  }
  // Belongs to the fixture, so the files on disk outlive the folder object that a test holds.
  sealkit_testing::ScratchFolder m_scratch;
};

TEST_P(FolderReads, JoinsThePiecesOfAnInterleavedPart) {
  PackageParts parts;
  std::string expected;
  // Eleven pieces are needed to tell number order from text order: as text, "[10]" sorts before
  // "[1]" and "[2]", which would put the last piece second.
  for (int i = 0; i <= 10; ++i) {
    const std::string piece = "<" + std::to_string(i) + ">";
    parts["word/document.xml/[" + std::to_string(i) + (i == 10 ? "].last.piece" : "].piece")] =
        piece;
    expected += piece;
  }
  // Lies among the pieces but is not named like one, so it must not end up in the joined text.
  parts["word/document.xml/notes.txt"] = "ignored";
  auto folder = Make(parts);
  EXPECT_EQ(folder->ReadText(L"word/document.xml"), expected);
  EXPECT_EQ(folder->ReadText(L"word/missing.xml"), "");
}

TEST_P(FolderReads, ReadsTextXmlAndBase64) {
  // The first three bytes are a UTF-8 byte order mark: ReadText must drop it, and the XML reads
  // must cope with it.
  auto folder = Make({{"a.xml", "\xef\xbb\xbf<a x=\"1\"/>"}, {"img.png", "\x89PNG"}});
  EXPECT_EQ(folder->ReadText(L"/a.xml"), "<a x=\"1\"/>");
  EXPECT_EQ(folder->ReadXml(L"a.xml").GetAttribute(L"x"), L"1");
  EXPECT_FALSE(folder->ReadXml(L"img.png").IsValid());
  EXPECT_FALSE(folder->ReadXml(L"none.xml").IsValid());
  EXPECT_TRUE(folder->ReadXmlReader(L"a.xml")->IsValid());
  EXPECT_FALSE(folder->ReadXmlReader(L"none.xml")->IsValid());
  // Four bytes, 89 50 4E 47, make one full group of three and one of a single byte, hence the two
  // padding signs.
  EXPECT_EQ(folder->ReadBase64(L"img.png"), "iVBORw==");
  // A refused path reads as empty text, just like a missing part.
  EXPECT_EQ(folder->ReadBase64(L"../img.png"), "");
}

// A name holding a NUL or a value that is no character (a surrogate, a value past U+10FFFF)
// names no part: its UTF-8 stand-in U+FFFD would reach the part "\uFFFD.xml", which must be
// neither read, written, moved nor removed.
TEST_P(FolderReads, ANameHoldingNoCharacterReachesNoPart) {
  // The first name is U+FFFD in UTF-8, the part that a replaced character would hit; "a.xml" is
  // the valid source for the move below.
  const PackageParts parts = {{"\xEF\xBF\xBD.xml", "<victim/>"}, {"a.xml", "<a/>"}};
  auto folder = Make(parts);
  for (const wchar_t value : {static_cast<wchar_t>(0), static_cast<wchar_t>(0xD800),
                              static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0x110000)}) {
    SCOPED_TRACE(static_cast<unsigned long>(value));
    const std::wstring name = L"/" + std::wstring(1, value) + L".xml";
    IFolder::CBuffer* buffer = nullptr;
    EXPECT_FALSE(folder->Read(name, buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_FALSE(folder->Exists(name));
    EXPECT_EQ(folder->ReadText(name), "");
    EXPECT_FALSE(folder->WriteText(name, L"<written/>"));
    EXPECT_FALSE(folder->Move(name, L"moved.xml"));
    // The source is valid here and only the target is not, so "a.xml" must still be in place at
    // the end.
    EXPECT_FALSE(folder->Move(L"a.xml", name));
    folder->Remove(name);
  }
  // The archive's content is seen by finishing it, the directory's by reading the disk; both must
  // equal the parts put in.
  EXPECT_EQ(GetParam() ? sealkit_testing::FinishedParts(*folder)
                       : sealkit_testing::ReadPackage(m_scratch.Path("")),
            parts);
}

// testing::Bool() yields false and true, so each FolderReads test runs once on disk and once
// zipped.
INSTANTIATE_TEST_SUITE_P(OnDiskAndZipped, FolderReads, testing::Bool());

}  // namespace
