/*
 * Keeps a file's identity, size, times and content digest from the moment it is taken, and checks
 * them before later reads. Opening runs in two steps: the state is recorded first, then the
 * content is hashed, which lets Pin drop a duplicate before paying for the hash. ReadAt and IsAt
 * both decide through Matches, which hashes again only when nothing but the change time differs.
 */
#include "HeldFile.h"

#include "Crypto_p.h"

#include <tessel/File.h>
#include <tessel/RegularFile.h>
#include <tessel/StringExt.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace Scribo {
namespace {

// One integer makes times simple to compare: 2 s and 5 ns become 2000000005.
int64_t Nanoseconds(const struct timespec& time) {
  return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool StatOpen(NSFile::CFileBinary& file, struct stat* info) {
  FILE* native = file.GetFileNative();
  return native && ::fstat(::fileno(native), info) == 0 && S_ISREG(info->st_mode);
}

// SHA-256 of the first `size` bytes of the open file; empty when they cannot all be read.
std::string ContentDigest(int descriptor, int64_t size) {
  NSCrypto::CDigest digest(NSCrypto::EDigest::Sha256);
  std::vector<uint8_t> buffer(65536);
  for (int64_t at = 0; at < size;) {
    const size_t want = size_t(std::min<int64_t>(int64_t(buffer.size()), size - at));
    // Reading at an explicit offset leaves the file position alone. A size of 70000 takes at least
    // two reads, 65536 bytes and then 4464.
    const ssize_t read = ::pread(descriptor, buffer.data(), want, at);
    if (read < 0 && errno == EINTR) continue;
    // Zero means the file is shorter than recorded. An empty file never gets here and has a real
    // digest, so an empty string stands for failure.
    if (read <= 0) return std::string();
    digest.Update(buffer.data(), size_t(read));
    at += read;
  }
  const std::vector<uint8_t> result = digest.Final();
  return std::string(result.begin(), result.end());
}

}  // namespace

CHeldFile::~CHeldFile() {
  // Only a picture that Pin counted carries the counter. The counter is shared, so it is still
  // there if the CHeldFiles went first.
  if (m_pOpenCount && IsOpen()) --*m_pOpenCount;
}

std::shared_ptr<CHeldFile> CHeldFile::OpenUnsealed(const std::wstring& path, bool keepOpen) {
  auto file = std::make_unique<NSFile::CFileBinary>();
  struct stat info {};
  if (!file->OpenFile(path, false) || !StatOpen(*file, &info)) return nullptr;
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<CHeldFile> picture(new CHeldFile());
  picture->m_wsPath = path;
  picture->m_nDevice = uint64_t(info.st_dev);
  picture->m_nInode = uint64_t(info.st_ino);
  picture->m_nSize = int64_t(info.st_size);
  // The times are taken before Seal reads the content, so a write during the hashing can show up
  // as a mismatch later.
  picture->m_nModified = Nanoseconds(info.st_mtim);
  picture->m_nChanged = Nanoseconds(info.st_ctim);
  picture->m_pFile = std::move(file);
  picture->m_bKeepOpen = keepOpen;
  return picture;
}

bool CHeldFile::Seal() {
  // The digest needs the open file, so it comes before the reset below.
  m_sDigest = ContentDigest(::fileno(m_pFile->GetFileNative()), m_nSize);
  if (!m_bKeepOpen) m_pFile.reset();
  return !m_sDigest.empty();
}

std::shared_ptr<CHeldFile> CHeldFile::Open(const std::wstring& path, bool keepOpen) {
  std::shared_ptr<CHeldFile> picture = OpenUnsealed(path, keepOpen);
  return picture && picture->Seal() ? picture : nullptr;
}

bool CHeldFile::IsOpen() const {
  return m_pFile && m_pFile->IsOpen();
}

// Compares recorded values only and reads no content, unlike Matches.
bool CHeldFile::SameState(const CHeldFile& other) const {
  return m_nDevice == other.m_nDevice && m_nInode == other.m_nInode && m_nSize == other.m_nSize &&
         m_nModified == other.m_nModified && m_nChanged == other.m_nChanged;
}

bool CHeldFile::Matches(const struct stat& info, int descriptor) const {
  if (uint64_t(info.st_dev) != m_nDevice || uint64_t(info.st_ino) != m_nInode ||
      int64_t(info.st_size) != m_nSize || Nanoseconds(info.st_mtim) != m_nModified)
    return false;
  // Deleting or renaming over the file moves the change time and keeps every byte read
  // through the open file; a write whose times were put back moves it too, and changes bytes.
  return Nanoseconds(info.st_ctim) == m_nChanged || ContentDigest(descriptor, m_nSize) == m_sDigest;
}

bool CHeldFile::ReadAt(int64_t offset, uint8_t* buffer, size_t length, size_t* got) {
  *got = 0;
  if (offset < 0 || offset > m_nSize) return false;
  // Nothing is to be read, so the file is not checked either.
  if (offset == m_nSize || length == 0) return true;
  // Declared out here because the descriptor used below belongs to it until the method returns.
  NSFile::CFileBinary reopened;
  NSFile::CFileBinary* file = m_pFile.get();
  if (!file) {
    if (!reopened.OpenFile(m_wsPath, false)) return false;
    file = &reopened;
  }
  struct stat info {};
  const int descriptor = ::fileno(file->GetFileNative());
  if (!StatOpen(*file, &info) || !Matches(info, descriptor)) return false;
  // The content is the one recorded: later reads need not read it all again.
  m_nChanged = Nanoseconds(info.st_ctim);
  // With size 10 and offset 8, a request for 5 bytes becomes 2.
  if (int64_t(length) > m_nSize - offset) length = size_t(m_nSize - offset);
  while (*got < length) {
    const ssize_t read = ::pread(descriptor, buffer + *got, length - *got, offset + int64_t(*got));
    if (read < 0 && errno == EINTR) continue;
    // The count then holds the bytes read so far; the caller must not use them as a full result.
    if (read <= 0) return false;  // the recorded size is not there any more
    *got += size_t(read);
  }
  return true;
}

bool CHeldFile::IsAt(const std::wstring& path) const {
  // Opened without waiting, and only a regular file: the name may hold a FIFO now.
  const int descriptor = NSFile::OpenRegularFileDescriptor(NSStringExt::WideToUtf8(path), O_RDONLY);
  if (descriptor < 0) return false;
  struct stat info {};
  // The new change time is not stored here, so after it has moved each call hashes the content
  // again.
  const bool same = ::fstat(descriptor, &info) == 0 && Matches(info, descriptor);
  ::close(descriptor);
  return same;
}

std::shared_ptr<CHeldFile> CHeldFiles::Pin(const std::wstring& path) {
  // With 255 open this picture stays open and makes 256; the next one is reopened for each read.
  std::shared_ptr<CHeldFile> picture = CHeldFile::OpenUnsealed(path, *m_pOpenCount < kOpenFiles);
  if (!picture) return nullptr;
  std::weak_ptr<CHeldFile>& slot = m_mFiles[picture->Identity()];
  if (std::shared_ptr<CHeldFile> earlier = slot.lock()) {
    // The new handle is dropped unhashed. ReadAt refreshes the change time, so a picture read
    // after a mere rename can still match.
    if (earlier->SameState(*picture)) return earlier;
  }
  if (!picture->Seal()) return nullptr;
  if (picture->IsOpen()) {
    // Counted only once sealed, so a picture that fails never raises the count.
    ++*m_pOpenCount;
    picture->m_pOpenCount = m_pOpenCount;
  }
  // An earlier picture of a since changed file lives on with its holders; new draws share this
  // one. The slot is weak and keeps no picture alive.
  slot = picture;
  return picture;
}

}  // namespace Scribo
