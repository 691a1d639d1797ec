/*
 * Drives the storage interface end to end: streams are written through it, then a Python script
 * reads the finished file and its listing is compared with lines built from the same data. Bytes
 * makes the data, Line the expected listing of one stream, and Judge runs the script. The file
 * must be committed before Judge reads it, either by a Commit call or by releasing the storage and
 * every stream. Failed writes, bad names and bad arguments are checked by the error codes they
 * give.
 */
#include <win/Storage.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kel_test/TempFolder.h>

#include <kel_test/RunCommand.h>

namespace {

namespace fs = std::filesystem;

constexpr DWORD kMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

typedef kel_test::TempFolder CTempFolder;

// A failing script doesn't stop the test, but its error output, joined to the normal output by
// 2>&1, shows up in the message.
std::string Judge(const fs::path& oFile) {
  const fs::path oScript = fs::path(KEL_SOURCE_DIR) / "platform/win/storage/tests/storage_judge.py";
  const kel_test::CommandResult oResult = kel_test::RunCommand(
      "/usr/bin/python3 '" + oScript.string() + "' '" + oFile.string() + "' 2>&1");
  EXPECT_EQ(oResult.exitCode, 0) << oResult.output;
  return oResult.output;
}

// Gives name, size and eight hex digits of CRC-32; an empty stream called Empty becomes "Empty 0
// 00000000".
std::string Line(const std::string& sName, const std::string& sData) {
  char arLine[64];
  snprintf(arLine, sizeof(arLine), " %zu %08lx\n", sData.size(),
           crc32(0, reinterpret_cast<const Bytef*>(sData.data()), static_cast<uInt>(sData.size())));
  return sName + arLine;
}

// i * 29 alone repeats every 256 bytes, which would make all full sectors alike and hide swapped
// ones. The i / 509 term shifts the pattern: with seed 1, byte 0 is 1 and byte 512 is 2.
std::string Bytes(size_t nCount, int nSeed) {
  std::string sData(nCount, '\0');
  for (size_t i = 0; i < nCount; ++i)
    sData[i] = static_cast<char>((i * 29 + nSeed + i / 509) & 0xFF);
  return sData;
}

// The stream object has a single reference, so its Release must give 0, while the CDocfile lives
// on through the storage. An error from CreateStream or Write goes back to the caller to check.
HRESULT WriteStream(IStorage* pStorage, const std::wstring& sName, const std::string& sData,
                    DWORD nMode = kMode) {
  IStream* pStream = nullptr;
  HRESULT hr = pStorage->CreateStream(sName.c_str(), nMode, 0, 0, &pStream);
  if (hr != S_OK) return hr;
  ULONG nWritten = 0;
  hr = pStream->Write(sData.data(), static_cast<ULONG>(sData.size()), &nWritten);
  EXPECT_EQ(nWritten, hr == S_OK ? sData.size() : 0u);
  EXPECT_EQ(pStream->Release(), 0u);
  return hr;
}

}  // namespace

TEST(Storage, WritesFilesThatOlefileReadsWithAValidSiblingTree) {
  CTempFolder oTemp;
  struct CCase {
    const char* sName;
    std::vector<std::pair<std::string, std::string>> arStreams;
  };
  // Sizes run from 0 to 39 * 37 = 1443 bytes, so all of these stay in the mini stream.
  std::vector<std::pair<std::string, std::string>> arMany;
  for (int i = 0; i < 40; ++i)
    arMany.push_back({(i % 3 ? "Stream" : "s") + std::to_string(i * 7), Bytes(i * 37, i)});
  // 4095 bytes is the largest size kept in the mini stream and 4096 the smallest with sectors of
  // its own. 15 MiB fills 30720 sectors, which takes 240 FAT sectors of 128 entries, while the
  // header has room to list 109.
  const CCase kCases[] = {
      {"no streams", {}},
      {"the package streams",
       {{"EncryptionInfo", Bytes(1000, 1)},
        {"EncryptedPackage", Bytes(20000, 2)},
        {"DocumentID", "id"}}},
      {"empty, mini and cutoff-sized streams",
       {{"Empty", ""}, {"Mini", Bytes(4095, 3)}, {"Exact", Bytes(4096, 4)}}},
      {"a FAT that needs DIFAT sectors", {{"Huge", Bytes(15 * 1024 * 1024, 5)}}},
      {"many names of mixed case and length", arMany},
  };
  for (const CCase& oCase : kCases) {
    SCOPED_TRACE(oCase.sName);
    const fs::path oPath = oTemp.Path() / "out.cfb";
    IStorage* pStorage = nullptr;
    ASSERT_EQ(StgCreateDocfile(oPath.wstring().c_str(), kMode, 0, &pStorage), S_OK);
    std::vector<std::string> arExpected;
    for (const auto& oStream : oCase.arStreams) {
      const std::wstring sName(oStream.first.begin(), oStream.first.end());
      EXPECT_EQ(WriteStream(pStorage, sName, oStream.second), S_OK);
      arExpected.push_back(Line(oStream.first, oStream.second));
    }
    // This drops the last hold on the file, so the CDocfile destructor commits here, before Judge
    // reads.
    EXPECT_EQ(pStorage->Release(), 0u);
    std::sort(arExpected.begin(), arExpected.end());
    std::string sExpected;
    for (const std::string& sLine : arExpected) sExpected += sLine;
    EXPECT_EQ(Judge(oPath), sExpected + "tree ok\n");
  }
}

TEST(Storage, WritesInSeveralCallsReplacesStreamsAndOutlivesTheStorage) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "parts.cfb";
  IStorage* pStorage = nullptr;
  ASSERT_EQ(StgCreateDocfile(oPath.wstring().c_str(), kMode, 0, &pStorage), S_OK);
  // 9000 bytes take 18 sectors, so replacing this stream leaves free sectors behind, not just a
  // changed directory entry.
  EXPECT_EQ(WriteStream(pStorage, L"Old", Bytes(9000, 1)), S_OK);
  EXPECT_EQ(WriteStream(pStorage, L"Old", "short", STGM_READWRITE), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(WriteStream(pStorage, L"OLD", "short"),
            S_OK);  // replaces "Old": names match without case
  IStream* pStream = nullptr;
  ASSERT_EQ(pStorage->CreateStream(L"Parts", kMode, 0, 0, &pStream), S_OK);
  EXPECT_EQ(pStorage->AddRef(), 2u);
  EXPECT_EQ(pStorage->Release(), 1u);
  // The open stream still holds the CDocfile, so the writes below work, and its own Release brings
  // the commit.
  EXPECT_EQ(pStorage->Release(), 0u);
  EXPECT_EQ(pStream->Write("abc", 3, nullptr), S_OK);
  EXPECT_EQ(pStream->Write("defg", 4, nullptr), S_OK);
  EXPECT_EQ(pStream->Release(), 0u);
  EXPECT_EQ(Judge(oPath), Line("OLD", "short") + Line("Parts", "abcdefg") + "tree ok\n");
}

TEST(Storage, InterleavedSmallWritesCommitsAndLaterWritesAllReachTheFile) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "interleaved.cfb";
  IStorage* pStorage = nullptr;
  ASSERT_EQ(StgCreateDocfile(oPath.wstring().c_str(), kMode, 0, &pStorage), S_OK);
  IStream* arStreams[3] = {};
  const wchar_t* kNames[3] = {L"A", L"B", L"Bytewise"};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(pStorage->CreateStream(kNames[i], kMode, 0, 0, &arStreams[i]), S_OK);
  // Chunks that end inside sectors and chains that take turns, so no chain is one run.
  const std::string sA = Bytes(50000, 1), sB = Bytes(30000, 2), sBytewise = Bytes(5000, 3);
  // Both streams reach the cutoff on their fifth write, at 5000 bytes: A takes sectors 0 to 9 and
  // B 10 to 19. A's sixth write then fills sector 9 and goes on in 20 and 21.
  for (size_t nAt = 0; nAt < sA.size(); nAt += 1000) {
    ASSERT_EQ(arStreams[0]->Write(sA.data() + nAt, 1000, nullptr), S_OK);
    if (nAt < sB.size()) {
      ASSERT_EQ(arStreams[1]->Write(sB.data() + nAt, 1000, nullptr), S_OK);
    }
  }
  for (char ch : sBytewise) ASSERT_EQ(arStreams[2]->Write(&ch, 1, nullptr), S_OK);
  ASSERT_EQ(pStorage->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(Judge(oPath),
            Line("A", sA) + Line("B", sB) + Line("Bytewise", sBytewise) + "tree ok\n");

  // After a commit: more data over the old tables, a replaced stream whose old object is
  // refused, a new small stream; the last Release commits.
  const std::string sMore = Bytes(3000, 4);
  // A grows from 98 to 104 sectors. With 59 for B and 10 for Bytewise, 167 were in use, so the new
  // ones start at sector 167, just where the Commit put its tables.
  ASSERT_EQ(arStreams[0]->Write(sMore.data(), static_cast<ULONG>(sMore.size()), nullptr), S_OK);
  EXPECT_EQ(WriteStream(pStorage, L"B", "new B"), S_OK);
  // Starts at 7 so the test can see the refused write set it to 0.
  ULONG nWritten = 7;
  EXPECT_EQ(arStreams[1]->Write("x", 1, &nWritten), STG_E_REVERTED);
  EXPECT_EQ(nWritten, 0u);
  EXPECT_EQ(WriteStream(pStorage, L"Small", "tiny"), S_OK);
  EXPECT_EQ(pStorage->Release(), 0u);
  for (IStream* pStream : arStreams) EXPECT_EQ(pStream->Release(), 0u);
  EXPECT_EQ(Judge(oPath), Line("A", sA + sMore) + Line("B", "new B") + Line("Bytewise", sBytewise) +
                              Line("Small", "tiny") + "tree ok\n");
  EXPECT_EQ(fs::file_size(oPath) % 512, 0u);
}

// Writes past a file-size limit fail like writes to a full disk.
class CFileSizeLimit {
 public:
  // SIGXFSZ would end the process by default; once it is ignored, the write fails with EFBIG
  // instead. Only the soft limit is lowered, so the destructor may raise it again.
  explicit CFileSizeLimit(rlim_t nBytes) {
    m_pOldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_oOld);
    struct rlimit oLimit = m_oOld;
    oLimit.rlim_cur = nBytes;
    setrlimit(RLIMIT_FSIZE, &oLimit);
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_oOld);
    signal(SIGXFSZ, m_pOldHandler);
  }

 private:
  struct rlimit m_oOld;
  void (*m_pOldHandler)(int);
};

TEST(Storage, AFailedWriteIsReportedByItsCallAndLeavesTheStreamAsBefore) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "limited.cfb";
  const std::string sFirst = Bytes(20000, 1), sTooMuch = Bytes(100000, 2);
  IStorage* pStorage = nullptr;
  IStream* pStream = nullptr;
  {
    // The first 20000 bytes take 40 sectors. The next 100000 start at file offset 20512 and hit
    // the limit of 65536 part-way, so some bytes are in the file when Append rolls back.
    CFileSizeLimit oLimit(64 * 1024);
    ASSERT_EQ(StgCreateDocfile(oPath.wstring().c_str(), kMode, 0, &pStorage), S_OK);
    ASSERT_EQ(pStorage->CreateStream(L"Data", kMode, 0, 0, &pStream), S_OK);
    EXPECT_EQ(pStream->Write(sFirst.data(), static_cast<ULONG>(sFirst.size()), nullptr), S_OK);
    ULONG nWritten = 1;
    EXPECT_EQ(pStream->Write(sTooMuch.data(), static_cast<ULONG>(sTooMuch.size()), &nWritten),
              STG_E_MEDIUMFULL);
    EXPECT_EQ(nWritten, 0u);
    // Brings the stream to 20003 bytes, still within its 40 sectors, so this overwrites part of
    // what the failed write left.
    EXPECT_EQ(pStream->Write("end", 3, nullptr), S_OK);
    EXPECT_EQ(pStorage->Commit(STGC_DEFAULT), S_OK);
  }
  pStream->Release();
  pStorage->Release();
  EXPECT_EQ(Judge(oPath), Line("Data", sFirst + "end") + "tree ok\n");
}

TEST(Storage, ReportsFailuresAsErrorCodes) {
  CTempFolder oTemp;
  const fs::path oPath = oTemp.Path() / "exists.cfb";
  IStorage* pStorage = nullptr;
  ASSERT_EQ(StgCreateDocfile(oPath.wstring().c_str(), kMode, 0, &pStorage), S_OK);
  struct CNameCase {
    std::wstring sName;
    HRESULT hr;
  };
  // The last name has 31 characters but 32 UTF-16 units, as the emoji takes two.
  const CNameCase kNames[] = {{L"", STG_E_INVALIDNAME},
                              {std::wstring(32, L'n'), STG_E_INVALIDNAME},
                              {std::wstring(31, L'n'), S_OK},
                              {L"a/b", STG_E_INVALIDNAME},
                              {L"a:b", STG_E_INVALIDNAME},
                              {L"a!b", STG_E_INVALIDNAME},
                              {std::wstring(30, L'n') + L"\U0001F600", STG_E_INVALIDNAME}};
  for (const CNameCase& oCase : kNames) {
    IStream* pStream = nullptr;
    EXPECT_EQ(pStorage->CreateStream(oCase.sName.c_str(), kMode, 0, 0, &pStream), oCase.hr);
    EXPECT_EQ(pStream != nullptr, oCase.hr == S_OK);
    if (pStream) pStream->Release();
  }
  IStream* pStream = nullptr;
  EXPECT_EQ(pStorage->CreateStream(L"ro", STGM_SHARE_EXCLUSIVE, 0, 0, &pStream), STG_E_INVALIDFLAG);
  EXPECT_EQ(pStorage->CreateStream(L"r1", kMode, 1, 0, &pStream), STG_E_INVALIDFLAG);
  EXPECT_EQ(pStorage->CreateStream(nullptr, kMode, 0, 0, &pStream), STG_E_INVALIDPOINTER);
  pStorage->Release();

  struct CCreateCase {
    const char* sName;
    fs::path oPath;
    DWORD nMode;
    HRESULT hr;
  };
  // /dev/full opens without trouble and fails on writing, so that error comes from the Commit
  // inside Create; the two folder cases fail in open.
  const CCreateCase kCreates[] = {
      {"existing file without STGM_CREATE", oPath, STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
       STG_E_FILEALREADYEXISTS},
      {"no write access", oTemp.Path() / "new.cfb", STGM_SHARE_EXCLUSIVE, STG_E_INVALIDFLAG},
      {"transacted", oTemp.Path() / "new.cfb", kMode | STGM_TRANSACTED, STG_E_INVALIDFLAG},
      {"missing folder", oTemp.Path() / "none/new.cfb", kMode, STG_E_PATHNOTFOUND},
      {"a folder", oTemp.Path(), kMode, STG_E_ACCESSDENIED},
      {"a full device", "/dev/full", kMode, STG_E_MEDIUMFULL},
  };
  for (const CCreateCase& oCase : kCreates) {
    SCOPED_TRACE(oCase.sName);
    // A non-null start value, never dereferenced, shows that a failed call sets the pointer to
    // null.
    IStorage* pOther = reinterpret_cast<IStorage*>(&oTemp);
    EXPECT_EQ(StgCreateDocfile(oCase.oPath.wstring().c_str(), oCase.nMode, 0, &pOther), oCase.hr);
    EXPECT_EQ(pOther, nullptr);
  }
  EXPECT_EQ(StgCreateDocfile(oPath.wstring().c_str(), kMode, 0, nullptr), STG_E_INVALIDPOINTER);
}
