// Reading and in-place changing of compound files (the container of legacy Word, Excel
// and PowerPoint files, VBA projects and encrypted office packages).
//
// CCompoundFile opens an existing file read-only or read-write, resolves storages and
// streams by '/'-separated path, lists children and hands out CCompoundStream objects.
// Changes reach the file as follows: stream data is written when CCompoundStream::Write
// is called; the header, allocation tables and directory only through
// CCompoundStream::Flush. Close never flushes.
//
// Thread: one thread at a time per file and its streams. No call throws.
// Damaged files: every chain, sibling tree and mini-stream walk is bounded and loop-safe;
// a damaged file fails to open (status 2 or 3) or answers short reads, never reads out
// of range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCompoundFile_Private;
class CCompoundStream_Private;
class CCompoundStream;

class CCompoundFile {
 public:
  // Status values after Open.
  static constexpr int StatusLoaded = 0;
  static constexpr int StatusCannotOpen = 1;
  static constexpr int StatusBadSignature = 2;
  static constexpr int StatusBadHeader = 3;

  // Touches no file until Open.
  explicit CCompoundFile(const std::wstring& sPath);
  // Closes the file if open, without flushing.
  ~CCompoundFile();
  CCompoundFile(const CCompoundFile&) = delete;
  CCompoundFile& operator=(const CCompoundFile&) = delete;

  // Closes first if open, then opens the file (never creates it) and loads its header,
  // tables and directory. True exactly when the status is StatusLoaded.
  bool Open(bool bWriteable);
  // Pads a read-write file with zero bytes to a whole number of sectors (at least 512
  // bytes), then closes it. Unflushed header, table and directory changes are lost.
  void Close();

  int GetStatus() const;
  bool IsOpened() const;

  // Path lookups never create anything. "/" names the root storage.
  bool Exists(const std::wstring& sPath) const;
  bool IsDirectory(const std::wstring& sPath) const;
  // Names of the children of the storage at sPath in sibling-tree order; empty when the
  // path is unknown or names a stream.
  std::vector<std::wstring> GetEntries(const std::wstring& sPath) const;

 private:
  friend class CCompoundStream;
  std::unique_ptr<CCompoundFile_Private> m_pInternal;
};

// One stream of an open CCompoundFile. Must not outlive the file, and the file must not
// be closed or reopened while the stream is in use. An "empty" stream object (path
// empty, unknown or naming a storage) answers 0 to everything and changes nothing.
class CCompoundStream {
 public:
  // With bCreate on a read-write file, missing storages and the stream itself are
  // created, the stream with size nSize. A path through an existing stream is refused.
  CCompoundStream(CCompoundFile& oFile, const std::wstring& sPath, bool bCreate = false,
                  uint64_t nSize = 0);
  ~CCompoundStream();
  CCompoundStream(const CCompoundStream&) = delete;
  CCompoundStream& operator=(const CCompoundStream&) = delete;

  bool IsValid() const;
  uint64_t GetSize() const;
  uint64_t GetPosition() const;
  void SetPosition(uint64_t nPosition);

  // Reads up to nCount bytes from the current position. Answers the bytes really read
  // (fewer than asked when the stream ends, its chain is damaged or the file is short);
  // the position advances by that number.
  uint64_t Read(uint8_t* pBuffer, uint64_t nCount);
  // Writes at the current position, growing the stream as needed. Answers the bytes
  // really written (0 on a read-only file or when the stream would pass 4 GiB); the
  // position advances by that number.
  uint64_t Write(const uint8_t* pData, uint64_t nCount);
  // Changes the stream size, moving its data between the mini stream and sectors when
  // the size crosses the 4096-byte cutoff. False when nothing could be changed (empty
  // object, read-only file, negative or too large size, unreadable old data).
  bool SetSize(int64_t nSize);
  // Writes the changed header, table and directory sectors of the whole file and flushes
  // it. False when a write failed.
  bool Flush();

 private:
  std::unique_ptr<CCompoundStream_Private> m_pInternal;
};
