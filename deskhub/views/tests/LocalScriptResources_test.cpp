#include "LocalScriptResources_p.h"

#include "ClientHandler_p.h"
#include "host/tests/SchemeTestSupport.h"
#include "views/tests/ApplyTestSupport.h"

#include <cef/test/cef_page_testing.h>

#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using NSLocalScripts::GetMimeTypeByExtension;
using NSLocalScripts::ParseLeadingInt;

// The bytes and MIME type a handler serves.
std::string Served(CefRefPtr<CefResourceHandler> handler, std::string* mimeType = nullptr) {
  // The request has to be started before its answer is read. The handler is used without a null
  // check, so callers assert it first.
  EXPECT_TRUE(handler->ProcessRequest(CefRequest::Create(), new scheme_test::RecordingCallback));
  const scheme_test::Answer answer = scheme_test::ReadAnswer(handler);
  if (mimeType) *mimeType = answer.mimeType;
  return answer.body;
}

TEST(LocalScriptResources, MimeTypesAndLeadingNumbers) {
  // Letter case in the extension does not matter. The endings .1 and .2 count as script for
  // AllFonts.js alone, and an unknown ending gives an empty type.
  const struct {
    const wchar_t* path;
    const char* type;
  } types[] = {{L"a.JS", "application/javascript"}, {L"a.css", "text/css"},
               {L"a.Png", "image/png"},              {L"a.jpg", "image/jpeg"},
               {L"a.jpeg", "image/jpeg"},            {L"a.gif", "image/gif"},
               {L"a.tiff", "image/tiff"},            {L"a.ico", "image/x-icon"},
               {L"a.htm", "text/html"},              {L"a.HTML", "text/html"},
               {L"a.json", "application/json"},      {L"/f/AllFonts.js.1", "application/javascript"},
               {L"/f/AllFonts.js.2", "application/javascript"},
               {L"/f/other.1", ""},                  {L"/f/AllFonts.js.3", ""},
               {L"font.ttf", ""},                    {L"noextension", ""}};
  for (const auto& t : types) {
    SCOPED_TRACE(std::wstring(t.path));
    EXPECT_EQ(GetMimeTypeByExtension(t.path), t.type);
  }
  // The number counts only if a separator follows it: "5.2.1" gives 5, but a bare "7" gives 0. A
  // value too big for an int also gives 0, while 2147483647, the largest 32-bit one, still passes.
  const struct {
    const char* text;
    int number;
  } numbers[] = {{"5.2.1", 5},  {"6.0", 6},     {" 12,4", 12},   {"-3.1", -3}, {"+7.0", 7},
                 {"7", 0},      {"", 0},        {"x.1", 0},      {"undefined", 0},
                 {"99999999999.1", 0},          {"2147483647.0", 2147483647}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.text);
    EXPECT_EQ(ParseLeadingInt(n.text), n.number);
  }
}

class LocalScriptsTest : public ::testing::Test {
 protected:
  LocalScriptsTest() : view(nullptr, 4) {
    view.SetAppManager(&manager);
    const std::filesystem::path root = folder.Path();
    std::filesystem::create_directories(root / "fonts");
    std::filesystem::create_directories(root / "vendor/requirejs");
    std::ofstream(root / "fonts/AllFonts.js") << "var fonts = 'new';";
    std::ofstream(root / "fonts/AllFonts.js.1") << "var fonts = 'old';";
    std::ofstream(root / "vendor/requirejs/require.js") << "var loader = 1;";
    // The two lists differ in their text, 'new' and 'old', so the served body tells which file was
    // picked.
    manager.m_oSettings.fontsCachePath = Wide(root / "fonts");
    // No such page is created, so just its path can matter here. The loader file sits in vendor,
    // beside the web-apps folder of this path.
    manager.m_oSettings.editorPagePath = Wide(root / "web-apps/apps/editor/index.html");
    client = new CKelClientHandler(view.Private());
  }
  static std::wstring Wide(const std::filesystem::path& path) {
    return CefString(path.string()).ToWString();
  }
  // Browser and frame are null, so the answer rests on the address and the view's state. A null
  // result leaves the request to the browser.
  CefRefPtr<CefResourceHandler> Ask(const std::string& url) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    return client->GetResourceHandler(nullptr, nullptr, request);
  }
  void SetVersion(const std::wstring& version) {
    // The version is shared state of the view, so it is written under the view's lock.
    std::lock_guard<std::mutex> guard(view.Private()->m_lock);
    view.Private()->m_sEditorsVersion = version;
  }

  // Members are destroyed in reverse order: the client goes first, then the view, then the manager
  // the view points to, and the folder last.
  kel_test::TempFolder folder{"local-scripts"};
  CKelApplicationManager manager;
  apply_testing::TestView view;
  CefRefPtr<CKelClientHandler> client;
};

TEST_F(LocalScriptsTest, TheFontListFollowsTheEditorsVersion) {
  // A leading number that is not zero and is below 6 selects the old list, so "5.4.2" and even
  // "-2.0" do. "5" has no separator, parses as 0 and gets the new list, as an empty or unreadable
  // version does.
  const struct {
    const wchar_t* version;
    const char* list;
  } cases[] = {{L"", "new"},     {L"5.4.2", "old"}, {L"1.0", "old"}, {L"-2.0", "old"},
               {L"6.0.1", "new"}, {L"0.9", "new"},   {L"5", "new"},   {L"undefined", "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.version));
    SetVersion(c.version);
    for (const char* url : {"file:///e/sdk/Common/AllFonts.js", "https://p.example/zirid/common/AllFonts.js"}) {
      CefRefPtr<CefResourceHandler> handler = Ask(url);
      ASSERT_TRUE(handler) << url;
      std::string type;
      EXPECT_EQ(Served(handler, &type), std::string("var fonts = '") + c.list + "';");
      EXPECT_EQ(type, "application/javascript");
    }
  }
  // The old list is still on disk, but it does not stand in for the missing new one.
  std::filesystem::remove(folder / "fonts/AllFonts.js");
  SetVersion(L"");
  EXPECT_FALSE(Ask("file:///e/sdk/Common/AllFonts.js"));  // the browser loads it itself
}

TEST_F(LocalScriptsTest, TheModuleLoaderComesWithItsWrapperAndOthersAreLeftAlone) {
  // The second address has another folder and a query, yet it gets the same local file.
  for (const char* url : {"file:///e/vendor/requirejs/require.js", "https://p.example/v/require.js?x=1"}) {
    SCOPED_TRACE(url);
    CefRefPtr<CefResourceHandler> handler = Ask(url);
    ASSERT_TRUE(handler);
    EXPECT_EQ(Served(handler), std::string(NSLocalScripts::kRequirePrefix) + "var loader = 1;" +
                                   NSLocalScripts::kRequireSuffix);
  }
  EXPECT_FALSE(Ask("file:///e/app.js"));
  EXPECT_FALSE(Ask("veveveduve://fonts/a.png"));
  // Without the loader file there is no answer at all, rather than a prefix and suffix with
  // nothing between them.
  std::filesystem::remove(folder / "vendor/requirejs/require.js");
  EXPECT_FALSE(Ask("file:///e/vendor/requirejs/require.js"));
}

// Debian's require.js, wrapped as served, loads two modules through a native loader
// stand-in: one that answers 1 (done at once) and one that answers 2 (the native side
// completes it later).
TEST(LocalScriptResources, ModulesLoadThroughTheWrapperAroundTheRealLoader) {
  const std::wstring debian = L"/usr/share/javascript/requirejs/require.js";
  CefRefPtr<CefResourceHandler> handler = CKelClientHandler::CreateResourceFromFile(
      debian, NSLocalScripts::kRequirePrefix, NSLocalScripts::kRequireSuffix);
  ASSERT_TRUE(handler) << "Debian's libjs-requirejs is needed";
  const std::string wrapped = Served(handler);
  CefRefPtr<CefBrowser> page = CefCreatePageForTests(
      1, nullptr, nullptr, [&](const std::string& url, std::string* bytes) {
        // The length is tested first because size() - 10 would wrap round on a shorter address,
        // and compare would then throw.
        if (url.size() < 10 || url.compare(url.size() - 10, 10, "require.js") != 0) return false;
        *bytes = wrapped;
        return true;
      });
  CefRefPtr<CefFrame> frame = CefAddFrameForTests(page, 1, "", "file:///e/index.html", -1);
  // Asking for 'later' gets a 2, so its address waits in pending. finishLater runs the source
  // first and then reports it loaded, because the loader ties a queued define to the module
  // reported next. Only then is its dependency now.js asked for, which runs at once and returns 1.
  CefLoadHtmlForTests(
      frame,
      // The layer's page host has no location of its own; a page from disk has one.
      "<script>window.location = { protocol: 'file:', href: 'file:///e/index.html' };</script>"
      "<script src=\"require.js\"></script>"
      "<script>"
      "var sources = {"
      "  'now.js': 'define([], function () { return { value: \"now\" }; });',"
      "  'later.js': 'define([\"now\"], function (now) { return { value: now.value + \" later\" }; });'"
      "};"
      "var pending = [];"
      "window.KelWorkbench = { LoadJS: function (url) {"
      "  var name = window.local_correct_url(url);"
      "  if (name === 'later.js') { pending.push(url); return 2; }"
      "  (0, eval)(sources[name]); return 1; } };"
      "function finishLater() { pending.forEach(function (url) {"
      "  (0, eval)(sources[window.local_correct_url(url)]);"
      "  window.kel_desktop_on_load_js(url); }); }"
      "require(['later'], function (later) { console.log('loaded ' + later.value); },"
      "  function (error) { console.log('failed ' + error); });"
      "</script>");
  // The loader defers work with timers, and one timer may set another, so the clock moves in small
  // steps. later.js must be in pending before finishLater runs, or there would be nothing to
  // finish.
  for (int i = 0; i < 20; ++i) CefAdvanceClockForTests(page, 5);
  frame->ExecuteJavaScript("finishLater();", frame->GetURL(), 0);
  for (int i = 0; i < 20; ++i) CefAdvanceClockForTests(page, 5);
  const std::vector<std::string> lines = CefConsoleLinesForTests(page);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "loaded now later"), lines.end())
      << ::testing::PrintToString(lines);
}

// The native side's answer that a module was loaded, reaching a loader that acts from inside
// it: it asks for the same module again (its record must wait for the next answer), asks for
// another, or throws (its record is answered once, never twice).
TEST(LocalScriptResources, AModuleLoaderMayAskAgainFromTheLoadedAnswer) {
  // In the first row the first m.js answer logs a and adds b, which the second answer logs. In the
  // second row c waits for n.js, so the second m.js answer finds nothing. In the third, a is
  // logged before the throw and must not appear again.
  const struct {
    const char* completeLoad;  // the loader's completeLoad(name); "a" and "b" log as they come
    const char* logged;        // after two answers for m.js and one for n.js
  } rows[] = {
      {"if (name === 'a') window.local_load_add({completeLoad: log}, 'b', 'x/m.js');", "a,b"},
      {"if (name === 'a') window.local_load_add({completeLoad: log}, 'c', 'x/n.js');", "a,c"},
      {"throw new Error('loader ' + name);", "a"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.completeLoad);
    CefRefPtr<CefBrowser> page = CefCreatePageForTests(1, nullptr, nullptr, nullptr);
    CefRefPtr<CefFrame> frame = CefAddFrameForTests(page, 1, "", "file:///e/index.html", -1);
    // The prefix runs here without a loader or the suffix, so it must be a complete script by
    // itself.
    CefLoadHtmlForTests(frame,
                        std::string("<script>") + NSLocalScripts::kRequirePrefix +
                            "var logged = []; function log(name) { logged.push(name); }"
                            "window.local_load_add({completeLoad: function (name) { log(name); " +
                            row.completeLoad + " }}, 'a', 'y/m.js');</script>");
    // Records were added under y/ and x/ but are answered under z/, so they are matched by file
    // name. The catch keeps the third row's error from ending the script.
    for (const char* url : {"z/m.js", "z/m.js", "z/n.js"})
      frame->ExecuteJavaScript(
          std::string("try { window.kel_desktop_on_load_js('") + url + "'); } catch (e) {}",
          frame->GetURL(), 0);
    frame->ExecuteJavaScript("console.log('logged ' + logged.join());", frame->GetURL(), 0);
    const std::vector<std::string> lines = CefConsoleLinesForTests(page);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("logged ") + row.logged);
  }
}

}  // namespace
