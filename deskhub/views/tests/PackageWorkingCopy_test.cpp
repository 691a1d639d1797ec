#include "signatures/PackageWorkingCopy_p.h"

#include <gtest/gtest.h>

#include <tessel/StringExt.h>
#include <tessel/ZipBuffer.h>

#include <memory>
#include <string>

#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>

#include <deskhub/ApplicationManager.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string SmallPackage() {
  CZipBuffer zip;
  zip.create();
  const std::string types = "<Types/>";
  zip.addFile("[Content_Types].xml", reinterpret_cast<const unsigned char*>(types.data()),
              static_cast<unsigned int>(types.size()));
  unsigned char* data = nullptr;
  unsigned int length = 0;
  EXPECT_TRUE(zip.save(data, length));
  std::unique_ptr<unsigned char[]> owned(data);
  return std::string(reinterpret_cast<const char*>(data), length);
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

// A protected document: the stand-in converter hands the package over as it is (a real
// converter decrypts it); closing has the converter repack the folder under the password
// through a private task file, and the document ends as an encrypted package that
// msoffcrypto-tool opens with that password, holding the part added in the folder.
TEST(PackageWorkingCopy, AProtectedDocumentIsRepackedUnderItsPassword) {
  namespace fs = std::filesystem;
  const kel_test::TempFolder scratch("kel-package-password");
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath((scratch.Path() / "data").wstring());
  fs::create_directories(scratch.Path() / "converter");
  fs::create_symlink(fs::path(KEL_FMTCONV_DIR) / "fmtconv", scratch.Path() / "converter" / "fmtconv");
  manager.m_oSettings.converterPath = (scratch.Path() / "converter").wstring();
  const fs::path document = scratch.Path() / "signed.docx";
  fs::copy_file(kel_test::OwnTestData() / "office-formats" / "hello.docx", document);
  const fs::path record = scratch.Path() / "record";
  fs::create_directories(record);
  setenv("KEL_FMTCONV_RECORD", record.c_str(), 1);

  CPackageWorkingCopy copy(&manager);
  ASSERT_TRUE(copy.Open(document.wstring(), L"pw \"7\""));
  fs::create_directories(fs::path(copy.Folder()) / "customXml");
  std::ofstream(fs::path(copy.Folder()) / "customXml" / "item9.xml") << "<added/>";
  EXPECT_EQ(copy.Close(false), 0);
  unsetenv("KEL_FMTCONV_RECORD");

  EXPECT_NE(kel_test::ReadBytes(record / "task.xml").find("<m_sSavePassword>pw &quot;7&quot;</m_sSavePassword>"),
            std::string::npos);
  EXPECT_EQ(kel_test::ReadBytes(record / "task-modes.txt"), "file 600 folder 700\n");
  const kel_test::CommandResult judged = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import msoffcrypto,io,sys,zipfile\n"
      "f=msoffcrypto.OfficeFile(open(sys.argv[1],'rb'))\nf.load_key(password=sys.argv[2])\n"
      "o=io.BytesIO()\nf.decrypt(o)\n"
      "z=zipfile.ZipFile(o)\nprint(z.read('customXml/item9.xml').decode(), 'word/document.xml' in z.namelist())\" '" +
      document.string() + "' 'pw \"7\"' 2>&1");
  EXPECT_EQ(judged.output, "<added/> True\n");
}

}  // namespace
