#include <cef/cef_app.h>
#include <cef/cef_client.h>
#include <cef/cef_stream_resource_handler.h>

#include <cef/test/cef_test_harness.h>

#include "line_log.h"
#include <gtest/gtest.h>
#include <win/winuser.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>
#include <tessel/StringExt.h>


#include <kel_test/LoopbackServer.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Records every callback as one line; each must come on the UI thread.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDisplayHandler,
                        public LineLog {
 public:
  // One object is both the client and its three handlers, so the callbacks of all of them land in
  // one log and their relative order can be compared.
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    {
      // The browser is stored before "created" is noted, so a test woken by that line or a later
      // one finds the pointer set. The guard ends before Note because lock is a std::mutex, which
      // a thread must not take twice.
      std::lock_guard<std::mutex> guard(lock);
      browser = b;
    }
    Note("created");
  }
  bool DoClose(CefRefPtr<CefBrowser>) override {
    Note("do-close");
    // Returning false lets CEF carry on with the normal close, which ends in OnBeforeClose; true
    // would tell it that the application closes the window itself.
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    Note("closed");
    std::lock_guard<std::mutex> guard(lock);
    // Gives up the client's reference to the browser. A test that still wants to question the
    // closed browser has to hold a reference of its own, taken before closing.
    browser = nullptr;
  }
  void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                       const CefString& url) override {
    // The " main" suffix keeps a main frame's address change apart from that of a subframe showing
    // the same URL, since tests compare whole lines.
    Note("address " + url.ToString() + (frame->IsMain() ? " main" : ""));
  }
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) override {
    Note("start " + frame->GetURL().ToString());
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    Note("loaded " + frame->GetURL().ToString() + " " + std::to_string(status));
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code, const CefString& text,
                   const CefString& url) override {
    // A missing file, for instance, gives "error -6 ERR_FILE_NOT_FOUND " followed by its URL; the
    // frame is not part of the line.
    Note("error " + std::to_string(code) + " " + text.ToString() + " " + url.ToString());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // A message from another kind of process is reported as not handled and leaves no trace in the
    // log or in messages.
    if (source != PID_RENDERER) return false;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Stored before its line is noted: once a test has seen "message described", that message
      // can already be read from the vector.
      messages.push_back(message);
    }
    Note("message " + message->GetName().ToString());
    return true;
  }

  void Note(const std::string& line) {
    // The flag is never reset, so a single callback on a wrong thread is still visible when the
    // test checks it at the end.
    if (!CefCurrentlyOn(TID_UI)) offUiThread = true;
    NoteLine(line);
  }

  // Guarded by lock, in order of arrival; tests take the lock before they index into it.
  std::vector<CefRefPtr<CefProcessMessage>> messages;
  // Set from OnAfterCreated until OnBeforeClose. Tests copy it after waiting for a line that comes
  // later than "created", and assert that it is not null.
  CefRefPtr<CefBrowser> browser;
  bool offUiThread = false;
};

// Pages of the tests, served from a folder of their own over file://.
class PageFolder {
 public:
  PageFolder() : root_(folder_.Path()) {}
  std::string Add(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the URL is handed out. Binary mode keeps bytes such as 0x00 and 0xff as they are. A
    // name with a folder in it needs that folder to exist already.
    std::ofstream(root_ / name, std::ios::binary) << text;
    return Url(name);
  }
  std::string Url(const std::string& name) const { return "file://" + (root_ / name).string(); }

 private:
  // Must stay declared before root_: members are initialized in declaration order, and root_ is
  // read from this folder's path.
  kel_test::TempFolder folder_{"kel-cef-pages"};
  fs::path root_;
};

CefSettings BrowserSettings() {
  CefSettings settings;
  settings.no_sandbox = 1;
  // CEF runs its UI thread itself, so the test thread may block in a wait while callbacks keep
  // coming. With the loop on the test thread, such a wait would hold up the very callback it waits
  // for.
  settings.multi_threaded_message_loop = 1;
  // The renderer process is started from this program; it is the side that answers messages such
  // as "echo", "describe" and "make_frames".
  settings.browser_subprocess_path = CEF_TEST_RENDERER;
  return settings;
}

// Follows one browser from creation to shutdown: the callback order of its first load, its native
// window, messages in both directions, a second load, and a close that is asked for twice but
// reported once.
TEST(Browser, LivesInItsRendererLoadsCarriesMessagesAndClosesOnce) {
  PageFolder pages;
  const std::string one = pages.Add("one.html", "<p>one</p>");
  const std::string two = pages.Add("two.html", "<p>two</p>");
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<RecordingClient> client = new RecordingClient();
  CefWindowInfo window;
  window.SetAsChild(reinterpret_cast<HWND>(0x10), 0, 0, 640, 480);
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(window, client.get(), one, CefBrowserSettings(), nullptr));
  // The whole returned log is compared, not just its last line, so an additional callback or a
  // different order before the end of the load fails here.
  EXPECT_EQ(client->WaitFor("loaded " + one + " 200"),
            (std::vector<std::string>{"created", "address " + one + " main", "start " + one,
                                      "loaded " + one + " 200"}));
  CefRefPtr<CefBrowser> browser = client->browser;
  ASSERT_TRUE(browser);
  // The browser's own window, a child of the window it was made in.
  HWND own = browser->GetHost()->GetWindowHandle();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(GetParent(own), reinterpret_cast<HWND>(0x10));
  RECT rect{};
  EXPECT_TRUE(GetWindowRect(own, &rect));
  EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<LONG>({0, 0, 640, 480}));
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  EXPECT_EQ(browser->GetFrame(main->GetIdentifier()), main);
  // With a single frame, the next identifier belongs to nobody, and the lookup has to give null
  // rather than the main frame.
  EXPECT_FALSE(browser->GetFrame(main->GetIdentifier() + 1));
  std::vector<CefString> names;
  browser->GetFrameNames(names);
  // The main frame has no name but is still listed, so a page without subframes yields one empty
  // string, not an empty list.
  EXPECT_EQ(names, std::vector<CefString>{CefString()});

  // Every argument kind crosses both ways; the renderer sees the same ids and url.
  CefRefPtr<CefProcessMessage> echo = CefProcessMessage::Create("echo");
  // The two escaped bytes are the UTF-8 form of é, which shows that text survives the conversions;
  // the escape ends at the "x" because that is not a hex digit. Likewise -7 checks the sign, and
  // 0.125 is exact in binary, so it can be compared with plain equality.
  echo->GetArgumentList()->SetString(0, "t\xc3\xa9xt");
  echo->GetArgumentList()->SetInt(1, -7);
  echo->GetArgumentList()->SetBool(2, true);
  echo->GetArgumentList()->SetDouble(3, 0.125);
  // The browser process cannot send to itself: the call returns false, and the same message object
  // is then sent to the renderer.
  EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, echo));
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, echo));
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("describe")));
  // The answers come back in the order of the requests, so once "described" is here the answer to
  // "echo" is too, as messages[0].
  client->WaitFor("message described");
  {
    std::lock_guard<std::mutex> guard(client->lock);
    ASSERT_EQ(client->messages.size(), 2u);
    CefRefPtr<CefListValue> args = client->messages[0]->GetArgumentList();
    EXPECT_EQ(args->GetString(0).ToString(), "t\xc3\xa9xt");
    EXPECT_EQ(args->GetInt(1), -7);
    EXPECT_TRUE(args->GetBool(2));
    EXPECT_EQ(args->GetDouble(3), 0.125);
    // The answer to "describe" holds what the renderer knows: browser identifier, main frame
    // identifier and the page's URL, which have to match the browser process's own values.
    args = client->messages[1]->GetArgumentList();
    EXPECT_EQ(args->GetInt(0), browser->GetIdentifier());
    EXPECT_EQ(args->GetInt(1), main->GetIdentifier());
    EXPECT_EQ(args->GetString(2), CefString(one));
  }

  main->LoadURL(two);
  client->WaitFor("loaded " + two + " 200");
  EXPECT_EQ(main->GetURL(), CefString(two));

  browser->GetHost()->CloseBrowser(false);
  browser->GetHost()->CloseBrowser(true);  // already closing: nothing more
  std::vector<std::string> lines = client->WaitFor("closed");
  CefShutdown();
  // The last two lines must be the close pair. Together with the count of "closed" below, this
  // shows that the second, forced CloseBrowser added nothing.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"do-close", "closed"}));
  // Counted after CefShutdown on the client's own log rather than on the copy taken at "closed",
  // so that a later second "closed" would be counted too.
  EXPECT_EQ(std::count(client->lines.begin(), client->lines.end(), "closed"), 1);
  EXPECT_FALSE(client->offUiThread);
  // The test's reference keeps the browser object alive after its close; sending through it must
  // fail with false.
  EXPECT_FALSE(browser->SendProcessMessage(PID_RENDERER, echo)) << "its renderer is gone";
  EXPECT_FALSE(IsWindow(own)) << "its window went with it";
}

// Records the loading states too.
class StateRecordingClient : public RecordingClient {
 public:
  // Yields lines such as "state loading", "state idle back" or "state idle back forward". Since
  // lines are matched whole, "state idle back" means that going back is possible and going forward
  // is not.
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool canGoBack,
                            bool canGoForward) override {
    Note(std::string("state ") + (isLoading ? "loading" : "idle") + (canGoBack ? " back" : "") +
         (canGoForward ? " forward" : ""));
  }
  // Waits until the line has been seen count times.
  void WaitCount(const std::string& line, long count) {
    // Going back or reloading logs the same text again, so waiting for a line to exist would be
    // met by the earlier load; counting tells them apart. The condition is tested before the first
    // sleep, so lines already logged count. There is no time limit.
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return std::count(lines.begin(), lines.end(), line) >= count; });
  }
};

// Walks through the history with two pages, then checks how searches are recorded and how the
// developer tools' browser is tied to the one it inspects.
TEST(Browser, KeepsItsHistoryRecordsFindsAndOpensDeveloperToolsThatGoWithIt) {
  PageFolder pages;
  const std::string one = pages.Add("one.html", "<p>one</p>");
  const std::string two = pages.Add("two.html", "<p>two</p>");
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<StateRecordingClient> client = new StateRecordingClient();
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), one,
                                            CefBrowserSettings(), nullptr));
  client->WaitFor("loaded " + one + " 200");
  CefRefPtr<CefBrowser> browser = client->browser;
  ASSERT_TRUE(browser);
  EXPECT_FALSE(browser->CanGoBack());
  browser->GetMainFrame()->LoadURL(two);
  client->WaitFor("loaded " + two + " 200");
  // The counts used from here on are totals since the browser was made. "state idle back" comes
  // once after this load, again after GoForward and a third time after the last LoadURL; "state
  // idle forward" comes after GoBack and again after Reload.
  client->WaitCount("state idle back", 1);
  EXPECT_TRUE(browser->CanGoBack());
  EXPECT_FALSE(browser->CanGoForward());

  browser->GoBack();
  // Page one was loaded once at the start, so its second "loaded" line is the one from GoBack; the
  // reload makes it three and the final LoadURL four.
  client->WaitCount("loaded " + one + " 200", 2);
  client->WaitCount("state idle forward", 1);
  EXPECT_EQ(browser->GetMainFrame()->GetURL(), CefString(one));
  browser->Reload();
  client->WaitCount("loaded " + one + " 200", 3);
  client->WaitCount("state idle forward", 2);
  EXPECT_TRUE(browser->CanGoForward()) << "a reload keeps the entries ahead";
  browser->GoForward();
  client->WaitCount("loaded " + two + " 200", 2);
  browser->GoForward();  // nothing ahead: nothing happens
  browser->GetMainFrame()->LoadURL(one);
  client->WaitCount("loaded " + one + " 200", 4);
  client->WaitCount("state idle back", 3);
  // A fresh navigation replaces the entries ahead, unlike the reload above, which kept them.
  EXPECT_FALSE(browser->CanGoForward());

  browser->GetHost()->Find(0, "needle", true, false, false);
  browser->GetHost()->StopFinding(true);
  // The arguments come back in call order: identifier 0, the text, forward true, match case false,
  // find next false; then StopFinding with its clear flag set.
  EXPECT_EQ(CefFindRequestsForTests(browser),
            (std::vector<std::string>{"find 0 'needle' forward=1 case=0 next=0", "stop clear=1"}));

  // The tools get a browser of their own, made with what the caller gave.
  CefRefPtr<StateRecordingClient> tools = new StateRecordingClient();
  CefWindowInfo toolsWindow;
  toolsWindow.SetAsChild(reinterpret_cast<HWND>(0x20), 0, 0, 0, 0);
  browser->GetHost()->ShowDevTools(toolsWindow, tools.get(), CefBrowserSettings(), CefPoint());
  tools->WaitFor("created");
  // No " back" or " forward" suffix: the tools' browser has loaded a single page and so has no
  // history to move in.
  std::vector<std::string> lines = tools->WaitFor("state idle");
  CefRefPtr<CefBrowser> toolsBrowser = tools->browser;
  ASSERT_TRUE(toolsBrowser);
  EXPECT_EQ(GetParent(toolsBrowser->GetHost()->GetWindowHandle()), reinterpret_cast<HWND>(0x20));
  // rfind with position 0 can match at the very start only, so a result of 0 means that the URL
  // begins with this prefix.
  EXPECT_EQ(toolsBrowser->GetMainFrame()->GetURL().ToString().rfind("data:text/html,", 0), 0u);
  browser->GetHost()->ShowDevTools(toolsWindow, new StateRecordingClient(), CefBrowserSettings(),
                                   CefPoint());  // open: only focused

  // Closing the inspected browser closes its tools.
  browser->GetHost()->CloseBrowser(false);
  client->WaitFor("closed");
  tools->WaitFor("closed");
  CefShutdown();
  EXPECT_EQ(std::count(tools->lines.begin(), tools->lines.end(), "created"), 1)
      << "a second call made no second browser";
}

// Also records, for each message, the name of the frame it came from ("-" for none),
// and keeps that frame.
class FrameRecordingClient : public RecordingClient {
 public:
  // Takes the overload that also gets the frame. It stores the sender, notes a "from" line and
  // then calls the base method for the "message" line and the message itself. So "from left: ran
  // left mark" is a script in frame left, "from : ran main" the unnamed main frame, and "from -:
  // untagged" a message without a frame.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // A message without arguments adds nothing to the line, not even a space; otherwise the first
    // argument is appended as text and further ones are ignored.
    std::string text = message->GetArgumentList()->GetSize()
                           ? " " + message->GetArgumentList()->GetString(0).ToString()
                           : "";
    {
      std::lock_guard<std::mutex> guard(lock);
      senders.push_back(frame);
    }
    Note("from " + (frame ? frame->GetName().ToString() : std::string("-")) + ": " +
         message->GetName().ToString() + text);
    // Called explicitly on the base class, whose three-argument overload stores the message. A
    // test waiting for a "message" line can therefore count on the sender and the "from" line
    // being there already.
    return RecordingClient::OnProcessMessageReceived(b, source, message);
  }
  // Guarded by lock, one entry for each message, null where no frame was given. The references
  // keep the frames available for identity checks.
  std::vector<CefRefPtr<CefFrame>> senders;
};

// The renderer builds a frame "left" in the page and a frame "inner" inside it. The test checks
// that the browser process has the same tree, that scripts run in the frame they are sent to, and
// that messages name their sender.
TEST(Browser, KnowsTheRendererFramesRunsScriptInThemAndTellsWhichFrameSent) {
  PageFolder pages;
  const std::string page = pages.Add("page.html", "<p>page</p>");
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<FrameRecordingClient> client = new FrameRecordingClient();
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), page,
                                            CefBrowserSettings(), nullptr));
  client->WaitFor("loaded " + page + " 200");
  CefRefPtr<CefBrowser> browser = client->browser;
  ASSERT_TRUE(browser);
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("make_frames")));
  client->WaitFor("message frames_made");

  ASSERT_EQ(browser->GetFrameCount(), 3u);
  std::vector<CefString> names;
  browser->GetFrameNames(names);
  // Parents come before their children: the unnamed main frame, then "left", then "inner". The
  // identifiers below must be in the same order.
  EXPECT_EQ(names, (std::vector<CefString>{"", "left", "inner"}));
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  CefRefPtr<CefFrame> left = browser->GetFrame(CefString("left"));
  CefRefPtr<CefFrame> inner = browser->GetFrame(CefString("inner"));
  ASSERT_TRUE(left && inner);
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  EXPECT_EQ(ids, (std::vector<int64_t>{main->GetIdentifier(), left->GetIdentifier(),
                                       inner->GetIdentifier()}));
  EXPECT_EQ(browser->GetFrame(inner->GetIdentifier()), inner);
  EXPECT_FALSE(browser->GetFrame(CefString("nowhere")));
  EXPECT_EQ(inner->GetParent(), left);
  EXPECT_EQ(left->GetParent(), main);
  EXPECT_FALSE(main->GetParent());
  EXPECT_FALSE(inner->IsMain());
  EXPECT_EQ(inner->GetURL(), CefString("https://a.example/inner"));
  EXPECT_TRUE(inner->GetBrowser()->IsSame(browser));
  EXPECT_FALSE(main->GetV8Context()) << "no script contexts in the browser process";

  // Each frame has its own context; script sent to a frame runs there, and what it
  // sends arrives with the browser's own record of that frame.
  left->ExecuteJavaScript("var mark = 'left mark';", "https://a.example/left", 1);
  // Sent after "left" has defined mark. typeof on an unknown name gives "undefined" instead of
  // throwing, so the frame still answers, and its answer shows that it does not share the globals
  // of "left".
  inner->ExecuteJavaScript("sendToBrowser('ran', typeof mark);", "", 0);
  left->ExecuteJavaScript("sendToBrowser('ran', mark);", "", 0);
  main->ExecuteJavaScript("sendToBrowser('ran', 'main');", "", 0);
  // One listener sits on the document and one on the window, so the edit events must reach both
  // targets.
  left->ExecuteJavaScript(
      "document.addEventListener('cut', function () { sendToBrowser('edit', 'cut'); });"
      "window.addEventListener('paste', function () { sendToBrowser('edit', 'paste'); });",
      "", 0);
  left->Cut();
  inner->Copy();  // nobody listens there
  left->Paste();
  ASSERT_TRUE(
      browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("send_untagged")));
  // This message was asked for last, so when its line is here, those of the scripts and edit
  // commands before it are in the log as well.
  std::vector<std::string> lines = client->WaitFor("from -: untagged");
  std::vector<std::string> from;
  for (const std::string& line : lines)
    if (line.rfind("from ", 0) == 0) from.push_back(line);
  // The full list of senders is compared. Copy on "inner" leaves no line, as that frame has no
  // listener, and the "message" lines were filtered out by their prefix.
  EXPECT_EQ(from, (std::vector<std::string>{"from : frames_made", "from inner: ran undefined",
                                            "from left: ran left mark", "from : ran main",
                                            "from left: edit cut", "from left: edit paste",
                                            "from -: untagged"}));
  {
    std::lock_guard<std::mutex> guard(client->lock);
    ASSERT_EQ(client->senders.size(), 7u);
    EXPECT_EQ(client->senders[0], main) << "outside script the main frame sends";
    EXPECT_EQ(client->senders[1], inner);
    EXPECT_EQ(client->senders[2], left);
  }

  browser->GetHost()->CloseBrowser(true);
  client->WaitFor("closed");
  // The test's references outlive the browser: after "closed" the frame object can still be
  // called, but it is no longer valid and has no browser.
  EXPECT_FALSE(inner->IsValid());
  EXPECT_FALSE(inner->GetBrowser());
  inner->ExecuteJavaScript("sendToBrowser('late', '');", "", 0);  // nowhere to go; no harm
  CefShutdown();
}

// The document, its linked scripts, its frame elements and its requests are all
// loaded by the browser process; every frame's load is heard, a failed one as an
// error.
TEST(Browser, LoadsDocumentsScriptsFramesAndRequestsThroughTheBrowserProcess) {
  PageFolder pages;
  pages.Add("lib.js", "var libValue = 'from lib';");
  // The length is given explicitly because the first byte is zero: built from the literal alone,
  // the string would end there and be empty. The page must report these bytes as "200:3,0,255,7",
  // meaning status, length and the three values.
  pages.Add("data.bin", std::string("\x00\xff\x07", 3));
  pages.Add("a.html",
            "<script>var x = new XMLHttpRequest(); x.open('GET', 'data.bin');"
            "x.responseType = 'arraybuffer'; x.onload = function () {"
            "  var b = new Uint8Array(x.response);"
            "  sendToBrowser('xhr', x.status + ':' + [b.length, b[0], b[1], b[2]].join()); };"
            "x.send();</script>");
  fs::create_directories(fs::path(pages.Url("sub").substr(7)));
  const std::string b = pages.Add(
      "sub/b.html",
      "<script>addEventListener('DOMContentLoaded', function () { sendToBrowser('b', 'ready'); });"
      "</script>");
  // The first inline script needs libValue, so it works only if the linked script has run before
  // it. The last one stands after both iframes and so marks the end of the parser's work on the
  // main document.
  const std::string index =
      pages.Add("index.html",
                "<script src=\"lib.js\"></script><script>sendToBrowser('main', libValue);</script>"
                "<iframe name=\"a\" src=\"a.html\"></iframe><iframe name='b' src='sub/b.html'>"
                "</iframe><script>sendToBrowser('main', 'last');</script>");
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<FrameRecordingClient> client = new FrameRecordingClient();
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), index,
                                            CefBrowserSettings(), nullptr));
  // The two frames load independently of each other, so their lines have no fixed order and are
  // waited for one by one instead of comparing the whole log.
  client->WaitFor("from a: xhr 200:3,0,255,7");
  client->WaitFor("from b: b ready");
  client->WaitFor("loaded " + pages.Url("a.html") + " 200");
  std::vector<std::string> lines = client->WaitFor("loaded " + b + " 200");
  // Gives a line's position in the log. A line that is not there gets lines.size(), greater than
  // any real position, so it cannot pass as the earlier side of a comparison.
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(at("from : main from lib"), at("from : main last"));
  EXPECT_LT(at("start " + index), at("from : main from lib"));
  EXPECT_LT(at("from : main last"), at("loaded " + index + " 200"));

  CefRefPtr<CefBrowser> browser = client->browser;
  ASSERT_TRUE(browser);
  std::vector<CefString> names;
  browser->GetFrameNames(names);
  EXPECT_EQ(names, (std::vector<CefString>{"", "a", "b"}));
  CefRefPtr<CefFrame> frameB = browser->GetFrame(CefString("b"));
  ASSERT_TRUE(frameB);
  EXPECT_EQ(frameB->GetURL(), CefString(b));
  EXPECT_EQ(frameB->GetParent(), browser->GetMainFrame());

  const std::string missing = pages.Url("missing.html");
  frameB->LoadURL(missing);
  // A load that fails in a subframe is reported as an error with its URL; the checks below make
  // sure that it was neither announced as started nor reported as loaded.
  lines = client->WaitFor("error -6 ERR_FILE_NOT_FOUND " + missing);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "loaded " + missing + " 200"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "start " + missing), 0);

  browser->GetHost()->CloseBrowser(true);
  client->WaitFor("closed");
  CefShutdown();
}

// A document redirected to another origin belongs to that origin: the frame's
// address on both sides is the final one (relative loads resolve against it).
TEST(Browser, ARedirectedDocumentTakesItsFinalAddress) {
  kel_test::LoopbackServer server([](int fd, const std::string& request, const std::atomic<bool>&) {
    const size_t host = request.find("Host: ");
    const std::string hostText =
        host == std::string::npos ? "" : request.substr(host + 6, request.find('\r', host) - host - 6);
    std::string body;
    if (request.find("GET /go ") == 0) {
      const std::string port = hostText.substr(std::min(hostText.find(':'), hostText.size()));
      // Sends the browser to the same server under the name localhost. The port is the same, but
      // another host name makes it another origin.
      kel_test::LoopbackServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: http://localhost" + port +
                                            "/page.html\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    if (request.find("GET /page.html ") == 0)
      body = "<script>var x = new XMLHttpRequest(); x.open('GET', 'data.txt');"
             "x.onload = function () { sendToBrowser('data', x.responseText); }; x.send();"
             "</script>";
    // Answers with the host the request was addressed to. As the page asks for "data.txt" by a
    // relative URL, the answer shows which origin that URL was resolved against.
    if (request.find("GET /data.txt ") == 0) body = hostText;
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                      "Content-Length: " + std::to_string(body.size()) +
                                      "\r\n\r\n" + body);
  });
  const std::string start = server.Url("/go");
  const std::string final = server.Url("/page.html", "localhost");
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<FrameRecordingClient> client = new FrameRecordingClient();
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), start,
                                            CefBrowserSettings(), nullptr));
  std::vector<std::string> lines = client->WaitFor("loaded " + final + " 200");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "address " + final + " main"), lines.end());
  // "localhost" here means that the relative load used the final address; had it used the address
  // before the redirect, the line would hold the first host.
  client->WaitFor("from : data localhost:" + std::to_string(server.port()));
  CefRefPtr<CefBrowser> browser = client->browser;
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->GetMainFrame()->GetURL(), CefString(final));
  browser->GetHost()->CloseBrowser(true);
  client->WaitFor("closed");
  CefShutdown();
}

// Serves answers by path; "headers" go in front of the body.
class PathServer {
 public:
  struct Answer {
    // headers is placed directly before Content-Length, so each header in it must bring its own
    // "\r\n"; an empty string adds none.
    std::string headers, body;
  };
  explicit PathServer(std::function<Answer(const std::string& path)> answer)
      : answer_(std::move(answer)),
        server_([this](int fd, const std::string& request, const std::atomic<bool>&) {
          // Cuts the path out of the request line, starting after the four characters of "GET ".
          // For "GET /star.txt HTTP/1.1" the next space is at 13, which gives nine characters,
          // "/star.txt". The server's callback keeps this object's address, so a PathServer has to
          // stay where it was built.
          const Answer answer = answer_(request.substr(4, request.find(' ', 4) - 4));
          kel_test::LoopbackServer::Send(
              fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + answer.headers +
                      "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" +
                      answer.body);
        }) {}
  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  // Declared before server_ so that it is ready when the server starts calling it, and destroyed
  // after it.
  std::function<Answer(const std::string& path)> answer_;
  kel_test::LoopbackServer server_;
};

// A page's scripts read answers of other origins only where those allow it, while
// scripts and frames of other origins still load; a frame of another origin cannot
// reach its parent's scripts.
TEST(Browser, ScriptsReadOtherOriginsOnlyWhereAllowedAndFramesStayApart) {
  // The two servers need each other: the page's text holds the other server's URLs, while
  // "named.txt" must name the page's port. So the other server starts first and this is filled in
  // later; it is atomic because a server callback reads it.
  std::atomic<int> pagePort{0};
  PathServer other([&](const std::string& path) -> PathServer::Answer {
    const std::string allow = "Access-Control-Allow-Origin: ";
    if (path == "/closed.txt") return {"", "closed"};
    if (path == "/star.txt") return {allow + "*\r\n", "star"};
    if (path == "/named.txt")
      return {allow + "http://127.0.0.1:" + std::to_string(pagePort) + "\r\n", "named"};
    if (path == "/other.txt") return {allow + "http://elsewhere.example\r\n", "other"};
    if (path == "/lib.js") return {"", "var libValue = 'lib';"};
    // Reaching into a parent or top window of another origin throws, which the script turns into
    // "blocked"; if access were possible, the line would hold "main secret" instead.
    if (path == "/frame.html")
      return {"", "<script>var r; try { r = String(parent.secret); } catch (e) { r = 'blocked'; }"
                  "sendToBrowser('parent', r);"
                  "try { r = String(top.secret); } catch (e) { r = 'blocked'; }"
                  "sendToBrowser('top', r);</script>"};
    return {"", "missing"};
  });
  // Reports "read " and the text when the answer may be read, and "refused" when the request ends
  // in an error, so either outcome yields a line to wait for.
  const std::string ask =
      "function ask(name, url) { var x = new XMLHttpRequest(); x.open('GET', url);"
      "  x.onload = function () { sendToBrowser(name, 'read ' + x.responseText); };"
      "  x.onerror = function () { sendToBrowser(name, 'refused'); }; x.send(); }";
  std::string script = ask + ";window.secret = 'main secret';ask('same', '/own.txt');";
  for (const char* name : {"closed", "star", "named", "other"})
    script += "ask('" + std::string(name) + "', '" + other.Url("/" + std::string(name) + ".txt") + "');";
  // The library comes from the other origin without an allowing header and must still run: a
  // script element may load what XMLHttpRequest may not read.
  const std::string body = "<script>" + script + "</script><script src='" + other.Url("/lib.js") +
                           "'></script><script>sendToBrowser('script', libValue);</script>"
                           "<iframe name='f' src='" + other.Url("/frame.html") + "'></iframe>";
  PathServer page([&](const std::string& path) -> PathServer::Answer {
    return path == "/own.txt" ? PathServer::Answer{"", "own"} : PathServer::Answer{"", body};
  });
  const std::string pageUrl = page.Url("/page.html");
  // stoi stops at the first character that is not a digit, so "8080/page.html" gives 8080. This
  // has to happen before the browser is made, as the page asks for "named.txt" while it loads.
  pagePort = std::stoi(pageUrl.substr(pageUrl.rfind(':') + 1));
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<FrameRecordingClient> client = new FrameRecordingClient();
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), pageUrl,
                                            CefBrowserSettings(), nullptr));
  // The requests run side by side and may finish in any order, hence a separate wait for each
  // line. Only the star and the page's own origin open an answer; no header or another origin's
  // name leads to "refused".
  client->WaitFor("from : same read own");
  client->WaitFor("from : closed refused");
  client->WaitFor("from : star read star");
  client->WaitFor("from : named read named");
  client->WaitFor("from : other refused");
  client->WaitFor("from : script lib");
  client->WaitFor("from f: parent blocked");
  client->WaitFor("from f: top blocked");
  client->browser->GetHost()->CloseBrowser(true);
  client->WaitFor("closed");
  CefShutdown();
}

// Bytes of a string, read once.
class StringReadHandler : public CefReadHandler {
 public:
  explicit StringReadHandler(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* ptr, size_t size, size_t n) override {
    // Follows fread: size is the item size, n the number of items, and the result counts whole
    // items. With 25 bytes left, size 10 and n 4, min(40, 25) / 10 gives 2, so 20 bytes are copied
    // and 5 remain. A size of 0 gives 0 instead of dividing by zero.
    const size_t count = std::min(size * n, bytes_.size() - at_) / (size ? size : 1);
    std::copy_n(bytes_.data() + at_, count * size, static_cast<char*>(ptr));
    at_ += count * size;
    return count;
  }
  // Reports failure, since the bytes cannot be rewound; each answer therefore needs a new handler.
  int Seek(int64_t, int) override { return -1; }
  int64_t Tell() override { return static_cast<int64_t>(at_); }
  int Eof() override { return at_ == bytes_.size(); }
  // The bytes are in memory already, so a read never has to wait.
  bool MayBlock() override { return false; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// Answers the page's loads of "served.js" itself, on the IO thread; leaves the rest.
class ServingClient : public FrameRecordingClient, public CefRequestHandler {
 public:
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                   CefRefPtr<CefRequest> request) override {
    if (!CefCurrentlyOn(TID_IO)) offIoThread = true;
    const std::string url = request->GetURL().ToString();
    // "/served.js" has ten characters. The size is tested first because size() - 10 is unsigned
    // and would wrap around for a shorter URL. Returning null leaves the load to the browser's
    // usual handling.
    if (url.size() < 10 || url.compare(url.size() - 10, 10, "/served.js") != 0) return nullptr;
    return new CefStreamResourceHandler(
        "application/javascript",
        CefStreamReader::CreateForHandler(new StringReadHandler("var served = 'by client';")));
  }
  // Atomic because it is written in GetResourceHandler on a CEF thread and read by the test thread
  // while the framework is still running.
  std::atomic<bool> offIoThread{false};
};

// The folder gets lib.js but no served.js, so the page can print both values only if the client
// answered the one load and let the other go to disk.
TEST(Browser, TheClientMayAnswerAPageLoadItself) {
  PageFolder pages;
  pages.Add("lib.js", "var libValue = 'from disk';");
  const std::string index = pages.Add(
      "index.html",
      "<script src=\"served.js\"></script><script src=\"lib.js\"></script>"
      "<script>sendToBrowser('main', served + ', ' + libValue);</script>");
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<ServingClient> client = new ServingClient();
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), index,
                                            CefBrowserSettings(), nullptr));
  client->WaitFor("from : main by client, from disk");
  EXPECT_FALSE(client->offIoThread);
  client->browser->GetHost()->CloseBrowser(true);
  client->WaitFor("closed");
  CefShutdown();
}

// Every byte of the text's UTF-8 outside the unreserved characters as %XX.
std::string PercentEncoded(const std::wstring& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because isalnum must not be given a negative value and because c
  // >> 4 is used as an index.
  for (unsigned char c : NSStringExt::WideToUtf8(text)) {
    // strchr also finds the terminating zero of its string, so without the c != 0 test a NUL byte
    // would count as unreserved and go into the URL raw.
    if (std::isalnum(c) || (c != 0 && std::strchr("-._~", c))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: é is C3 A9 in UTF-8, and 0xC3 gives index 12 and then 3, so the result is
      // "%C3%A9".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The page sends its address, the text of its query ("?q=") and fragment decoded (as code
// points in hex), and then "done" whatever happened.
const char kAddressPage[] = R"(<script>
function hex(s) {
  var out = [];
  for (var i = 0; i < s.length; ++i) {
    var c = s.charCodeAt(i), d = s.charCodeAt(i + 1);
    if (c >= 0xD800 && c < 0xDC00 && d >= 0xDC00 && d < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      ++i;
    }
    out.push(c.toString(16));
  }
  return out.length ? out.join(' ') + ' ' : '';
}
try {
  var href = location.href, q = href.indexOf('?q='), h = href.indexOf('#');
  sendToBrowser('href', href);
  sendToBrowser('query', hex(decodeURIComponent(
      q < 0 ? '' : href.substring(q + 3, h < 0 ? href.length : h))));
  sendToBrowser('fragment', hex(decodeURIComponent(h < 0 ? '' : href.substring(h + 1))));
} finally {
  sendToBrowser('done', 'ok');
}
</script>)";

// A page address holding each hostile text, percent-encoded in its query and fragment, reaches
// the page and the host's callbacks (address, load, the frame's URL) unchanged.
TEST(Browser, HostileTextInAPageAddressArrivesUnchanged) {
  PageFolder pages;
  const std::string page = pages.Add("page.html", kAddressPage);
  ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
  CefRefPtr<FrameRecordingClient> client = new FrameRecordingClient();
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), page,
                                            CefBrowserSettings(), nullptr));
  client->WaitFor("from : done ok");
  CefRefPtr<CefBrowser> browser = client->browser;
  ASSERT_TRUE(browser);
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    // UTF-8 cannot carry a lone surrogate: its address holds U+FFFD.
    const std::wstring sound = kel_test::WithSurrogatesReplaced(row.text);
    const std::string encoded = PercentEncoded(sound);
    // In the encoded text "?", "#" and "%" are themselves %XX, so the separators added here are
    // the ones the page finds when it looks for "?q=" and "#".
    const std::string url = page + "?q=" + encoded + "#" + encoded;
    {
      // Empties the log for this row; otherwise "from : done ok" and the "loaded" line of the row
      // before would satisfy the wait below at once.
      std::lock_guard<std::mutex> guard(client->lock);
      client->lines.clear();
    }
    browser->GetMainFrame()->LoadURL(url);
    // The load ends (loaded or failed) and, when it loaded, the page has spoken.
    std::vector<std::string> lines;
    {
      std::unique_lock<std::mutex> guard(client->lock);
      // Two ways to finish: with an error line and no "loaded" line the wait ends at once, since a
      // failed page will not speak; with a "loaded" line it also needs "from : done ok". That way
      // a failed load shows up as failed expectations instead of a wait for a message that will
      // not come.
      client->changed.wait(guard, [&] {
        const auto ended = [](const std::string& l) {
          return l.rfind("loaded ", 0) == 0 || l.rfind("error ", 0) == 0;
        };
        const auto& all = client->lines;
        if (std::find_if(all.begin(), all.end(), ended) == all.end()) return false;
        return std::find_if(all.begin(), all.end(),
                            [](const std::string& l) { return l.rfind("loaded ", 0) == 0; }) ==
                   all.end() ||
               std::find(all.begin(), all.end(), "from : done ok") != all.end();
      });
      // Copied while the lock is still held, so the checks below work on a fixed log even if more
      // callbacks arrive.
      lines = client->lines;
    }
    const auto saw = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    std::string seen;
    // Shown only if an expectation fails; each line is cut to 160 characters to keep long encoded
    // addresses readable.
    for (const std::string& line : lines) seen += line.substr(0, 160) + "\n";
    SCOPED_TRACE(seen);
    EXPECT_TRUE(saw("address " + url + " main")) << "the host's address";
    EXPECT_TRUE(saw("loaded " + url + " 200")) << "the host's load";
    EXPECT_TRUE(saw("from : href " + url)) << "the page's address";
    // The page sends code points in lower-case hex, each followed by a space, and joins surrogate
    // pairs first: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 1f600. The text compared is
    // the one with lone surrogates replaced, as that is what the address holds.
    EXPECT_TRUE(saw("from : query " + kel_test::HexCodePoints(sound))) << "the page's query";
    EXPECT_TRUE(saw("from : fragment " + kel_test::HexCodePoints(sound))) << "the fragment";
    EXPECT_EQ(browser->GetMainFrame()->GetURL(), CefString(url));
  }
  browser->GetHost()->CloseBrowser(true);
  client->WaitFor("closed");
  CefShutdown();
}

// CefInitialize is not called here. Creation has to return false, and since there is then no
// browser, nothing is waited for or shut down.
TEST(Browser, IsRefusedWhileTheFrameworkIsDown) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  EXPECT_FALSE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), "https://a.example",
                                             CefBrowserSettings(), nullptr));
}

}  // namespace
