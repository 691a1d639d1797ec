#include "FileStream.h"

#include <tessel/File.h>

namespace Scribo {

CFileStream::CFileStream() : m_file(std::make_unique<NSFile::CFileBinary>()) {}

CFileStream::~CFileStream() {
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
  if (origin == SeekEnd) offset = -offset;
  if (origin >= SeekSet && origin <= SeekEnd) m_file->SeekFile(static_cast<long>(offset), origin);
}

int64_t CFileStream::Tell() {
  return m_file->IsOpen() ? m_file->TellFile() : 0;
}

void CFileStream::Close() {
  if (!m_file->IsOpen()) return;
  FILE* native = m_file->GetFileNative();
  if (native && (std::fflush(native) != 0 || std::ferror(native))) SetFailed();
  m_file->CloseFile();
}

int64_t CFileStream::Size() {
  return m_file->IsOpen() ? m_file->GetFileSize() : 0;
}

CImageFileStream::CImageFileStream() = default;
CImageFileStream::~CImageFileStream() = default;

bool CImageFileStream::OpenFile(const std::wstring& path, bool create) {
  NSFile::CFileBinary file;
  const bool opened = create ? file.CreateFileW(path) : file.OpenFile(path, false);
  if (!opened) return false;
  m_path = path;
  m_nSize = file.GetFileSize();
  if (m_nSize < 0) m_nSize = 0;
  m_nPosition = 0;
  return true;
}

bool CImageFileStream::IsEof() {
  return m_nPosition >= m_nSize;
}

void CImageFileStream::Write(const uint8_t*, size_t) {}

void CImageFileStream::Read(uint8_t* buffer, size_t* length) {
  if (!length) return;
  NSFile::CFileBinary file;
  unsigned long got = 0;
  if (*length && file.OpenFile(m_path, false) && file.SeekFile(static_cast<long>(m_nPosition), 0))
    file.ReadFile(buffer, *length, got);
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
      m_nPosition = std::max<int64_t>(m_nSize - offset, 0);
      break;
    default:
      return;
  }
  if (m_nPosition < 0) m_nPosition = 0;
}

}  // namespace Scribo
