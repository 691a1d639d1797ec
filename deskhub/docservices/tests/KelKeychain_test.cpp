/*
 * Checks how CKelKeychain comes by its key: Check() takes it from the key file or, when that is
 * absent or damaged, makes a new one, then passes the protected and plain forms to a listener. The
 * key file opens only under the protection key it was made with, so the tests change one of the
 * two files between starts and compare the plain keys heard. The fixture keeps both files in its
 * own temporary folder. WriteCryptoModeFile has to store the key before a later start can find it.
 */
#include <docservices/KelKeychain.h>

#include <win/dpapi.h>
#include <win/processenv.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <docservices/CryptoModeKeyFile.h>

#include "TestSupport.h"

namespace {

using namespace NSDocServicesTest;

class CRecordingListener : public NSKelCrypto::IKelKeyChainListener {
 public:
  void OnKeyChain(const unsigned char* pProtectedKey, unsigned int nProtectedKey,
                  const unsigned char* pPlainKey, unsigned int nPlainKey) override {
    ++m_nCalls;
    // Lengths are passed because the protected key is binary and may hold zero bytes; both forms
    // are copied, so the results outlive the call.
    m_sProtected.assign(reinterpret_cast<const char*>(pProtectedKey), nProtectedKey);
    m_sPlain.assign(reinterpret_cast<const char*>(pPlainKey), nPlainKey);
  }
  int m_nCalls = 0;
  std::string m_sProtected;
  std::string m_sPlain;
};

class KelKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    KelSetDataProtectionKeyFile((m_oTemp.Path() / "dp.key").wstring().c_str());
    m_oKeyFile = m_oTemp.Path() / "user.data";
  }
  // The protection key file is set by a free function and not on an object, so it is taken back
  // before the temporary folder goes.
  void TearDown() override { KelSetDataProtectionKeyFile(nullptr); }

  // Plays one program start with a fresh keychain and expects the listener to be called exactly
  // once. Tests that expect no call build their own keychain.
  CRecordingListener Check() {
    CRecordingListener oListener;
    NSKelCrypto::CKelKeychain oKeychain(&oListener);
    oKeychain.Check(m_oKeyFile.wstring());
    EXPECT_EQ(oListener.m_nCalls, 1);
    return oListener;
  }

  CTempFolder m_oTemp;
  fs::path m_oKeyFile;
};

std::string Unprotect(const std::string& sBlob) {
  DATA_BLOB oIn{static_cast<DWORD>(sBlob.size()),
                reinterpret_cast<BYTE*>(const_cast<char*>(sBlob.data()))};
  DATA_BLOB oOut{0, nullptr};
  if (!CryptUnprotectData(&oIn, nullptr, nullptr, nullptr, nullptr, 0, &oOut)) return "<failed>";
  std::string sPlain(reinterpret_cast<char*>(oOut.pbData), oOut.cbData);
  // CryptUnprotectData allocates the output buffer and leaves it to the caller, so it is freed
  // after the copy into sPlain.
  LocalFree(oOut.pbData);
  return sPlain;
}

TEST_F(KelKeychain, NewKeyIsProtectedThenRecoveredFromTheKeyFile) {
  const CRecordingListener oFirst = Check();
  ASSERT_EQ(oFirst.m_sPlain.size(), 256u);
  EXPECT_EQ(oFirst.m_sPlain.find_first_not_of(
                "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos);
  // A run of 16 plain characters inside the protected form would mean that the key is stored
  // readable.
  EXPECT_EQ(oFirst.m_sProtected.find(oFirst.m_sPlain.substr(0, 16)), std::string::npos);
  EXPECT_EQ(Unprotect(oFirst.m_sProtected), oFirst.m_sPlain);

  std::map<int, CCryptoModeKeyRecord> mapRecords;
  mapRecords[1].m_nMode = 1;
  mapRecords[1].m_sData = "mode one password";
  // Check does not write the key file itself; without this step the second start would make
  // another key.
  ASSERT_TRUE(
      WriteCryptoModeFile(oFirst.m_sProtected, oFirst.m_sPlain, mapRecords, m_oKeyFile.wstring()));
  const CRecordingListener oSecond = Check();
  EXPECT_EQ(oSecond.m_sPlain, oFirst.m_sPlain);
  EXPECT_EQ(oSecond.m_sProtected, oFirst.m_sProtected);
  std::vector<CCryptoModeKeyRecord> arRecords;
  ReadCryptoModeFile(arRecords, oSecond.m_sProtected, oSecond.m_sPlain, m_oKeyFile.wstring());
  ASSERT_EQ(arRecords.size(), 1u);
  EXPECT_EQ(arRecords[0].m_sData, "mode one password");
}

TEST_F(KelKeychain, DamagedOrForeignKeyFileIsReplacedByANewKey) {
  const CRecordingListener oOriginal = Check();
  ASSERT_TRUE(
      WriteCryptoModeFile(oOriginal.m_sProtected, oOriginal.m_sPlain, {}, m_oKeyFile.wstring()));
  // Every damage starts again from these good bytes, since Check moves a damaged file away.
  const std::vector<uint8_t> arGood = ReadFileBytes(m_oKeyFile);
  struct CDamage {
    const char* sName;
    size_t nAt;
    char cValue;
  };
  const std::vector<CDamage> arDamages = {{"version 2", 4, 2},
                                          {"magic", 0, 'X'},
                                          {"protected length past end", 11, 0x40},
                                          {"protected key changed", 30, 0x55}};
  for (const CDamage& oDamage : arDamages) {
    SCOPED_TRACE(oDamage.sName);
    std::string sFile(arGood.begin(), arGood.end());
    // The protected key is random: where it already holds the value, flip the byte instead.
    sFile[oDamage.nAt] = sFile[oDamage.nAt] == oDamage.cValue ? static_cast<char>(~oDamage.cValue)
                                                              : oDamage.cValue;
    WriteFileBytes(m_oKeyFile, sFile);
    const CRecordingListener oAfter = Check();
    EXPECT_EQ(oAfter.m_sPlain.size(), 256u);
    EXPECT_NE(oAfter.m_sPlain, oOriginal.m_sPlain);
    // The damaged file is gone from its path, and the new key has not been written there.
    EXPECT_FALSE(fs::exists(m_oKeyFile));
  }
  // Cuts to an empty file, to one that ends before the version byte at 4, and to one that ends
  // just before the byte at 11 that the length case changes.
  for (size_t nCut : {0, 3, 11}) {
    SCOPED_TRACE(nCut);
    WriteFileBytes(m_oKeyFile, std::string(arGood.begin(), arGood.begin() + nCut));
    EXPECT_NE(Check().m_sPlain, oOriginal.m_sPlain);
  }
  // The same file under another user's protection key.
  WriteFileBytes(m_oKeyFile, std::string(arGood.begin(), arGood.end()));
  KelSetDataProtectionKeyFile((m_oTemp.Path() / "other-user.key").wstring().c_str());
  EXPECT_NE(Check().m_sPlain, oOriginal.m_sPlain);
}

// A start while the protection key cannot be used (readable by its group, as after a
// restore) is an error of the key store, not of the key file: the file stays as it
// is, and the next start with a usable protection key finds its passwords.
TEST_F(KelKeychain, AnUnusableProtectionKeyLeavesTheKeyFileForTheNextStart) {
  const CRecordingListener oOriginal = Check();
  std::map<int, CCryptoModeKeyRecord> mapRecords;
  mapRecords[1].m_nMode = 1;
  mapRecords[1].m_sData = "mode one password";
  ASSERT_TRUE(WriteCryptoModeFile(oOriginal.m_sProtected, oOriginal.m_sPlain, mapRecords,
                                  m_oKeyFile.wstring()));
  const std::vector<uint8_t> arStored = ReadFileBytes(m_oKeyFile);
  const fs::path oProtection = m_oTemp.Path() / "dp.key";
  const fs::perms oMode = fs::status(oProtection).permissions();
  fs::permissions(oProtection, oMode | fs::perms::group_read);
  CRecordingListener oUnusable;
  // Built by hand because the fixture's Check() expects one call, and here the listener must hear
  // nothing.
  EXPECT_FALSE(NSKelCrypto::CKelKeychain(&oUnusable).Check(m_oKeyFile.wstring()));
  EXPECT_EQ(oUnusable.m_nCalls, 0);
  EXPECT_EQ(ReadFileBytes(m_oKeyFile), arStored);
  // This is the name a damaged file is moved to, so its absence shows that the file was not taken
  // for damaged.
  EXPECT_FALSE(fs::exists(m_oTemp.Path() / "user.data.unreadable"));
  fs::permissions(oProtection, oMode);

  const CRecordingListener oNext = Check();
  EXPECT_EQ(oNext.m_sPlain, oOriginal.m_sPlain);
  std::vector<CCryptoModeKeyRecord> arRecords;
  ReadCryptoModeFile(arRecords, oNext.m_sProtected, oNext.m_sPlain, m_oKeyFile.wstring());
  ASSERT_EQ(arRecords.size(), 1u);
  EXPECT_EQ(arRecords[0].m_sData, "mode one password");
}

// A key file that does not open (damaged) is set aside under the next free name,
// never deleted.
TEST_F(KelKeychain, ADamagedKeyFileIsSetAsideNotDeleted) {
  Check();
  WriteFileBytes(m_oKeyFile, "damaged once");
  Check();
  WriteFileBytes(m_oKeyFile, "damaged twice");
  // The first name is taken by now, so the second damaged file becomes user.data.unreadable.1 and
  // the first stays as it was.
  Check();
  EXPECT_EQ(ReadFileBytes(m_oTemp.Path() / "user.data.unreadable"),
            std::vector<uint8_t>({'d', 'a', 'm', 'a', 'g', 'e', 'd', ' ', 'o', 'n', 'c', 'e'}));
  EXPECT_TRUE(fs::exists(m_oTemp.Path() / "user.data.unreadable.1"));
}

TEST_F(KelKeychain, ListenerHearsNothingWhenTheKeyCannotBeProtected) {
  // A protection key that others can read is refused, so no key is handed out.
  const fs::path oUnsafe = m_oTemp.Path() / "unsafe.key";
  WriteFileBytes(oUnsafe, std::string(32, 'k'));
  fs::permissions(oUnsafe, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  KelSetDataProtectionKeyFile(oUnsafe.wstring().c_str());
  CRecordingListener oListener;
  NSKelCrypto::CKelKeychain oKeychain(&oListener);
  EXPECT_FALSE(oKeychain.Check(m_oKeyFile.wstring()));
  EXPECT_EQ(oListener.m_nCalls, 0);
  EXPECT_FALSE(fs::exists(m_oKeyFile));
  // With no listener Check must simply get through; its answer is not looked at.
  NSKelCrypto::CKelKeychain(nullptr).Check(m_oKeyFile.wstring());
}

TEST(KelKeychainKeys, GeneratedKeysUseTheWholeAlphabetEvenly) {
  std::map<char, int> mapCounts;
  std::set<std::string> setKeys;
  for (int i = 0; i < 200; ++i) {
    const std::string sKey = NSKelCrypto::GenerateRandomKey(256);
    ASSERT_EQ(sKey.size(), 256u);
    setKeys.insert(sKey);
    for (char c : sKey) ++mapCounts[c];
  }
  EXPECT_EQ(setKeys.size(), 200u);
  ASSERT_EQ(mapCounts.size(), 62u);  // 'z' included
  // 51200 draws over 62 characters: about 826 each; far outside is a biased draw.
  for (const auto& oCount : mapCounts) {
    // The bounds lie about six standard deviations (28 each) from 826. A random byte taken modulo
    // 62 would give its first eight characters 5 chances in 256, which is 1000 each, and so reach
    // the upper bound.
    EXPECT_GT(oCount.second, 650) << oCount.first;
    EXPECT_LT(oCount.second, 1000) << oCount.first;
  }
}

}  // namespace
