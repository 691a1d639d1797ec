/*
 * Checks who may send which request, and what a page may load, by calling the dispatch code
 * directly with no browser running. The first test compares the rule table and the dispatcher rows
 * with the protocol's list by name, so a request added in one place alone fails it. The next ones
 * look up a rule with FindSenderRule, ask MaySend about a kind of sender, and check how
 * ClassifySender derives that kind from a URL and the configured CSenderOrigins. The last two
 * cover MayLoadLocalFile and PortalOrigin. Most cases are table rows, and SCOPED_TRACE names the
 * row that failed.
 */
#include "dispatch/PageRequest_p.h"
#include "dispatch/RequestSenders_p.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace NSRequestSenders;

namespace {

namespace fs = std::filesystem;

// Requests that touch files or other frames: never from a portal.
const char* const kLocalOnly[] = {"load_js",
                                  "call_in_all_windows",
                                  "media_start",
                                  "onlocaldocument_open",
                                  "onlocaldocument_removerecovers",
                                  "onlocaldocument_removeallrecovers",
                                  "native_viewer_onopened",
                                  "DropDovoviFiles",
                                  "on_compare_document",
                                  "on_signature_sign",
                                  "open_file_crypt",
                                  "preload_crypto_image",
                                  "download_files",
                                  "cloud_crypto_upload"};

// The page protocol is the one list of requests: each has exactly one rule and
// exactly one dispatcher row, and no row handles a name outside it.
TEST(RequestSenders, EveryRequestOfTheProtocolHasExactlyOneRuleAndOneRow) {
  // Only messages directed to the browser count as requests. This set is the reference for both
  // comparisons below.
  std::set<std::string> requests;
  for (const NSPageProtocol::ProcessMessage& message : NSPageProtocol::All()) {
    if (message.direction == NSPageProtocol::Direction::kToBrowser) {
      EXPECT_TRUE(requests.insert(message.name).second) << message.name << ": listed twice";
    }
  }
  // With no requests at all, empty rule and row tables would match and the test would prove
  // nothing.
  ASSERT_FALSE(requests.empty());

  std::set<std::string> ruled;
  for (const CSenderRule& rule : SenderTable()) {
    SCOPED_TRACE(rule.name);
    EXPECT_TRUE(ruled.insert(rule.name).second) << "a second rule";
    EXPECT_NE(rule.senders, Senders::kBrowserProcess);
  }
  // Equality works both ways: it catches a request without a rule and a rule whose name is no
  // request.
  EXPECT_EQ(ruled, requests);

  // A multiset keeps repeated names, which a set would merge, so the count below can find a name
  // that two rows handle.
  std::multiset<std::string> handled;
  for (const std::vector<CPageRequestRow>* topic : PageRequestTopics())
    for (const CPageRequestRow& row : *topic) handled.insert(row.name);
  for (const std::string& name : handled)
    EXPECT_EQ(handled.count(name), 1u) << name << ": handled by more than one row";
  // Repeats are merged here, since they were already reported above; what is left to compare is
  // the names alone.
  EXPECT_EQ(std::set<std::string>(handled.begin(), handled.end()), requests);

  // The name is in the protocol as "EditorType", which a later test does find, so only the case
  // differs here.
  EXPECT_EQ(FindSenderRule("editortype"), nullptr) << "names match case-sensitively";
  EXPECT_EQ(FindSenderRule("on_is_cookie_present"), nullptr) << "a message to pages is no request";
}

TEST(RequestSenders, FileAndScriptRequestsAreForLocalPagesOnly) {
  for (const char* name : kLocalOnly) {
    SCOPED_TRACE(name);
    const CSenderRule* rule = FindSenderRule(name);
    // The rule is dereferenced next, so a missing one must end the test.
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(MaySend(*rule, SenderKind::kLocalPage));
    EXPECT_FALSE(MaySend(*rule, SenderKind::kPortal));
    EXPECT_FALSE(MaySend(*rule, SenderKind::kOther));
  }
  // The contrast to the local-only list: portals may send these, yet a page of unknown origin
  // still may not.
  for (const char* name : {"print_start", "set_cookie", "EditorType", "set_crypto_mode"}) {
    SCOPED_TRACE(name);
    const CSenderRule* rule = FindSenderRule(name);
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(MaySend(*rule, SenderKind::kPortal));
    EXPECT_FALSE(MaySend(*rule, SenderKind::kOther));
  }
}

TEST(RequestSenders, SendersAreClassifiedByFolderSchemeAndConfiguredPortal) {
  CSenderOrigins origins;
  // The folders carry no trailing slash, so a plain prefix test would also accept /opt/kelx. The
  // match has to end at a path separator.
  origins.localFolders = {L"/opt/kel", L"/home/u/.kel"};
  origins.portals = {L"https://portal.example", L"http://intranet:8080"};
  struct Case {
    const wchar_t* url;
    SenderKind kind;
  } cases[] = {
      {L"file:///opt/kel/editors/index.html?lang=en", SenderKind::kLocalPage},
      {L"file:///home/u/.kel/data/recover/x/index.html", SenderKind::kLocalPage},
      {L"file://localhost/opt/kel/start.html", SenderKind::kLocalPage},
      {L"file:///opt/kelx/index.html", SenderKind::kOther},  // a sibling, not inside
      {L"file:///opt/kel/../../tmp/evil.html", SenderKind::kOther},
      {L"file:///opt/kel/%2e%2e/evil.html", SenderKind::kOther},
      {L"file:///opt/kel//..//..//tmp/evil.html", SenderKind::kOther},
      // One file named with backslashes, beside the folder: not inside it.
      {L"file:///opt/evil/x%5C..%5C..%5Ckel%5Cy.html", SenderKind::kOther},
      {L"file:///opt/kel/a%5C..%5Cb.html", SenderKind::kLocalPage},
      {L"file:///opt/kel/a%00/../../../tmp/evil.html", SenderKind::kOther},
      {L"file:///opt/kel", SenderKind::kOther},  // the folder itself is no page
      {L"file://server/opt/kel/index.html", SenderKind::kOther},
      {L"file:///tmp/evil.html", SenderKind::kOther},
      // The scheme's own pages need no rights of a local page.
      {L"veveveduve://crash.html", SenderKind::kOther},
      {L"veveveduve://loaderror.html", SenderKind::kOther},
      {L"VEVEVEDUVE://fonts/x", SenderKind::kOther},
      {L"https://portal.example/products/files/", SenderKind::kPortal},
      {L"HTTPS://Portal.Example:443/doc", SenderKind::kPortal},
      {L"http://intranet:8080/x", SenderKind::kPortal},
      {L"http://intranet/x", SenderKind::kOther},
      {L"http://portal.example/x", SenderKind::kOther},  // another scheme, another origin
      {L"https://evil.example/", SenderKind::kOther},
      {L"https://portal.example.evil.example/", SenderKind::kOther},
      {L"https://portal.example@evil.example/", SenderKind::kOther},
      {L"about:blank", SenderKind::kOther},
      {L"", SenderKind::kOther},
  };
  for (const Case& c : cases) {
    // Copies wide characters to narrow ones one by one, which is enough for these ASCII URLs.
    SCOPED_TRACE(std::string(c.url, c.url + std::wcslen(c.url)));
    EXPECT_EQ(ClassifySender(c.url, origins), c.kind);
  }
}

// The classifier judges the file the loader opens: links resolved.
TEST(RequestSenders, FilePagesAreClassifiedByTheFileTheLinkNames) {
  kel_test::TempFolder temp;
  fs::create_directories(temp / "data");
  fs::create_directories(temp / "evil");
  std::ofstream(temp / "evil" / "page.html") << "<p>";
  std::ofstream(temp / "data" / "own.html") << "<p>";
  // The first path is the target and the second the link, so data/link.html sits inside the
  // allowed folder but leads to a file outside it.
  fs::create_symlink(temp / "evil" / "page.html", temp / "data" / "link.html");
  fs::create_symlink(temp / "data", temp / "evil" / "alias");
  CSenderOrigins origins;
  // The temporary folder may itself lie behind a link. The allowed folder is given resolved,
  // because resolved file paths are compared with it.
  origins.localFolders = {fs::canonical(temp / "data").wstring()};
  const std::wstring base = L"file://" + fs::canonical(temp.Path()).wstring();
  const struct {
    const wchar_t* tail;
    SenderKind kind;
  } cases[] = {
      {L"/data/own.html", SenderKind::kLocalPage},
      {L"/data/link.html", SenderKind::kOther},  // a link to a file outside
      {L"/evil/alias/own.html", SenderKind::kLocalPage},  // the folder's own file
      {L"/evil/page.html", SenderKind::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.tail).string());
    EXPECT_EQ(ClassifySender(base + c.tail, origins), c.kind);
  }
}

TEST(RequestSenders, FilePagesOutsideTheCoreLoadOnlyFilesOfTheirOwnFolder) {
  CSenderOrigins origins;
  origins.localFolders = {L"/opt/kel", L"/home/u/.kel"};
  const struct {
    const wchar_t* page;
    const wchar_t* url;
    bool allowed;
  } cases[] = {
      {L"file:///tmp/evil/page.html", L"file:///tmp/evil/lib.js", true},
      {L"file:///tmp/evil/page.html", L"file:///tmp/evil/sub/data.bin", true},
      {L"file:///tmp/evil/page.html", L"file:///etc/passwd", false},
      {L"file:///tmp/evil/page.html", L"file:///home/u/.kel/data/user.data", false},
      {L"file:///tmp/evil/page.html", L"file:///tmp/evil/../x.html", false},
      {L"file:///tmp/evil/page.html", L"file:///tmp/evil//..//x.html", false},
      {L"file:///tmp/evil/page.html", L"file:///tmp/evilx/a.js", false},
      {L"file:///tmp/evil/page.html", L"https://portal.example/x.js", true},  // not a file
      {L"file:///opt/kel/editors/main/index.html", L"file:///opt/kel/sdkjs/all.js", true},
      {L"file:///opt/kel/editors/index.html", L"file:///home/u/doc.docx", true},  // core page
      {L"https://portal.example/", L"file:///etc/passwd", true},  // the browser's own rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.url).string());
    EXPECT_EQ(MayLoadLocalFile(c.page, c.url, origins), c.allowed);
  }
}

TEST(RequestSenders, HostLoadsConfigurePortalsByOrigin) {
  // Scheme and host come back in lower case, and path, query and fragment are dropped.
  EXPECT_EQ(PortalOrigin(L"https://Portal.Example/a/b?c#d"), L"https://portal.example");
  // Port 80 is the default for http and is left out, so both spellings give one origin; 8443 below
  // is not the default for https and stays.
  EXPECT_EQ(PortalOrigin(L"http://h:80/"), L"http://h");
  EXPECT_EQ(PortalOrigin(L"https://h:8443"), L"https://h:8443");
  // A URL that is not a web address, or has no host, yields an empty origin.
  EXPECT_EQ(PortalOrigin(L"file:///x"), L"");
  EXPECT_EQ(PortalOrigin(L"https:///x"), L"");
}

}  // namespace
