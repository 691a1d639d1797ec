/*
 * Encrypts documents into password-protected packages and has them opened by two independent
 * readers: the Python judge run as a command, and DecryptAgile, which rebuilds the decryption from
 * the CRYPT routines. DecryptAgile also opens packages of another producer, so an error shared by
 * our encryption and decryption would not go unnoticed. The fixture gives each test its own
 * temporary folder, and Encrypted writes the plain file and its package there. The judge leaves
 * its result beside the package with ".plain" added to the name, so its exit code is checked
 * before that file is read. Further tests cover failed, in-place and linked writes, stream
 * rewriting and the cipher routines alone.
 */
#include <docservices/EcmaEncryption.h>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <docservices/CryptRandom_p.h>
#include <docservices/EcmaCryptPrimitives_p.h>
#include <docservices/FileFormatDetector.h>
#include <docservices/FormatCodes.h>
#include <tessel/File.h>

#include <kel_test/SaverChecks.h>
#include <kel_test/WriteFaults.h>

#include "TestSupport.h"

namespace {

using namespace NSDocServicesTest;
using CRYPT::_buf;

// Read once during static initialisation and kept as a string, so it compares directly with what
// ReadAll returns.
const std::string kDocx = [] {
  const std::vector<uint8_t> arBytes =
      ReadFileBytes(kel_test::OwnTestData() / "office-formats" / "hello.docx");
  return std::string(arBytes.begin(), arBytes.end());
}();

// Only the script path is quoted here; callers quote the file names and passwords in sArguments
// that the shell could split or change.
std::string JudgeCommand(const std::string& sArguments) {
  return "/usr/bin/python3 " + Quote(kTestsDir / "ecma_judge.py") + " " + sArguments;
}

std::string ReadAll(const fs::path& oPath) {
  const std::vector<uint8_t> arBytes = ReadFileBytes(oPath);
  return std::string(arBytes.begin(), arBytes.end());
}

// The value of an attribute of the first element with the given name.
std::string Attribute(const std::string& sXml, const std::string& sElement,
                      const std::string& sName) {
  // A plain text search, not an XML parser. The space after the element name stops a match on a
  // longer name that starts the same way.
  const size_t nStart = sXml.find("<" + sElement + " ");
  if (nStart == std::string::npos) return std::string();
  const size_t nEnd = sXml.find('>', nStart);
  const std::string sTag = sXml.substr(nStart, nEnd - nStart);
  // The leading space keeps a name from matching the tail of a longer attribute name. A missing
  // element or attribute gives an empty string.
  const size_t nAt = sTag.find(" " + sName + "=\"");
  if (nAt == std::string::npos) return std::string();
  // The 3 covers the leading space, the equals sign and the opening quote: for saltSize the value
  // starts 8 + 3 = 11 characters after nAt.
  const size_t nValue = nAt + sName.size() + 3;
  return sTag.substr(nValue, sTag.find('"', nValue) - nValue);
}

// A value that does not decode is reported as a test failure under its attribute name, but the
// caller still gets a buffer and goes on.
_buf Base64Attribute(const std::string& sXml, const std::string& sElement,
                     const std::string& sName) {
  std::vector<uint8_t> arBytes;
  EXPECT_TRUE(NSFile::CBase64Converter::Decode(Attribute(sXml, sElement, sName), arBytes)) << sName;
  return _buf(arBytes.data(), static_cast<uint32_t>(arBytes.size()));
}

// Maps the names used in the descriptor to the hash numbers the CRYPT routines take; an unlisted
// name gives -1.
int HashId(const std::string& sName) {
  static const std::map<std::string, int> mapIds = {{"SHA1", 1}, {"SHA256", 3}, {"SHA512", 5}};
  const auto it = mapIds.find(sName);
  return it == mapIds.end() ? -1 : it->second;
}

_buf Bytes8(std::initializer_list<uint8_t> arBytes) {
  return _buf(std::string(arBytes.begin(), arBytes.end()));
}

// Shortens a copy and leaves the argument alone. The min keeps Resize from growing a value that is
// already shorter than nSize.
_buf Cut(const _buf& oValue, uint32_t nSize) {
  _buf oCopy(oValue.data(), oValue.size());
  oCopy.Resize(std::min(nSize, oCopy.size()), 0);
  return oCopy;
}

// Decrypts an agile AES package with the password through the key derivation, hash,
// HMAC and cipher routines: the password verifier, the data integrity and the data.
// Used on packages of another producer, so that those routines are judged by files
// they did not make.
std::string DecryptAgile(const fs::path& oPackage, const std::wstring& sPassword) {
  const std::string sInfo = ReadCompoundStream(oPackage.wstring(), L"EncryptionInfo");
  const std::string sData = ReadCompoundStream(oPackage.wstring(), L"EncryptedPackage");
  // The descriptor starts with 8 fixed bytes; the XML follows them.
  EXPECT_EQ(sInfo.substr(0, 8), std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8));
  EXPECT_GE(sData.size(), 8u);
  const std::string sXml = sInfo.substr(8);
  const std::string sKey = "p:encryptedKey";
  const int nHash = HashId(Attribute(sXml, sKey, "hashAlgorithm"));
  // keyBits counts bits and the routines take bytes, so 256 becomes 32.
  const uint32_t nKeySize = std::stoul(Attribute(sXml, sKey, "keyBits")) / 8;
  const uint32_t nBlock = std::stoul(Attribute(sXml, sKey, "blockSize"));
  const int nSpin = std::stoi(Attribute(sXml, sKey, "spinCount"));
  const _buf oPassword(sPassword);
  const _buf oSalt = Base64Attribute(sXml, sKey, "saltValue");
  _buf oIv(oSalt.data(), oSalt.size());
  CRYPT::FitWith36(oIv, nBlock);
  // The repeated hashing is the slow part, 100000 rounds in our packages, and does not depend on
  // the block key. It is done once here and shared by the three Unwrap calls.
  const _buf oIterated = CRYPT::IterateAgileHash(oSalt, oPassword, nSpin, nHash);
  // Each wrapped value has its own 8-byte block key, which is mixed into the iterated hash to give
  // a separate key for that value. The IV is the password salt fitted to the block size.
  auto Unwrap = [&](std::initializer_list<uint8_t> arBlockKey, const char* sName) {
    const _buf oKek = CRYPT::FinishAgileKey(oIterated, Bytes8(arBlockKey), nKeySize, nHash);
    _buf oPlain;
    EXPECT_TRUE(
        CRYPT::DecryptBuffer(oKek, oIv, Base64Attribute(sXml, sKey, sName), oPlain, 2, false));
    return oPlain;
  };
  const _buf oVerifierInput =
      Unwrap({0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79}, "encryptedVerifierHashInput");
  const _buf oVerifierValue =
      Unwrap({0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E}, "encryptedVerifierHashValue");
  // The right password is proved by hashing the decrypted input and comparing it with the
  // decrypted hash. The stored hash fills whole AES blocks, so a 20-byte SHA1 value arrives as 32
  // bytes and is cut before the comparison.
  const _buf oHash = CRYPT::HashBuffers(oVerifierInput, _buf(), nHash);
  EXPECT_EQ(Cut(oVerifierValue, oHash.size()).ToString(), oHash.ToString()) << "verifier";
  // This is the key that encrypts the document itself; the password only unwraps it.
  const _buf oIntermediate =
      Cut(Unwrap({0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6}, "encryptedKeyValue"), nKeySize);

  // From here on the salt, block size and hash come from keyData, not from the password's element,
  // and the two salts differ.
  const _buf oDataSalt = Base64Attribute(sXml, "keyData", "saltValue");
  const uint32_t nDataBlock = std::stoul(Attribute(sXml, "keyData", "blockSize"));
  const int nDataHash = HashId(Attribute(sXml, "keyData", "hashAlgorithm"));
  // The IV is the hash of the data salt and a suffix, fitted to the block size. The suffix is a
  // block key for the integrity values and the segment number for the data.
  auto DataIv = [&](const _buf& oSuffix) {
    _buf oValue = CRYPT::HashBuffers(oDataSalt, oSuffix, nDataHash);
    CRYPT::FitWith36(oValue, nDataBlock);
    return oValue;
  };
  auto Integrity = [&](std::initializer_list<uint8_t> arBlockKey, const char* sName) {
    _buf oPlain;
    EXPECT_TRUE(CRYPT::DecryptBuffer(oIntermediate, DataIv(Bytes8(arBlockKey)),
                                     Base64Attribute(sXml, "dataIntegrity", sName), oPlain, 2,
                                     false));
    // Removes what was added to fill the last AES block, so that the value has exactly the length
    // of the hash.
    return Cut(oPlain, CRYPT::HashSize(nDataHash));
  };
  const _buf oHmacKey =
      Integrity({0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6}, "encryptedHmacKey");
  const _buf oHmacValue =
      Integrity({0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33}, "encryptedHmacValue");
  // The HMAC covers the whole encrypted stream, including the 8-byte length field in front, so a
  // changed length is noticed too.
  EXPECT_EQ(CRYPT::HmacBuffer(oHmacKey, nDataHash, _buf(sData)).ToString(), oHmacValue.ToString())
      << "integrity";

  // The plain size is a little-endian 64-bit number, so the loop starts at the highest byte,
  // number 7.
  uint64_t nPlain = 0;
  for (int b = 7; b >= 0; --b) nPlain = (nPlain << 8) | static_cast<uint8_t>(sData[b]);
  std::string sPlain;
  // The data is encrypted in segments of 4096 bytes, each with its own IV. A stream for 10000
  // bytes has three, of 4096, 4096 and 1808 bytes; substr shortens the last one by itself. The
  // offset is computed in 64 bits so that it cannot wrap.
  for (uint32_t nIndex = 0; 8 + uint64_t{nIndex} * 4096 < sData.size(); ++nIndex) {
    const std::string sSegment = sData.substr(8 + size_t{nIndex} * 4096, 4096);
    // The segment number enters the IV as four little-endian bytes: segment 1 is 01 00 00 00.
    _buf oIndex(4, 0);
    for (int b = 0; b < 4; ++b) oIndex.data()[b] = static_cast<uint8_t>(nIndex >> (8 * b));
    _buf oOut;
    EXPECT_TRUE(
        CRYPT::DecryptBuffer(oIntermediate, DataIv(oIndex), _buf(sSegment), oOut, 2, false));
    sPlain += oOut.ToString();
  }
  // Decryption gives whole blocks, so the text may be longer than the stored size: 4097 bytes come
  // out as 4112 and are cut back.
  EXPECT_GE(sPlain.size(), nPlain);
  sPlain.resize(std::min<uint64_t>(nPlain, sPlain.size()));
  return sPlain;
}

class EcmaEncryption : public ::testing::Test {
 protected:
  CTempFolder m_oTemp;

  // Names must differ within a test, or the second call overwrites the files of the first. A
  // failed encryption is recorded but the path is still returned.
  fs::path Encrypted(const std::string& sName, const std::string& sPlain,
                     const std::wstring& sPassword = L"Pw-1234",
                     const std::wstring& sDocumentId = L"") {
    const fs::path oPlain = m_oTemp.Path() / (sName + ".docx");
    const fs::path oPackage = m_oTemp.Path() / (sName + ".enc.docx");
    WriteFileBytes(oPlain, sPlain);
    EXPECT_TRUE(EncryptFileToPackage(oPlain.wstring(), oPackage.wstring(), sPassword, sDocumentId));
    return oPackage;
  }
};

TEST_F(EcmaEncryption, MsoffcryptoDecryptsOurPackagesWithIntegrityChecked) {
  // The sizes lie around the edges: no data, a part block, whole blocks, and one byte below, at
  // and above a 4096-byte segment.
  const std::vector<size_t> arSizes = {0, 1, 32, 4095, 4096, 4097, 1 << 20};
  std::vector<fs::path> arPackages;
  std::string sFiles;
  for (size_t nSize : arSizes) {
    arPackages.push_back(Encrypted("size" + std::to_string(nSize), Bytes(nSize, 3)));
    sFiles += " " + Quote(arPackages.back());
  }
  // One command judges all the packages, so the key derivation script starts once and one bad
  // package fails the whole list.
  const kel_test::CommandResult oResult = RunCommand(JudgeCommand("decrypt Pw-1234" + sFiles));
  ASSERT_EQ(oResult.exitCode, 0) << oResult.output;
  for (size_t i = 0; i < arSizes.size(); ++i) {
    SCOPED_TRACE(arSizes[i]);
    // Compared inside EXPECT_TRUE so that a failure does not print up to a megabyte of binary
    // data.
    EXPECT_TRUE(ReadAll(arPackages[i].string() + ".plain") == Bytes(arSizes[i], 3));
    // The length field, then the data rounded up to whole AES blocks, no padding block.
    const size_t nStream = 8 + (arSizes[i] + 15) / 16 * 16;
    EXPECT_EQ(ReadCompoundStream(arPackages[i].wstring(), L"EncryptedPackage").size(), nStream);
  }
  // In this mode the judge exits with 0 when the wrong password is turned down.
  const kel_test::CommandResult oWrong =
      RunCommand(JudgeCommand("refuses Pw-1235 " + Quote(arPackages[1])));
  EXPECT_EQ(oWrong.exitCode, 0) << oWrong.output;
}

TEST_F(EcmaEncryption, PasswordIsHashedAsUtf16) {
  // Outside the BMP a character is two UTF-16 units; msoffcrypto hashes the same bytes.
  const fs::path oPackage = Encrypted("wide", kDocx, L"p\u00e4ss\U0001F511");
  // The same password in UTF-8. The last character, U+1F511, must be hashed as the pair D83D DD11,
  // although it is a single wchar_t where that type has 32 bits.
  const kel_test::CommandResult oResult =
      RunCommand(JudgeCommand("office 'p\xc3\xa4ss\xf0\x9f\x94\x91' " + Quote(oPackage)));
  ASSERT_EQ(oResult.exitCode, 0) << oResult.output;
  EXPECT_TRUE(ReadAll(oPackage.string() + ".plain") == kDocx);
}

TEST_F(EcmaEncryption, OurDecryptionRoutinesOpenAnotherProducersPackages) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  const fs::path kPeerFolder = kel_test::PeerTestData() / "ooxml-peer";
  const std::string sDocx = ReadAll(kPeerFolder / "unsigned" / "hello-world-unsigned.docx");
  const std::string sXlsx = ReadAll(kPeerFolder / "unsigned" / "hello-world-unsigned.xlsx");
  // The cases vary the hash and the key size, so the cuts of key, verifier and HMAC are exercised
  // with 20, 32 and 64-byte hashes. The documents are held by pointer to avoid copying them.
  const std::vector<std::pair<std::string, const std::string*>> arCases = {
      {"hello-aes256-sha512.docx", &sDocx},
      {"hello-aes128-sha256.docx", &sDocx},
      {"hello-aes128-sha1.docx", &sDocx},
      {"hello-aes256-sha512.xlsx", &sXlsx}};
  for (const auto& oCase : arCases) {
    SCOPED_TRACE(oCase.first);
    EXPECT_TRUE(DecryptAgile(kPeerFolder / "encrypted" / oCase.first, L"Pw-1234") == *oCase.second);
  }
}

TEST_F(EcmaEncryption, OurDecryptionRoutinesOpenOurPackages) {
  // 10000 bytes span three segments, so the change of IV between segments is covered as well.
  const std::string sPlain = Bytes(10000, 9);
  EXPECT_TRUE(DecryptAgile(Encrypted("ours", sPlain), L"Pw-1234") == sPlain);
}

TEST_F(EcmaEncryption, PackageHoldsExactlyTheStreamsAndDescriptorOfficeExpects) {
  const fs::path oWithId = Encrypted("id", "abc", L"Pw-1234", L"doc-\u00e9\u4e2d");
  EXPECT_EQ(StripPrefixes(Judge("dump", oWithId)).find("DataSpaces"), std::string::npos);
  // The id is stored as UTF-8: U+00E9 becomes C3 A9 and U+4E2D becomes E4 B8 AD.
  EXPECT_EQ(ReadCompoundStream(oWithId.wstring(), L"DocumentID"), "doc-\xc3\xa9\xe4\xb8\xad");
  CCompoundFile oFile(oWithId.wstring());
  ASSERT_TRUE(oFile.Open(false));
  std::vector<std::wstring> arNames = oFile.GetEntries(L"/");
  // Sorted because the test does not depend on the order in which the entries are listed.
  std::sort(arNames.begin(), arNames.end());
  EXPECT_EQ(arNames,
            (std::vector<std::wstring>{L"DocumentID", L"EncryptedPackage", L"EncryptionInfo"}));
  const fs::path oWithoutId = Encrypted("noid", "abc");
  // A new package gets the permissions of any new file (umask 022 in the test run).
  const mode_t nMask = umask(022);
  const fs::path oNew = Encrypted("new", "abc");
  umask(nMask);
  EXPECT_EQ(fs::status(oNew).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(ReadCompoundStream(oWithoutId.wstring(), L"DocumentID"), "");
  CCompoundFile oSecond(oWithoutId.wstring());
  ASSERT_TRUE(oSecond.Open(false));
  // Reading gives an empty string for a missing stream as well as for an empty one, so absence
  // needs this separate check.
  EXPECT_FALSE(oSecond.Exists(L"DocumentID"));

  const std::string sInfo = ReadCompoundStream(oWithoutId.wstring(), L"EncryptionInfo");
  ASSERT_EQ(sInfo.substr(0, 8), std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8));
  // Base64 values shown as the number of bytes they hold.
  std::string sShape = sInfo.substr(8);
  // Salts, keys and hashes change with each package, so only their decoded lengths can be compared
  // with a fixed text. The loop looks further after each replacement because saltValue occurs
  // twice.
  for (const char* sName :
       {"saltValue", "encryptedHmacKey", "encryptedHmacValue", "encryptedVerifierHashInput",
        "encryptedVerifierHashValue", "encryptedKeyValue"}) {
    for (size_t nAt = sShape.find(std::string(" ") + sName + "=\""); nAt != std::string::npos;
         nAt = sShape.find(std::string(" ") + sName + "=\"", nAt + 1)) {
      const size_t nValue = nAt + strlen(sName) + 3;
      const size_t nEnd = sShape.find('"', nValue);
      std::vector<uint8_t> arBytes;
      EXPECT_TRUE(NSFile::CBase64Converter::Decode(sShape.substr(nValue, nEnd - nValue), arBytes));
      sShape.replace(nValue, nEnd - nValue, "#" + std::to_string(arBytes.size()));
    }
  }
  // The lengths follow from the settings: 64 bytes for a SHA512 hash, 32 for a 256-bit key, 16 for
  // salts and the verifier input.
  EXPECT_EQ(sShape,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
            "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
            "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
            "<keyData saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
            "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" "
            "saltValue=\"#16\"/>"
            "<dataIntegrity encryptedHmacKey=\"#64\" encryptedHmacValue=\"#64\"/>"
            "<keyEncryptors><keyEncryptor "
            "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
            "<p:encryptedKey spinCount=\"100000\" saltSize=\"16\" blockSize=\"16\" "
            "keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
            "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"#16\" "
            "encryptedVerifierHashInput=\"#16\" encryptedVerifierHashValue=\"#64\" "
            "encryptedKeyValue=\"#32\"/>"
            "</keyEncryptor></keyEncryptors></encryption>");
  // The original XML is checked here, not sShape. The '%s' format passes it on unchanged, even if
  // it holds a percent sign.
  const kel_test::CommandResult oLint =
      RunCommand("printf '%s' " + Quote(sInfo.substr(8)) + " | xmllint --noout -");
  EXPECT_EQ(oLint.exitCode, 0) << oLint.output;
}

TEST_F(EcmaEncryption, DetectorReportsEncryptedPackageWithItsDocumentId) {
  // The detector is given no password, so both the format and the id must come from what the
  // package shows unencrypted.
  const fs::path oPackage = Encrypted("detect", Bytes(5000, 1), L"Pw-1234", L"id-42");
  CFileFormatDetector oDetector;
  ASSERT_TRUE(oDetector.DetectFormat(oPackage.wstring()));
  EXPECT_EQ(oDetector.GetFormat(), NSFormatCodes::EncryptedPackage);
  EXPECT_EQ(oDetector.GetDocumentId(), L"id-42");
}

TEST_F(EcmaEncryption, EveryPackageHasNewSaltsKeysAndCipherText) {
  // Text and password are the same in both packages, so any difference comes from the random
  // values.
  const std::string sPlain = Bytes(8192, 5);
  const fs::path oFirst = Encrypted("first", sPlain);
  const fs::path oSecond = Encrypted("second", sPlain);
  const std::string sInfo1 = ReadCompoundStream(oFirst.wstring(), L"EncryptionInfo");
  const std::string sInfo2 = ReadCompoundStream(oSecond.wstring(), L"EncryptionInfo");
  for (const auto& oField : std::vector<std::pair<std::string, std::string>>{
           {"keyData", "saltValue"},
           {"p:encryptedKey", "saltValue"},
           {"p:encryptedKey", "encryptedKeyValue"},
           {"p:encryptedKey", "encryptedVerifierHashInput"},
           {"dataIntegrity", "encryptedHmacKey"}}) {
    SCOPED_TRACE(oField.second);
    EXPECT_NE(Attribute(sInfo1, oField.first, oField.second),
              Attribute(sInfo2, oField.first, oField.second));
  }
  const std::string sData1 = ReadCompoundStream(oFirst.wstring(), L"EncryptedPackage");
  const std::string sData2 = ReadCompoundStream(oSecond.wstring(), L"EncryptedPackage");
  ASSERT_EQ(sData1.size(), sData2.size());
  // The first 8 bytes hold the plain size unencrypted, so they must agree; comparison of the
  // cipher text starts after them.
  EXPECT_EQ(sData1.substr(0, 8), sData2.substr(0, 8));
  // Goes through all 512 blocks, since a repeated key and IV would show as equal blocks.
  for (size_t nAt = 8; nAt < sData1.size(); nAt += 16) {
    EXPECT_NE(sData1.substr(nAt, 16), sData2.substr(nAt, 16)) << nAt;
  }
}

// Reports failure without filling the buffer, as a system without random data would.
bool FailingRandom(uint8_t*, size_t) {
  return false;
}

TEST_F(EcmaEncryption, InPlaceEncryptionReplacesTheDocumentOnlyWhenAllWorked) {
  const fs::path oDocument = m_oTemp.Path() / "report.docx";
  const std::string& sPlain = kDocx;
  WriteFileBytes(oDocument, sPlain);

  // Failures leave the document as it was and no temporary file behind.
  const NSDocCrypt::RandomSource pSaved = NSDocCrypt::SetRandomSource(FailingRandom);
  // Source and target are the same file, so a target opened for writing too early would destroy
  // the only copy.
  EXPECT_FALSE(EncryptFileToPackage(oDocument.wstring(), oDocument.wstring(), L"pw", L""));
  NSDocCrypt::SetRandomSource(pSaved);
  EXPECT_FALSE(EncryptFileToPackage((m_oTemp.Path() / "missing.docx").wstring(),
                                    oDocument.wstring(), L"pw", L""));
  EXPECT_FALSE(EncryptFileToPackage(
      oDocument.wstring(), (m_oTemp.Path() / "no-folder" / "x.docx").wstring(), L"pw", L""));
  EXPECT_FALSE(fs::exists(m_oTemp.Path() / "no-folder"));
  EXPECT_TRUE(ReadAll(oDocument) == sPlain);
  // The folder must hold report.docx alone; a temporary file left by one of the three failures
  // would be counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_oTemp.Path()), fs::directory_iterator()), 1);

  // Set to 0600, which differs from the usual 0644, so that the next check can tell kept
  // permissions from default ones.
  fs::permissions(oDocument, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(EncryptFileToPackage(oDocument.wstring(), oDocument.wstring(), L"pw", L"d"));
  EXPECT_EQ(fs::status(oDocument).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Counted before the judge runs, because the judge adds its .plain file to this folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_oTemp.Path()), fs::directory_iterator()), 1);
  const kel_test::CommandResult oResult = RunCommand(JudgeCommand("office pw " + Quote(oDocument)));
  ASSERT_EQ(oResult.exitCode, 0) << oResult.output;
  EXPECT_TRUE(ReadAll(oDocument.string() + ".plain") == sPlain);
}

TEST_F(EcmaEncryption, InPlaceEncryptionThroughALinkEncryptsTheLinkedDocument) {
  const auto encrypt = [](const std::string& sTarget) {
    const std::wstring sPath = fs::path(sTarget).wstring();
    return EncryptFileToPackage(sPath, sPath, L"pw", L"");
  };
  // The callback receives the saved bytes, but the judge needs a file, so they are written to a
  // copy first. The expected "old content" is what the linked file held before it was encrypted.
  kel_test::ExpectSaveFollowsLink("linked.docx", encrypt, [&](const std::string& sSaved) {
    const fs::path oCopy = m_oTemp.Path() / "linked-copy.docx";
    WriteFileBytes(oCopy, sSaved);
    const kel_test::CommandResult oResult = RunCommand(JudgeCommand("decrypt pw " + Quote(oCopy)));
    // Ends only the callback, not the test around it.
    ASSERT_EQ(oResult.exitCode, 0) << oResult.output;
    EXPECT_EQ(ReadAll(oCopy.string() + ".plain"), "old content");
  });
  kel_test::ExpectSaveRefusedInReadOnlyFolder("locked.docx", encrypt);
}

// The write table's row of the encrypted copy an upload sends: msoffcrypto-tool must open the
// whole new package, or the old file stays as it was.
TEST_F(EcmaEncryption, EncryptedCopiesAreWholeOrNothing) {
  const fs::path oPlain = m_oTemp.Path() / "plain.docx";
  WriteFileBytes(oPlain, kDocx);
  kel_test::SWriteCase c;
  c.name = "copy.docx";
  // The old file is plain filler, which the judge cannot open, so it is never taken for a new
  // package.
  c.original = std::string(20 * 1024, 'o');
  c.write = [&](const std::string& sTarget) {
    return EncryptFileToPackage(oPlain.wstring(), fs::path(sTarget).wstring(), L"pw", L"");
  };
  // Each call uses a fresh folder, so a .plain file from an earlier call cannot be read by
  // mistake. The content is compared only after the judge has succeeded.
  c.isNew = [&](const std::string& sBytes) {
    CTempFolder oJudged;
    const fs::path oCopy = oJudged.Path() / "judged.docx";
    WriteFileBytes(oCopy, sBytes);
    return RunCommand(JudgeCommand("decrypt pw " + Quote(oCopy))).exitCode == 0 &&
           ReadAll(oCopy.string() + ".plain") == kDocx;
  };
  kel_test::ExpectWholeOrNothing(c);
}

TEST_F(EcmaEncryption, DocumentIdStreamIsRewrittenInPlace) {
  const fs::path oPackage = Encrypted("rewrite", Bytes(3000, 4), L"Pw-1234", L"first id");
  // The stream grows from 8 bytes to 5000, then becomes empty, then short again. Compound files
  // keep streams below 4096 bytes in a separate small-stream area, so the long value also has to
  // move between the two.
  for (const std::string& sValue : {std::string(5000, 'x'), std::string(), std::string("short")}) {
    SCOPED_TRACE(sValue.size());
    ASSERT_TRUE(WriteCompoundStream(oPackage.wstring(), L"DocumentID", sValue));
    EXPECT_EQ(ReadCompoundStream(oPackage.wstring(), L"DocumentID"), sValue);
  }
  // The path names a storage that the package does not have yet, so writing must create it along
  // with the stream.
  ASSERT_TRUE(WriteCompoundStream(oPackage.wstring(), L"Info/Text", "nested"));
  EXPECT_EQ(ReadCompoundStream(oPackage.wstring(), L"Info/Text"), "nested");
  Judge("dump", oPackage);
  // Decrypting after all these writes shows that the other streams kept their content.
  const kel_test::CommandResult oResult =
      RunCommand(JudgeCommand("decrypt Pw-1234 " + Quote(oPackage)));
  ASSERT_EQ(oResult.exitCode, 0) << oResult.output;
  EXPECT_TRUE(ReadAll(oPackage.string() + ".plain") == Bytes(3000, 4));

  const fs::path oText = m_oTemp.Path() / "plain.txt";
  WriteFileBytes(oText, "not a compound file");
  // A file that is not a compound file is refused and keeps its bytes, and reading from it gives
  // an empty string.
  EXPECT_FALSE(WriteCompoundStream(oText.wstring(), L"DocumentID", "x"));
  EXPECT_EQ(ReadAll(oText), "not a compound file");
  EXPECT_EQ(ReadCompoundStream(oText.wstring(), L"DocumentID"), "");
  EXPECT_FALSE(WriteCompoundStream((m_oTemp.Path() / "none").wstring(), L"DocumentID", "x"));
  EXPECT_EQ(ReadCompoundStream(oPackage.wstring(), L"Missing"), "");
}

TEST(EcmaCryptPrimitives, UnsupportedCipherFailsAndLeavesOutputAlone) {
  const _buf oKey(32, 1), oIv(16, 2), oInput(32, 3);
  for (int nCipher : {0, 3, 8}) {
    SCOPED_TRACE(nCipher);
    // Filled with a known byte beforehand, so any write to the output by a refused cipher is seen.
    _buf oOutput(32, 0xAA);
    EXPECT_FALSE(CRYPT::EncryptBuffer(oKey, oIv, oInput, oOutput, nCipher, false));
    EXPECT_EQ(oOutput.ToString(), std::string(32, '\xAA'));
  }
  for (int nCipher : {1, 2, 4, 5, 6, 7}) {
    SCOPED_TRACE(nCipher);
    // Ciphers 6 and 7 are given a 7-byte key, the others one of 16 bytes.
    const _buf oCipherKey(nCipher >= 6 ? 7 : 16, 9);
    _buf oSealed, oOpened;
    ASSERT_TRUE(CRYPT::EncryptBuffer(oCipherKey, oIv, oInput, oSealed, nCipher, true));
    ASSERT_TRUE(CRYPT::DecryptBuffer(oCipherKey, oIv, oSealed, oOpened, nCipher, true));
    EXPECT_EQ(oOpened.ToString(), oInput.ToString());
  }
}

}  // namespace
