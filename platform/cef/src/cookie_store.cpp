#include "cookie_store_p.h"

#include <tessel/File.h>
#include <tessel/FileReplace.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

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
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

bool CefCookieDomainMatches(const std::string& domain, const std::string& host) {
  std::string d = domain;
  if (!d.empty() && d[0] == '.') d.erase(0, 1);
  for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (d.empty() || host.empty()) return false;
  if (host == d) return true;
  return host.size() > d.size() + 1 && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
         host[host.size() - d.size() - 1] == '.';
}

namespace cefimpl {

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
    cookies.push_back(c);
  }
  return cookies;
}

int64_t CookieStore::Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

bool CookieStore::SetPath(const std::wstring& folder, bool persistSession) {
  std::wstring file;
  std::vector<StoredCookie> stored;
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder), error);
    if (!std::filesystem::is_directory(std::filesystem::path(folder))) return false;
    file = folder + std::wstring(kFileName, kFileName + sizeof(kFileName) - 1);
    std::string text;
    if (NSFile::CFileBinary::ReadAllTextUtf8A(file, text)) stored = ReadCookieFile(text);
  }
  std::lock_guard<std::mutex> guard(lock_);
  file_ = file;
  persistSession_ = persistSession;
  for (const StoredCookie& c : stored) {
    const bool known = std::any_of(cookies_.begin(), cookies_.end(),
                                   [&](const StoredCookie& o) { return SameCookie(o, c); });
    if (!known) cookies_.push_back(c);
  }
  DropExpired();
  return true;
}

bool CookieStore::Set(const std::string& url, const StoredCookie& cookie) {
  StoredCookie stored = cookie;
  if (stored.domain.empty()) stored.domain = CefCookieHostOf(url);
  if (stored.path.empty()) stored.path = "/";
  if (stored.domain.empty() || stored.name.empty()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  for (StoredCookie& existing : cookies_) {
    if (SameCookie(existing, stored)) {
      existing = stored;
      return true;
    }
  }
  cookies_.push_back(stored);
  return true;
}

std::vector<StoredCookie> CookieStore::Snapshot() {
  std::lock_guard<std::mutex> guard(lock_);
  DropExpired();
  return cookies_;
}

void CookieStore::Remove(const StoredCookie& cookie) {
  std::lock_guard<std::mutex> guard(lock_);
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const StoredCookie& o) { return SameCookie(o, cookie); }),
                 cookies_.end());
}

std::string CookieStore::HeaderFor(const std::string& url) {
  const std::string host = CefCookieHostOf(url);
  const std::string path = PathOf(url);
  const bool secure = url.compare(0, 8, "https://") == 0;
  std::string header;
  for (const StoredCookie& c : Snapshot()) {
    if (!CefCookieDomainMatches(c.domain, host) || !PathMatches(c.path, path) || (c.secure && !secure))
      continue;
    header += (header.empty() ? "" : "; ") + c.name + "=" + c.value;
  }
  return header;
}

bool CookieStore::Flush() {
  std::wstring file;
  std::vector<StoredCookie> kept;
  {
    std::lock_guard<std::mutex> guard(lock_);
    DropExpired();
    if (file_.empty()) return true;
    file = file_;
    for (const StoredCookie& c : cookies_)
      if (c.expires != 0 || persistSession_) kept.push_back(c);
  }
  const std::string text = WriteCookieFile(kept);
  // Logins live in these cookies: only the user may read the file.
  return NSFile::ReplaceFileContent(file, text.data(), text.size(), 0600) ==
         NSFile::EFileReplace::Done;
}

void CookieStore::DropExpired() {
  const int64_t now = Now();
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [now](const StoredCookie& c) { return Expired(c, now); }),
                 cookies_.end());
}

}  // namespace cefimpl
