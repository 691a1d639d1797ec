// Not part of the interface: the small url grammar the resource loads need.
#pragma once

#include <string>

#include <tessel/LocaleFreeText.h>

namespace cefimpl {

// scheme ":" ["//" authority] path ["?" query] ["#" fragment]. Scheme and host are
// lower case; the host of "[::1]" keeps its brackets.
struct ParsedUrl {
  std::string scheme;
  bool hasAuthority = false;
  bool hasUserInfo = false;
  std::string host;
  int port = -1;  // -1 when the url names none
  std::string path;
  std::string query;  // without "?"; empty also when there is none
  bool hasQuery = false;
};

// False for text that is no absolute url: no scheme, a bad port, control bytes.
bool ParseUrl(const std::string& url, ParsedUrl& out);

// ASCII letters of text in lower case.
using NSLocaleFree::AsciiLower;

// The scheme of url in lower case, empty when url has none.
std::string UrlScheme(const std::string& url);

// The origin of a page or an answer at url: "scheme://host[:port]" (the port only
// when it is not the scheme's default), "null" for file:, data:, about: and every
// url without a host.
std::string UrlOrigin(const std::string& url);

// "%XX" sequences turned into their bytes; a "%" not followed by two hex digits
// stays as it is.
std::string PercentDecode(const std::string& text);

// location taken relative to base (absolute urls, "//host/…", "/path", "path",
// "?query"); the fragment is dropped. Empty when neither gives an absolute url.
std::string ResolveUrl(const std::string& base, const std::string& location);

}  // namespace cefimpl
