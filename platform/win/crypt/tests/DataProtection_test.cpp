/*
 * Seals and opens blobs through the public calls and checks what must fail: changed or cut blobs,
 * wrong entropy, another key, and a key file that is exposed or cannot be made. Each test points
 * the process-wide key path into its own temporary folder, so the first seal there also creates
 * the key. Two helpers turn strings into blobs and back for most tests. The last test runs the
 * seal in a child process instead, under limits that make the creation of the key file fail.
 */
#include <win/dpapi.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <win/processenv.h>

namespace {

namespace fs = std::filesystem;

class DataProtection : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oFolder = m_oTemp.Path();
    // The user folder does not exist yet, so the first Protect of a test has to make both it and
    // the key.
    m_oKeyFile = m_oFolder / "user" / "data-protection.key";
    KelSetDataProtectionKeyFile(m_oKeyFile.wstring().c_str());
  }
  void TearDown() override {
    // The path is shared by the whole process, so the default is put back and no later code is
    // pointed at this test's folder.
    KelSetDataProtectionKeyFile(nullptr);
  }

  static std::string Protect(const std::string& sPlain, const wchar_t* sDescription = nullptr,
                             const std::string& sEntropy = "") {
    DATA_BLOB oIn{static_cast<DWORD>(sPlain.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(sPlain.data()))};
    DATA_BLOB oEntropy{static_cast<DWORD>(sEntropy.size()),
                       reinterpret_cast<BYTE*>(const_cast<char*>(sEntropy.data()))};
    DATA_BLOB oOut{0, nullptr};
    EXPECT_TRUE(CryptProtectData(&oIn, sDescription, &oEntropy, nullptr, nullptr, 0, &oOut));
    std::string sBlob(reinterpret_cast<char*>(oOut.pbData), oOut.cbData);
    LocalFree(oOut.pbData);
    return sBlob;
  }

  // True and the plain text when the blob opens.
  static bool Unprotect(const std::string& sBlob, std::string& sPlain,
                        const std::string& sEntropy = "", std::wstring* pDescription = nullptr) {
    DATA_BLOB oIn{static_cast<DWORD>(sBlob.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(sBlob.data()))};
    DATA_BLOB oEntropy{static_cast<DWORD>(sEntropy.size()),
                       reinterpret_cast<BYTE*>(const_cast<char*>(sEntropy.data()))};
    DATA_BLOB oOut{0, nullptr};
    LPWSTR pText = nullptr;
    // sPlain is written only on success, which the tampering test relies on when it expects its
    // text to be untouched.
    if (!CryptUnprotectData(&oIn, pDescription ? &pText : nullptr, &oEntropy, nullptr, nullptr, 0,
                            &oOut))
      return false;
    sPlain.assign(reinterpret_cast<char*>(oOut.pbData), oOut.cbData);
    LocalFree(oOut.pbData);
    if (pDescription) {
      *pDescription = pText;
      LocalFree(pText);
    }
    return true;
  }

  kel_test::TempFolder m_oTemp{"win-crypt"};
  fs::path m_oFolder;
  fs::path m_oKeyFile;
};

TEST_F(DataProtection, RoundTripsAndCreatesAPrivateKeyFile) {
  for (size_t nSize : std::vector<size_t>{0, 1, 256, 70000}) {
    SCOPED_TRACE(nSize);
    std::string sPlain(nSize, '\0');
    // Steps of 7 run through all 256 byte values before repeating: 3, 10, 17 and so on, so the
    // 256-byte case holds each value once.
    for (size_t i = 0; i < nSize; ++i) sPlain[i] = static_cast<char>(i * 7 + 3);
    const std::string sBlob = Protect(sPlain);
    // Shorter texts are left out: an empty one is found in any string, and a single byte may turn
    // up in the cipher text by chance.
    if (nSize >= 16) {
      EXPECT_EQ(sBlob.find(sPlain.substr(0, 16)), std::string::npos);
    }
    std::string sBack;
    ASSERT_TRUE(Unprotect(sBlob, sBack));
    EXPECT_EQ(sBack, sPlain);
  }
  struct stat oStat;
  ASSERT_EQ(stat(m_oKeyFile.c_str(), &oStat), 0);
  EXPECT_EQ(oStat.st_mode & 0777, 0600u);
  EXPECT_EQ(oStat.st_size, 32);
}

TEST_F(DataProtection, IndependentGcmOpensTheBlob) {
  const std::string sBlob = Protect("crypto-mode key", L"Kel key");
  const fs::path oBlob = m_oFolder / "blob.bin";
  std::ofstream(oBlob, std::ios::binary) << sBlob;
  // A separate script gets the key file and the blob and has to print the plain text as hex, so
  // the layout is checked by something other than CryptUnprotectData.
  const std::string sCommand = "/usr/bin/python3 '" KEL_SOURCE_DIR
                               "/platform/win/crypt/tests/gcm_judge.py' '" +
                               m_oKeyFile.string() + "' '" + oBlob.string() + "'";
  FILE* pPipe = popen(sCommand.c_str(), "r");
  ASSERT_NE(pPipe, nullptr);
  char arLine[256] = {};
  const bool bRead = fgets(arLine, sizeof(arLine), pPipe) != nullptr;
  EXPECT_EQ(pclose(pPipe), 0);
  ASSERT_TRUE(bRead);
  EXPECT_EQ(std::string(arLine), "63727970746f2d6d6f6465206b6579\n");  // "crypto-mode key"
}

TEST_F(DataProtection, DescriptionComesBackAndEntropyMustMatch) {
  const std::string sBlob = Protect("secret", L"Schlüssel", "pepper");
  std::string sPlain;
  std::wstring sDescription;
  ASSERT_TRUE(Unprotect(sBlob, sPlain, "pepper", &sDescription));
  EXPECT_EQ(sPlain, "secret");
  EXPECT_EQ(sDescription, L"Schlüssel");
  EXPECT_FALSE(Unprotect(sBlob, sPlain, "salt"));
  EXPECT_FALSE(Unprotect(sBlob, sPlain, ""));
}

TEST_F(DataProtection, TamperedOrCutBlobFails) {
  const std::string sBlob = Protect("0123456789abcdef0123", L"d");
  // Magic, description length, description, nonce, cipher text, tag.
  for (size_t nAt : std::vector<size_t>{0, 4, 8, 9, 15, 25, sBlob.size() - 1}) {
    SCOPED_TRACE(nAt);
    std::string sBad = sBlob;
    sBad[nAt] = static_cast<char>(sBad[nAt] ^ 0x01);
    std::string sPlain = "untouched";
    EXPECT_FALSE(Unprotect(sBad, sPlain));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    EXPECT_EQ(sPlain, "untouched");
  }
  // 0 and 10 are below the smallest blob of 36 bytes. 36 reaches that size but leaves no room for
  // the description of 1 byte; 56 passes both checks and fails on the tag.
  for (size_t nSize : std::vector<size_t>{0, 10, 36, sBlob.size() - 1}) {
    SCOPED_TRACE(nSize);
    std::string sPlain;
    EXPECT_FALSE(Unprotect(sBlob.substr(0, nSize), sPlain));
  }
  std::string sPlain;
  EXPECT_FALSE(Unprotect(sBlob + "x", sPlain));
}

TEST_F(DataProtection, BlobOfAnotherUserKeyFails) {
  const std::string sBlob = Protect("mine");
  KelSetDataProtectionKeyFile((m_oFolder / "other.key").wstring().c_str());
  std::string sPlain;
  EXPECT_FALSE(Unprotect(sBlob, sPlain));  // no key yet: nothing could have been sealed
  // This creates the second key, so the next failure comes from the tag and not from a missing
  // file.
  Protect("theirs");
  EXPECT_FALSE(Unprotect(sBlob, sPlain));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
}

TEST_F(DataProtection, KeyFileReadableByOthersIsRefused) {
  Protect("x");
  // 0644 leaves the bits 044 for group and others, which LoadUserKey refuses; it does not replace
  // the file.
  ASSERT_EQ(chmod(m_oKeyFile.c_str(), 0644), 0);
  std::string sData = "x";
  DATA_BLOB oIn{1, reinterpret_cast<BYTE*>(sData.data())};
  DATA_BLOB oOut{0, nullptr};
  EXPECT_FALSE(CryptProtectData(&oIn, nullptr, nullptr, nullptr, nullptr, 0, &oOut));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(oOut.pbData, nullptr);
  // The arguments are checked before the key file, so the error differs although the file would
  // still be refused.
  EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &oOut));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The write table's row of the key file: it is made once, when missing. A disk that fills
// while it is made, or a folder where it cannot be made, fails the protection and leaves no
// key file, short or whole, and no temporary file; a FIFO or a folder in its place is never
// taken for a key.
TEST_F(DataProtection, TheKeyFileIsMadeWholeOrNotAtAll) {
  const auto protect = [] {
    const std::string sPlain = "secret";
    DATA_BLOB oIn{static_cast<DWORD>(sPlain.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(sPlain.data()))};
    DATA_BLOB oOut{0, nullptr};
    const bool bDone = CryptProtectData(&oIn, nullptr, nullptr, nullptr, nullptr, 0, &oOut);
    if (oOut.pbData) LocalFree(oOut.pbData);
    return bDone;
  };
  const fs::path oFolder = m_oKeyFile.parent_path();
  // Each limit is below the 32 bytes of the key, so the write comes up short and CreateKeyFile has
  // to remove its temporary file.
  for (long long nLimit : {0LL, 1LL, 16LL, 31LL}) {
    SCOPED_TRACE("file-size limit " + std::to_string(nLimit));
    fs::remove_all(oFolder);
    kel_test::SChildLimits oLimits;
    oLimits.fileSizeLimit = nLimit;
    EXPECT_EQ(kel_test::RunWriteInChild(protect, oLimits), kel_test::EWriteAnswer::Failure);
    EXPECT_TRUE(!fs::exists(oFolder) || fs::is_empty(oFolder)) << "a short key or a temporary file";
  }
  fs::remove_all(oFolder);
  fs::create_directories(oFolder);
  fs::permissions(oFolder, fs::perms::owner_read | fs::perms::owner_exec);
  kel_test::SChildLimits oObeying;
  oObeying.obeyFolderPermissions = true;
  EXPECT_EQ(kel_test::RunWriteInChild(protect, oObeying), kel_test::EWriteAnswer::Failure);
  fs::permissions(oFolder, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(oFolder));
  for (const bool bFifo : {true, false}) {
    SCOPED_TRACE(bFifo ? "a FIFO in its place" : "a folder in its place");
    fs::remove_all(oFolder);
    fs::create_directories(oFolder);
    if (bFifo)
      ASSERT_EQ(mkfifo(m_oKeyFile.c_str(), 0600), 0);
    else
      fs::create_directory(m_oKeyFile);
    // Either one can be opened for reading without a wait, so no key is created, and the check for
    // a regular file then refuses it.
    EXPECT_EQ(kel_test::RunWriteInChild(protect), kel_test::EWriteAnswer::Failure);
    EXPECT_EQ(std::distance(fs::directory_iterator(oFolder), fs::directory_iterator()), 1);
  }
  fs::remove_all(oFolder);
  // With nothing in the way the same call succeeds, which ties the failures above to the
  // obstacles.
  EXPECT_EQ(kel_test::RunWriteInChild(protect), kel_test::EWriteAnswer::Success);
  EXPECT_EQ(fs::file_size(m_oKeyFile), 32u);
}

}  // namespace
