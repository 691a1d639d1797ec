/*
 * Drives a test page through the parts a script sees: script order, timers, the document,
 * requests, frames and messages. Files come from a map, and messages to the browser process are
 * turned into lines of text that a test can compare. Time stands still until a test advances the
 * clock, which also delivers the answers to requests, so each test checks the state before and
 * after that step. Most results are read back by evaluating a script in a frame.
 */
#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The frame must exist and have a context, for neither is checked. A throw comes back as text, so
// it shows up in the failed comparison.
std::string EvalText(CefRefPtr<CefFrame> frame, const std::string& code) {
  CefRefPtr<CefV8Value> r;
  CefRefPtr<CefV8Exception> e;
  if (!frame->GetV8Context()->Eval(code, "", 0, r, e))
    return "error: " + e->GetMessage().ToString();
  return r->IsString() ? r->GetStringValue().ToString() : "<not a string>";
}

// Both callbacks capture this and use files and sent, which are declared before page so that they
// exist before it does and are destroyed after it.
struct PageFixture : ::testing::Test {
  std::map<std::string, std::string> files;
  std::vector<std::string> sent;
  std::vector<std::string> Console() { return CefConsoleLinesForTests(page); }
  CefRefPtr<CefBrowser> page = CefCreatePageForTests(
      1, nullptr,
      [this](CefRefPtr<CefFrame> from, CefRefPtr<CefProcessMessage> m) {
        // Notes who sent a message as well as its name, for instance "mine from 11"; a message
        // without a frame is noted with "-".
        sent.push_back(m->GetName().ToString() + " from " +
                       (from ? std::to_string(from->GetIdentifier()) : "-"));
      },
      [this](const std::string& url, std::string* bytes) {
        auto it = files.find(url);
        if (it == files.end()) return false;
        *bytes = it->second;
        return true;
      });
};

TEST_F(PageFixture, ScriptsRunInOrderAndDomContentLoadedComesLast) {
  // Resolved against the frame's address, so src="lib.js" in index.html finds this entry. The tag
  // is in capitals there to show that case does not matter.
  files["kel://app/lib.js"] = "order.push('linked');";
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "kel://app/index.html", -1);
  CefLoadHtmlForTests(
      main,
      "<html><head><script>var order = ['inline'];"
      "window.addEventListener('DOMContentLoaded', function(){ order.push('loaded'); });"
      "</script><SCRIPT type=\"text/javascript\" src=\"lib.js\"></SCRIPT>"
      "<script src='missing.js'></script><script>order.push('after');</script>");
  // The linked script runs at its place between the inline ones, and the missing one is skipped
  // without stopping those after it.
  EXPECT_EQ(EvalText(main, "order.join()"), "inline,linked,after,loaded");
  ASSERT_FALSE(Console().empty());
  EXPECT_EQ(Console().back(), "Failed to load kel://app/missing.js");
}

TEST_F(PageFixture, TimersFollowTheAdvancedClock) {
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "kel://app/index.html", -1);
  // The timeout passes an extra argument, '!', on to its function. The interval clears itself once
  // the log holds more than three entries, and the third timer is cleared before it is due.
  main->ExecuteJavaScript(
      "var log = [];"
      "setTimeout(function(x){ log.push('t50' + x); }, 50, '!');"
      "var iv = setInterval(function(){ log.push('iv'); if (log.length > 3) clearInterval(iv); }, "
      "20);"
      "var gone = setTimeout(function(){ log.push('cleared'); }, 10); clearTimeout(gone);",
      "", 0);
  EXPECT_EQ(EvalText(main, "log.join()"), "");
  // At 45 ms the interval has come due at 20 and 40; the timeout waits for 50 and the cleared
  // timer leaves no entry.
  CefAdvanceClockForTests(page, 45);
  EXPECT_EQ(EvalText(main, "log.join()"), "iv,iv");
  // The timeout at 50 makes three entries and the interval at 60 the fourth, which passes the
  // limit, so the rest of the second adds nothing.
  CefAdvanceClockForTests(page, 1000);
  EXPECT_EQ(EvalText(main, "log.join()"), "iv,iv,t50!,iv") << "the interval stops itself";
}

TEST_F(PageFixture, DocumentConsoleAndArrayBufferRequests) {
  // The length is given because the first byte is a nul, which would otherwise end the string at
  // once.
  files["kel://fonts/a.bin"] = std::string("\x00\xff\x10", 3);
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "kel://app/index.html", -1);
  // The last statement throws on purpose, after both requests are sent: its error must reach the
  // console without cancelling them.
  main->ExecuteJavaScript(
      "var s = document.createElement('style'); s.innerHTML = 'x';"
      "document.getElementsByTagName('head')[0].appendChild(s);"
      "var i = document.createElement('input'); i.setAttribute('id', 'pw'); i.value = 'secret';"
      "document.body.appendChild(i);"
      "console.log('styles', document.getElementsByTagName('style').length,"
      "            document.getElementById('pw').value);"
      "var got = 'pending';"
      "var x = new XMLHttpRequest(); x.open('GET', 'kel://fonts/a.bin'); x.responseType = "
      "'arraybuffer';"
      "x.onload = function(){ var b = new Uint8Array(x.response); got = [b.length, b[0], b[1], "
      "b[2]].join(); };"
      "x.send();"
      "var y = new XMLHttpRequest(); y.open('GET', 'kel://none'); var miss = '';"
      "y.onerror = function(){ miss = 'status ' + y.status; }; y.send(); undefined.crash;",
      "", 0);
  ASSERT_GE(Console().size(), 2u);
  EXPECT_EQ(Console()[0], "styles 1 secret");
  // A search backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the engine's wording free.
  EXPECT_EQ(Console()[1].rfind("Uncaught TypeError", 0), 0u);
  EXPECT_EQ(EvalText(main, "got"), "pending") << "answers arrive through the event loop";
  // Moving the clock by nothing is enough to deliver waiting answers, with no timer involved.
  CefAdvanceClockForTests(page, 0);
  // The length, then the bytes as unsigned numbers: 0xff arrives as 255 and the leading nul is
  // kept.
  EXPECT_EQ(EvalText(main, "got"), "3,0,255,16");
  EXPECT_EQ(EvalText(main, "miss"), "status 0") << "a failed load is no answer";
}

TEST_F(PageFixture, FramesAreFoundByIdAndNameAndHaveSeparateContexts) {
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 10, "", "kel://app/index.html", -1);
  CefRefPtr<CefFrame> editor =
      CefAddFrameForTests(page, 11, "frameEditor", "kel://app/editor.html", 10);
  // An id already in use and a parent that does not exist are both refused with null, and the id
  // list below shows that neither attempt left a frame behind.
  EXPECT_FALSE(CefAddFrameForTests(page, 11, "again", "", 10));
  EXPECT_FALSE(CefAddFrameForTests(page, 12, "orphan", "", 99));
  EXPECT_EQ(page->GetMainFrame().get(), static_cast<CefFrame*>(main.get()));
  // The braces fix the argument's type, so the lookup by id is chosen and not the one by name.
  EXPECT_EQ(page->GetFrame(int64_t{11}).get(), static_cast<CefFrame*>(editor.get()));
  EXPECT_EQ(page->GetFrame(CefString("frameEditor")).get(), static_cast<CefFrame*>(editor.get()));
  EXPECT_FALSE(page->GetFrame(CefString("nope")));
  EXPECT_EQ(editor->GetParent().get(), static_cast<CefFrame*>(main.get()));
  std::vector<int64_t> ids;
  page->GetFrameIdentifiers(ids);
  EXPECT_EQ(ids, (std::vector<int64_t>{10, 11}));
  main->ExecuteJavaScript("var where = 'main';", "", 0);
  EXPECT_EQ(EvalText(editor, "typeof where"), "undefined");
  // A message sent through the page goes out as the main frame's, hence "hello from 10". The one
  // aimed at the renderer process is refused and never reaches sent.
  EXPECT_TRUE(page->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("hello")));
  EXPECT_FALSE(page->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("no")));
  EXPECT_TRUE(editor->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("mine")));
  EXPECT_EQ(sent, (std::vector<std::string>{"hello from 10", "mine from 11"}));
  editor->Cut();
  editor->Paste();
  // Edit commands are kept per frame in the order given, so the main frame's list stays empty.
  EXPECT_EQ(CefEditCommandsForTests(editor), (std::vector<std::string>{"cut", "paste"}));
  EXPECT_TRUE(CefEditCommandsForTests(main).empty());
  EXPECT_TRUE(editor->GetV8Context()->GetFrame().get() == static_cast<CefFrame*>(editor.get()));
}

}  // namespace
