/*
 * Splits urls into parts, derives origins, decodes percent escapes and resolves redirect targets
 * against a base. ParseUrl is the centre: it takes the scheme from UrlScheme, cuts off the
 * fragment, then splits authority, query and path, and both UrlOrigin and ResolveUrl build on it.
 * Schemes and hosts come out in lower case; paths and queries keep their spelling and their
 * escapes, which a caller decodes with PercentDecode.
 */
#include "resource_url_p.h"

#include <algorithm>
#include <cctype>

#include <tessel/LocaleFreeText.h>

namespace cefimpl {
namespace {

bool IsSchemeChar(char c, bool first) {
  if (NSLocaleFree::AsciiAlpha(static_cast<unsigned char>(c))) return true;
  return !first &&
         (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParsePort(const std::string& text, int& port) {
  // Five digits at most keep value at 99999 or less, so the sum cannot overflow before the range
  // check.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

bool SplitAuthority(const std::string& authority, ParsedUrl& out) {
  std::string hostPort = authority;
  // The last '@' ends the user info, so "a@b@host" has the host "host".
  size_t at = hostPort.rfind('@');
  if (at != std::string::npos) {
    out.hasUserInfo = true;
    hostPort = hostPort.substr(at + 1);
  }
  size_t portStart = std::string::npos;
  // The colons inside brackets belong to the address: "[::1]:8080" gives the host "[::1]",
  // brackets kept, and port 8080.
  if (!hostPort.empty() && hostPort[0] == '[') {
    size_t close = hostPort.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') return false;
      portStart = close + 1;
    }
  } else {
    portStart = hostPort.find(':');
  }
  out.host = AsciiLower(hostPort.substr(0, portStart));
  if (portStart != std::string::npos) {
    std::string port = hostPort.substr(portStart + 1);
    // "host:" names no port, as browsers take it.
    if (!port.empty() && !ParsePort(port, out.port)) return false;
  }
  return true;
}

}  // namespace

std::string UrlOrigin(const std::string& url) {
  ParsedUrl parsed;
  if (!ParseUrl(url, parsed) || !parsed.hasAuthority || parsed.host.empty() ||
      parsed.scheme == "file")
    return "null";
  const bool defaultPort = parsed.port == -1 || (parsed.scheme == "http" && parsed.port == 80) ||
                           (parsed.scheme == "https" && parsed.port == 443);
  return parsed.scheme + "://" + parsed.host + (defaultPort ? "" : ":" + std::to_string(parsed.port));
}

std::string UrlScheme(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  // A character such as '/' before the colon means there is no scheme, so the relative path
  // "a/b:c" is not taken for one.
  for (size_t i = 0; i < colon; ++i)
    if (!IsSchemeChar(url[i], i == 0)) return std::string();
  return AsciiLower(url.substr(0, colon));
}

bool ParseUrl(const std::string& url, ParsedUrl& out) {
  out = ParsedUrl();
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  out.scheme = UrlScheme(url);
  if (out.scheme.empty()) return false;
  std::string rest = url.substr(out.scheme.size() + 1);
  // Cut off first, so that a '?' or '/' inside the fragment is not taken for a query or a path.
  size_t hash = rest.find('#');
  if (hash != std::string::npos) rest.erase(hash);
  if (rest.compare(0, 2, "//") == 0) {
    out.hasAuthority = true;
    // The search starts after the two slashes. For "//h:1/p?q" end is 5, the authority is the 3
    // characters "h:1", and "/p?q" is left over.
    size_t end = rest.find_first_of("/?", 2);
    if (!SplitAuthority(rest.substr(2, end == std::string::npos ? end : end - 2), out))
      return false;
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  size_t question = rest.find('?');
  if (question != std::string::npos) {
    // Tells "p?" with its empty query from "p" without one.
    out.hasQuery = true;
    out.query = rest.substr(question + 1);
    rest.erase(question);
  }
  out.path = rest;
  return true;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". An escape that is cut short or not hex
// is copied unchanged.
std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string ResolveUrl(const std::string& base, const std::string& location) {
  std::string target = location.substr(0, location.find('#'));
  if (!UrlScheme(target).empty()) return target;
  ParsedUrl b;
  if (!ParseUrl(base, b) || !b.hasAuthority) return std::string();
  // Searching after "://" keeps those slashes from ending the origin; the 3 is their length.
  std::string origin = base.substr(0, base.find_first_of("/?#", b.scheme.size() + 3));
  if (target.compare(0, 2, "//") == 0) return b.scheme + ":" + target;
  if (target.empty()) return base.substr(0, base.find('#'));
  if (target[0] == '/') return origin + target;
  std::string path = b.path.empty() ? "/" : b.path;
  if (target[0] == '?') return origin + path + target;
  return origin + path.substr(0, path.rfind('/') + 1) + target;
}

}  // namespace cefimpl
