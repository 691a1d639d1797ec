#include "HeldFile.h"

#include <tessel/File.h>
#include <tessel/StringExt.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Scribo {
namespace {

int64_t Nanoseconds(const struct timespec& time) {
  return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool StatOpen(NSFile::CFileBinary& file, struct stat* info) {
  FILE* native = file.GetFileNative();
  return native && ::fstat(::fileno(native), info) == 0 && S_ISREG(info->st_mode);
}

}  // namespace

CHeldFile::~CHeldFile() {
  if (m_pOpenCount && IsOpen()) --*m_pOpenCount;
}

std::shared_ptr<CHeldFile> CHeldFile::Open(const std::wstring& path, bool keepOpen) {
  auto file = std::make_unique<NSFile::CFileBinary>();
  struct stat info {};
  if (!file->OpenFile(path, false) || !StatOpen(*file, &info)) return nullptr;
  std::shared_ptr<CHeldFile> picture(new CHeldFile());
  picture->m_wsPath = path;
  picture->m_nDevice = uint64_t(info.st_dev);
  picture->m_nInode = uint64_t(info.st_ino);
  picture->m_nSize = int64_t(info.st_size);
  picture->m_nModified = Nanoseconds(info.st_mtim);
  if (keepOpen) picture->m_pFile = std::move(file);
  return picture;
}

bool CHeldFile::IsOpen() const {
  return m_pFile && m_pFile->IsOpen();
}

bool CHeldFile::SameState(const CHeldFile& other) const {
  return m_nDevice == other.m_nDevice && m_nInode == other.m_nInode && m_nSize == other.m_nSize &&
         m_nModified == other.m_nModified;
}

bool CHeldFile::Matches(const struct stat& info) const {
  // The change time is not compared: deleting or renaming over the file changes it, and
  // neither changes the bytes read through the open file.
  return uint64_t(info.st_dev) == m_nDevice && uint64_t(info.st_ino) == m_nInode &&
         int64_t(info.st_size) == m_nSize && Nanoseconds(info.st_mtim) == m_nModified;
}

bool CHeldFile::ReadAt(int64_t offset, uint8_t* buffer, size_t length, size_t* got) {
  *got = 0;
  if (offset < 0 || offset > m_nSize) return false;
  if (offset == m_nSize || length == 0) return true;
  NSFile::CFileBinary reopened;
  NSFile::CFileBinary* file = m_pFile.get();
  if (!file) {
    if (!reopened.OpenFile(m_wsPath, false)) return false;
    file = &reopened;
  }
  struct stat info {};
  if (!StatOpen(*file, &info) || !Matches(info)) return false;
  if (int64_t(length) > m_nSize - offset) length = size_t(m_nSize - offset);
  const int descriptor = ::fileno(file->GetFileNative());
  while (*got < length) {
    const ssize_t read = ::pread(descriptor, buffer + *got, length - *got, offset + int64_t(*got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return false;  // the recorded size is not there any more
    *got += size_t(read);
  }
  return true;
}

bool CHeldFile::IsAt(const std::wstring& path) const {
  struct stat info {};
  return ::stat(NSStringExt::WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         Matches(info);
}

std::shared_ptr<CHeldFile> CHeldFiles::Pin(const std::wstring& path) {
  std::shared_ptr<CHeldFile> picture = CHeldFile::Open(path, *m_pOpenCount < kOpenFiles);
  if (!picture) return nullptr;
  std::weak_ptr<CHeldFile>& slot = m_mFiles[picture->Identity()];
  if (std::shared_ptr<CHeldFile> earlier = slot.lock()) {
    if (earlier->SameState(*picture)) return earlier;
  }
  if (picture->IsOpen()) {
    ++*m_pOpenCount;
    picture->m_pOpenCount = m_pOpenCount;
  }
  slot = picture;
  return picture;
}

}  // namespace Scribo
