// Helpers shared by the document-services tests: temporary folders, outside judges and
// compound files made through the structured-storage writer.
#pragma once

#include <win/Storage.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kel_test/TempFolder.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TestData.h>

#include <docservices/CompoundFile.h>

namespace NSDocServicesTest {

namespace fs = std::filesystem;

inline const fs::path kTestsDir = fs::path(KEL_SOURCE_DIR) / "deskhub" / "docservices" / "tests";

typedef kel_test::TempFolder CTempFolder;

// Runs a judge; its output holds standard output and standard error together.
inline kel_test::CommandResult RunCommand(const std::string& sCommand) {
  // The redirection is appended as text, so the shell applies it to the last command only when
  // sCommand is a pipeline or a list.
  return kel_test::RunCommand(sCommand + " 2>&1");
}

// Single quotes let spaces and shell characters through unchanged. The path itself must not
// contain a single quote.
inline std::string Quote(const fs::path& oPath) {
  return "'" + oPath.string() + "'";
}

// olefile's view of a compound file (see cfb_judge.py); fails the test when olefile
// rejects the file.
inline std::string Judge(const std::string& sCommand, const fs::path& oFile) {
  const kel_test::CommandResult oResult =
      RunCommand("/usr/bin/python3 " + Quote(kTestsDir / "cfb_judge.py") + " " + sCommand + " " +
                 Quote(oFile));
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // the output is returned even after a failure.
  EXPECT_EQ(oResult.exitCode, 0) << oResult.output;
  return oResult.output;
}

// The stream buffer is read directly, so whitespace is kept. A file that cannot be opened gives an
// empty vector.
inline std::vector<uint8_t> ReadFileBytes(const fs::path& oPath) {
  std::ifstream oFile(oPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(oFile), std::istreambuf_iterator<char>()};
}

// Replaces earlier contents. The parent folder must already exist.
inline void WriteFileBytes(const fs::path& oPath, const std::string& sData) {
  std::ofstream oFile(oPath, std::ios::binary | std::ios::trunc);
  oFile.write(sData.data(), static_cast<std::streamsize>(sData.size()));
}

// Repeatable test data: the same count and seed give the same bytes. The i / 251 term keeps the
// pattern from repeating every 256 bytes: with seed 1, byte 0 is 7 and byte 256 is 8, where 31 *
// 256 alone would bring 7 back.
inline std::string Bytes(size_t nCount, int nSeed) {
  std::string sData(nCount, '\0');
  for (size_t i = 0; i < nCount; ++i)
    sData[i] = static_cast<char>((i * 31 + nSeed * 7 + i / 251) & 0xFF);
  return sData;
}

// A compound file with the given root streams, made by the structured-storage writer.
inline void MakeCompound(const fs::path& oPath,
                         const std::vector<std::pair<std::wstring, std::string>>& arStreams) {
  IStorage* pStorage = nullptr;
  // The same mode serves the file and its streams; CreateStream requires STGM_SHARE_EXCLUSIVE.
  const DWORD nMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  ASSERT_EQ(StgCreateDocfile(oPath.wstring().c_str(), nMode, 0, &pStorage), S_OK);
  for (const auto& oStream : arStreams) {
    IStream* pStream = nullptr;
    ASSERT_EQ(pStorage->CreateStream(oStream.first.c_str(), nMode, 0, 0, &pStream), S_OK);
    ULONG nWritten = 0;
    // An empty stream is still created, just never written to.
    if (!oStream.second.empty()) {
      EXPECT_EQ(pStream->Write(oStream.second.data(), static_cast<ULONG>(oStream.second.size()),
                               &nWritten),
                S_OK);
    }
    pStream->Release();
  }
  EXPECT_EQ(pStorage->Commit(STGC_DEFAULT), S_OK);
  pStorage->Release();
}

// A control character becomes exactly four characters, such as \x05 for code 5, and StripPrefixes
// relies on that width. Anything from 0x80 up becomes a question mark, so different names can look
// alike here.
inline std::string Show(const std::wstring& sName) {
  std::string sOut;
  for (wchar_t ch : sName) {
    if (ch < 32) {
      char arHex[8];
      snprintf(arHex, sizeof(arHex), "\\x%02x", static_cast<unsigned>(ch));
      sOut += arHex;
    } else if (ch < 0x80) {
      sOut += static_cast<char>(ch);
    } else {
      sOut += "?";
    }
  }
  return sOut;
}

// Our reader's view of a file in the judge's "dump" format. Our listing gives names
// without the control character some carry in front; compare with StripPrefixes(judge).
inline void DumpInto(CCompoundFile& oFile, const std::wstring& sPath, const std::string& sShown,
                     std::vector<std::string>& arLines) {
  // The root is passed as an empty path, so its children become "/A" and not "//A"; only
  // GetEntries needs it spelled as "/".
  for (const std::wstring& sName : oFile.GetEntries(sPath.empty() ? L"/" : sPath)) {
    const std::wstring sChild = sPath + L"/" + sName;
    const std::string sChildShown = (sShown.empty() ? "" : sShown + "/") + Show(sName);
    if (oFile.IsDirectory(sChild)) {
      arLines.push_back(sChildShown + "\tstorage\t0\t0");
      DumpInto(oFile, sChild, sChildShown, arLines);
      continue;
    }
    CCompoundStream oStream(oFile, sChild);
    std::string sData(oStream.GetSize(), '\0');
    // Cut to the count Read returned, so a short read shows up as a different size and checksum in
    // the line.
    sData.resize(oStream.Read(reinterpret_cast<uint8_t*>(sData.data()), sData.size()));
    char arLine[64];
    snprintf(
        arLine, sizeof(arLine), "\tstream\t%zu\t%08lx", sData.size(),
        crc32(0, reinterpret_cast<const Bytef*>(sData.data()), static_cast<uInt>(sData.size())));
    arLines.push_back(sChildShown + arLine);
  }
}

// Sorting makes the result independent of the order in which entries were listed.
inline std::string JoinSorted(std::vector<std::string> arLines) {
  std::sort(arLines.begin(), arLines.end());
  std::string sOut;
  for (const std::string& sLine : arLines) sOut += sLine + "\n";
  return sOut;
}

inline std::string OurDump(const fs::path& oPath) {
  CCompoundFile oFile(oPath.wstring());
  EXPECT_TRUE(oFile.Open(false)) << oPath;
  std::vector<std::string> arLines;
  DumpInto(oFile, L"", "", arLines);
  return JoinSorted(arLines);
}

// The judge's dump with the leading control character of each name removed.
inline std::string StripPrefixes(const std::string& sDump) {
  std::vector<std::string> arLines;
  size_t nStart = 0;
  while (nStart < sDump.size()) {
    size_t nEnd = sDump.find('\n', nStart);
    if (nEnd == std::string::npos) nEnd = sDump.size();
    std::string sLine = sDump.substr(nStart, nEnd - nStart);
    for (size_t nAt = 0; nAt + 4 <= sLine.size();) {
      // Only an escape at the start of a path component goes: "\x05Doc/\x01Ole" becomes "Doc/Ole",
      // while one inside a name stays.
      if (sLine.compare(nAt, 2, "\\x") == 0 && (nAt == 0 || sLine[nAt - 1] == '/'))
        sLine.erase(nAt, 4);
      const size_t nSlash = sLine.find('/', nAt);
      if (nSlash == std::string::npos) break;
      nAt = nSlash + 1;
    }
    arLines.push_back(sLine);
    nStart = nEnd + 1;
  }
  // Sorted again, since removing the prefixes can change the order of the lines.
  return JoinSorted(arLines);
}

}  // namespace NSDocServicesTest
