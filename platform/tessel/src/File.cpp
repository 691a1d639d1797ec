// NSFile::CFileBinary: the file object over a C stream, and the whole-file helpers.
#include <tessel/File.h>

#include <tessel/FileReplace.h>
#include <tessel/NoMemory.h>
#include <tessel/RegularFile.h>

#include "NativePath_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace NSFile {
namespace fs = std::filesystem;
using tessel_detail::ToFsPath;
using tessel_detail::ToNative;

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The open(2) flags of an fopen mode.
int OpenFlags(const std::string& mode) {
  const bool update = mode.find('+') != std::string::npos;
  switch (mode.empty() ? 'r' : mode[0]) {
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return update ? O_RDWR : O_RDONLY;
  }
}

// The open never waits (a FIFO at the name would block it until another process opened the
// other end) and the kind is checked on what was opened, not on the name, which may be
// swapped meanwhile: a FIFO, a socket or a folder is no file here, and a file opened only to
// be read must be a regular one (a device such as /dev/zero reads without end).
// Descriptors are close-on-exec, so files never leak into spawned programs.
FILE* OpenStream(const std::wstring& path, std::string mode) {
  const std::optional<std::string> native = ToNative(path);
  if (!native) {
    errno = EINVAL;
    return nullptr;
  }
  mode.erase(std::remove(mode.begin(), mode.end(), 'e'), mode.end());
  if (OpenFlags(mode) == O_RDONLY) return OpenRegularFile(*native, mode.c_str());
  const int fd = ::open(native->c_str(), OpenFlags(mode) | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
      S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* stream = ::fdopen(fd, mode.c_str());
  if (!stream) ::close(fd);
  return stream;
}

template <typename Count>
bool ReadInto(FILE* file, unsigned char* data, Count size, Count& bytesRead) {
  bytesRead = 0;
  if (!file || (!data && size > 0)) return false;
  bytesRead = static_cast<Count>(std::fread(data, 1, size, file));
  return bytesRead == size;
}

template <typename Count>
bool ReadAllBytesBlock(const std::wstring& path, unsigned char** out, Count& length) {
  length = 0;
  if (!out) return false;
  *out = nullptr;
  std::vector<uint8_t> bytes;
  if (!CFileBinary::ReadAllBytes(path, bytes) || bytes.size() > static_cast<Count>(-1))
    return false;
  *out = new unsigned char[bytes.size() + 1];
  if (!bytes.empty()) std::memcpy(*out, bytes.data(), bytes.size());
  length = static_cast<Count>(bytes.size());
  return true;
}

// stat(2) of a path that has a native form; false (errno EINVAL) for one holding a NUL.
bool StatPath(const std::wstring& path, struct stat& info) {
  const std::optional<std::string> native = ToNative(path);
  if (!native) errno = EINVAL;
  return native && !native->empty() && ::stat(native->c_str(), &info) == 0;
}

bool IsNonDirectory(const std::wstring& path) {
  struct stat info {};
  return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

}  // namespace

class CFileBinary::_Private {
 public:
  FilePtr file;
  std::wstring path;
};

CFileBinary::CFileBinary() : m_internal(std::make_unique<_Private>()) {}
CFileBinary::~CFileBinary() {
  CloseFile();
}

bool CFileBinary::OpenFile(const std::wstring& path, bool forWrite) {
  return OpenFileNative(path, forWrite ? L"r+b" : L"rb");
}

bool CFileBinary::CreateFileW(const std::wstring& path) {
  return OpenFileNative(path, L"w+b");
}

bool CFileBinary::OpenFileNative(const std::wstring& path, const wchar_t* mode) {
  CloseFile();
  if (!mode || path.empty()) return false;
  m_internal->file.reset(OpenStream(path, NSStringExt::WideToUtf8(mode)));
  if (!m_internal->file) return false;
  // Linux lets a folder be opened for reading; to callers that is not a file.
  struct stat info {};
  if (::fstat(fileno(m_internal->file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    m_internal->file.reset();
    return false;
  }
  m_internal->path = path;
  return true;
}

bool CFileBinary::CloseFile() {
  m_internal->path.clear();
  FILE* file = m_internal->file.release();
  return file ? std::fclose(file) == 0 : true;
}

bool CFileBinary::IsOpen() const {
  return m_internal->file != nullptr;
}

bool CFileBinary::ReadFile(unsigned char* data, unsigned long size, unsigned long& bytesRead) {
  return ReadInto(m_internal->file.get(), data, size, bytesRead);
}

bool CFileBinary::ReadFile(unsigned char* data, unsigned int size, unsigned int& bytesRead) {
  return ReadInto(m_internal->file.get(), data, size, bytesRead);
}

bool CFileBinary::WriteFile(const void* data, unsigned long size) {
  FILE* file = m_internal->file.get();
  if (!file || (!data && size > 0)) return false;
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool CFileBinary::WriteStringUTF8(const std::wstring& text, bool addBom) {
  std::string bytes = addBom ? kUtf8Bom : "";
  bytes += NSStringExt::WideToUtf8(text);
  return WriteFile(bytes.data(), bytes.size());
}

bool CFileBinary::SeekFile(long position, int origin) {
  FILE* file = m_internal->file.get();
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!file || origin < 0 || origin > 2) return false;
  return std::fseek(file, position, kWhence[origin]) == 0;
}

long CFileBinary::TellFile() {
  FILE* file = m_internal->file.get();
  return file ? std::ftell(file) : -1;
}

long CFileBinary::GetFileSize() {
  FILE* file = m_internal->file.get();
  if (!file) return -1;
  std::fflush(file);
  struct stat info {};
  return ::fstat(fileno(file), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

FILE* CFileBinary::GetFileNative() {
  return m_internal->file.get();
}
const std::wstring& CFileBinary::GetFilePath() const {
  return m_internal->path;
}

bool CFileBinary::Exists(const std::wstring& path) {
  return IsNonDirectory(path);
}

// Owners remove their files in destructors: memory running out answers false, never throws.
bool CFileBinary::Remove(const std::wstring& path) {
  return NSNoMemory::OrFailed(false, [&] {
    std::error_code ec;
    const std::optional<fs::path> native = ToFsPath(path);
    return native && !path.empty() && fs::remove(*native, ec);
  });
}

// A copy replaces its target as every save does (a file beside it renamed over it), so a copy
// that fails part way (a full disk) leaves the old target whole. The copy takes the source's
// permission bits, as a copy always has.
bool CFileBinary::Copy(const std::wstring& from, const std::wstring& to) {
  struct stat info {};
  if (!StatPath(from, info) || !S_ISREG(info.st_mode) || to.empty()) return false;
  const SFileReplaceRules rules{static_cast<int>(info.st_mode & 07777), true, true};
  return ReplaceFileWithCopy(to, from, rules) == EFileReplace::Done;
}

bool CFileBinary::Move(const std::wstring& from, const std::wstring& to) {
  const std::optional<std::string> source = ToNative(from), target = ToNative(to);
  if (!source || !target || from.empty() || to.empty()) return false;
  if (std::rename(source->c_str(), target->c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  return Copy(from, to) && Remove(from);
}

long CFileBinary::GetFileSize(const std::wstring& path) {
  struct stat info {};
  if (!StatPath(path, info) || S_ISDIR(info.st_mode)) return -1;
  return static_cast<long>(info.st_size);
}

bool CFileBinary::ReadAllBytes(const std::wstring& path, std::vector<uint8_t>& out) {
  out.clear();
  if (!IsNonDirectory(path)) return false;
  FilePtr file(OpenStream(path, "rb"));
  if (!file) return false;
  // Read to the end rather than trusting the size: the file may grow or shrink meanwhile, and
  // some files (pipes, /proc) report no size at all.
  const long expected = GetFileSize(path);
  out.reserve(expected > 0 ? static_cast<size_t>(expected) : 0);
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    out.insert(out.end(), chunk, chunk + n);
  if (std::ferror(file.get())) {
    out.clear();
    return false;
  }
  return true;
}

bool CFileBinary::ReadAllBytes(const std::wstring& path, std::vector<uint8_t>& out,
                               size_t maxBytes) {
  out.clear();
  // The size is asked of the file opened, which is a regular one: not of the name.
  FilePtr file(OpenStream(path, "rb"));
  struct stat info {};
  if (!file || ::fstat(fileno(file.get()), &info) != 0 || uint64_t(info.st_size) > maxBytes)
    return false;
  out.reserve(static_cast<size_t>(info.st_size));
  unsigned char chunk[65536];
  size_t n;
  // The file may have grown since: never more than the bound.
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    if (n > maxBytes - out.size()) {
      out.clear();
      return false;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  if (std::ferror(file.get())) {
    out.clear();
    return false;
  }
  return true;
}

bool CFileBinary::ReadAllBytes(const std::wstring& path, unsigned char** out,
                               unsigned long& length) {
  return ReadAllBytesBlock(path, out, length);
}

bool CFileBinary::ReadAllBytes(const std::wstring& path, unsigned char** out,
                               unsigned int& length) {
  return ReadAllBytesBlock(path, out, length);
}

bool CFileBinary::ReadAllTextUtf8A(const std::wstring& path, std::string& out) {
  out.clear();
  std::vector<uint8_t> bytes;
  if (!ReadAllBytes(path, bytes)) return false;
  size_t start = 0;
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), kUtf8Bom, 3) == 0) start = 3;
  out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  return true;
}

bool CFileBinary::ReadAllTextUtf8(const std::wstring& path, std::wstring& out) {
  std::string utf8;
  const bool ok = ReadAllTextUtf8A(path, utf8);
  out = NSStringExt::Utf8ToWide(utf8);
  return ok;
}

bool CFileBinary::SaveToFile(const std::wstring& path, const std::wstring& text, bool addBom) {
  std::string bytes = addBom ? kUtf8Bom : "";
  bytes += NSStringExt::WideToUtf8(text);
  return ReplaceFileContent(path, bytes.data(), bytes.size()) == EFileReplace::Done;
}

}  // namespace NSFile
