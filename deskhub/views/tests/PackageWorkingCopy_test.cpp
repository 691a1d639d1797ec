#include "signatures/PackageWorkingCopy_p.h"

#include <gtest/gtest.h>

#include <tessel/StringExt.h>
#include <tessel/ZipBuffer.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>
#include <tessel/File.h>

namespace {

// A package of the parts, zipped in this order.
std::string Package(const std::vector<std::pair<std::string, std::string>>& parts) {
  CZipBuffer zip;
  zip.create();
  for (const auto& [name, bytes] : parts)
    zip.addFile(name, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<unsigned int>(bytes.size()));
  unsigned char* data = nullptr;
  unsigned int length = 0;
  EXPECT_TRUE(zip.save(data, length));
  std::unique_ptr<unsigned char[]> owned(data);
  return std::string(reinterpret_cast<const char*>(data), length);
}

std::string SmallPackage() {
  return Package({{"[Content_Types].xml", "<Types/>"}});
}

// The working copy refuses the document at the path, which keeps its bytes.
void ExpectRefusedAndKept(const std::string& path) {
  const std::string before = kel_test::ReadBytes(path);
  CPackageWorkingCopy copy(nullptr);
  if (copy.Open(NSStringExt::Utf8ToWide(path), L"")) {
    ADD_FAILURE() << "opened";
    copy.Close(false);
  }
  EXPECT_TRUE(copy.Folder().empty());
  EXPECT_EQ(kel_test::ReadBytes(path), before);
}

TEST(PackageWorkingCopy, PackingBackFollowsALinkAndRefusesAReadOnlyFolder) {
  const std::string package = SmallPackage();
  const auto repack = [](const std::string& target) {
    CPackageWorkingCopy copy(nullptr);
    const std::wstring path = NSStringExt::Utf8ToWide(target);
    return copy.Open(path, L"") && copy.Close(false) == 0;
  };
  kel_test::ExpectSaveFollowsLink("signed.docx", repack, [](const std::string& saved) {
    EXPECT_EQ(saved.substr(0, 4), "PK\x03\x04");
  }, package);
  kel_test::ExpectSaveRefusedInReadOnlyFolder("signed.docx", repack, package);
}

// Unpacked into a working folder and packed back while the disk fills at several points, into
// a read-only folder, a folder, a link or a FIFO: the document is replaced whole or kept, and
// no working folder is left in the temporary folder.
TEST(PackageWorkingCopy, OpeningAndPackingBackAreWholeOrNothing) {
  std::string part(150000, '\0');
  for (size_t i = 0; i < part.size(); ++i) part[i] = char((i * 2654435761u) >> 13);
  // Packed back, "[Content_Types].xml" comes first: the new document differs from this one.
  const std::string document =
      Package({{"word/media/image1.bin", part}, {"[Content_Types].xml", part}});
  kel_test::TempFolder temporary("working-copy-temp");
  NSFile::CFileBinary::SetTempPath(temporary.Path().wstring());
  kel_test::SWriteCase c;
  c.name = "signed.docx";
  c.original = document;
  c.write = [](const std::string& target) {
    CPackageWorkingCopy copy(nullptr);
    return copy.Open(NSStringExt::Utf8ToWide(target), L"") && copy.Close(false) == 0;
  };
  c.isNew = [](const std::string& bytes) { return bytes.substr(0, 4) == "PK\x03\x04"; };
  c.refusesFifo = true;
  kel_test::ExpectWholeOrNothing(c, kel_test::FixedNameWriteFaults());
  NSFile::CFileBinary::SetTempPath(std::wstring());
  EXPECT_TRUE(kel_test::FolderSnapshot(temporary.Path()).empty()) << "a working folder was left";
}

// A document whose text is "PAY 100 EUR", with a second entry (Python's writer stores it
// as given) that names the same part another way and says "PAY 9999 EUR", or with only
// such a name. The working copy refuses it, and the document keeps its text.
TEST(PackageWorkingCopy, EntriesNamingAPartTwoWaysAreRefusedAndTheTextKept) {
  kel_test::TempFolder folder("working-copy");
  const struct Case {
    const char* alias;
    bool keepsPart;  // the package also holds word/document.xml
  } cases[] = {
      {"word//document.xml", true}, {"./word/document.xml", true},
      {"word/./document.xml", true}, {"word/./document.xml", false},
      {"word//document.xml", false},
  };
  const std::string path = folder.Path().string() + "/pay.docx";
  const std::string readText = "/usr/bin/python3 -c \"import sys, zipfile; "
                               "print(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())\" ";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alias) + (c.keepsPart ? " beside the part" : " alone"));
    const auto made = kel_test::RunCommand(
        "/usr/bin/python3 -c \"import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "  z.writestr('[Content_Types].xml', '<Types/>')\n"
        "  if sys.argv[3] == '1': z.writestr('word/document.xml', 'PAY 100 EUR')\n"
        "  z.writestr(zipfile.ZipInfo(sys.argv[2]), 'PAY 9999 EUR')\" " +
        path + " '" + c.alias + "' " + (c.keepsPart ? "1" : "0") + " 2>&1");
    ASSERT_EQ(made.output, "");
    ExpectRefusedAndKept(path);
    if (c.keepsPart) {
      EXPECT_EQ(kel_test::RunCommand(readText + path + " word/document.xml").output,
                "PAY 100 EUR\n");
    }
  }
}

// Part names are UTF-8: a name with a byte that is not ("word/\xff.xml", written by Python
// as "word/X.xml" with the byte put in afterwards) is refused, alone or beside the name it
// would merge with in the working folder ("word/\ufffd.xml"), and the document keeps its text.
TEST(PackageWorkingCopy, PartNamesThatAreNoUtf8AreRefused) {
  kel_test::TempFolder folder("working-copy");
  const std::string path = folder.Path().string() + "/pay.docx";
  for (const char* beside : {"word/\\ufffd.xml", ""}) {
    SCOPED_TRACE(beside);
    const auto made = kel_test::RunCommand(
        "/usr/bin/python3 -c \"import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "  z.writestr('[Content_Types].xml', '<Types/>')\n"
        "  if sys.argv[2]: z.writestr(sys.argv[2].encode().decode('unicode_escape'), 'PAY 100 EUR')\n"
        "  z.writestr('word/X.xml', 'PAY 9999 EUR')\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "open(sys.argv[1], 'wb').write(data.replace(b'word/X.xml', b'word/\\\\xff.xml'))\" " +
        path + " '" + beside + "' 2>&1");
    ASSERT_EQ(made.output, "");
    ExpectRefusedAndKept(path);
  }
}

}  // namespace
