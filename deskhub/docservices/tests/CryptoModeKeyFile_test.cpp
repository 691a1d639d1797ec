/*
 * Writes crypto-mode key files into temporary folders, checks their raw bytes and reads them back,
 * so that the byte layout is tested apart from the reader. Records builds the map the writer
 * takes, Read returns what the reader recovered, and Get32 picks the integer fields out of the
 * bytes. The layout relied on is an 8-byte header, the length and bytes of the protected key, an
 * entry count, then a mode, a length and the data for each entry. Later tests disturb the random
 * source, the target or the bytes and check what survives.
 */
#include <docservices/CryptoModeKeyFile.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <docservices/CryptRandom_p.h>

#include <kel_test/SaverChecks.h>
#include <kel_test/WriteFaults.h>
#include <tessel/StringExt.h>

#include "TestSupport.h"

namespace {

using namespace NSDocServicesTest;

// At 32 bytes or more, entries get no random filler, so their lengths can be predicted exactly.
const std::string kPlainKey(256, 'Q');

// Reads four bytes as a little-endian signed value, so FC FF FF FF gives -4. The top byte is
// widened to unsigned before the shift because 0x80 or more would not fit a signed int there. nAt
// + 3 must lie inside the vector, as the indexing is unchecked.
int32_t Get32(const std::vector<uint8_t>& arFile, size_t nAt) {
  return static_cast<int32_t>(arFile[nAt] | (arFile[nAt + 1] << 8) | (arFile[nAt + 2] << 16) |
                              (static_cast<uint32_t>(arFile[nAt + 3]) << 24));
}

// The map sorts by mode and holds one record for each, so a repeated mode keeps its last data.
std::map<int, CCryptoModeKeyRecord> Records(
    const std::vector<std::pair<int, std::string>>& arItems) {
  std::map<int, CCryptoModeKeyRecord> mapRecords;
  for (const auto& oItem : arItems) {
    CCryptoModeKeyRecord& oRecord = mapRecords[oItem.first];
    oRecord.m_nMode = oItem.first;
    oRecord.m_sData = oItem.second;
    // Set so that the round trip can show the plugin id is not stored: it comes back empty.
    oRecord.m_sPluginId = "plugin";
  }
  return mapRecords;
}

// Drops the reader's return value, so a failure shows only in the records that come back.
std::vector<CCryptoModeKeyRecord> Read(const fs::path& oPath, const std::string& sKey) {
  std::vector<CCryptoModeKeyRecord> arRecords;
  ReadCryptoModeFile(arRecords, "", sKey, oPath.wstring());
  return arRecords;
}

TEST(CryptoModeKeyFile, RoundTripsEntriesInModeOrderWithExactLengths) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "user.data";
  const std::string sProtected = "protected-key-bytes";
  // Data lengths and the entry lengths they take with a 256-byte key.
  const std::vector<std::pair<int, std::string>> arItems = {
      {33, Bytes(33, 1)}, {2, Bytes(1, 2)}, {17, Bytes(17, 3)}, {-4, ""}, {16, Bytes(16, 4)}};
  ASSERT_TRUE(WriteCryptoModeFile(sProtected, kPlainKey, Records(arItems), oPath.wstring()));

  const std::vector<uint8_t> arFile = ReadFileBytes(oPath);
  ASSERT_GE(arFile.size(), 12 + sProtected.size() + 4);
  EXPECT_EQ(std::string(arFile.begin(), arFile.begin() + 8), std::string("ENCT\1\0\0\0", 8));
  EXPECT_EQ(Get32(arFile, 8), static_cast<int32_t>(sProtected.size()));
  // The count follows the protected key, here at 12 + 19 = 31.
  size_t nAt = 12 + sProtected.size();
  EXPECT_EQ(Get32(arFile, nAt), 5);
  nAt += 4;
  // Each length is one pad-count byte plus the data rounded up to 16: 17 bytes give 1 + 32 = 33,
  // and empty data still takes 1.
  const std::vector<std::pair<int, int>> arModeAndLength = {
      {-4, 1}, {2, 17}, {16, 17}, {17, 33}, {33, 49}};
  for (const auto& oExpected : arModeAndLength) {
    EXPECT_EQ(Get32(arFile, nAt), oExpected.first);
    EXPECT_EQ(Get32(arFile, nAt + 4), oExpected.second);
    nAt += 8 + static_cast<size_t>(Get32(arFile, nAt + 4));
  }
  // Stopping exactly at the file size shows that nothing follows the last entry.
  EXPECT_EQ(nAt, arFile.size());

  std::vector<CCryptoModeKeyRecord> arRecords = Read(oPath, kPlainKey);
  ASSERT_EQ(arRecords.size(), 5u);
  const std::map<int, CCryptoModeKeyRecord> mapExpected = Records(arItems);
  auto it = mapExpected.begin();
  for (const CCryptoModeKeyRecord& oRecord : arRecords) {
    SCOPED_TRACE(oRecord.m_nMode);
    EXPECT_EQ(oRecord.m_nMode, it->first);
    EXPECT_EQ(oRecord.m_sData, it->second.m_sData);
    EXPECT_EQ(oRecord.m_sPluginId, "");
    ++it;
  }
  // The data is not in clear, and a reader without the key gets the modes only.
  const std::string sFile(arFile.begin(), arFile.end());
  EXPECT_EQ(sFile.find(Bytes(16, 4)), std::string::npos);
  arRecords = Read(oPath, "");
  ASSERT_EQ(arRecords.size(), 5u);
  EXPECT_EQ(arRecords[4].m_nMode, 33);
  EXPECT_NE(arRecords[4].m_sData, Bytes(33, 1));
}

TEST(CryptoModeKeyFile, ShortKeyStoresItsFillerInClearAndStillRoundTrips) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "user.data";
  // An empty protected key puts the count at 12 and the first entry at 16, so its length field is
  // at 20. The key has 9 bytes, which leaves 32 - 9 = 23 to fill.
  ASSERT_TRUE(WriteCryptoModeFile("", "short-key", Records({{1, "secret data"}}), oPath.wstring()));
  const std::vector<uint8_t> arFile = ReadFileBytes(oPath);
  // 23 filler bytes + pad count + one block.
  EXPECT_EQ(Get32(arFile, 16 + 4), 23 + 1 + 16);
  const std::vector<CCryptoModeKeyRecord> arRecords = Read(oPath, "short-key");
  ASSERT_EQ(arRecords.size(), 1u);
  EXPECT_EQ(arRecords[0].m_sData, "secret data");
}

bool FailingRandom(uint8_t*, size_t) {
  return false;
}

TEST(CryptoModeKeyFile, FailedRewriteKeepsTheOldFile) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "user.data";
  // A key shorter than 32 bytes needs random filler for every entry.
  ASSERT_TRUE(WriteCryptoModeFile("p", "short", Records({{1, "old"}}), oPath.wstring()));
  const std::vector<uint8_t> arBefore = ReadFileBytes(oPath);

  // The replaced source stays in force for later tests unless it is put back. EXPECT, unlike
  // ASSERT, goes on after a failure and so reaches the line that restores it.
  const NSDocCrypt::RandomSource pSaved = NSDocCrypt::SetRandomSource(FailingRandom);
  EXPECT_FALSE(WriteCryptoModeFile("p", "short", Records({{1, "new"}}), oPath.wstring()));
  NSDocCrypt::SetRandomSource(pSaved);
  EXPECT_EQ(ReadFileBytes(oPath), arBefore);

  // A folder in the way of the rename: nothing replaced, nothing left behind.
  const fs::path oFolder = oTemp.Path() / "taken";
  fs::create_directory(oFolder);
  fs::path oInside = oFolder / "keep.txt";
  WriteFileBytes(oInside, "keep");
  EXPECT_FALSE(WriteCryptoModeFile("p", kPlainKey, Records({{1, "x"}}), oFolder.wstring()));
  EXPECT_EQ(ReadFileBytes(oInside).size(), 4u);
  // The two entries are user.data and taken; a leftover temporary file would be a third.
  EXPECT_EQ(std::distance(fs::directory_iterator(oTemp.Path()), fs::directory_iterator()), 2);
}

TEST(CryptoModeKeyFile, RewriteFollowsALinkAndANewFileIsTheUsersAlone) {
  const auto write = [](const std::string& sTarget) {
    return WriteCryptoModeFile("pk", kPlainKey, Records({{2, "linked"}}), fs::path(sTarget).wstring());
  };
  kel_test::ExpectSaveFollowsLink("user.data", write, [](const std::string& sSaved) {
    EXPECT_EQ(sSaved.substr(0, 8), std::string("ENCT\x01\x00\x00\x00", 8));
  });
  kel_test::ExpectSaveRefusedInReadOnlyFolder("user.data", write);

  CTempFolder oTemp;
  ASSERT_TRUE(write((oTemp.Path() / "fresh.data").string()));
  // This is mode 0600, where a umask of 022 alone would leave 0644.
  EXPECT_EQ(fs::status(oTemp.Path() / "fresh.data").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CryptoModeKeyFile, DamagedLengthsNeverReadPastTheFile) {
  CTempFolder oTemp;
  const fs::path oGood = oTemp.Path() / "good.data";
  ASSERT_TRUE(WriteCryptoModeFile("pk", kPlainKey, Records({{1, "alpha"}, {2, Bytes(40, 5)}}),
                                  oGood.wstring()));
  const std::vector<uint8_t> arGood = ReadFileBytes(oGood);
  const fs::path oBad = oTemp.Path() / "bad.data";
  struct CDamage {
    const char* sName;
    size_t nAt;
    int32_t nValue;
    size_t nExpected;
  };
  // The protected key has 2 bytes, so the count is at 14 and the first entry at 18. That entry
  // takes 8 + 17 bytes, which puts the second at 43 and its length field at 47.
  const size_t nCount = 12 + 2;
  const size_t nFirst = nCount + 4;
  // The count is only an upper bound, so a huge one still yields both entries. A bad entry length
  // ends the reading but keeps the entries before it.
  const std::vector<CDamage> arDamages = {{"protected length negative", 8, -1, 0},
                                          {"protected length past end", 8, 0x7FFFFFFF, 0},
                                          {"count negative", nCount, -5, 0},
                                          {"count huge", nCount, 0x7FFFFFFF, 2},
                                          {"entry length negative", nFirst + 4, -1, 0},
                                          {"entry length past end", nFirst + 4, 0x7FFFFFF0, 0},
                                          {"second entry too long", nFirst + 8 + 17 + 4, 1000, 1}};
  for (const CDamage& oDamage : arDamages) {
    SCOPED_TRACE(oDamage.sName);
    std::string sFile(arGood.begin(), arGood.end());
    for (int b = 0; b < 4; ++b)
      sFile[oDamage.nAt + b] = static_cast<char>(static_cast<uint32_t>(oDamage.nValue) >> (8 * b));
    WriteFileBytes(oBad, sFile);
    EXPECT_EQ(Read(oBad, kPlainKey).size(), oDamage.nExpected);
  }
  // Every cut of the file: the entries that still fit whole, in order.
  for (size_t nCut = 0; nCut < arGood.size(); ++nCut) {
    WriteFileBytes(oBad, std::string(arGood.begin(), arGood.begin() + nCut));
    const std::vector<CCryptoModeKeyRecord> arRecords = Read(oBad, kPlainKey);
    // The whole file has 100 bytes and each cut loses at least the last one, so the second entry
    // never fits. The first fits from 43 bytes on.
    ASSERT_LE(arRecords.size(), 1u) << nCut;
    if (!arRecords.empty()) {
      EXPECT_EQ(arRecords[0].m_sData, "alpha");
    }
  }
  EXPECT_TRUE(Read(oTemp.Path() / "missing.data", kPlainKey).empty());
}

// The write table's row of the crypto-mode key file; the new file is judged by reading its
// entries back.
TEST(CryptoModeKeyFile, RewritesAreWholeOrNothing) {
  const std::string sData(60 * 1024, 'n');
  CTempFolder oOld;
  ASSERT_TRUE(WriteCryptoModeFile("pk", kPlainKey, Records({{1, std::string(30 * 1024, 'o')}}),
                                  (oOld.Path() / "user.data").wstring()));
  kel_test::SWriteCase c;
  c.name = "user.data";
  // The old content is a real key file with smaller data, so old and new differ in length as well
  // as in bytes.
  c.original = kel_test::ReadBytes(oOld.Path() / "user.data");
  c.write = [&](const std::string& sTarget) {
    return WriteCryptoModeFile("pk", kPlainKey, Records({{1, sData}, {3, "three"}}),
                               NSStringExt::Utf8ToWide(sTarget));
  };
  // Compares both entries in full, so a shortened or mixed file does not pass as the new one. Mode
  // 1 comes before 3 because the writer's map is sorted.
  c.isNew = [&](const std::string& sBytes) {
    CTempFolder oRead;
    WriteFileBytes(oRead.Path() / "read.data", sBytes);
    const std::vector<CCryptoModeKeyRecord> arRead = Read(oRead.Path() / "read.data", kPlainKey);
    return arRead.size() == 2 && arRead[0].m_nMode == 1 && arRead[0].m_sData == sData &&
           arRead[1].m_nMode == 3 && arRead[1].m_sData == "three";
  };
  kel_test::ExpectWholeOrNothing(c);
}

}  // namespace
