/*
 * Implements Windows file calls on POSIX descriptors, with sharing modes kept as locks on marker
 * bytes. CreateFileW translates the path, opens it, checks the markers of other handles, takes its
 * own, and only then truncates and registers the handle. The later calls turn the handle back into
 * its FileObject and work on its descriptor. The markers last as long as the descriptor that
 * carries them, so closing the object is what ends its claim on the file. Failures are reported
 * through the last error, mostly translated from errno.
 */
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

// Owns both descriptors. For an open with read access they are the same number and must be closed
// once; a write-only open has a separate one for its markers. Closing the marker descriptor drops
// the locks, so no explicit unlock is needed.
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

// False, with the last error set, for a null or empty path or one UTF-8 cannot carry (a
// lone surrogate): the call fails rather than use another path.
bool ToUtf8Path(LPCWSTR path, std::string* out) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return KelWideToUtf8(path, out);
}

// Describes a lock on the single byte of one marker: kDeniesWrite is the byte at kMarkerBase + 3.
// Locks may lie past the end of a file, so the data is not touched.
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
  // Asks whether an exclusive lock could be placed. Since that clashes with a shared lock too, the
  // kernel reports markers other handles hold, while locks of this same description do not count.
  struct flock fl = MarkerLock(F_WRLCK, m);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool TakeMarker(int fd, Marker m) {
  // A shared lock lets several handles assert the same fact at once, such as many readers. It
  // needs a descriptor open for reading.
  struct flock fl = MarkerLock(F_RDLCK, m);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Tests both directions: what this open wants against what others deny, and what it denies against
// what others do. For example, a reader sharing only reads holds kReading and kDeniesWrite; a
// second such reader passes, but an open asking for GENERIC_WRITE meets kDeniesWrite and is
// refused. FILE_SHARE_DELETE plays no part.
bool Conflicts(int lockFd, DWORD access, DWORD share) {
  bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  return (reads && MarkerHeld(lockFd, kDeniesRead)) ||
         (writes && MarkerHeld(lockFd, kDeniesWrite)) ||
         (!(share & FILE_SHARE_READ) && MarkerHeld(lockFd, kReading)) ||
         (!(share & FILE_SHARE_WRITE) && MarkerHeld(lockFd, kWriting));
}

// Stops at the first marker that cannot be taken. Those already taken are not undone here; the
// caller must delete the FileObject, which releases them.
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
    // An open that asks for neither access also comes here, since a descriptor needs some mode; it
    // takes no kReading marker.
    flags |= O_RDONLY;
  }
  switch (creation) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
      return flags | O_CREAT;  // truncated only once the sharing check passed
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    // OPEN_EXISTING and TRUNCATE_EXISTING get no O_CREAT, so a missing file fails. The cut for
    // TRUNCATE_EXISTING is made later in CreateFileW.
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
    // A folder opened for writing ends up here.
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
  std::string p;
  if (!ToUtf8Path(path, &p)) return INVALID_HANDLE_VALUE;
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st {};
  bool existed = stat(p.c_str(), &st) == 0;
  // The mode bits are tested by hand because open lets root write whatever they say.
  if (existed && (access & GENERIC_WRITE) && (st.st_mode & 0222) == 0)
    return Fail(ERROR_ACCESS_DENIED);
  // A FIFO would block the open until another process opened its other end: the open never
  // waits, and what it opened is refused when it is one.
  int fd = open(p.c_str(), OpenFlags(access, creation) | O_NONBLOCK, 0666);
  if (fd < 0) return Fail(ErrorFromErrno(errno));
  if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  // The flag was needed only for the open itself; it is cleared so later reads and writes behave
  // as ordinary blocking ones.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Locks need a description that can take shared locks; a write-only open gets a
  // second, read-only one for its markers.
  int lockFd = (access & GENERIC_READ) ? fd : open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // From here the object owns both descriptors, so each failure below deletes it instead of
  // closing them, which also gives up any markers taken.
  FileObject* object = new FileObject(fd, lockFd);
  if (lockFd >= 0) {
    // Looking and taking are two steps: an open of another process may take its markers between
    // them. Looking again once ours are taken lets at most one of two such opens through (each
    // sees the other's markers, unless the other took them only after this second look, and
    // then that one sees these), so both may fail, but never both succeed.
    if (Conflicts(lockFd, access, shareMode) || !TakeMarkers(lockFd, access, shareMode) ||
        Conflicts(lockFd, access, shareMode)) {
      delete object;
      return Fail(ERROR_SHARING_VIOLATION);
    }
  }
  // Cutting waits until the markers are held, so an open refused for sharing leaves the file's
  // data intact.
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
  // At the end of the file this stores 0 and still answers TRUE, which is how CopyFileW knows to
  // stop. A count below toRead is not an error.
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
  // A partial write also answers TRUE, so a caller must compare this count with toWrite.
  if (written) *written = static_cast<DWORD>(n);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  std::string p;
  if (!ToUtf8Path(path, &p)) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // The mask covers the write bits of owner, group and others: mode 0444 is read-only, 0644 is
  // normal.
  return (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

namespace {

// Sets the last error for a bad handle itself, so callers just return their failure value on null.
FileObject* FileOf(HANDLE file) {
  auto* object = dynamic_cast<FileObject*>(KelLookupHandle(file));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Closes a handle of this layer when it goes.
struct OwnedHandle {
  HANDLE value;
  ~OwnedHandle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

}  // namespace

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
  FileObject* object = FileOf(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  // With a high part, the two halves form one signed 64-bit distance: high -1 and low -16 give
  // -16. The low half passes through uint32_t so that its sign does not spread over the high half.
  // Without a high part, the distance is a plain signed 32-bit value.
  const int64_t move =
      distanceHigh ? static_cast<int64_t>(
                         (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                         static_cast<uint32_t>(distance))
                   : static_cast<int64_t>(distance);
  const int whence = moveMethod == FILE_CURRENT ? SEEK_CUR
                     : moveMethod == FILE_END   ? SEEK_END
                                                : SEEK_SET;
  if (moveMethod > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t at = lseek(object->fd(), static_cast<off_t>(move), whence);
  if (at < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
  // A valid position can have the low half 0xFFFFFFFF, the same value as INVALID_SET_FILE_POINTER:
  // position 0x1FFFFFFFF answers that with a high part of 1. Clearing the last error lets the
  // caller tell it from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(at) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file) {
  FileObject* object = FileOf(file);
  if (!object) return FALSE;
  // A move of 0 from the current position only reads it, and ftruncate leaves it where it is.
  const off_t at = lseek(object->fd(), 0, SEEK_CUR);
  if (at < 0 || ftruncate(object->fd(), at) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  FileObject* object = FileOf(file);
  struct stat st {};
  if (!object || fstat(object->fd(), &st) != 0) {
    // For a bad handle FileOf has already set the error, and errno would have nothing to do with
    // it.
    if (object) SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // A 5 GiB file, 0x140000000 bytes, gives 1 here and 0x40000000 as the answer.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  OwnedHandle source{CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (source.value == INVALID_HANDLE_VALUE) return FALSE;
  // Sharing nothing makes this open clash with the source's reading marker when both paths name
  // one file, so copying a file onto itself fails before CREATE_ALWAYS could empty it.
  OwnedHandle target{CreateFileW(to, GENERIC_WRITE, 0, nullptr,
                                 failIfExists ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr)};
  if (target.value == INVALID_HANDLE_VALUE) return FALSE;
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source.value, buffer, sizeof buffer, &got, nullptr)) return FALSE;
    if (got == 0) return TRUE;
    DWORD written = 0;
    if (!WriteFile(target.value, buffer, got, &written, nullptr)) return FALSE;
    // A short write ends the copy: the next read would carry on after the whole block and leave
    // out the unwritten bytes.
    if (written != got) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  FileObject* object = FileOf(file);
  struct stat st {};
  if (!object || !information) {
    // A null information pointer gets its own error only when the handle was good, so the one from
    // FileOf is not overwritten.
    if (object) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fstat(object->fd(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t index = static_cast<uint64_t>(st.st_ino);
  const uint64_t volume = static_cast<uint64_t>(st.st_dev);
  information->dwFileAttributes = S_ISDIR(st.st_mode)        ? FILE_ATTRIBUTE_DIRECTORY
                                  : (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY
                                                             : FILE_ATTRIBUTE_NORMAL;
  // The device number folded into 32 bits, as the volume's serial number is.
  information->dwVolumeSerialNumber = static_cast<DWORD>(volume ^ (volume >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
  return TRUE;
}

BOOL KelFileIsNamedBy(HANDLE file, LPCWSTR path) {
  FileObject* object = FileOf(file);
  std::string p;
  if (!object || !ToUtf8Path(path, &p)) return FALSE;
  struct stat held {
  }, named{};
  // The held side is read from the descriptor and the named side from the path. The open
  // descriptor keeps its inode from being reused, so equal device and inode numbers mean the same
  // file. A mismatch answers FALSE without setting the last error.
  if (fstat(object->fd(), &held) != 0 || stat(p.c_str(), &named) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
