// Streams over files: the output file of a save, and a read-only picture file that is read
// only when its bytes are written into the PDF.
#pragma once

#include <memory>
#include <string>

#include "Stream.h"

namespace NSFile {
class CFileBinary;
}

namespace Scribo {

// The output file. Write failures are remembered (CStream::Failed); Close reports whether
// everything reached the file. The destructor closes the file.
class CFileStream : public CStream {
 public:
  using CStream::Write;
  CFileStream();
  ~CFileStream() override;

  // With `create` the file is created or truncated; otherwise an existing file is opened for
  // writing at its end (how an incremental update is appended). False when it cannot be opened.
  bool OpenFile(const std::wstring& path, bool create);

  bool IsEof() override;
  void Write(const uint8_t* data, size_t length) override;
  void Read(uint8_t* buffer, size_t* length) override;
  void Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  // Flushes and closes; a failed flush marks the stream failed.
  void Close() override;
  int64_t Size() override;
  int GetType() override { return stream_type_FILE; }

 private:
  std::unique_ptr<NSFile::CFileBinary> m_file;
  std::wstring m_path;
};

// A picture file read lazily: the file is opened only for each read and closed again.
class CImageFileStream : public CStream {
 public:
  using CStream::Write;
  CImageFileStream();
  ~CImageFileStream() override;

  // Opens the file (creating it with `create`, else for reading), records its size and
  // closes it. False when it cannot be opened.
  bool OpenFile(const std::wstring& path, bool create);

  bool IsEof() override;
  // Does nothing: the stream is read-only.
  void Write(const uint8_t* data, size_t length) override;
  // Reopens the file at the saved position; reads 0 bytes when it cannot be reopened.
  void Read(uint8_t* buffer, size_t* length) override;
  void Seek(int64_t offset, int origin) override;
  int64_t Tell() override { return m_nPosition; }
  void Close() override {}
  int64_t Size() override { return m_nSize; }
  int GetType() override { return stream_type_FILE; }

 private:
  std::wstring m_path;
  int64_t m_nPosition = 0;
  int64_t m_nSize = 0;
};

}  // namespace Scribo
