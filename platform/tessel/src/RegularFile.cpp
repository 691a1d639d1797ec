// NSFile::OpenRegularFile and its stream: a document's file, never a FIFO or a device.
#include <tessel/RegularFile.h>

#include <tessel/NativePath.h>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace NSFile {

// Returns a descriptor the caller must close, or -1 with errno set. A NUL inside the path is
// refused because c_str() would cut the name there and open another file.
int OpenRegularFileDescriptor(const std::string& nativePath, int flags) {
  if (nativePath.empty() || !IsWholeNativePath(nativePath)) {
    errno = EINVAL;
    return -1;
  }
  // Only the access mode survives from `flags`; O_CREAT, O_TRUNC or O_APPEND are dropped, so a
  // file is neither created nor emptied here.
  const int access = flags & O_ACCMODE;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. Once the file proves regular, O_NONBLOCK is
  // cleared again.
  const int fd = ::open(nativePath.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // The type is read from the open descriptor, not from the path, so the file tested is the one
  // used.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FILE* OpenRegularFile(const std::string& nativePath, const char* mode) {
  // Modes starting with 'w' or 'a' are refused, since they ask for a file to be created.
  if (!mode || mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  const bool update = std::strchr(mode, '+') != nullptr;
  const int fd = OpenRegularFileDescriptor(nativePath, update ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, update ? "r+b" : "rb");
  // A failed fdopen does not take over the descriptor, so it must be closed here.
  if (!stream) ::close(fd);
  return stream;
}

// The stream starts in a failed state with no buffer; a successful open is what makes it usable.
CRegularFileStream::CRegularFileStream() : std::iostream(nullptr) {
  setstate(std::ios::failbit);
}

CRegularFileStream::CRegularFileStream(const std::wstring& path, std::ios::openmode mode)
    : CRegularFileStream() {
  open(path, mode);
}

CRegularFileStream::CRegularFileStream(const std::string& nativePath, std::ios::openmode mode)
    : CRegularFileStream() {
  open(nativePath, mode);
}

CRegularFileStream::~CRegularFileStream() {
  close();
}

bool CRegularFileStream::open(const std::wstring& path, std::ios::openmode mode) {
  std::string native;
  // The empty path makes the descriptor function fail with EINVAL.
  if (!ToNativePath(path, native)) native.clear();
  return open(native, mode);
}

bool CRegularFileStream::open(const std::string& nativePath, std::ios::openmode mode) {
  // Any earlier file is let go first, so a failed open leaves the stream closed and failed.
  close();
  // Of the mode, only `out` counts, and it means reading and writing an existing file without
  // truncation.
  const bool update = (mode & std::ios::out) != 0;
  const int fd = OpenRegularFileDescriptor(nativePath, update ? O_RDWR : O_RDONLY);
  if (fd < 0) return false;
  // The buffer owns the descriptor from here and closes it.
  m_buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(
      fd, (update ? std::ios::in | std::ios::out : std::ios::in) | std::ios::binary);
  rdbuf(m_buffer.get());  // also clears the failed state
  return true;
}

bool CRegularFileStream::is_open() const {
  return m_buffer != nullptr;
}

void CRegularFileStream::close() {
  // Detached before the buffer is destroyed, so that the stream does not keep a pointer to freed
  // memory.
  rdbuf(nullptr);
  m_buffer.reset();
  setstate(std::ios::failbit);
}

}  // namespace NSFile
