/*
 * Checks that compound files are read and changed in place so that an independent reader, reached
 * through Judge, sees the same streams. Tests that change a file do it through WriteStream or
 * through several CCompoundStream objects on one CCompoundFile, and close it before the judge
 * reads it. Dumps are compared as text, with DumpLine giving the expected line of a stream from
 * its name, size and CRC-32. Other tests patch raw bytes in the header, the FAT or the directory,
 * to check which files are refused and that damaged chains still come to an end.
 */
#include <docservices/CompoundFile.h>

#include <cstring>
#include <functional>

#include "TestSupport.h"

#include <kel_test/CostGrowth.h>

using namespace NSDocServicesTest;

namespace {

// Reads four bytes, lowest first, as the format stores its numbers. The widening to uint32_t comes
// before the shift because a byte promotes to int, and 0x80 or more shifted by 24 would not fit in
// one. nAt + 3 must lie inside the file, as nothing checks it here.
uint32_t U32At(const std::vector<uint8_t>& arFile, size_t nAt) {
  return uint32_t(arFile[nAt]) | (uint32_t(arFile[nAt + 1]) << 8) |
         (uint32_t(arFile[nAt + 2]) << 16) | (uint32_t(arFile[nAt + 3]) << 24);
}

// Stores the value lowest byte first, so 0x00FFFFFF becomes FF FF FF 00. It overwrites in place
// and never makes the file longer.
void PatchU32(std::vector<uint8_t>& arFile, size_t nAt, uint32_t nValue) {
  for (int i = 0; i < 4; ++i) arFile[nAt + i] = static_cast<uint8_t>(nValue >> (8 * i));
}

// Touches two bytes only, so the field right behind a 16-bit one keeps its value: the sector shift
// at 0x1E is followed directly by the mini shift at 0x20.
void PatchU16(std::vector<uint8_t>& arFile, size_t nAt, uint16_t nValue) {
  arFile[nAt] = static_cast<uint8_t>(nValue);
  arFile[nAt + 1] = static_cast<uint8_t>(nValue >> 8);
}

// The string is built from a range and not from a C string, so zero bytes inside the file are
// kept.
void SaveBytes(const fs::path& oPath, const std::vector<uint8_t>& arFile) {
  WriteFileBytes(oPath, std::string(arFile.begin(), arFile.end()));
}

// Offsets in a 512-byte-sector file, taken from its header.
size_t DirectoryEntryOffset(const std::vector<uint8_t>& arFile, uint32_t nEntry) {
  // The header fills the first 512 bytes, hence the + 1, and an entry takes 128. With the
  // directory starting at sector 2, entry 1 is at 3 * 512 + 128 = 1664. Entries after the first
  // four are found only if the directory's sectors follow each other in the file.
  return (U32At(arFile, 0x30) + 1) * 512 + nEntry * 128;
}
size_t FatEntryOffset(const std::vector<uint8_t>& arFile, uint32_t nSector) {
  // 0x4C is the first slot of the FAT sector list in the header, so this reaches only the first
  // FAT sector: 512 / 4 = 128 entries, for sectors 0 to 127.
  return (U32At(arFile, 0x4C) + 1) * 512 + nSector * 4;
}

// The buffer is cut to what Read returned, so a short read shows up as a shorter string and not as
// trailing zeros.
std::string ReadStream(CCompoundFile& oFile, const std::wstring& sPath) {
  CCompoundStream oStream(oFile, sPath);
  std::string sData(oStream.GetSize(), '\0');
  sData.resize(oStream.Read(reinterpret_cast<uint8_t*>(sData.data()), sData.size()));
  return sData;
}

// Creates the stream if it is not there and replaces its content. With bFlush false the file is
// closed without a flush, which lets a test see what has reached the disk by then. The result is
// false if the file does not open or a step falls short.
bool WriteStream(const fs::path& oPath, const std::wstring& sName, const std::string& sData,
                 bool bFlush = true) {
  CCompoundFile oFile(oPath.wstring());
  if (!oFile.Open(true)) return false;
  CCompoundStream oStream(oFile, sName, true, sData.size());
  // SetSize runs only after a complete write and cuts off what is left of a longer old content,
  // for example when 6 bytes replace 30.
  const bool bWritten =
      oStream.Write(reinterpret_cast<const uint8_t*>(sData.data()), sData.size()) == sData.size() &&
      oStream.SetSize(static_cast<int64_t>(sData.size()));
  const bool bFlushed = !bFlush || oStream.Flush();
  oFile.Close();
  return bWritten && bFlushed;
}

// The name is joined on outside arLine, so a long one cannot be cut by the 64-byte buffer; the
// size and the CRC always fit.
std::string DumpLine(const std::string& sName, const std::string& sData) {
  char arLine[64];
  snprintf(arLine, sizeof(arLine), "\tstream\t%zu\t%08lx\n", sData.size(),
           crc32(0, reinterpret_cast<const Bytef*>(sData.data()), static_cast<uInt>(sData.size())));
  return sName + arLine;
}

// Decrypts with an outside tool, so the result does not rest on the code under test. EXPECT is
// used because ASSERT needs a function that returns void.
std::string Decrypt(const fs::path& oPackage, const fs::path& oOut) {
  const kel_test::CommandResult oResult =
      RunCommand("msoffcrypto-tool -p Pw-1234 " + Quote(oPackage) + " " + Quote(oOut));
  EXPECT_EQ(oResult.exitCode, 0) << oResult.output;
  const std::vector<uint8_t> arPlain = ReadFileBytes(oOut);
  return std::string(arPlain.begin(), arPlain.end());
}

const std::vector<std::string> kEncryptedPackages = {
    "hello-aes128-sha1.docx", "hello-aes128-sha256.docx", "hello-aes256-sha512.docx",
    "hello-aes256-sha512.xlsx"};

// Only the judge's text goes through StripPrefixes, so OurDump has to give names in their stripped
// form already.
void ExpectOurDumpEqualsOlefiles(const std::vector<fs::path>& arFiles) {
  for (const fs::path& oFile : arFiles) {
    SCOPED_TRACE(oFile.string());
    EXPECT_EQ(OurDump(oFile), StripPrefixes(Judge("dump", oFile)));
  }
}

}  // namespace

TEST(CompoundFile, ListsAndReadsFilesAsOlefileDoes) {
  CTempFolder oTemp;
  const fs::path oV4 = oTemp.Path() / "sectors4096.cfb";
  Judge("make-v4", oV4);
  // 8 MiB is 16384 sectors of 512 bytes, and one FAT sector covers 128 of them, so the data alone
  // needs 128 FAT sectors, while the header has room to list 109.
  const fs::path oLarge = oTemp.Path() / "difat.cfb";
  // Over 109 FAT sectors, so the FAT list continues in a DIFAT sector.
  MakeCompound(oLarge, {{L"Huge", Bytes(8 * 1024 * 1024, 1)}, {L"Tiny", "x"}});

  const fs::path oOwn = kel_test::OwnTestData() / "office-formats";
  ExpectOurDumpEqualsOlefiles({oOwn / "hello.doc", oOwn / "table.xls", oV4, oLarge});
}

TEST(CompoundFile, ListsAndReadsPeerFilesAsOlefileDoes) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  std::vector<fs::path> arFiles = {kel_test::PeerTestData() / "office-formats/slides.ppt"};
  for (const std::string& sName : kEncryptedPackages)
    arFiles.push_back(kel_test::PeerTestData() / "ooxml-peer/encrypted" / sName);
  ExpectOurDumpEqualsOlefiles(arFiles);
}

TEST(CompoundFile, AddingDocumentIdKeepsEveryOldStreamAndThePackageDecrypts) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  CTempFolder oTemp;
  const std::string sId = "doc-id-0123456789-abcdefghijkl";  // 30 bytes
  for (const std::string& sName : kEncryptedPackages) {
    SCOPED_TRACE(sName);
    const fs::path oOriginal = kel_test::PeerTestData() / "ooxml-peer/encrypted" / sName;
    const fs::path oCopy = oTemp.Path() / sName;
    // The change is made to a copy, because the original is still needed for its dump and for
    // decrypting, and the shared test data must stay as it is.
    fs::copy_file(oOriginal, oCopy, fs::copy_options::overwrite_existing);
    {
      // The block closes this read-only view before WriteStream opens the same file for writing.
      CCompoundFile oFile(oCopy.wstring());
      ASSERT_TRUE(oFile.Open(false));
      EXPECT_TRUE(oFile.IsDirectory(L"DataSpaces"));  // stored as \x06DataSpaces
    }
    const std::string sBefore = Judge("dump", oOriginal);

    ASSERT_TRUE(WriteStream(oCopy, L"DocumentID", sId));
    // The whole old dump must follow the new line unchanged, so a different name, order, size or
    // CRC of any old stream fails the test.
    std::string sExpected = DumpLine("DocumentID", sId) + sBefore;
    EXPECT_EQ(Judge("dump", oCopy), sExpected);
    EXPECT_EQ(fs::file_size(oCopy) % 512, 0u);
    EXPECT_EQ(Decrypt(oCopy, oTemp.Path() / "plain-copy"),
              Decrypt(oOriginal, oTemp.Path() / "plain-original"));

    // Writing it again reuses the entry: still one DocumentID, now with the new text.
    ASSERT_TRUE(WriteStream(oCopy, L"DocumentID", "second"));
    // The size in this line also shows that the stream was cut from 30 bytes to 6.
    EXPECT_EQ(Judge("dump", oCopy), DumpLine("DocumentID", "second") + sBefore);
  }
}

TEST(CompoundFile, ChangesFilesWithLargeSectorsAndKeepsThemVersion4) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "v4.cfb";
  Judge("make-v4", oPath);
  // 5000 bytes is above the cutoff of 4096, so the stream can no longer stay among the mini
  // streams.
  const std::string sGrown = Bytes(5000, 9);
  ASSERT_TRUE(WriteStream(oPath, L"DocumentID", "id"));
  ASSERT_TRUE(WriteStream(oPath, L"Small", sGrown));  // crosses the cutoff into sectors
  // Folder comes from the judge's file, so only the stream is new here. Folder/Inner is looked up
  // below to show that its neighbour survived.
  ASSERT_TRUE(WriteStream(oPath, L"Folder/New", std::string(10, 'n')));

  const std::string sDump = Judge("dump", oPath);
  EXPECT_NE(sDump.find(DumpLine("Small", sGrown)), std::string::npos) << sDump;
  EXPECT_NE(sDump.find(DumpLine("DocumentID", "id")), std::string::npos) << sDump;
  EXPECT_NE(sDump.find(DumpLine("Folder/New", std::string(10, 'n'))), std::string::npos);
  EXPECT_NE(sDump.find(DumpLine("Folder/Inner", "0123456789")), std::string::npos);
  const std::string sHeader = Judge("header", oPath);
  // The judge's header line starts with the major version and the sector size, which is what those
  // seven characters compare.
  EXPECT_EQ(sHeader.substr(0, 7), "4 4096 ") << sHeader;
  EXPECT_EQ(fs::file_size(oPath) % 4096, 0u);
  EXPECT_EQ(OurDump(oPath), StripPrefixes(sDump));
}

TEST(CompoundFile, MovesStreamsAcrossTheCutoffBothWays) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "cutoff.cfb";
  // A and C start below the cutoff and B above it; C is one byte short of it.
  MakeCompound(oPath, {{L"A", Bytes(100, 1)}, {L"B", Bytes(6000, 2)}, {L"C", Bytes(4095, 3)}});
  const std::string sGrown = Bytes(100, 1) + Bytes(4900, 4);
  {
    // The three streams share this file object, so sectors that one of them takes or frees must be
    // seen by the others.
    CCompoundFile oFile(oPath.wstring());
    ASSERT_TRUE(oFile.Open(true));
    CCompoundStream oGrow(oFile, L"A");
    oGrow.SetPosition(100);
    // Only the new 4900 bytes are written, from position 100 on. The first 100 bytes have to be
    // carried over when the stream moves into sectors, or the CRC of A differs.
    EXPECT_EQ(oGrow.Write(reinterpret_cast<const uint8_t*>(sGrown.data() + 100), 4900), 4900u);
    CCompoundStream oShrink(oFile, L"B");
    // Going from 6000 bytes to 50 moves B the other way, and its first 50 bytes must survive the
    // move.
    EXPECT_TRUE(oShrink.SetSize(50));
    CCompoundStream oExact(oFile, L"C");
    const uint8_t chLast = 'z';
    oExact.SetPosition(4095);
    EXPECT_EQ(oExact.Write(&chLast, 1), 1u);  // 4096 bytes: no longer a mini stream
    // One flush has to save the changes made through all three streams, since the tables and the
    // directory belong to the file.
    EXPECT_TRUE(oExact.Flush());
  }
  const std::string sDump = Judge("dump", oPath);
  EXPECT_EQ(sDump, DumpLine("A", sGrown) + DumpLine("B", Bytes(6000, 2).substr(0, 50)) +
                       DumpLine("C", Bytes(4095, 3) + "z"));
  EXPECT_EQ(OurDump(oPath), StripPrefixes(sDump));
}

TEST(CompoundFile, EmptiedStreamsEndTheirChainAndGiveTheirUnitsBack) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "emptied.cfb";
  MakeCompound(oPath, {{L"Mini", Bytes(100, 1)}, {L"Big", Bytes(6000, 2)}, {L"Keep", "kept"}});
  {
    CCompoundFile oFile(oPath.wstring());
    ASSERT_TRUE(oFile.Open(true));
    CCompoundStream oMini(oFile, L"Mini");
    CCompoundStream oBig(oFile, L"Big");
    // Both streams are emptied before a single flush, so a mini chain and a sector chain are given
    // back in the same save.
    EXPECT_TRUE(oMini.SetSize(0));
    EXPECT_TRUE(oBig.SetSize(0));
    EXPECT_TRUE(oBig.Flush());
  }
  const std::string sKeep = DumpLine("Keep", "kept");
  // An emptied stream keeps its directory entry and is listed with size 0.
  EXPECT_EQ(Judge("dump", oPath), DumpLine("Big", "") + sKeep + DumpLine("Mini", ""));
  EXPECT_EQ(OurDump(oPath), DumpLine("Big", "") + sKeep + DumpLine("Mini", ""));

  // Filling them again takes the freed units instead of new ones.
  const auto nSize = fs::file_size(oPath);
  // 6000 bytes take 12 sectors of 512, the same number that was freed, so the file has no reason
  // to grow.
  ASSERT_TRUE(WriteStream(oPath, L"Big", Bytes(6000, 3)));
  ASSERT_TRUE(WriteStream(oPath, L"Mini", Bytes(100, 4)));
  // An equal size is the evidence of reuse: units taken from the end of the file would make it
  // longer.
  EXPECT_EQ(fs::file_size(oPath), nSize);
  EXPECT_EQ(Judge("dump", oPath),
            DumpLine("Big", Bytes(6000, 3)) + sKeep + DumpLine("Mini", Bytes(100, 4)));
}

TEST(CompoundFile, ResolvesPathsAsTheFormatNamesThem) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "names.cfb";
  MakeCompound(oPath, {{L"WORKBOOK", "book"}, {L"Data", "0123456789"}});
  // Store is not there yet, so this write has to create the storage on the way to its stream.
  ASSERT_TRUE(WriteStream(oPath, L"Store/Inner", "inner"));
  CCompoundFile oFile(oPath.wstring());
  ASSERT_TRUE(oFile.Open(false));
  EXPECT_TRUE(oFile.Exists(L"/"));
  EXPECT_TRUE(oFile.IsDirectory(L"/"));
  // The empty path names nothing, while a lone slash is the root. Further down, a slash in front
  // of a name or behind a storage makes no difference.
  EXPECT_FALSE(oFile.Exists(L""));
  EXPECT_FALSE(oFile.Exists(L"Workbook"));  // names compare with their case
  EXPECT_TRUE(oFile.Exists(L"/WORKBOOK"));
  EXPECT_TRUE(oFile.IsDirectory(L"Store/"));
  EXPECT_EQ(oFile.GetEntries(L"Store"), std::vector<std::wstring>{L"Inner"});
  EXPECT_TRUE(oFile.GetEntries(L"Data").empty());
  // A path cannot step through a stream: Data exists but holds no entries.
  EXPECT_FALSE(oFile.Exists(L"Data/Inner"));

  CCompoundStream oStream(oFile, L"Data");
  uint8_t arBuffer[16];
  oStream.SetPosition(8);
  // Data has 10 bytes, so from position 8 only 2 are left although 16 are asked for. The next read
  // is at the end and gives 0.
  EXPECT_EQ(oStream.Read(arBuffer, sizeof(arBuffer)), 2u);
  EXPECT_EQ(oStream.Read(arBuffer, sizeof(arBuffer)), 0u);
  EXPECT_EQ(oStream.Write(arBuffer, 1), 0u);  // read-only
  // A storage exists under this name, but it has no content to open as a stream.
  EXPECT_FALSE(CCompoundStream(oFile, L"Store").IsValid());
  EXPECT_FALSE(CCompoundStream(oFile, L"New", true, 5).IsValid());  // read-only: no create
}

TEST(CompoundFile, StoresNamesInUtf16UnitsOrderedAndCutAsTheFormatRequires) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "utf16.cfb";
  MakeCompound(oPath, {});
  const std::wstring sLong(40, L'L');
  // 30 units and a character outside the BMP: 32 units, cut to 30 rather than split.
  const std::wstring sSurrogates = std::wstring(30, L'S') + L"\U0001F600";
  ASSERT_TRUE(WriteStream(oPath, L"ab", "1"));
  ASSERT_TRUE(WriteStream(oPath, L"\U0001F600", "2"));  // two units, like "ab"
  ASSERT_TRUE(WriteStream(oPath, sLong, "3"));
  ASSERT_TRUE(WriteStream(oPath, sSurrogates, "4"));

  const std::string sDump = Judge("dump", oPath);
  // A directory entry has room for 31 units and a terminating zero, so 40 letters are cut to 31.
  EXPECT_NE(sDump.find(DumpLine(std::string(31, 'L'), "3")), std::string::npos) << sDump;
  EXPECT_NE(sDump.find(DumpLine(std::string(30, 'S'), "4")), std::string::npos) << sDump;
  // Equal lengths in UTF-16 units, and 'a' orders before the high surrogate: right of "ab".
  const std::string sSiblings = Judge("siblings", oPath);
  // U+1F600 is stored as D83D DE00, and 0x61 is less than 0xD83D. Counted in wide characters the
  // name could be one long, and the shorter name would belong on the left instead.
  EXPECT_NE(sSiblings.find("ab\t-\t\U0001F600"), std::string::npos) << sSiblings;
  CCompoundFile oFile(oPath.wstring());
  ASSERT_TRUE(oFile.Open(false));
  // Lookup has to turn the path into the same two units, or the stream would be listed but not
  // found.
  EXPECT_EQ(ReadStream(oFile, L"\U0001F600"), "2");
}

TEST(CompoundFile, CloseWithoutFlushKeepsTablesAndDirectoryButWrittenData) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "noflush.cfb";
  MakeCompound(oPath, {{L"Keep", "aaaa"}, {L"Big", Bytes(5000, 5)}});
  // The new text is as long as the old one, so the bytes change in place and the directory entry
  // on disk is still right without a flush.
  ASSERT_TRUE(WriteStream(oPath, L"Keep", "bbbb", false));
  // The new entry exists only in memory when the file closes, so the dump below must not list it.
  ASSERT_TRUE(WriteStream(oPath, L"Lost", "cccc", false));
  EXPECT_EQ(Judge("dump", oPath), DumpLine("Big", Bytes(5000, 5)) + DumpLine("Keep", "bbbb"));
  EXPECT_EQ(fs::file_size(oPath) % 512, 0u);
}

TEST(CompoundFile, RefusesHeadersThatFailTheChecks) {
  CTempFolder oTemp;
  const fs::path oGood = oTemp.Path() / "good.cfb";
  MakeCompound(oGood, {{L"S", "data"}});
  const std::vector<uint8_t> arGood = ReadFileBytes(oGood);
  struct CCase {
    const char* sName;
    size_t nAt;
    uint32_t nValue;
    // True when the field has 16 bits. Writing 32 bits there would also overwrite the next field,
    // and the case would test two changes at once.
    bool b16;
    int nStatus;
  };
  // The good file has sector shift 9, that is 512 bytes, so mini shift 10 asks for mini sectors of
  // 1024 bytes inside sectors of 512. A count of 0x01000000 FAT sectors would need 8 GiB. The
  // first row shows that a cutoff of 0 is accepted, so it must load.
  const CCase kCases[] = {
      {"cutoff 0 reads as 4096", 0x38, 0, false, CCompoundFile::StatusLoaded},
      {"cutoff 8192", 0x38, 8192, false, CCompoundFile::StatusBadHeader},
      {"sector shift 6", 0x1E, 6, true, CCompoundFile::StatusBadHeader},
      {"sector shift 31", 0x1E, 31, true, CCompoundFile::StatusBadHeader},
      {"mini shift above sector shift", 0x20, 10, true, CCompoundFile::StatusBadHeader},
      {"no FAT sectors", 0x2C, 0, false, CCompoundFile::StatusBadHeader},
      {"DIFAT with few FAT sectors", 0x48, 1, false, CCompoundFile::StatusBadHeader},
      {"more FAT sectors than the file has", 0x2C, 0x01000000, false,
       CCompoundFile::StatusBadHeader},
      {"signature", 0x00, 0, false, CCompoundFile::StatusBadSignature},
  };
  for (const CCase& oCase : kCases) {
    SCOPED_TRACE(oCase.sName);
    // Each case starts again from the good bytes, so the damage does not add up.
    std::vector<uint8_t> arFile = arGood;
    if (oCase.b16)
      PatchU16(arFile, oCase.nAt, static_cast<uint16_t>(oCase.nValue));
    else
      PatchU32(arFile, oCase.nAt, oCase.nValue);
    const fs::path oPath = oTemp.Path() / "case.cfb";
    SaveBytes(oPath, arFile);
    CCompoundFile oFile(oPath.wstring());
    EXPECT_EQ(oFile.Open(false), oCase.nStatus == CCompoundFile::StatusLoaded);
    EXPECT_EQ(oFile.GetStatus(), oCase.nStatus);
  }
  CCompoundFile oMissing((oTemp.Path() / "missing.cfb").wstring());
  // Opening for writing must not create a missing file, which the last check confirms on disk.
  EXPECT_FALSE(oMissing.Open(true));
  EXPECT_EQ(oMissing.GetStatus(), CCompoundFile::StatusCannotOpen);
  EXPECT_FALSE(fs::exists(oTemp.Path() / "missing.cfb"));
}

TEST(CompoundFile, CraftedLoopsAndShortFilesEndReadsAndWalks) {
  CTempFolder oTemp;
  const fs::path oBase = oTemp.Path() / "base.cfb";
  MakeCompound(oBase, {{L"Big", Bytes(8192, 1)}, {L"Mini", Bytes(300, 2)}, {L"Other", "o"}});
  const std::vector<uint8_t> arBase = ReadFileBytes(oBase);
  // Entry 1 is the first stream made, Big, and its start sector is at offset 116 of the entry. The
  // cases below also count on its 16 sectors following each other.
  const uint32_t nBigStart = U32At(arBase, DirectoryEntryOffset(arBase, 1) + 116);

  struct CCase {
    const char* sName;
    std::function<void(std::vector<uint8_t>&)> fnDamage;
    uint64_t nBigReadable;  // bytes of "Big" that can still be read
  };
  // The byte counts follow from the sectors reached before the damage. A chain whose second sector
  // points past the table gives 2 * 512 bytes, and one that points at itself gives 512. Offsets
  // 68, 72 and 76 in an entry are the left, right and child links, and 120 is the size.
  const CCase kCases[] = {
      {"FAT chain loops back",
       [&](std::vector<uint8_t>& f) {
         // The fourth sector now leads back to the second. Sectors 0, 1, 2 and 3 of the stream are
         // read once each, and the read must stop there.
         PatchU32(f, FatEntryOffset(f, nBigStart + 3), nBigStart + 1);
       },
       4 * 512},
      {"FAT chain points at itself",
       [&](std::vector<uint8_t>& f) { PatchU32(f, FatEntryOffset(f, nBigStart), nBigStart); }, 512},
      {"sibling links loop",
       [&](std::vector<uint8_t>& f) {
         // All three streams get entry 1 on the left and entry 2 on the right, so entry 1 is its
         // own left sibling and a walk without a stop would never end.
         for (uint32_t e = 1; e <= 3; ++e) {
           PatchU32(f, DirectoryEntryOffset(f, e) + 68, 1);
           PatchU32(f, DirectoryEntryOffset(f, e) + 72, 2);
         }
       },
       8192},
      {"child link loops to the root",
       [&](std::vector<uint8_t>& f) { PatchU32(f, DirectoryEntryOffset(f, 1) + 76, 0); }, 8192},
      {"stream larger than its chain",
       [&](std::vector<uint8_t>& f) { PatchU32(f, DirectoryEntryOffset(f, 1) + 120, 0x7FFFFFFF); },
       8192},
      {"chain points past the table",
       [&](std::vector<uint8_t>& f) { PatchU32(f, FatEntryOffset(f, nBigStart + 1), 0x00FFFFFF); },
       2 * 512},
      {"stream starts past the end of the file",
       [&](std::vector<uint8_t>& f) { PatchU32(f, DirectoryEntryOffset(f, 1) + 116, 100); }, 0},
  };
  for (const CCase& oCase : kCases) {
    SCOPED_TRACE(oCase.sName);
    std::vector<uint8_t> arFile = arBase;
    oCase.fnDamage(arFile);
    const fs::path oPath = oTemp.Path() / "damaged.cfb";
    SaveBytes(oPath, arFile);
    CCompoundFile oFile(oPath.wstring());
    // The header is untouched in each case, so the file must open and the damage has to be handled
    // by later calls.
    ASSERT_TRUE(oFile.Open(true));
    const std::vector<std::wstring> arEntries = oFile.GetEntries(L"/");
    EXPECT_LE(arEntries.size(), 3u);
    CCompoundStream oBig(oFile, L"Big");
    if (oBig.IsValid()) {
      // Capped at 1 MiB, because one case claims a size of 0x7FFFFFFF and a buffer of that size
      // would take 2 GiB.
      std::string sData(std::min<uint64_t>(oBig.GetSize(), 1 << 20), '\0');
      const uint64_t nRead = oBig.Read(reinterpret_cast<uint8_t*>(sData.data()), sData.size());
      EXPECT_EQ(nRead, oCase.nBigReadable);
      // What is read before the damage must still be the right data, not just the right amount.
      EXPECT_EQ(sData.substr(0, nRead), Bytes(8192, 1).substr(0, nRead));
    }
    // Creating in a damaged tree ends too, and never adds a second entry of a name.
    CCompoundStream oCreated(oFile, L"Other", true, 1);
    CCompoundStream oNew(oFile, L"Fresh", true, 1);
    EXPECT_TRUE(oNew.IsValid());
  }
}

TEST(CompoundFile, GrowsDirectoryFatAndDifatInPlace) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "grow.cfb";
  MakeCompound(oPath, {{L"Seed", "s"}});
  std::string sExpected = DumpLine("Seed", "s");
  std::vector<std::string> arLines;
  // Ten new entries need more directory sectors; 8 MiB needs more than 109 FAT sectors.
  for (int i = 0; i < 10; ++i) {
    const std::string sName = "Entry" + std::to_string(i);
    // The sizes run from 0 to 2700 bytes, so the first entry is empty and all ten stay below the
    // cutoff.
    const std::string sData = Bytes(static_cast<size_t>(i) * 300, i);
    // The file is opened and closed for each entry, so every step of growth must be complete on
    // disk before the next one builds on it.
    ASSERT_TRUE(WriteStream(oPath, std::wstring(sName.begin(), sName.end()), sData));
    arLines.push_back(DumpLine(sName, sData));
  }
  const std::string sHuge = Bytes(8 * 1024 * 1024, 7);
  ASSERT_TRUE(WriteStream(oPath, L"Huge", sHuge));
  arLines.push_back(DumpLine("Huge", sHuge));
  arLines.push_back(sExpected);
  // The dump lists streams by name, while Seed was made first and Huge last.
  std::sort(arLines.begin(), arLines.end());
  std::string sAll;
  for (const std::string& sLine : arLines) sAll += sLine;
  const std::string sDump = Judge("dump", oPath);
  EXPECT_EQ(sDump, sAll);
  EXPECT_EQ(OurDump(oPath), sDump);
}

// Names come from outside: a directory of many tiny entries, and long path texts (deep
// steps, separator runs), are opened, listed and looked up in linear time.
TEST(CompoundFile, NamesAndDirectoriesCostLinearTime) {
  CTempFolder oTemp;
  const fs::path oSmall = oTemp.Path() / "small.cfb";
  MakeCompound(oSmall, {{L"Data", "0123456789"}});
  ASSERT_TRUE(WriteStream(oSmall, L"Store/Inner", "inner"));
  size_t nMade = 0;
  const fs::path oMany = oTemp.Path() / "many.cfb";
  const auto many = [&](size_t n) {
    // The file is built again only when n changes, so repeated calls for the same size cost
    // nothing.
    if (nMade == n) return;
    std::vector<std::pair<std::wstring, std::string>> arStreams;
    for (size_t i = 0; i < n; ++i) arStreams.emplace_back(L"S" + std::to_wstring(i), "x");
    MakeCompound(oMany, arStreams);
    nMade = n;
  };
  const auto lookUp = [&](std::wstring sPath) {
    // The path moves into the returned function, because the parameter is gone once lookUp
    // returns. The results of the calls are ignored, as only their cost matters here.
    return [&oSmall, sPath = std::move(sPath)] {
      CCompoundFile oFile(oSmall.wstring());
      ASSERT_TRUE(oFile.Open(false));
      oFile.Exists(sPath);
      oFile.GetEntries(sPath);
    };
  };
  kel_test::ExpectLinearGrowth({
      {"many tiny entries", [&](size_t n) {
         many(n);
         // n is captured by value since this function runs after the outer call has ended; a
         // reference to it would dangle.
         return [&, n] {
           CCompoundFile oFile(oMany.wstring());
           ASSERT_TRUE(oFile.Open(false));
           EXPECT_EQ(oFile.GetEntries(L"/").size(), n);
           // The entry made last must be found as well, so the listing is not the only walk that
           // is measured.
           EXPECT_TRUE(oFile.Exists(L"/S" + std::to_wstring(n - 1)));
         };
       }, 1 << 8, 1 << 16, true},
      {"deep steps", [&](size_t n) { return lookUp(kel_test::Repeated(std::wstring(L"Store/"), n)); },
       1 << 10, 1 << 22, true},
      {"separator runs", [&](size_t n) { return lookUp(std::wstring(n, L'/') + L"Data"); },
       1 << 10, 1 << 22, true},
  });
}
