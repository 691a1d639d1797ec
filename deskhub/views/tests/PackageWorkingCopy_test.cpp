#include "signatures/PackageWorkingCopy_p.h"

#include <gtest/gtest.h>

#include <tessel/StringExt.h>
#include <tessel/ZipBuffer.h>

#include <memory>
#include <string>

#include <kel_test/SaverChecks.h>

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

}  // namespace
