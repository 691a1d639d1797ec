// Opening a file a user named, to read it (or update it) as a document. The open never waits
// (a FIFO with no writer would block it for good) and the kind is checked on the descriptor
// opened, not on the name, which may be swapped meanwhile: only a regular file is one. A FIFO,
// a device (/dev/zero reads without end), a socket or a folder is refused, errno EINVAL
// (EISDIR for a folder), as a missing file is.
//
// Threads: any; no state. Nothing throws.
#pragma once

#include <cstdio>
#include <istream>
#include <memory>
#include <string>

namespace NSFile {

// A close-on-exec descriptor of the regular file at the native (UTF-8) path, opened with the
// open(2) access flags `flags` (O_RDONLY or O_RDWR) and blocking again; -1 on failure. The
// caller closes it.
int OpenRegularFileDescriptor(const std::string& nativePath, int flags);
// The same as a C stream for an fopen reading mode ("r", "rb", "r+b"); null on failure. The
// caller fcloses it.
FILE* OpenRegularFile(const std::string& nativePath, const char* mode);

// The same as a C++ stream, for readers written over std::ifstream or std::fstream: `mode` is
// in, or in and out (binary always). A failed open leaves the stream failed and not open. One
// owner thread at a time.
class CRegularFileStream : public std::iostream {
 public:
  CRegularFileStream();
  explicit CRegularFileStream(const std::wstring& path,
                              std::ios::openmode mode = std::ios::in | std::ios::binary);
  explicit CRegularFileStream(const std::string& nativePath,
                              std::ios::openmode mode = std::ios::in | std::ios::binary);
  ~CRegularFileStream() override;
  CRegularFileStream(const CRegularFileStream&) = delete;
  CRegularFileStream& operator=(const CRegularFileStream&) = delete;

  // Closes what was open first; false (the stream failed) when the file cannot be opened.
  bool open(const std::wstring& path, std::ios::openmode mode = std::ios::in | std::ios::binary);
  bool open(const std::string& nativePath,
            std::ios::openmode mode = std::ios::in | std::ios::binary);
  bool is_open() const;
  void close();

 private:
  std::unique_ptr<std::streambuf> m_buffer;
};

}  // namespace NSFile
