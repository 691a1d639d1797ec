// A file the document reads late (a picture drawn, the file an edit is appended to) held from
// the moment it is taken until the document is written, so that what was drawn or read is
// what reaches the PDF.
//
// The file is kept open: a file deleted or renamed over meanwhile still reads as it was. A file
// changed in place (written, cut short) no longer matches the size and modification time seen
// when it was opened, and reads fail, so the save fails instead of writing other bytes. A
// program can put the size and modification time back, but not the change time: when that
// moved (also by a deletion, a rename over it, a new link or new permissions, which change no
// byte) the content is read again and must still have the digest taken when it was opened.
// Only so many pictures are kept open at once (CHeldFiles); past that, a picture is opened
// again for each read and must still be the same file (device, inode, size, times, content).
//
// Threads: one document's files are used by one thread at a time. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

struct stat;

namespace NSFile {
class CFileBinary;
}

namespace Scribo {

class CHeldFile {
 public:
  // Opens a regular file for reading and takes the digest of its content; null when it cannot
  // be (missing, a folder, a FIFO, unreadable ...). With `keepOpen` false the file is closed
  // again at once and reopened for each read.
  static std::shared_ptr<CHeldFile> Open(const std::wstring& path, bool keepOpen);
  ~CHeldFile();
  CHeldFile(const CHeldFile&) = delete;
  CHeldFile& operator=(const CHeldFile&) = delete;

  int64_t Size() const { return m_nSize; }
  bool IsOpen() const;
  // Reads up to `length` bytes at `offset` into `buffer`; `*got` is the count read. False when
  // the file is no longer the one opened or the read fails before the recorded size.
  bool ReadAt(int64_t offset, uint8_t* buffer, size_t length, size_t* got);
  // Whether `path` names this file, unchanged.
  bool IsAt(const std::wstring& path) const;

  // Device and inode: one file under any name.
  std::pair<uint64_t, uint64_t> Identity() const { return {m_nDevice, m_nInode}; }
  // The same file with the same size, modification time and change time.
  bool SameState(const CHeldFile& other) const;

 private:
  friend class CHeldFiles;
  CHeldFile() = default;
  // Opened and its state recorded, without the digest (Pin shares an earlier one first).
  static std::shared_ptr<CHeldFile> OpenUnsealed(const std::wstring& path, bool keepOpen);
  // Takes the digest of the content, then closes the file unless it is kept open; false when
  // the file cannot be read whole.
  bool Seal();
  // The file open at `descriptor`, whose state the system reports as `info`, is the one
  // recorded: same identity, size and modification time, and the same content when the
  // change time moved.
  bool Matches(const struct stat& info, int descriptor) const;

  std::string m_sDigest;

  std::unique_ptr<NSFile::CFileBinary> m_pFile;
  // The count of open pictures of the owning CHeldFiles, while this one is counted there.
  std::shared_ptr<size_t> m_pOpenCount;
  std::wstring m_wsPath;
  uint64_t m_nDevice = 0;
  uint64_t m_nInode = 0;
  int64_t m_nSize = 0;
  int64_t m_nModified = 0;  // nanoseconds
  int64_t m_nChanged = 0;   // nanoseconds
  bool m_bKeepOpen = true;
};

// The pictures of one document: one CHeldFile per file however often it is drawn, and at
// most kOpenFiles of them open at once.
class CHeldFiles {
 public:
  static constexpr size_t kOpenFiles = 256;

  // The picture file at `path`, shared with earlier draws of the same unchanged file; null
  // when it cannot be opened.
  std::shared_ptr<CHeldFile> Pin(const std::wstring& path);

 private:
  std::map<std::pair<uint64_t, uint64_t>, std::weak_ptr<CHeldFile>> m_mFiles;
  // Open pictures alive now; each lowers it when it goes.
  std::shared_ptr<size_t> m_pOpenCount = std::make_shared<size_t>(0);
};

}  // namespace Scribo
