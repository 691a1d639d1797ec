/*
 * Checks how URL text is split, percent-decoded and resolved against a base, with literal inputs
 * and expected parts. ParseUrl fills a ParsedUrl and returns whether the text is a URL, while
 * ResolveUrl gives back a whole URL, or an empty string when it cannot build one.
 */
#include "resource_url_p.h"

#include <gtest/gtest.h>

namespace cefimpl {
namespace {

// Scheme and host come out in lower case, a missing port is -1, the fragment is dropped and the
// path keeps its escapes. A colon in the path, as in "/C:/a.pdf", must not be taken for a port.
TEST(ResourceUrl, SplitsSchemeHostPortPathAndQuery) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* query;
  } cases[] = {
      {"http://127.0.0.1:8080/a/b?x=1#frag", "http", "127.0.0.1", 8080, "/a/b", "x=1"},
      {"HTTP://LocalHost/", "http", "localhost", -1, "/", ""},
      {"http://[::1]:81", "http", "[::1]", 81, "", ""},
      {"file:///tmp/a%20b.html", "file", "", -1, "/tmp/a%20b.html", ""},
      {"veveveduve://fonts/C:/a.pdf?x", "veveveduve", "fonts", -1, "/C:/a.pdf", "x"},
      {"about:blank", "about", "", -1, "blank", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ParsedUrl parsed;
    ASSERT_TRUE(ParseUrl(c.url, parsed));
    EXPECT_EQ(c.scheme, parsed.scheme);
    EXPECT_EQ(c.host, parsed.host);
    EXPECT_EQ(c.port, parsed.port);
    EXPECT_EQ(c.path, parsed.path);
    EXPECT_EQ(c.query, parsed.query);
  }
}

TEST(ResourceUrl, RefusesTextThatIsNoUrl) {
  // Ports run from 1 to 65535, so 0 and 65536 are the nearest values outside. A line break is
  // refused because it would start a new header line in an HTTP request.
  for (const char* url : {"", "no-scheme", "://x", "1http://a/", "http://a:0/", "http://a:65536/",
                          "http://a:8x/", "http://[::1/", "http://a/\r\nHost: b"}) {
    SCOPED_TRACE(url);
    ParsedUrl parsed;
    EXPECT_FALSE(ParseUrl(url, parsed));
  }
}

TEST(ResourceUrl, SeesUserInfoSoItCannotHideTheHost) {
  ParsedUrl parsed;
  ASSERT_TRUE(ParseUrl("http://127.0.0.1@example.com/", parsed));
  EXPECT_TRUE(parsed.hasUserInfo);
  EXPECT_EQ("example.com", parsed.host);
}

TEST(ResourceUrl, PercentDecodesOnlyWholeEscapes) {
  EXPECT_EQ("a b/c", PercentDecode("a%20b%2Fc"));
  EXPECT_EQ("100%", PercentDecode("100%"));
  EXPECT_EQ("%2", PercentDecode("%2"));
  EXPECT_EQ("%zz", PercentDecode("%zz"));
  // The expected text is given its length of 3, as it contains a zero byte.
  EXPECT_EQ(std::string("a\0b", 3), PercentDecode("a%00b"));
}

TEST(ResourceUrl, ResolvesRedirectTargetsAgainstTheBase) {
  const std::string base = "http://127.0.0.1:8080/dir/page.html?q=1";
  struct Case {
    const char* location;
    const char* expected;
  } cases[] = {
      {"http://localhost/x", "http://localhost/x"},
      {"//[::1]:9/y", "http://[::1]:9/y"},
      {"/root", "http://127.0.0.1:8080/root"},
      {"other.html#top", "http://127.0.0.1:8080/dir/other.html"},
      {"?q=2", "http://127.0.0.1:8080/dir/page.html?q=2"},
      {"app://pages/start", "app://pages/start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(c.expected, ResolveUrl(base, c.location));
  }
  // The base has no host or directory to resolve a relative target against.
  EXPECT_EQ("", ResolveUrl("about:blank", "relative"));
}

}  // namespace
}  // namespace cefimpl
