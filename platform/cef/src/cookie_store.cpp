#include "cookie_store_p.h"

#include <cef/cef_task.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/NativePath.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

namespace cefimpl {
namespace {

constexpr char kFileName[] = "/Cookies";
constexpr char kHeader[] = "kel-cookies 1";

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescaped(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    *out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
    i += 2;
  }
  return true;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = line.find(separator, start);
    parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool SameCookie(const StoredCookie& a, const StoredCookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

bool Expired(const StoredCookie& cookie, int64_t now) {
  return cookie.expires != 0 && cookie.expires <= now;
}

// The path of an address, "/" without one.
std::string PathOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (start == std::string::npos) return "/";
  return url.substr(start, url.find_first_of("?#", start) - start);
}

bool PathMatches(const std::string& cookiePath, const std::string& path) {
  if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return path.size() == cookiePath.size() || cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

bool WithinBounds(const StoredCookie& c) {
  return c.name.size() + c.value.size() <= kMaxCookieBytes &&
         c.domain.size() <= kMaxCookieFieldBytes && c.path.size() <= kMaxCookieFieldBytes &&
         c.expires >= 0 && c.expires <= kCefTimeMaxSeconds;
}

// The domain a cookie counts against: without a leading '.', in lower case.
std::string DomainKey(const std::string& domain) {
  std::string key = domain.empty() || domain[0] != '.' ? domain : domain.substr(1);
  key = NSLocaleFree::AsciiLower(key);
  return key;
}

// Removes the least recently used cookie among those that `counts`.
template <typename Filter>
void DropLeastRecentlyUsed(std::vector<StoredCookie>& cookies, Filter counts) {
  auto oldest = cookies.end();
  for (auto it = cookies.begin(); it != cookies.end(); ++it)
    if (counts(*it) && (oldest == cookies.end() || it->lastUse < oldest->lastUse)) oldest = it;
  if (oldest != cookies.end()) cookies.erase(oldest);
}

// Folders in use, by their canonical path: one live store owns each folder's file.
struct FolderRegistry {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<CookieStore>> owners;
};

FolderRegistry& Folders() {
  static FolderRegistry* registry = new FolderRegistry;
  return *registry;
}

// Makes the folder and answers its canonical path; empty when it cannot be made.
std::string MadeFolderKey(const std::wstring& folder) {
  std::error_code error;
  // Empty, which is no folder, for a name holding a value that is no character.
  const std::filesystem::path path = NSFile::ToNativeFsPath(folder);
  std::filesystem::create_directories(path, error);
  if (!std::filesystem::is_directory(path, error)) return std::string();
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? std::string() : canonical.string();
}

// The cookies of the store file; false for a file too large to be one a store wrote,
// which is left alone. A missing or unreadable file holds none.
bool ReadStoreFile(const std::wstring& file, std::vector<StoredCookie>* cookies) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(NSFile::ToNativeFsPath(file), error);
  if (!error && size > kMaxCookieFileBytes) return false;
  std::string text;
  if (!error && NSFile::CFileBinary::ReadAllTextUtf8A(file, text)) *cookies = ReadCookieFile(text);
  return true;
}

class ScheduledWrite : public CefTask {
 public:
  explicit ScheduledWrite(std::weak_ptr<CookieStore> store) : store_(std::move(store)) {}
  void Execute() override {
    if (std::shared_ptr<CookieStore> store = store_.lock()) store->Flush(nullptr);
  }

 private:
  std::weak_ptr<CookieStore> store_;
};

}  // namespace

}  // namespace cefimpl

std::string CefCookieHostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::string host = url.substr(start, url.find_first_of("/?#\\", start) - start);
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host[0] == '[') host = host.substr(0, host.find(']') + 1);
  else host = host.substr(0, host.find(':'));
  host = NSLocaleFree::AsciiLower(host);
  return host;
}

bool CefCookieDomainMatches(const std::string& domain, const std::string& host) {
  std::string d = domain;
  if (!d.empty() && d[0] == '.') d.erase(0, 1);
  d = NSLocaleFree::AsciiLower(d);
  if (d.empty() || host.empty()) return false;
  if (host == d) return true;
  return host.size() > d.size() + 1 && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
         host[host.size() - d.size() - 1] == '.';
}

namespace cefimpl {

// Replaces the store file in one step. The store is a file of the folder's own: a symbolic
// link in its place is replaced, never followed out of the folder, and anything else that is
// no regular file (a FIFO) is refused without being opened. Logins live in these cookies, so
// only the user may read the file: the new file is made with that mode whatever an older one
// had, and no mode is changed through a name (another hard link keeps its own).
bool ReplaceStoreFile(const std::wstring& file, const std::string& text) {
  return NSFile::ReplaceFileContent(file, text.data(), text.size(), NSFile::OwnFile(0600)) ==
         NSFile::EFileReplace::Done;
}

std::string WriteCookieFile(const std::vector<StoredCookie>& cookies) {
  std::string text = std::string(kHeader) + "\n";
  for (const StoredCookie& c : cookies) {
    std::string flags = std::string(c.secure ? "s" : "") + (c.httponly ? "h" : "");
    text += Escaped(c.name) + "\t" + Escaped(c.value) + "\t" + Escaped(c.domain) + "\t" +
            Escaped(c.path) + "\t" + (flags.empty() ? "-" : flags) + "\t" +
            std::to_string(c.expires) + "\n";
  }
  return text;
}

std::vector<StoredCookie> ReadCookieFile(const std::string& text) {
  std::vector<StoredCookie> cookies;
  std::vector<std::string> lines = Split(text, '\n');
  if (lines.empty() || lines[0] != kHeader) return cookies;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Split(lines[i], '\t');
    StoredCookie c;
    if (f.size() != 6 || !Unescaped(f[0], &c.name) || !Unescaped(f[1], &c.value) ||
        !Unescaped(f[2], &c.domain) || !Unescaped(f[3], &c.path) || c.name.empty() ||
        c.domain.empty() || f[5].empty() || f[5].size() > 18 ||
        f[5].find_first_not_of("0123456789") != std::string::npos)
      continue;
    c.secure = f[4].find('s') != std::string::npos;
    c.httponly = f[4].find('h') != std::string::npos;
    c.expires = std::strtoll(f[5].c_str(), nullptr, 10);
    if (!WithinBounds(c)) continue;
    cookies.push_back(c);
  }
  // Later lines are the more recent; a store never writes more than it keeps.
  if (cookies.size() > kMaxCookies)
    cookies.erase(cookies.begin(), cookies.end() - static_cast<std::ptrdiff_t>(kMaxCookies));
  return cookies;
}

CookieStore::~CookieStore() {
  // The last owner goes: what was changed since the last write is kept.
  if (changes_ != written_) WriteNow();
}

int64_t CookieStore::Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::shared_ptr<CookieStore> CookieStore::ForFolder(const std::wstring& folder,
                                                    bool persistSession) {
  const std::string key = MadeFolderKey(folder);
  if (key.empty()) return nullptr;
  {
    FolderRegistry& r = Folders();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.owners.find(key);
    if (found != r.owners.end())
      if (std::shared_ptr<CookieStore> owner = found->second.lock()) return owner;
  }
  auto store = std::make_shared<CookieStore>();
  if (store->SetPath(folder, persistSession)) return store;
  // Another store claimed the folder meanwhile: share it.
  FolderRegistry& r = Folders();
  std::lock_guard<std::mutex> guard(r.lock);
  auto found = r.owners.find(key);
  return found == r.owners.end() ? nullptr : found->second.lock();
}

void CookieStore::WriteAllPending() {
  std::vector<std::shared_ptr<CookieStore>> stores;
  {
    FolderRegistry& r = Folders();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.owners.begin(); it != r.owners.end();) {
      if (std::shared_ptr<CookieStore> store = it->second.lock()) {
        stores.push_back(store);
        ++it;
      } else {
        it = r.owners.erase(it);
      }
    }
  }
  for (const std::shared_ptr<CookieStore>& store : stores) store->WriteNow();
}

bool CookieStore::SetPath(const std::wstring& folder, bool persistSession) {
  std::string key;
  if (!folder.empty()) {
    key = MadeFolderKey(folder);
    if (key.empty()) return false;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (key == folder_key_) {
      persistSession_ = persistSession;
      return true;
    }
  }
  const std::wstring file =
      key.empty() ? std::wstring() : folder + std::wstring(kFileName, kFileName + sizeof(kFileName) - 1);
  std::vector<StoredCookie> stored;
  if (!key.empty() && !ReadStoreFile(file, &stored)) return false;
  {
    FolderRegistry& r = Folders();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!key.empty()) {
      std::weak_ptr<CookieStore>& owner = r.owners[key];
      const std::shared_ptr<CookieStore> current = owner.lock();
      if (current && current.get() != this) return false;  // one owner per file
      owner = weak_from_this();
    }
    std::lock_guard<std::mutex> store(lock_);
    if (!folder_key_.empty()) r.owners.erase(folder_key_);  // the folder left behind is free
  }
  bool unwritten = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    file_ = file;
    folder_key_ = key;
    persistSession_ = persistSession;
    // What is in memory is newer than the file and has yet to reach it.
    std::vector<StoredCookie> memory;
    memory.swap(cookies_);
    for (const StoredCookie& c : stored) Insert(c);
    for (const StoredCookie& c : memory) Insert(c);
    DropExpired();
    unwritten = !memory.empty();
    if (unwritten) ++changes_;
    else written_ = changes_;
  }
  if (unwritten) ScheduleWrite();
  return true;
}

bool CookieStore::Set(const std::string& url, const StoredCookie& cookie) {
  StoredCookie stored = cookie;
  if (stored.domain.empty()) stored.domain = CefCookieHostOf(url);
  if (stored.path.empty()) stored.path = "/";
  if (stored.domain.empty() || stored.name.empty() || !WithinBounds(stored)) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    DropExpired();
    Insert(stored);
    ++changes_;
  }
  ScheduleWrite();
  return true;
}

void CookieStore::Insert(StoredCookie cookie) {
  cookie.lastUse = ++uses_;
  cookie.domainKey = DomainKey(cookie.domain);
  for (StoredCookie& existing : cookies_) {
    if (SameCookie(existing, cookie)) {
      existing = cookie;
      return;
    }
  }
  cookies_.push_back(cookie);
  const std::string& key = cookies_.back().domainKey;
  const auto sameDomain = [&key](const StoredCookie& c) { return c.domainKey == key; };
  // The cookie just inserted is the most recent one, so it is never the one to go.
  if (static_cast<size_t>(std::count_if(cookies_.begin(), cookies_.end(), sameDomain)) >
      kMaxCookiesPerDomain) {
    const std::string keep = key;  // the erase below moves what key refers to
    DropLeastRecentlyUsed(cookies_, [&keep](const StoredCookie& c) { return c.domainKey == keep; });
  }
  if (cookies_.size() > kMaxCookies)
    DropLeastRecentlyUsed(cookies_, [](const StoredCookie&) { return true; });
}

std::vector<StoredCookie> CookieStore::Snapshot() {
  std::lock_guard<std::mutex> guard(lock_);
  DropExpired();
  return cookies_;
}

void CookieStore::Remove(const StoredCookie& cookie) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t before = cookies_.size();
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const StoredCookie& o) { return SameCookie(o, cookie); }),
                   cookies_.end());
    if (cookies_.size() == before) return;
    ++changes_;
  }
  ScheduleWrite();
}

std::string CookieStore::HeaderFor(const std::string& url) {
  const std::string host = CefCookieHostOf(url);
  const std::string path = PathOf(url);
  const bool secure = url.compare(0, 8, "https://") == 0;
  std::string header;
  std::lock_guard<std::mutex> guard(lock_);
  DropExpired();
  for (StoredCookie& c : cookies_) {
    if (!CefCookieDomainMatches(c.domain, host) || !PathMatches(c.path, path) || (c.secure && !secure))
      continue;
    c.lastUse = ++uses_;
    header += (header.empty() ? "" : "; ") + c.name + "=" + c.value;
  }
  return header;
}

void CookieStore::ScheduleWrite() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_.empty() || write_scheduled_ || changes_ == written_) return;
    write_scheduled_ = true;
  }
  // Without the framework's threads the changes wait for Flush or the store's end.
  if (CefPostDelayedTask(TID_FILE, new ScheduledWrite(weak_from_this()), kCookieWriteDelayMs)) return;
  bool flushing = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    write_scheduled_ = false;
    flushing = !waiting_.empty();  // a flush came in meanwhile and waits on this write
  }
  if (flushing) WriteNow();
}

bool CookieStore::Flush(CefRefPtr<CefCompletionCallback> done) {
  const bool onFileThread = CefCurrentlyOn(TID_FILE);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A write is waiting: this flush rides on it.
    if (write_scheduled_ && !onFileThread) {
      if (done) waiting_.push_back(done);
      return true;
    }
    if (done) waiting_.push_back(done);
  }
  return WriteNow();
}

bool CookieStore::WriteNow() {
  std::lock_guard<std::mutex> writing(write_lock_);
  std::wstring file;
  std::vector<StoredCookie> kept;
  std::vector<CefRefPtr<CefCompletionCallback>> done;
  uint64_t change = 0;
  bool needed = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    DropExpired();
    write_scheduled_ = false;
    done.swap(waiting_);
    change = changes_;
    needed = !file_.empty() && changes_ != written_;
    file = file_;
    if (needed)
      for (const StoredCookie& c : cookies_)
        if (c.expires != 0 || persistSession_) kept.push_back(c);
  }
  bool written = true;
  if (needed) {
    written = ReplaceStoreFile(file, WriteCookieFile(kept));
    std::lock_guard<std::mutex> guard(lock_);
    if (written && file == file_) written_ = std::max(written_, change);
  }
  for (const CefRefPtr<CefCompletionCallback>& callback : done) callback->OnComplete();
  return written;
}

void CookieStore::DropExpired() {
  const int64_t now = Now();
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [now](const StoredCookie& c) { return Expired(c, now); }),
                 cookies_.end());
}

}  // namespace cefimpl
