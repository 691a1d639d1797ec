/*
 * Exercises the registry calls against a small tree shaped like display device entries, and
 * against an export file written to the temporary folder. The fixture refills the process-wide
 * tree before each test and empties it afterwards, so nothing carries over between tests. Keys are
 * opened through the public calls and looked up in differing letter case, and the checks cover
 * order, sizes and error codes.
 */
#include <win/winreg.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KelRegistryClear();
    // Inst2 goes in before Inst1, so the order seen in enumeration cannot come from insertion.
    KelRegistrySetString(HKEY_LOCAL_MACHINE, "Display\\GSM5B08\\Inst2", "Driver", "drv\\0002");
    KelRegistrySetString(HKEY_LOCAL_MACHINE, "Display\\GSM5B08\\Inst1", "Driver", "drv\\0001");
    // Adds a level below Inst1, which enumerating the parent must leave out.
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
    // Reset each time, because the call overwrites it with the name's length: the 5 left by
    // "Inst1" would be too small for the 6 bytes of "Inst2".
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
  // Starts as a non-null value, so the final check proves that a failed open clears the result.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(static_cast<LONG>(ERROR_FILE_NOT_FOUND),
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Display\\Nothing", 0, KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
}

// A ".reg" export names its keys in brackets and its string values as quoted
// pairs; values enumerate by index in name order with their original names.
TEST_F(RegistryTest, LoadsAnExportFileAndEnumeratesItsValues) {
  const std::string path = testing::TempDir() + "fonts.reg";
  {
    std::ofstream out(path);
    out << "Windows Registry Editor Version 5.00\r\n\r\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n"
        << "\"Arial (TrueType)\"=\"arial.ttf\"\r\n"
        << "\"MS Mincho & MS PMincho (TrueType)\"=\"C:\\\\Fonts\\\\msmincho.ttc\"\r\n"
        << "\"Quote \\\"Q\\\"\"=\"q.otf\"\r\n"
        << "\"Broken\"=dword:00000001\r\n";
  }
  ASSERT_TRUE(KelRegistryLoadFile(path));
  EXPECT_FALSE(KelRegistryLoadFile(path + ".missing"));
  HKEY key = nullptr;
  // The trailing backslash must not matter when the key is opened.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\",
                          0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key),
            ERROR_SUCCESS);
  const struct {
    const char* name;
    const char* data;
  } expected[] = {{"Arial (TrueType)", "arial.ttf"},
                  {"MS Mincho & MS PMincho (TrueType)", "C:\\Fonts\\msmincho.ttc"},
                  {"Quote \"Q\"", "q.otf"}};
  DWORD index = 0;
  // After the loop index is 3: the dword line was skipped, so three values exist.
  for (const auto& e : expected) {
    char name[64];
    BYTE data[64];
    DWORD nameLength = sizeof(name), dataLength = sizeof(data), type = 0;
    ASSERT_EQ(RegEnumValueA(key, index++, name, &nameLength, nullptr, &type, data, &dataLength),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, e.name);
    EXPECT_EQ(nameLength, std::string(e.name).size());
    EXPECT_EQ(type, REG_SZ);
    // Comparing as a C string relies on the terminator stored with the data.
    EXPECT_STREQ(reinterpret_cast<char*>(data), e.data);
  }
  // Far too small for "Arial (TrueType)", which needs 17 bytes.
  char name[4];
  DWORD nameLength = sizeof(name);
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  nameLength = sizeof(name);
  // The index is checked before the name size, so the same short buffer now gives
  // ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

}  // namespace
