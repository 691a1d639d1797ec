#include "resource_file_p.h"

#include "resource_source_p.h"
#include "resource_url_p.h"
#include "threads_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>

namespace cefimpl {
namespace {

// Closes the descriptor it owns.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The reader fills error and bytes before it posts to the IO thread, and the source looks at them
// only in that posted call, so they need no lock. cancel is set while the read runs and so has to
// be atomic.
struct FileRead {
  std::string path;
  size_t maxBytes = 0;
  std::atomic<bool> cancel{false};
  int error = 0;
  std::string bytes;
};

class FileSource : public ResourceSource, public std::enable_shared_from_this<FileSource> {
 public:
  FileSource(std::string path, size_t maxBytes) : read_(std::make_shared<FileRead>()) {
    read_->path = std::move(path);
    read_->maxBytes = maxBytes;
  }

  void Start(HopListener* listener) override {
    listener_ = listener;
    // The task holds the source only weakly: if the source is released during the read, lock()
    // fails later and nothing is delivered.
    std::weak_ptr<FileSource> weak = shared_from_this();
    std::shared_ptr<FileRead> read = read_;
    auto work = [weak, read] {
      read->error = ReadLocalFile(read->path, read->maxBytes, read->bytes, &read->cancel);
      std::shared_ptr<TaskRunner> io = Runner(TID_IO);
      if (io)
        io->Post(CefCreateClosureTask([weak] {
          if (std::shared_ptr<FileSource> self = weak.lock()) self->Finished();
        }));
    };
    // Big files are read on the FILE thread so the IO thread keeps serving.
    std::shared_ptr<TaskRunner> file = Runner(TID_FILE);
    // Without a FILE thread, or when it refuses the task, the read runs here and blocks the caller
    // until it ends.
    if (!file || !file->Post(CefCreateClosureTask(work))) work();
  }

  void Abort() override {
    // ReadLocalFile tests this before each chunk of up to 64 KiB, so a long read stops early.
    read_->cancel = true;
    listener_ = nullptr;
  }

 private:
  void Finished() {
    if (!listener_) return;
    HopListener* listener = std::exchange(listener_, nullptr);
    if (read_->error != 0) return listener->HopDone(HopResult::Error(read_->error));
    HopResult result;
    result.status = 200;
    result.mimeType = MimeTypeForPath(read_->path);
    result.bytes = std::move(read_->bytes);
    listener->HopDone(std::move(result));
  }

  std::shared_ptr<FileRead> read_;
  HopListener* listener_ = nullptr;
};

}  // namespace

std::string LocalPathOfFileUrl(const std::string& url) {
  ParsedUrl parsed;
  if (!ParseUrl(url, parsed) || parsed.scheme != "file") return std::string();
  if (parsed.hasAuthority && !parsed.host.empty() && parsed.host != "localhost")
    return std::string();
  if (parsed.hasUserInfo || parsed.port != -1) return std::string();
  std::string path = PercentDecode(parsed.path);
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::string();
  return path;
}

int ReadLocalFile(const std::string& path, size_t maxBytes, std::string& bytes,
                  const std::atomic<bool>* cancel) {
  bytes.clear();
  // Non-blocking open so that a FIFO cannot stall the reader before it is refused.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return kNetFileNotFound;
  struct stat info;
  // Asking the open descriptor instead of the path ensures that the file checked is the file read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kNetFileNotFound;
  if (static_cast<uint64_t>(info.st_size) > maxBytes) return kNetFailed;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    if (cancel && cancel->load()) return kNetAborted;
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EISDIR ? kNetFileNotFound : kNetFailed;
    if (n == 0) break;
    // The size may have grown since fstat; the cap holds for what is really read.
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
      bytes.clear();
      return kNetFailed;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

std::string MimeTypeForPath(const std::string& path) {
  static const struct {
    const char* extension;
    const char* mimeType;
  } kTypes[] = {
      {"html", "text/html"},      {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"}, {"css", "text/css"},          {"json", "application/json"},
      {"txt", "text/plain"},      {"xml", "text/xml"},          {"png", "image/png"},
      {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"svg", "image/svg+xml"},   {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},        {"wasm", "application/wasm"},
  };
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "application/octet-stream";
  std::string extension = AsciiLower(path.substr(dot + 1));
  for (const auto& type : kTypes)
    if (extension == type.extension) return type.mimeType;
  return "application/octet-stream";
}

std::shared_ptr<ResourceSource> MakeFileSource(const HopRequest& request) {
  // Null means another scheme; a file url without a usable path still gets a source, one made with
  // kNetFileNotFound.
  if (UrlScheme(request.url) != "file") return nullptr;
  std::string path = LocalPathOfFileUrl(request.url);
  if (path.empty()) return MakeFailedSource(kNetFileNotFound);
  return std::make_shared<FileSource>(std::move(path), request.limits.maxBodyBytes);
}

}  // namespace cefimpl
