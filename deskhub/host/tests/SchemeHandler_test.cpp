/*
 * Drives the resource handlers of the veveveduve scheme against a temporary folder tree and checks
 * which requests are served, with what body and headers. The fixture writes the files and gives
 * the factory callbacks for local pages, permitted paths and the error page. AskFromFrame then
 * builds a page, has the factory create a handler for the asking frame, starts the request and
 * reads the answer. Tables pair an asking address with a URL and the expected result, and a last
 * test passes the built-in pages to an HTML checker.
 */
#include "host/SchemeHandler.h"

#include "SchemeTestSupport.h"
#include "bridge/LocalFileAccessList.h"
#include "host/SchemePages.h"

#include <cef/test/cef_page_testing.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using scheme_test::Answer;
using scheme_test::ReadAnswer;
using scheme_test::RecordingCallback;

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The services hold callbacks that capture this, so the factory must not be used once the fixture
// is gone. factory_ is declared after list_ and editionPage_ and is therefore released before
// them.
class SchemeHandlerTest : public ::testing::Test {
 protected:
  SchemeHandlerTest() {
    root_ = folder_.Path().generic_string();
    Write(folder_ / "allowed/a.pdf", "%PDF-a");
    Write(folder_ / "allowed/p/index.html", "<p>plugin</p>");
    // 200 bytes in which the digits occupy offsets 100 to 109, so 10 bytes from offset 100 are
    // exactly the digits and a slice shifted by one shows an x or a y.
    Write(folder_ / "allowed/f.bin", std::string(100, 'x') + "0123456789" + std::string(90, 'y'));
    Write(folder_ / "outside/secret.txt", "secret");
    Write(folder_ / "fonts/fonts_thumbnail.png", "PNG1");
    // Same file name as in the outside folder but other text, so the body tells which of the two
    // was read.
    Write(folder_ / "fonts/secret.txt", "cache's own");
    // The link's own path lies in the permitted folder while its target does not, so the refusal
    // depends on following the link and not on the path text alone.
    std::filesystem::create_symlink(folder_ / "outside/secret.txt", folder_ / "allowed/link.txt");
    list_.AddFolder(Wide(root_ + "/allowed"));
    CKelSchemeServices services;
    services.fontsCachePath = Wide(root_ + "/fonts");
    const std::wstring program = Wide("file://" + root_ + "/program/");
    // True for the scheme's own addresses too, so the refusal that the tests expect for crash.html
    // has to come from the handler code rather than from this callback.
    services.isLocalPage = [program](const std::wstring& url) {
      return url.rfind(L"veveveduve:", 0) == 0 || url.rfind(program, 0) == 0;
    };
    services.isResolveLocalFile = [this](const std::wstring& path) {
      return list_.IsInAllowedFolder(path);
    };
    services.loadErrorPage = [this] { return editionPage_; };
    // Lies inside the permitted folder, so allowed/a.pdf is permitted as a file yet is not plugin
    // content.
    services.pluginFolders = {Wide(root_ + "/allowed/p")};
    factory_ = new kel_scheme::ClientSchemeHandlerFactory(services);
  }

  static std::wstring Wide(const std::string& text) { return CefString(text).ToWString(); }

  // The answer to url asked by a page showing pageUrl; "(refused)" as the body when
  // the handler does not serve it.
  Answer Ask(const std::string& pageUrl, const std::string& url) {
    return AskFromFrame(pageUrl, std::string(), url);
  }
  // The same, asked by a frame showing frameUrl inside that page (by the page's main
  // frame when frameUrl is empty).
  Answer AskFromFrame(const std::string& pageUrl, const std::string& frameUrl,
                      const std::string& url) {
    // The raised counter numbers both the page and its main frame, which has parent -1. An inner
    // frame gets 1000 more and names the main frame as its parent: the third call makes page 3,
    // main frame 3 and inner frame 1003.
    CefRefPtr<CefBrowser> page = CefCreatePageForTests(++pages_, nullptr, nullptr, nullptr);
    CefRefPtr<CefFrame> frame = CefAddFrameForTests(page, pages_, "", pageUrl, -1);
    if (!frameUrl.empty()) frame = CefAddFrameForTests(page, 1000 + pages_, "inner", frameUrl, pages_);
    CefRefPtr<CefResourceHandler> handler = factory_->Create(page, frame, "veveveduve", nullptr);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    CefRefPtr<RecordingCallback> callback = new RecordingCallback;
    if (!handler->ProcessRequest(request, callback)) return Answer{0, "", "", -1, "(refused)"};
    EXPECT_EQ(callback->continued.load(), 1) << url;
    return ReadAnswer(handler);
  }

  kel_test::TempFolder folder_{"scheme-handler"};
  std::string root_;
  CLocalFileAccessList list_;
  std::string editionPage_;
  CefRefPtr<kel_scheme::ClientSchemeHandlerFactory> factory_;
  int pages_ = 0;
};

TEST_F(SchemeHandlerTest, LocalFilesGoOnlyToOwnPagesOrWherePermitted) {
  const std::string remote = "https://portal.example/editor/index.html";
  const std::string own = "file://" + root_ + "/program/www.a/index.html";
  // root_ is an absolute path, so a second slash follows fonts: for /tmp/t the address goes on
  // with fonts//tmp/t. Cache pictures are asked for with a single slash.
  const std::string f = "veveveduve://fonts/" + root_;
  // Separates an optional range from the path, offset first and then length. After f.bin, 100 and
  // 10 select the digits, and the word ten in place of a number refuses the request.
  const std::string m = "__kelworkbench__param__";
  const struct {
    // A body of (refused) means ProcessRequest returned false. A permitted but missing file is
    // different: it is served with status 200, an empty body and length 0.
    std::string page, url, body, mimeType, allowOrigin;
  } cases[] = {
      {remote, f + "/allowed/a.pdf", "%PDF-a", "*/*", "https://portal.example"},
      {remote, f + "/allowed/a.pdf?kel_native_viewer=1", "%PDF-a", "*/*", "https://portal.example"},
      {remote, f + "/allowed/f.bin" + m + "100" + m + "10", "0123456789", "*/*",
       "https://portal.example"},
      {remote, f + "/allowed/missing.pdf", "", "*/*", "https://portal.example"},
      {remote, f + "/allowed/f.bin" + m + "ten", "(refused)", "", ""},
      {remote, f + "/outside/secret.txt", "(refused)", "", ""},
      {remote, f + "/allowed/../outside/secret.txt", "(refused)", "", ""},
      {remote, f + "/allowed%2F..%2Foutside/secret.txt", "(refused)", "", ""},
      {remote, f + "/allowed/link.txt", "(refused)", "", ""},
      {remote, f + "/allowed2/../outside/secret.txt", "(refused)", "", ""},
      {remote, f + "/allowed/a.pdf%00.png", "(refused)", "", ""},
      // Pages without an address of the network are not the core's own.
      {"data:text/html,<p>x</p>", f + "/outside/secret.txt", "(refused)", "", ""},
      {"about:blank", f + "/outside/secret.txt", "(refused)", "", ""},
      {"file://" + root_ + "/elsewhere/page.html", f + "/outside/secret.txt", "(refused)", "", ""},
      {own, f + "/outside/secret.txt", "secret", "*/*", "null"},
      // The scheme's own pages have no rights of a local page.
      {"veveveduve://crash.html", f + "/outside/secret.txt", "(refused)", "", ""},
      {"veveveduve://loaderror.html", f + "/outside/secret.txt", "(refused)", "", ""},
      {"veveveduve://crash.html", f + "/allowed/a.pdf", "%PDF-a", "*/*", "veveveduve://crash.html"},
      {remote, "veveveduve://plugin_content/file://" + root_ + "/allowed/p/index.html?lang=de",
       "<p>plugin</p>", "text/html", "https://portal.example"},
      {remote, "veveveduve://plugin_content/file://" + root_ + "/outside/secret.txt", "(refused)", "",
       ""},
      // Plugin content comes from the plugin folders alone, for every page.
      {own, "veveveduve://plugin_content/file://" + root_ + "/outside/secret.txt", "(refused)", "",
       ""},
      {own, "veveveduve://plugin_content/file://" + root_ + "/allowed/a.pdf", "(refused)", "", ""},
      {own, "veveveduve://plugin_content/" + root_ + "/allowed/p/../../outside/secret.txt",
       "(refused)", "", ""},
      {own, "veveveduve://plugin_content/file://" + root_ + "/allowed/p/index.html", "<p>plugin</p>",
       "text/html", "null"},
      {remote, "veveveduve://fonts/fonts_thumbnail.png", "PNG1", "*/*", "https://portal.example"},
      // Pictures of the fonts cache are named by file name alone.
      {remote, "veveveduve://fonts/fonts_thumbnail/../../outside/secret.txt", "cache's own", "*/*",
       "https://portal.example"},
      {remote, "veveveduve://compare/3/file/" + root_ + "/allowed/a.pdf", "(refused)", "", ""},
      {remote, "veveveduve://other/x", "(refused)", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page + " asks " + c.url);
    const Answer answer = Ask(c.page, c.url);
    EXPECT_EQ(answer.body, c.body);
    if (c.body == "(refused)") continue;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.mimeType, c.mimeType);
    // A web page is named by scheme and host, with the port if it has one but without the path; a
    // file page gets the text null.
    EXPECT_EQ(answer.allowOrigin, c.allowOrigin);
    EXPECT_EQ(answer.length, static_cast<int64_t>(c.body.size()));
  }
}

// Local rights belong to the frame that asks: a foreign frame inside the core's own
// page reads only what any portal may, and a local frame keeps its rights wherever
// it sits.
TEST_F(SchemeHandlerTest, LocalRightsAreTheAskingFramesOwn) {
  const std::string own = "file://" + root_ + "/program/index.html";
  const std::string foreign = "http://127.0.0.1:8123/evil.html";
  const std::string f = "veveveduve://fonts/" + root_;
  // The first and last rows swap page and frame for the same file, and the outcome swaps with
  // them.
  const struct {
    std::string page, frame, url, body, allowOrigin;
  } cases[] = {
      {own, foreign, f + "/outside/secret.txt", "(refused)", ""},
      {own, foreign, "veveveduve://fonts//etc/passwd", "(refused)", ""},
      {own, foreign, f + "/allowed/a.pdf", "%PDF-a", "http://127.0.0.1:8123"},
      {own, "veveveduve://crash.html", f + "/outside/secret.txt", "(refused)", ""},
      {own, "about:blank", f + "/outside/secret.txt", "(refused)", ""},
      {own, "", f + "/outside/secret.txt", "secret", "null"},
      {foreign, own, f + "/outside/secret.txt", "secret", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame + " inside " + c.page + " asks " + c.url);
    const Answer answer = AskFromFrame(c.page, c.frame, c.url);
    EXPECT_EQ(answer.body, c.body);
    if (c.body != "(refused)") {
      EXPECT_EQ(answer.allowOrigin, c.allowOrigin);
    }
  }
  // A request that names no frame gets no rights.
  CefRefPtr<CefBrowser> page = CefCreatePageForTests(++pages_, nullptr, nullptr, nullptr);
  // The main frame shows a page that may read the file, so the refusal below comes from passing no
  // frame.
  CefAddFrameForTests(page, pages_, "", own, -1);
  CefRefPtr<CefResourceHandler> handler = factory_->Create(page, nullptr, "veveveduve", nullptr);
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(f + "/outside/secret.txt");
  EXPECT_FALSE(handler->ProcessRequest(request, new RecordingCallback));
}

TEST_F(SchemeHandlerTest, BuiltInPagesAnswerFromMemory) {
  const std::string remote = "https://portal.example/";
  EXPECT_EQ(Ask(remote, "veveveduve://crash.html").body, KelCrashPage());
  EXPECT_EQ(Ask(remote, "veveveduve://loaderror.html").body, KelLoadErrorPage());
  // Set after the factory was built and the built-in page was served, so the callback has to be
  // asked again for the next request.
  editionPage_ = "<p>edition</p>";
  const Answer edition = Ask(remote, "veveveduve://loaderror.html");
  EXPECT_EQ(edition.body, "<p>edition</p>");
  EXPECT_EQ(edition.mimeType, "text/html");
}

TEST(SchemePages, BuiltInPagesAreValidHtml) {
  kel_test::TempFolder folder("scheme-pages");
  const struct {
    const char* name;
    std::string page;
    const char* headline;
  } pages[] = {{"crash", KelCrashPage(), "Something has gone wrong..."},
               {"loaderror", KelLoadErrorPage(), "Internet connection failed..."}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    const std::string file = (folder / (std::string(p.name) + ".html")).string();
    std::ofstream(file, std::ios::binary) << p.page;
    // The checker reports warnings through its exit code and its output, and both streams are
    // merged, so a single warning fails the test.
    const kel_test::CommandResult tidy =
        kel_test::RunCommand(std::string(TIDY) + " -errors -quiet '" + file + "' 2>&1");
    EXPECT_EQ(tidy.exitCode, 0) << tidy.output;
    EXPECT_EQ(tidy.output, "");
    EXPECT_NE(p.page.find(p.headline), std::string::npos);
    // The pages must stand alone: no script, and nowhere the text http, which rules out absolute
    // web links.
    EXPECT_EQ(p.page.find("<script"), std::string::npos);
    EXPECT_EQ(p.page.find("http"), std::string::npos);
  }
}

}  // namespace
