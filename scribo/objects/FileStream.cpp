/*
 * Two streams over disk files: one writes and reads through a file it opens itself, the other
 * reads a shared held picture at a position it tracks on its own. Both count a seek from the end
 * backwards and give size 0 while nothing is open. Trouble is noted with SetFailed, so a caller
 * checks the stream after its calls.
 */
#include "FileStream.h"

#include <tessel/File.h>

#include "HeldFile.h"

namespace Scribo {

CFileStream::CFileStream() : m_file(std::make_unique<NSFile::CFileBinary>()) {}

CFileStream::~CFileStream() {
  // A failure found here can no longer be asked about, so a caller that needs the outcome calls
  // Close first.
  Close();
}

bool CFileStream::OpenFile(const std::wstring& path, bool create) {
  Close();
  m_path = path;
  if (create) return m_file->CreateFileW(path);
  if (!m_file->OpenFile(path, true)) return false;
  if (!m_file->SeekFile(0, SeekEnd)) {
    m_file->CloseFile();
    return false;
  }
  return true;
}

bool CFileStream::IsEof() {
  return Tell() >= Size();
}

void CFileStream::Write(const uint8_t* data, size_t length) {
  // An empty write counts as done even when no file is open.
  if (length == 0) return;
  if (!m_file->IsOpen() || !m_file->WriteFile(data, length)) SetFailed();
}

void CFileStream::Read(uint8_t* buffer, size_t* length) {
  unsigned long got = 0;
  if (m_file->IsOpen() && length && *length) m_file->ReadFile(buffer, *length, got);
  if (length) *length = got;
}

void CFileStream::Seek(int64_t offset, int origin) {
  if (!m_file->IsOpen()) return;
  // Callers give a distance back from the end: 10 becomes -10, ten bytes before it.
  if (origin == SeekEnd) offset = -offset;
  if (origin >= SeekSet && origin <= SeekEnd) m_file->SeekFile(static_cast<long>(offset), origin);
}

int64_t CFileStream::Tell() {
  return m_file->IsOpen() ? m_file->TellFile() : 0;
}

void CFileStream::Close() {
  if (!m_file->IsOpen()) return;
  FILE* native = m_file->GetFileNative();
  // Buffered bytes may fail only when flushed, so this comes before the file is closed.
  if (native && (std::fflush(native) != 0 || std::ferror(native))) SetFailed();
  m_file->CloseFile();
}

int64_t CFileStream::Size() {
  return m_file->IsOpen() ? m_file->GetFileSize() : 0;
}

CImageFileStream::CImageFileStream() = default;
CImageFileStream::CImageFileStream(std::shared_ptr<CHeldFile> picture)
    : m_pPicture(std::move(picture)) {}
CImageFileStream::~CImageFileStream() = default;

bool CImageFileStream::OpenFile(const std::wstring& path, bool create) {
  if (create) {
    NSFile::CFileBinary file;
    if (!file.CreateFileW(path)) return false;
  }
  m_pPicture = CHeldFile::Open(path, true);
  m_nPosition = 0;
  return m_pPicture != nullptr;
}

int64_t CImageFileStream::Size() {
  return m_pPicture ? m_pPicture->Size() : 0;
}

bool CImageFileStream::IsEof() {
  return m_nPosition >= Size();
}

void CImageFileStream::Write(const uint8_t*, size_t) {}

void CImageFileStream::Read(uint8_t* buffer, size_t* length) {
  if (!length) return;
  size_t got = 0;
  // Exactly at the end this gives 0 bytes without failing; beyond it ReadAt refuses and the stream
  // fails.
  if (*length && (!m_pPicture || !m_pPicture->ReadAt(m_nPosition, buffer, *length, &got))) {
    SetFailed();
    got = 0;
  }
  m_nPosition += static_cast<int64_t>(got);
  *length = got;
}

void CImageFileStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case SeekSet:
      m_nPosition = offset;
      break;
    case SeekCur:
      m_nPosition += offset;
      break;
    case SeekEnd:
      // With size 100, offset 10 gives 90 and offset 150 gives 0.
      m_nPosition = std::max<int64_t>(Size() - offset, 0);
      break;
    default:
      return;
  }
  if (m_nPosition < 0) m_nPosition = 0;
}

}  // namespace Scribo
