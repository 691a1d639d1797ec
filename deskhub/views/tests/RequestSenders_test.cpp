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

// The 74 request names of the page-to-host message index.
const char* const kIndexNames[] = {"EditorType",
                                   "create_editor_api",
                                   "on_js_context_created",
                                   "on_init_js_context",
                                   "set_editors_version",
                                   "spell_check_task",
                                   "load_js",
                                   "onDocumentModifiedChanged",
                                   "set_document_name",
                                   "on_document_save",
                                   "js_message",
                                   "on_exec_command",
                                   "onfullscreenenter",
                                   "onfullscreenleave",
                                   "on_need_update_app",
                                   "on_set_is_readonly",
                                   "get_current_window_info",
                                   "media_start",
                                   "media_end",
                                   "call_in_all_windows",
                                   "send_system_message",
                                   "onlocaldocument_loadstart",
                                   "onlocaldocument_open",
                                   "onlocaldocument_create",
                                   "onlocaldocument_sendrecents",
                                   "onlocaldocument_openrecents",
                                   "onlocaldocument_removerecents",
                                   "onlocaldocument_removeallrecents",
                                   "onlocaldocument_sendrecovers",
                                   "onlocaldocument_openrecovers",
                                   "onlocaldocument_removerecovers",
                                   "onlocaldocument_removeallrecovers",
                                   "onlocaldocument_onsavestart",
                                   "onlocaldocument_onaddimage",
                                   "on_setadvancedoptions",
                                   "on_document_content_ready",
                                   "native_viewer_onopened",
                                   "DropDovoviFiles",
                                   "on_open_filename_dialog",
                                   "on_save_filename_dialog",
                                   "on_file_save_question",
                                   "on_compare_document",
                                   "send_by_mail",
                                   "print_start",
                                   "print_page",
                                   "print_end",
                                   "print",
                                   "on_start_reporter",
                                   "on_end_reporter",
                                   "send_to_reporter",
                                   "send_from_reporter",
                                   "on_signature_sign",
                                   "on_signature_remove",
                                   "on_signature_viewcertificate",
                                   "on_signature_defaultcertificate",
                                   "on_signature_selectsertificate",
                                   "is_cookie_present",
                                   "on_check_auth",
                                   "set_cookie",
                                   "on_logout",
                                   "set_crypto_mode",
                                   "get_advanced_encrypted_data",
                                   "set_advanced_encrypted_data",
                                   "open_file_crypt",
                                   "build_crypted",
                                   "build_crypted_end",
                                   "preload_crypto_image",
                                   "download_files",
                                   "crypto_download_as",
                                   "file_get_hash",
                                   "cloud_crypto_upload",
                                   "cloud_crypto_upload_pass",
                                   "cloud_crypto_upload_save",
                                   "cloud_crypto_upload_end"};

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

TEST(RequestSenders, EveryIndexedRequestHasExactlyOneRule) {
  ASSERT_EQ(std::size(kIndexNames), 74u);
  std::set<std::string> ruled;
  for (const CSenderRule& rule : SenderTable()) {
    SCOPED_TRACE(rule.name);
    EXPECT_TRUE(ruled.insert(rule.name).second) << "a second rule";
  }
  EXPECT_EQ(ruled, std::set<std::string>(std::begin(kIndexNames), std::end(kIndexNames)));
  EXPECT_EQ(FindSenderRule("editortype"), nullptr) << "names match case-sensitively";
}

TEST(RequestSenders, FileAndScriptRequestsAreForLocalPagesOnly) {
  for (const char* name : kLocalOnly) {
    SCOPED_TRACE(name);
    const CSenderRule* rule = FindSenderRule(name);
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(MaySend(*rule, SenderKind::kLocalPage));
    EXPECT_FALSE(MaySend(*rule, SenderKind::kPortal));
    EXPECT_FALSE(MaySend(*rule, SenderKind::kOther));
  }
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
      {L"veveveduve://crash.html", SenderKind::kLocalPage},
      {L"VEVEVEDUVE://fonts/x", SenderKind::kLocalPage},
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
  fs::create_symlink(temp / "evil" / "page.html", temp / "data" / "link.html");
  fs::create_symlink(temp / "data", temp / "evil" / "alias");
  CSenderOrigins origins;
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
  EXPECT_EQ(PortalOrigin(L"https://Portal.Example/a/b?c#d"), L"https://portal.example");
  EXPECT_EQ(PortalOrigin(L"http://h:80/"), L"http://h");
  EXPECT_EQ(PortalOrigin(L"https://h:8443"), L"https://h:8443");
  EXPECT_EQ(PortalOrigin(L"file:///x"), L"");
  EXPECT_EQ(PortalOrigin(L"https:///x"), L"");
}

}  // namespace
