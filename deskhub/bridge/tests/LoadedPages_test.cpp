// Editor pages loaded by the browser process into real renderer processes (the
// product's subhost): file:// pages with frame elements and linked scripts, a page
// over a custom scheme and one over loopback http, each calling into
// window.KelWorkbench and answered by the browser.
#include "LoadedPagesFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace loaded_pages;

TEST_F(LoadedPages, AnEditorPageWithFramesCallsANativeAndTheAnswerRunsItsCallback) {
  AddFile("main.js", "var order = ['linked'];");
  AddFile("editor.js",
          "window.kel_nativeOnSpellCheck = function (a) {"
          "  KelWorkbench.js_message('spell-done', a.words.join()); };");
  AddFile("editor.html",
          "<script src=\"editor.js\"></script><script>"
          "addEventListener('DOMContentLoaded', function () {"
          "  KelWorkbench.SpellCheck('{\"words\":[\"teh\"]}'); });</script>");
  AddFile("side/side.html", "<script>var where = 'side';</script>");
  const std::string index =
      AddFile("index.html",
              "<html><head><script src='main.js'></script><script>order.push('inline');</script>"
              "</head><body><iframe name=\"frameEditor\" src=\"editor.html\"></iframe>"
              "<iframe name='side' src='side/side.html'></iframe></body></html>");
  Open(index);
  ASSERT_TRUE(client->WaitFor("frameEditor spell_check_task {\"words\":[\"teh\"]} from its frame"));
  ASSERT_TRUE(client->WaitFor("frameEditor js_message spell-done the,</script>\""));
  ASSERT_TRUE(client->WaitFor("loaded side 200"));
  ASSERT_TRUE(client->WaitFor("loaded main 200"));

  // Every frame has the whole workbench; the browser asks each one through the frame.
  std::string allBound = "true";
  for (const std::string& name : kel_client_renderer::CKelEditorNativeV8Handler::MethodNames())
    allBound += " && typeof KelWorkbench." + name + " === 'function'";
  CefRefPtr<CefBrowser> browser = client->Browser();
  ASSERT_TRUE(browser);
  ASSERT_EQ(browser->GetFrameCount(), 3u);
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  for (int64_t id : ids)
    browser->GetFrame(id)->ExecuteJavaScript("KelWorkbench.js_message('bound', String(" + allBound +
                                                 ") + ' ' + (window.where ||"
                                                 " (window.order && order.join()) || 'editor'));",
                                             "", 0);
  EXPECT_TRUE(client->WaitFor("main js_message bound true linked,inline"));
  EXPECT_TRUE(client->WaitFor("frameEditor js_message bound true editor"));
  EXPECT_TRUE(client->WaitFor("side js_message bound true side"));
  std::vector<std::string> lines = client->Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "main on_js_context_created"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "side on_js_context_created"), 1);
}

TEST_F(LoadedPages, APageOverACustomSchemeGetsItsRequestAnsweredByTheHandler) {
  scheme->files["kelpage://app/index.html"] = kRequestScript;
  Open("kelpage://app/index.html");
  EXPECT_TRUE(client->WaitFor("main js_message xhr 200:4,0,255:1"));
  EXPECT_TRUE(client->WaitFor("loaded main 200"));
}

// A page from the network gets no local file, neither by request nor as a frame.
TEST_F(LoadedPages, APageOverLoopbackHttpGetsItsRequestAnsweredByTheHandler) {
  const std::string secret = AddFile("secret.txt", "local only");
  const std::string probe =
      "<script>var y = new XMLHttpRequest(); y.open('GET', '" + secret +
      "');"
      "y.onload = function () { KelWorkbench.js_message('local', 'read ' + y.responseText); };"
      "y.onerror = function () { KelWorkbench.js_message('local', 'refused ' + y.status); };"
      "y.send();</script><iframe name='disk' src='" +
      secret + "'></iframe>";
  LoopbackServer server(
      {{"/page/index.html", std::string("<script src='app.js'></script>") + kRequestScript + probe},
       {"/page/app.js", "KelWorkbench.js_message('app', 'linked over http');"}});
  Open(server.Url("/page/index.html"));
  EXPECT_TRUE(client->WaitFor("main js_message app linked over http"));
  EXPECT_TRUE(client->WaitFor("main js_message xhr 200:4,0,255:1"));
  EXPECT_TRUE(client->WaitFor("main js_message local refused 0"));
  EXPECT_TRUE(client->WaitFor("error disk -10 " + secret));
  ASSERT_TRUE(client->WaitFor("loaded main 200"));
  client->Browser()->GetMainFrame()->LoadURL(server.Url("/page/missing.html"));
  EXPECT_TRUE(client->WaitFor("loaded main 404")) << "an http error page is still a page";
}

// A remote plugin frame of a local editor page names its own frame "frameEditor":
// what the core sends to the editor frame goes to the page's own frame instead.
TEST_F(LoadedPages, AFrameNamedLikeTheEditorInsideAForeignFrameGetsNothingForTheEditor) {
  auto saved = [](const std::string& who) {
    return "<script>window.KelWorkbench_Save = function () {"
           " KelWorkbench.js_message('saved', '" + who + "'); };</script>";
  };
  LoopbackServer server({{"/plugin.html", "<iframe name=\"frameEditor\" src=\"/steal.html\">"
                                          "</iframe>"},
                         {"/steal.html", saved("steal")}});
  const std::string index =
      AddFile("index.html", saved("main") + "<iframe name='plugin' src='" +
                                server.Url("/plugin.html") + "'></iframe>");
  Open(index);
  ASSERT_TRUE(client->WaitFor("loaded frameEditor 200"));
  ASSERT_TRUE(client->WaitFor("loaded main 200"));
  client->Browser()->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("document_save"));
  EXPECT_TRUE(client->WaitFor("main js_message saved main"));
  const std::vector<std::string> lines = client->Lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "frameEditor js_message saved steal"),
            lines.end());
}

}  // namespace
