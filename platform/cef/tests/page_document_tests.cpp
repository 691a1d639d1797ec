/*
 * Loads small HTML documents into a page made for tests and checks script order, nested frames and
 * the life of their script contexts. Sub-frame sources come from a map of URLs to text, so a test
 * fills the map before it loads a document that names them. Loading then runs scripts and makes
 * frames, while a handler notes contexts as they come and go. The tests read the outcome back by
 * evaluating scripts in a frame, from those notes and from the page's console lines.
 */
#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Notes each context's life as "created NAME" / "released NAME" (main is "main").
class ContextLog : public CefRenderProcessHandler {
 public:
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context>) override {
    lines.push_back("created " + Name(frame));
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context>) override {
    lines.push_back("released " + Name(frame));
  }
  // The main frame is added with an empty name, so it needs a fixed word to be recognisable in the
  // log.
  static std::string Name(CefRefPtr<CefFrame> frame) {
    return frame->IsMain() ? "main" : frame->GetName().ToString();
  }
  std::vector<std::string> lines;
};

// Tells apart a missing frame or context, a script that throws and a result that is no string, so
// an expectation can name which of them it wants. The frame called gone below relies on the first
// case.
std::string Eval(CefRefPtr<CefFrame> frame, const std::string& code) {
  CefRefPtr<CefV8Value> r;
  CefRefPtr<CefV8Exception> e;
  if (!frame || !frame->GetV8Context()) return "no context";
  if (!frame->GetV8Context()->Eval(code, "", 0, r, e))
    return "error: " + e->GetMessage().ToString();
  return r->IsString() ? r->GetStringValue().ToString() : "<not a string>";
}

struct PageDocument : ::testing::Test {
  std::map<std::string, std::string> files;
  CefRefPtr<ContextLog> log = new ContextLog();
  // The callback captures this and reads files, and the log is handed over here, so both members
  // are declared before page and exist when its initialiser runs. The 3 is the page id that
  // sub-frame ids carry.
  CefRefPtr<CefBrowser> page = CefCreatePageForTests(
      3, log.get(), nullptr, [this](const std::string& url, std::string* bytes) {
        // Looks up the whole URL exactly as resolved, so relative sources must be stored under
        // their absolute form. False means that the load failed.
        auto it = files.find(url);
        if (it == files.end()) return false;
        *bytes = it->second;
        return true;
      });
};

TEST_F(PageDocument, PartsRunInDocumentOrderWithFramesLoadedFromTheirSource) {
  // The side frame records typeof order, which is undefined there although the main document has
  // already defined order: a frame does not share its parent's globals.
  files["kel://app/side.html"] =
      "<script>var where = 'side'; parent_seen = typeof order;</script>"
      "<iframe name='deep' src='deep.html'></iframe>";
  files["kel://app/deep.html"] = "<script>var where = 'deep';</script>";
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "kel://app/index.html", -1);
  CefLoadHtmlForTests(main,
                      "<!-- <script>order.push('comment');</script> -->"
                      "<script>var order = [];"
                      "addEventListener('DOMContentLoaded', function () { order.push('loaded'); });"
                      "</script><input id='pw' value=\"s3cret\">"
                      "<script>order.push(document.getElementById('pw').value);</script>"
                      "<iframe name=\"side\" src=\"side.html\"></iframe>"
                      "<iframe name='gone' src='missing.html'></iframe>"
                      "<script>order.push(String(document.getElementById('nothing')));</script>");
  // The commented-out script adds nothing, the input's value is readable as soon as its tag has
  // passed, an unknown id gives null, and the listener registered first still runs last.
  EXPECT_EQ(Eval(main, "order.join()"), "s3cret,null,loaded");

  std::vector<CefString> names;
  page->GetFrameNames(names);
  // The list is depth-first: deep, which side frames, comes before gone, which the main document
  // names later.
  EXPECT_EQ(names, (std::vector<CefString>{"", "side", "deep", "gone"}));
  CefRefPtr<CefFrame> side = page->GetFrame(CefString("side"));
  CefRefPtr<CefFrame> deep = page->GetFrame(CefString("deep"));
  ASSERT_TRUE(side && deep);
  EXPECT_EQ(side->GetURL(), CefString("kel://app/side.html"));
  EXPECT_EQ(side->GetIdentifier() >> 32, 3) << "sub-frame ids carry the page id";
  EXPECT_EQ(deep->GetParent(), side);
  EXPECT_EQ(Eval(side, "where + ' ' + parent_seen"), "side undefined");
  EXPECT_EQ(Eval(deep, "where"), "deep");
  // A frame whose source fails to load stays in the page's list but has no script context; the
  // console line below holds the resolved address.
  EXPECT_EQ(Eval(page->GetFrame(CefString("gone")), "1"), "no context");
  EXPECT_EQ(CefConsoleLinesForTests(page).back(), "Failed to load kel://app/missing.html");
}

TEST_F(PageDocument, ANewDocumentReleasesSubFramesThenRenewsTheContext) {
  files["kel://app/a.html"] =
      "<iframe name='inner' src='b.html'></iframe><script>var a = 1;</script>";
  files["kel://app/b.html"] = "<script>var b = 1;</script>";
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "kel://app/start.html", -1);
  main->LoadURL("kel://app/a.html");
  // Leaves a global in the first document's context so that the second load can show it is gone.
  main->ExecuteJavaScript("var old = 1;", "", 0);
  main->LoadURL("kel://app/a.html");
  // Adding the main frame creates its first context and the first load replaces it. The second
  // load releases inner before main, so a child's context never outlives its parent's here.
  EXPECT_EQ(log->lines, (std::vector<std::string>{
                            "created main", "released main", "created main", "created inner",
                            "released inner", "released main", "created main", "created inner"}));
  EXPECT_EQ(page->GetFrameCount(), 2u) << "the old inner frame left the page";
  EXPECT_EQ(Eval(main, "typeof old + ' ' + a"), "undefined 1");
}

TEST_F(PageDocument, APageThatFramesItselfStopsAtTheNestingLimit) {
  files["kel://app/self.html"] = "<script>var x = 1;</script><iframe name='me' src='self.html'>";
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "kel://app/self.html", -1);
  // The document is given directly and is also in the map, so each nested frame finds the same
  // source and frames itself again. The limit ends this with a console line after eight levels, 1
  // + 8 = 9 frames.
  CefLoadHtmlForTests(main, files["kel://app/self.html"]);
  EXPECT_EQ(page->GetFrameCount(), 9u) << "the main frame and eight nested frames";
  EXPECT_EQ(CefConsoleLinesForTests(page).back(), "Frame not made: the page has too many frames");
}

}  // namespace
