// Streams over files: the output file of a save, and a read-only picture file, held from the
// moment it is drawn, whose bytes are read when they are written into the PDF.
#pragma once

#include <memory>
#include <string>

#include "Stream.h"

namespace NSFile {
class CFileBinary;
}

namespace Scribo {

class CHeldFile;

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

// A picture file as it was when it was drawn (a CHeldFile, which may be shared by several
// streams): a read of a file changed in place since then fails, and marks the stream failed,
// so that the save fails rather than write other bytes than were drawn.
class CImageFileStream : public CStream {
 public:
  using CStream::Write;
  CImageFileStream();
  explicit CImageFileStream(std::shared_ptr<CHeldFile> picture);
  ~CImageFileStream() override;

  // Opens and holds the file (creating it with `create`, else reading it) and records its
  // size. False when it cannot be opened.
  bool OpenFile(const std::wstring& path, bool create);

  bool IsEof() override;
  // Does nothing: the stream is read-only.
  void Write(const uint8_t* data, size_t length) override;
  // Reads at the saved position; reads 0 bytes, and fails the stream, when the file is not
  // what it was.
  void Read(uint8_t* buffer, size_t* length) override;
  void Seek(int64_t offset, int origin) override;
  int64_t Tell() override { return m_nPosition; }
  void Close() override {}
  int64_t Size() override;
  int GetType() override { return stream_type_FILE; }

 private:
  std::shared_ptr<CHeldFile> m_pPicture;
  int64_t m_nPosition = 0;
};

}  // namespace Scribo
