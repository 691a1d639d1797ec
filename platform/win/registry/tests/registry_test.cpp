#include <win/winreg.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KelRegistryClear();
    KelRegistrySetString(HKEY_LOCAL_MACHINE, "Display\\GSM5B08\\Inst2", "Driver", "drv\\0002");
    KelRegistrySetString(HKEY_LOCAL_MACHINE, "Display\\GSM5B08\\Inst1", "Driver", "drv\\0001");
    KelRegistrySetValue(HKEY_LOCAL_MACHINE, "Display\\GSM5B08\\Inst1\\Device Parameters", "EDID",
                        REG_BINARY, {1, 2, 3});
  }
  void TearDown() override { KelRegistryClear(); }
};

TEST_F(RegistryTest, EnumeratesDirectSubkeysInNameOrderThenStops) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "display\\gsm5b08", 0, KEY_READ, &key));
  std::string names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    LONG rc = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, rc);
    names += std::string(name, length) + ";";
  }
  EXPECT_EQ("Inst1;Inst2;", names);
  RegCloseKey(key);
}

TEST_F(RegistryTest, QueryReportsSizeAndRefusesShortBuffers) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Display\\GSM5B08\\Inst1\\Device Parameters", 0,
                          KEY_READ, &key));
  BYTE data[2] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "EDID", nullptr, nullptr, data, &size));
  EXPECT_EQ(3u, size);
  BYTE full[8] = {};
  size = sizeof full;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "edid", nullptr, &type, full, &size));
  EXPECT_EQ(REG_BINARY, type);
  EXPECT_EQ(3, full[2]);
  EXPECT_NE(ERROR_SUCCESS, RegQueryValueExA(key, "Missing", nullptr, nullptr, full, &size));
  RegCloseKey(key);
}

TEST_F(RegistryTest, OpeningAMissingKeyFails) {
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(static_cast<LONG>(ERROR_FILE_NOT_FOUND),
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Display\\Nothing", 0, KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
}

}  // namespace
