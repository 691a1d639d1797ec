#include <win/fileapi.h>

#include <win/processenv.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace {

// Marker bytes, one per fact an open handle asserts; held as shared locks.
constexpr off_t kMarkerBase = 0x7FFFFFFF00000000LL;
enum Marker { kReading = 0, kWriting = 1, kDeniesRead = 2, kDeniesWrite = 3 };

class FileObject : public KelKernelObject {
 public:
  FileObject(int fd, int lockFd) : fd_(fd), lockFd_(lockFd) {}
  ~FileObject() override {
    if (lockFd_ >= 0 && lockFd_ != fd_) close(lockFd_);
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  int lockFd_;
};

std::string ToUtf8Path(LPCWSTR path) {
  int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

struct flock MarkerLock(short type, Marker m) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkerBase + m;
  fl.l_len = 1;
  return fl;
}

// True when some open description (other than fd's own) holds the marker.
bool MarkerHeld(int fd, Marker m) {
  struct flock fl = MarkerLock(F_WRLCK, m);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool TakeMarker(int fd, Marker m) {
  struct flock fl = MarkerLock(F_RDLCK, m);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool Conflicts(int lockFd, DWORD access, DWORD share) {
  bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  return (reads && MarkerHeld(lockFd, kDeniesRead)) ||
         (writes && MarkerHeld(lockFd, kDeniesWrite)) ||
         (!(share & FILE_SHARE_READ) && MarkerHeld(lockFd, kReading)) ||
         (!(share & FILE_SHARE_WRITE) && MarkerHeld(lockFd, kWriting));
}

bool TakeMarkers(int lockFd, DWORD access, DWORD share) {
  return (!(access & GENERIC_READ) || TakeMarker(lockFd, kReading)) &&
         (!(access & GENERIC_WRITE) || TakeMarker(lockFd, kWriting)) &&
         ((share & FILE_SHARE_READ) || TakeMarker(lockFd, kDeniesRead)) &&
         ((share & FILE_SHARE_WRITE) || TakeMarker(lockFd, kDeniesWrite));
}

int OpenFlags(DWORD access, DWORD creation) {
  int flags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    flags |= O_RDWR;
  } else if (access & GENERIC_WRITE) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  switch (creation) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
      return flags | O_CREAT;  // truncated only once the sharing check passed
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    default:
      return flags;
  }
}

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES*,
                   DWORD creation, DWORD, HANDLE) {
  std::string p = path ? ToUtf8Path(path) : std::string();
  if (p.empty() || creation < CREATE_NEW || creation > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER);
  struct stat st {};
  bool existed = stat(p.c_str(), &st) == 0;
  if (existed && (access & GENERIC_WRITE) && (st.st_mode & 0222) == 0)
    return Fail(ERROR_ACCESS_DENIED);
  int fd = open(p.c_str(), OpenFlags(access, creation), 0666);
  if (fd < 0) return Fail(ErrorFromErrno(errno));
  // Locks need a description that can take shared locks; a write-only open gets a
  // second, read-only one for its markers.
  int lockFd = (access & GENERIC_READ) ? fd : open(p.c_str(), O_RDONLY | O_CLOEXEC);
  FileObject* object = new FileObject(fd, lockFd);
  if (lockFd >= 0) {
    if (Conflicts(lockFd, access, shareMode) || !TakeMarkers(lockFd, access, shareMode)) {
      delete object;
      return Fail(ERROR_SHARING_VIOLATION);
    }
  }
  if ((creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    delete object;
    return Fail(ERROR_ACCESS_DENIED);
  }
  return KelRegisterHandle(object);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void*) {
  auto* object = dynamic_cast<FileObject*>(KelLookupHandle(file));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ssize_t n = ::read(object->fd(), buffer, toRead);
  if (n < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  if (read) *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void*) {
  auto* object = dynamic_cast<FileObject*>(KelLookupHandle(file));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ssize_t n = ::write(object->fd(), buffer, toWrite);
  if (n < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  if (written) *written = static_cast<DWORD>(n);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  std::string p = path ? ToUtf8Path(path) : std::string();
  struct stat st {};
  if (p.empty() || stat(p.c_str(), &st) != 0) {
    SetLastError(p.empty() ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}
