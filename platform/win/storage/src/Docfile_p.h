// Not part of the interface: one compound file being written, shared by its storage
// and stream objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <win/Storage.h>

#include "CompoundImage_p.h"

namespace NSStorage {

// Stream data goes to the file as it is written: each large stream's sectors are
// appended at the end of the data sectors. The tables, the directory and the header are
// laid out after the data sectors at each Commit, and overwritten by the data written
// after it until the next Commit.
class CDocfile {
 public:
  CDocfile() = default;
  // Commits what changed since the last Commit (a failure there goes unreported) and
  // closes the file.
  ~CDocfile();
  CDocfile(const CDocfile&) = delete;
  CDocfile& operator=(const CDocfile&) = delete;

  // Creates (or, with bReplace, truncates) the file and commits an empty compound file.
  HRESULT Create(const std::wstring& sPath, bool bReplace);

  // The stream whose name matches sName as the format compares names, or null.
  std::shared_ptr<CStreamData> FindStream(const std::u16string& sName) const;
  // A new empty stream sName, in the directory slot of a stream of that name when there
  // is one; that stream is then marked replaced and its sectors are freed.
  std::shared_ptr<CStreamData> PutStream(const std::u16string& sName);
  // Appends nCount bytes to the stream. On failure the stream and the tables are as
  // before the call (the file may hold some of the bytes past the stream's end).
  HRESULT Append(CStreamData& oStream, const uint8_t* pData, uint64_t nCount);
  // Writes the tables, the directory and the header after the data sectors.
  HRESULT Commit();

 private:
  HRESULT WriteAt(uint64_t nOffset, const uint8_t* pData, uint64_t nCount);
  // Writes at byte nFrom of the stream whose sectors are arSectors, one call per run of
  // consecutive sectors.
  HRESULT WriteToSectors(const std::vector<uint32_t>& arSectors, uint64_t nFrom,
                         const uint8_t* pData, uint64_t nCount);

  int m_nFile = -1;
  std::vector<std::shared_ptr<CStreamData>> m_arStreams;  // directory order
  std::vector<uint32_t> m_arFat;                          // one entry per data sector
  bool m_bChanged = false;
};

}  // namespace NSStorage
