/*
 * Drives the browser handler, the test-runner helpers, the certificate page and the root window
 * manager without a real page: small fakes stand in for browser, frame, delegate and callbacks,
 * write down what they are told, and each test compares the record with exact expected values.
 * Tests that cross threads let a second thread play the framework's UI thread while the main
 * thread runs a message loop; results are read after the join. The console-log tests do their
 * writing in child processes, and whatever touches the disk works in a temporary folder of its
 * own. The request-context tests replace the manager's clock, so that folder names can be
 * foretold.
 */
#include "host/ClientHandler.h"
#include "host/MainContext.h"
#include "host/MainMessageLoop.h"
#include "host/TestRunner.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// A main frame that records what is run and loaded in it.
class FakeFrame : public CefFrame {
 public:
  explicit FakeFrame(std::string url) : url_(std::move(url)) {}
  int64_t GetIdentifier() override { return 1; }
  CefString GetURL() override { return url_; }
  // Null, so there is no way from the frame back to its browser; a callback that needs both is
  // handed both by the test.
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  // Only noted: url_ stays as constructed, so GetURL goes on answering the first address after a
  // load.
  void LoadURL(const CefString& url) override { loaded.push_back(url.ToString()); }
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override {
    // The script is kept as text and not run; its source address and line are dropped.
    scripts.push_back(code.ToString());
  }
  std::string url_;
  std::vector<std::string> loaded, scripts;
};

// Hands out the same frame on each call, so what the handler does through GetMainFrame can be read
// afterwards from the public frame member.
class FakeBrowser : public CefBrowser {
 public:
  explicit FakeBrowser(int id, std::string url = "http://a/") : id_(id), frame(new FakeFrame(url)) {}
  int GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame.get(); }
  int id_;
  CefRefPtr<FakeFrame> frame;
};

// Turns each notification into one line of text, so that a single vector comparison checks
// content, order and the absence of extra calls. It keeps the loop's bare pointer, so the loop has
// to outlive it.
class RecordingDelegate : public client::ClientHandler::Delegate {
 public:
  explicit RecordingDelegate(client::MainMessageLoop* loop) : loop_(loop) {}
  void BrowserCreated(CefRefPtr<CefBrowser> b) override { Note("created " + Id(b)); }
  void BrowserClosing(CefRefPtr<CefBrowser> b) override { Note("closing " + Id(b)); }
  void BrowserClosed(CefRefPtr<CefBrowser> b) override { Note("closed " + Id(b)); }
  void AddressChanged(const std::string& url) override { Note("address " + url); }
  void TitleChanged(const std::string& title) override { Note("title " + title); }
  void FullscreenChanged(bool f) override { Note(f ? "fullscreen" : "windowed"); }
  // The two further flags are left out of the note; only the loading flag tells "loading" from
  // "loaded".
  void LoadingStateChanged(bool loading, bool, bool) override {
    Note(loading ? "loading" : "loaded");
  }
  void DraggableRegionsChanged(const std::vector<CefDraggableRegion>& r) override {
    Note("regions " + std::to_string(r.size()));
  }
  std::vector<std::string> notes;
  bool allOnLoopThread = true;

 private:
  static std::string Id(CefRefPtr<CefBrowser> b) { return std::to_string(b->GetIdentifier()); }
  void Note(const std::string& text) {
    // The and keeps the flag false for good once one call came from a thread other than the
    // loop's. Neither field has a lock, so the test reads them after the loop has ended.
    allOnLoopThread = allOnLoopThread && loop_->IsLoopThread();
    notes.push_back(text);
  }
  client::MainMessageLoop* loop_;
};

// The second thread makes the framework's calls one after another while the main thread sits in
// RunLoop and delivers the notifications. Two browsers are needed to show that the message router
// goes with the last of them and not with the first.
TEST(ClientHandler, NotificationsFromAnotherThreadReachTheDelegateOnTheMainThreadInOrder) {
  client::MainMessageLoopMultithreadedWin loop;
  RecordingDelegate delegate(&loop);
  CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(&delegate, "");
  CefRefPtr<FakeBrowser> one = new FakeBrowser(1), two = new FakeBrowser(2);
  // Each starts at the opposite of what is expected, so a step that was not reached fails its
  // check. They are plain variables because the join comes between the second thread's writes and
  // the main thread's reads.
  size_t routerHandlersWhileBothLive = 0;
  bool routerAfterFirstClosed = false, routerAfterBothClosed = true;
  std::thread ui([&] {
    handler->OnAfterCreated(one.get());
    handler->OnAfterCreated(two.get());
    CefRefPtr<FakeFrame> sub = new FakeFrame("http://a/sub");
    handler->OnAddressChange(one.get(), one->frame.get(), "http://a/");
    handler->OnTitleChange(one.get(), "Title");
    handler->OnFullscreenModeChange(one.get(), true);
    handler->OnLoadingStateChange(one.get(), false, false, false);
    // Two empty regions: the delegate notes just the number, "regions 2".
    handler->OnDraggableRegionsChanged(one.get(), std::vector<CefDraggableRegion>(2));
    routerHandlersWhileBothLive = handler->GetMessageRouter() ? 1 : 0;
    // This call is what yields "closing 1". The second browser goes straight to OnBeforeClose, so
    // the expected list has "closed 2" without a "closing 2".
    EXPECT_FALSE(handler->DoClose(one.get())) << "the framework goes on closing";
    handler->OnBeforeClose(one.get());
    routerAfterFirstClosed = handler->GetMessageRouter() != nullptr;
    handler->OnBeforeClose(two.get());
    routerAfterBothClosed = handler->GetMessageRouter() != nullptr;
    // Notifications sent before this point must still arrive, up to "closed 2", although the loop
    // may not have delivered them yet; the title change sent after it must leave no note.
    handler->ClearDelegate();
    handler->OnTitleChange(one.get(), "after the delegate went");
    // Posted last, so the loop has worked through the notifications queued before it when it
    // quits. Quitting earlier would cut the list short.
    loop.PostCallback([&] { loop.QuitLoop(); });
  });
  EXPECT_EQ(loop.RunLoop(), 0);
  ui.join();
  EXPECT_TRUE(delegate.allOnLoopThread);
  EXPECT_EQ(delegate.notes,
            (std::vector<std::string>{"created 1", "created 2", "address http://a/", "title Title",
                                      "fullscreen", "loaded", "regions 2", "closing 1",
                                      "closed 1", "closed 2"}));
  EXPECT_EQ(routerHandlersWhileBothLive, 1u);
  EXPECT_TRUE(routerAfterFirstClosed) << "the router lives while one browser does";
  EXPECT_FALSE(routerAfterBothClosed) << "the last browser's close drops the router";
}

// Keeps a list and not just the last answer, so a callback answered twice would show up as two
// entries.
class RecordingRequestCallback : public CefRequestCallback {
 public:
  void Continue(bool allow) override { answers.push_back(allow ? "allow" : "deny"); }
  void Cancel() override { answers.push_back("cancel"); }
  std::vector<std::string> answers;
};

class RecordingGeolocation : public CefGeolocationCallback {
 public:
  void Continue(bool allow) override { answers.push_back(allow); }
  std::vector<bool> answers;
};

// The handler has no delegate and an empty start address: these answers come from the handler
// alone and must not need either.
TEST(ClientHandler, FixedPoliciesForQuotaProtocolsDragsKeysAndPositions) {
  CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(nullptr, "");
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);

  // The limit is 20 * 1024 * 1024 = 20971520 bytes and is itself still allowed; one byte more is
  // denied. The largest 64-bit value shows that the comparison does not overflow into an allow.
  struct QuotaCase {
    int64_t size;
    const char* answer;
  } quotas[] = {{0, "allow"}, {20971520, "allow"}, {20971521, "deny"}, {INT64_MAX, "deny"}};
  for (const QuotaCase& q : quotas) {
    CefRefPtr<RecordingRequestCallback> callback = new RecordingRequestCallback();
    // True says that the handler has dealt with the request; the decision itself travels through
    // the callback, for a refusal too.
    EXPECT_TRUE(handler->OnQuotaRequest(browser.get(), "http://a", q.size, callback.get()));
    EXPECT_EQ(callback->answers, std::vector<std::string>{q.answer}) << q.size;
  }

  // The scheme is matched with its case, so "Spotify:x" is refused while "spotify:track:1" passes.
  struct ProtocolCase {
    const char* url;
    bool allowed;
  } protocols[] = {{"spotify:track:1", true}, {"Spotify:x", false}, {"ms-word:x", false},
                   {"file:///bin/sh", false}};
  for (const ProtocolCase& p : protocols) {
    // Starts false, so the one allowed case proves that the handler sets it.
    bool allow = false;
    handler->OnProtocolExecution(browser.get(), p.url, allow);
    EXPECT_EQ(allow, p.allowed) << p.url;
  }

  // True cancels the drag. One link bit in the mask is enough for that, even with copy offered
  // beside it; copy with move has no link bit and goes on.
  EXPECT_TRUE(handler->OnDragEnter(browser.get(), nullptr, DRAG_OPERATION_LINK | DRAG_OPERATION_COPY))
      << "link drags are refused";
  EXPECT_FALSE(handler->OnDragEnter(browser.get(), nullptr, DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE));

  CefRefPtr<RecordingGeolocation> position = new RecordingGeolocation();
  EXPECT_TRUE(handler->OnRequestGeolocationPermission(browser.get(), "http://a", 1, position.get()));
  EXPECT_EQ(position->answers, std::vector<bool>{false}) << "a page never learns the position";

  // The event's type is left at its default, the raw key-down. The same object is then changed
  // step by step, so each later check differs from the one before by a single field.
  CefKeyEvent space;
  space.windows_key_code = 0x20;
  EXPECT_TRUE(handler->OnPreKeyEvent(browser.get(), space, nullptr, nullptr));
  // The key-up is swallowed like the key-down but runs no script.
  space.type = KEYEVENT_KEYUP;
  EXPECT_TRUE(handler->OnPreKeyEvent(browser.get(), space, nullptr, nullptr));
  // With the focus in an editable field the space has to reach the page, or nobody could type one
  // there.
  space.focus_on_editable_field = true;
  EXPECT_FALSE(handler->OnPreKeyEvent(browser.get(), space, nullptr, nullptr));
  CefKeyEvent letter;
  letter.windows_key_code = 'A';
  EXPECT_FALSE(handler->OnPreKeyEvent(browser.get(), letter, nullptr, nullptr));
  EXPECT_EQ(browser->frame->scripts, std::vector<std::string>{"alert(\"You pressed the space bar!\");"})
      << "only the raw key-down alerts";
}

// The position is the same for each menu; the tests vary the type flags, which decide whether the
// handler adds its entries.
class MenuParams : public CefContextMenuParams {
 public:
  explicit MenuParams(int flags) : flags_(flags) {}
  int GetXCoord() override { return 10; }
  int GetYCoord() override { return 20; }
  int GetTypeFlags() override { return flags_; }
  int flags_;
};

// Flattens a menu to its labels, with "-" for a separator, so one comparison covers entries, order
// and separators. The "&" that marks a shortcut letter stays in the label.
std::vector<std::string> Labels(CefRefPtr<CefMenuModel> model) {
  std::vector<std::string> labels;
  for (size_t i = 0; i < model->GetCount(); ++i)
    labels.push_back(model->GetTypeAt(static_cast<int>(i)) == MENUITEMTYPE_SEPARATOR
                         ? "-"
                         : model->GetLabelAt(static_cast<int>(i)).ToString());
  return labels;
}

// The choices made in the test submenu have to live in the handler: each menu is built in a new
// model, so the second one can show them only if the handler remembered them.
TEST(ClientHandler, PageMenusGetTheDeveloperEntriesAndTheTestSubmenuRemembersItsChoice) {
  CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(nullptr, "");
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
  CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
  // One entry is there beforehand, so that the handler's leading separator appears. The later menu
  // starts empty and must begin with an entry.
  model->AddItem(100, "Back");
  handler->OnBeforeContextMenu(browser.get(), nullptr, new MenuParams(CM_TYPEFLAG_PAGE), model);
  EXPECT_EQ(Labels(model), (std::vector<std::string>{"Back", "-", "&Show DevTools", "Close DevTools",
                                                     "-", "Inspect Element", "-",
                                                     "Context Menu Test"}));
  // Found by the command id of the submenu's own entry, so the lookup does not depend on its place
  // in the menu.
  CefRefPtr<CefMenuModel> submenu = model->GetSubMenuAt(model->GetIndexOf(26503));
  ASSERT_TRUE(submenu);
  EXPECT_EQ(Labels(submenu), (std::vector<std::string>{"Check Item", "Radio Item 1", "Radio Item 2",
                                                       "Radio Item 3"}));
  // A new handler starts with the check item (26504) ticked and the first radio item (26505)
  // marked.
  EXPECT_TRUE(submenu->IsChecked(26504));
  EXPECT_TRUE(submenu->IsChecked(26505));

  // Choosing 26507 moves the radio mark to the third item and choosing 26504 turns the tick off.
  // 26508 is one past the submenu's last id: the handler disowns it with false.
  EXPECT_TRUE(handler->OnContextMenuCommand(browser.get(), nullptr, nullptr, 26507, 0));
  EXPECT_TRUE(handler->OnContextMenuCommand(browser.get(), nullptr, nullptr, 26504, 0));
  EXPECT_FALSE(handler->OnContextMenuCommand(browser.get(), nullptr, nullptr, 26508, 0));
  CefRefPtr<CefMenuModel> again = CefMenuModel::Create();
  handler->OnBeforeContextMenu(browser.get(), nullptr, new MenuParams(CM_TYPEFLAG_FRAME), again);
  EXPECT_EQ(Labels(again).front(), "&Show DevTools") << "no separator in an empty menu";
  submenu = again->GetSubMenuAt(again->GetIndexOf(26503));
  EXPECT_FALSE(submenu->IsChecked(26504));
  EXPECT_FALSE(submenu->IsChecked(26505));
  EXPECT_TRUE(submenu->IsChecked(26507)) << "Radio Item 3 is the marked entry now";

  CefRefPtr<CefMenuModel> field = CefMenuModel::Create();
  handler->OnBeforeContextMenu(browser.get(), nullptr, new MenuParams(CM_TYPEFLAG_EDITABLE), field);
  EXPECT_EQ(field->GetCount(), 0u) << "menus of other kinds are left alone";
}

// The page's HTML is checked as a whole, then the handler's decision when to load it. Address and
// failure text both come from outside the program, so both must appear escaped.
TEST(ClientHandler, LoadErrorPagesWriteTheAddressAsTextAndSkipAbortedLoads) {
  CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(nullptr, "");
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
  // The quote would end the href attribute and the brackets would open a script element if they
  // were copied as they are. The address appears twice in the page, as attribute and as text, and
  // needs escaping in both places.
  const std::string hostile = "http://x/\"><script>alert(1)</script>&";
  const std::string html =
      client::ClientHandler::LoadErrorPageHtml(hostile, -105, "<b>name</b> not resolved");
  EXPECT_EQ(html,
            "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
            "<h3>Page failed to load.</h3>URL: <a href=\"http://x/&quot;&gt;&lt;script&gt;alert(1)"
            "&lt;/script&gt;&amp;\">http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;"
            "</a><br/>Error: ERR_NAME_NOT_RESOLVED (-105)<br/>&lt;b&gt;name&lt;/b&gt; not resolved"
            "</body></html>");

  // Two failures that must leave the frame alone come first; with nothing recorded by then, the
  // single load counted below can only belong to the last call.
  handler->OnLoadError(browser.get(), browser->frame.get(), -3, "ERR_ABORTED", "http://a/");
  CefRefPtr<FakeBrowser> spotify = new FakeBrowser(2, "spotify:track:1");
  handler->OnLoadError(spotify.get(), spotify->frame.get(), -302, "", "spotify:track:1");
  EXPECT_TRUE(browser->frame->loaded.empty()) << "an aborted load changes nothing";
  EXPECT_TRUE(spotify->frame->loaded.empty());
  // The error page is loaded as a data address, so it needs no file or server. The expected value
  // is built with the same two helpers because the HTML itself was compared above.
  handler->OnLoadError(browser.get(), browser->frame.get(), -6, "ERR_FILE_NOT_FOUND", "file:///x");
  ASSERT_EQ(browser->frame->loaded.size(), 1u);
  EXPECT_EQ(browser->frame->loaded[0],
            client::test_runner::MakeDataUri(
                client::ClientHandler::LoadErrorPageHtml("file:///x", -6, "ERR_FILE_NOT_FOUND"),
                "text/html"));
}

TEST(ClientHandler, ACrashedRendererGoesBackToTheStartAddressUnlessThePageIsUnderIt) {
  struct Case {
    const char* start;
    const char* page;
    bool reloads;
  } cases[] = {
      {"http://Start/", "http://start/page", false},  // under the start address, any case
      {"http://start/", "http://other/", true},
      {"", "http://other/", false},                   // no start address
      {"chrome://crash", "http://other/", false},
      {"http://start/", "", false},                   // the page has no address
  };
  // The start address is fixed when the handler is constructed, so each case needs a new one.
  // Comparing the whole list also catches a second load.
  for (const Case& c : cases) {
    CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(nullptr, c.start);
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1, c.page);
    handler->OnRenderProcessTerminated(browser.get(), TS_PROCESS_CRASHED);
    EXPECT_EQ(browser->frame->loaded,
              c.reloads ? std::vector<std::string>{c.start} : std::vector<std::string>{})
        << c.start << " " << c.page;
  }
}

// The main context of a test: only the console log's path is asked.
class LogContext : public client::MainContext {
 public:
  // The tests do not pass the context to the handler: having one alive is enough for the handler
  // to find the log's path, so it has to be constructed first and stay in scope during the call.
  explicit LogContext(std::string log) : log_(std::move(log)) {}
  std::string ConsoleLogFile() override { return log_; }
  std::string DownloadFilePath(const std::string&) override { return std::string(); }
  std::string WorkingFolder() override { return std::string(); }
  std::string StartUrl() override { return std::string(); }
  cef_color_t BackgroundArgb() override { return 0; }
  void FillSettings(CefSettings&) override {}
  void FillBrowserSettings(client::BrowserSettings&) override {}
  void FillOffscreenSettings(client::OffscreenSettings&) override {}
  client::RootWindowManager* WindowManager() override { return nullptr; }

 private:
  std::string log_;
};

// The exact bytes of one record, line ends included. LogRecord("hi", 7) gives "Message: hi",
// "Source: page.js", "Line: 7" and the dashes, each ended by CR LF. The source is fixed, so
// callers must log with "page.js" too.
std::string LogRecord(const std::string& message, int line) {
  return "Message: " + message + "\r\nSource: page.js\r\nLine: " + std::to_string(line) +
         "\r\n-----------------------\r\n";
}

// Two processes append 200 messages of 20 kB each to one console log at once: the log holds
// each record whole, 400 of them.
TEST(ClientHandler, ConsoleRecordsOfTwoProcessesStayWhole) {
  const kel_test::TempFolder folder("console-log");
  const std::string log = (folder.Path() / "console.log").string();
  // Builds the work of one child process. The inner function copies the letter, since the
  // parameter is gone when this one returns; the log's path is held by reference and outlives both
  // children.
  const auto writer = [&](char letter) {
    return [&, letter] {
      LogContext context(log);
      CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(nullptr, "");
      CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
      // The line number i makes each record of a process unique, and the letter tells the
      // processes apart, so a record can be recognised by its text alone.
      for (int i = 0; i < 200; ++i)
        handler->OnConsoleMessage(browser.get(), std::string(20000, letter), "page.js", i);
      return 0;
    };
  };
  // The log is read after both children have ended with 0, so no write is still under way.
  ASSERT_EQ(kel_test::RunCallsInChildrenAtOnce({writer('a'), writer('b')}),
            (std::vector<int>{0, 0}));
  // The 2 * 200 records that may occur, each with the number of times it has been seen.
  std::map<std::string, int> whole;
  for (char letter : {'a', 'b'})
    for (int i = 0; i < 200; ++i) whole[LogRecord(std::string(20000, letter), i)] = 0;
  const std::string text = kel_test::ReadBytes(log);
  const std::string end = "-----------------------\r\n";
  int records = 0, mixed = 0;
  // Cuts the log after each line of dashes, which the messages themselves do not contain. If the
  // last piece has no such line it runs to the end of the file, so the loop still comes to its
  // end.
  for (size_t at = 0; at < text.size(); ++records) {
    const size_t stop = text.find(end, at);
    const size_t next = stop == std::string::npos ? text.size() : stop + end.size();
    auto found = whole.find(text.substr(at, next - at));
    // A piece that is no expected record was torn or mixed with another; a known one seen before
    // is a duplicate. The first test guards the second, which would otherwise read through the end
    // iterator.
    if (found == whole.end() || found->second++ > 0) ++mixed;
    at = next;
  }
  // The two counts work together: 400 pieces, none unknown or repeated, means that each expected
  // record is there once.
  EXPECT_EQ(records, 400);
  EXPECT_EQ(mixed, 0);
}

// A FIFO nobody reads in the log's place: the message is not written and the call does not
// wait for a reader; a folder there is refused too. No alert is shown for what was not written.
TEST(ClientHandler, AConsoleLogThatIsNoRegularFileIsNeitherWrittenNorWaitedFor) {
  const kel_test::TempFolder folder("console-log");
  for (const char* kind : {"fifo", "folder"}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path log = folder.Path() / (std::string(kind) + ".log");
    if (std::string(kind) == "fifo")
      ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(log);
    // Opening a FIFO for writing normally blocks until somebody reads. The call therefore runs in
    // a child with a time limit, and a wait comes back as kChildHung instead of stopping the whole
    // test program.
    kel_test::SChildLimits limits;
    limits.seconds = 30;
    const int answer = kel_test::RunCallInChild(
        [&] {
          LogContext context(log.string());
          CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(nullptr, "");
          CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
          const bool answered = handler->OnConsoleMessage(browser.get(), "hello", "page.js", 1);
          // The child folds both conditions into its answer, 0 for good, since that number is what
          // the parent gets to see.
          return !answered && browser->frame->scripts.empty() ? 0 : 1;
        },
        limits);
    EXPECT_EQ(answer, 0) << (answer == kel_test::kChildHung ? "waited for a reader" : "");
  }
}

// Codes without a name of their own give "UNKNOWN" and not an empty text, even when their
// neighbours have names.
TEST(TestRunner, NamesDataAddressesAlertsAndReplacement) {
  EXPECT_EQ(client::test_runner::ErrorCodeName(-213), "ERR_CERT_END");
  EXPECT_EQ(client::test_runner::ErrorCodeName(-208), "UNKNOWN");
  EXPECT_EQ(client::test_runner::ErrorCodeName(-1), "UNKNOWN");
  EXPECT_EQ(client::test_runner::ErrorCodeName(-501), "ERR_INSECURE_RESPONSE");
  EXPECT_EQ(client::test_runner::MakeDataUri("abc", "text/html"), "data:text/html;base64,YWJj");
  EXPECT_EQ(client::test_runner::MakeDataUri("", "text/html"), "data:text/html;base64,");
  // Text that was put in is not searched again: three letters become six. Searching it again would
  // find a new "a" each time and not come to an end.
  EXPECT_EQ(client::test_runner::ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
  // Backslash, line break and double quote each get a backslash, while the apostrophe can stay
  // inside a double-quoted literal. Without this the quote would end the string and evil() would
  // run as code.
  client::test_runner::ShowAlert(browser.get(), "It's C:\\x\n\");evil();(\"");
  EXPECT_EQ(browser->frame->scripts,
            std::vector<std::string>{"alert(\"It's C:\\\\x\\n\\\");evil();(\\\"\");"})
      << "the message stays one string literal";
}

}  // namespace

#include "host/CertificatePage.h"

#include <kel_test/TempFolder.h>

namespace {

// 0x5 is 0x1 | 0x4, two named flags, each followed by its own line break. Where there is nothing
// to name the text is "&nbsp;", which keeps the table cell from being empty.
TEST(CertificatePage, StatusTimesAndBytesAsTheTableShowsThem) {
  EXPECT_EQ(client::CertStatusText(0x5),
            "CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/>");
  EXPECT_EQ(client::CertStatusText(0x8 | 0x200 | 0x1000 | 0x40000), "&nbsp;") << "unnamed flags";
  EXPECT_EQ(client::CertStatusText(0), "&nbsp;");
  client::CertTime start;
  // Hour, minute and second are padded to two digits, the day is not: 9, 7, 3 becomes "09:07:03"
  // beside "March 5".
  start.year = 2021, start.month = 3, start.day_of_month = 5;
  start.hour = 9, start.minute = 7, start.second = 3;
  EXPECT_EQ(client::CertTimeText(start), "March 5, 2021 09:07:03");
  // A month outside 1 to 12 is replaced by a word, and the rest of the time is still written; it
  // must not index past the month names.
  start.month = 13;
  EXPECT_EQ(client::CertTimeText(start), "Invalid 5, 2021 09:07:03");
  EXPECT_EQ(client::CertTimeText(client::CertTime()), "Unspecified");
  const std::vector<uint8_t> serial = {'a', 'b', 'c'};
  // A missing value, passed as null, gives the same blank cell as a status without names.
  EXPECT_EQ(client::BytesToBase64Text(&serial), "YWJj");
  EXPECT_EQ(client::BytesToBase64Text(nullptr), "&nbsp;");
}

}  // namespace

#include <cef/cef_ssl_info.h>

#include "host/RootWindowManager.h"

#include <win/winuser.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

CefRefPtr<CefBinaryValue> Text(const std::string& text) {
  return CefBinaryValue::Create(text.data(), text.size());
}

// Makes one certificate of a chain. Its name goes into the subject, issuer, DER and PEM, so the
// rows of the table can be told apart. The expiry is left unset, which is where the expected
// "Unspecified" comes from.
CefX509Certificate::Fields Entry(const std::string& name) {
  CefX509Certificate::Fields f;
  f.subject = new CefX509CertPrincipal(name);
  f.issuer = new CefX509CertPrincipal(name + " CA");
  f.serialNumber = Text("abc");
  f.validStart.year = 2021, f.validStart.month = 3, f.validStart.day_of_month = 5;
  f.validStart.hour = 9, f.validStart.minute = 7, f.validStart.second = 3;
  f.der = Text("der " + name);
  f.pem = Text("pem " + name);
  return f;
}

// The certificate table: the certificate's fields (its names written as text), then
// one DER and one PEM row per certificate of the chain, the certificate itself first.
TEST(CertificatePage, TheTableShowsTheCertificateAndItsChain) {
  // The first entry is the certificate itself and fills the named fields; its name contains markup
  // to show that names are escaped.
  std::vector<CefX509Certificate::Fields> chain = {Entry("<b>site</b>"), Entry("mid"), Entry("root")};
  CefRefPtr<CefSSLInfo> info = new CefSSLInfo(0x5, new CefX509Certificate(chain));
  const std::string html = client::CertificateTableHtml(info);
  // 199 is the length of the expected opening. A change to that text needs a new count here, as
  // does the 45 used for the closing line below.
  EXPECT_EQ(html.substr(0, 199),
            "X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>"
            "<tr><td>Subject</td><td>&lt;b&gt;site&lt;/b&gt;</td></tr><tr><td>Issuer</td><td>&lt;b&gt;"
            "site&lt;/b&gt; CA</td></tr>");
  EXPECT_NE(html.find("<tr><td>Serial #*</td><td>YWJj</td></tr><tr><td>Status</td><td>"
                      "CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/></td></tr>"
                      "<tr><td>Valid Start</td><td>March 5, 2021 09:07:03</td></tr>"
                      "<tr><td>Valid Expiry</td><td>Unspecified</td></tr>"),
            std::string::npos)
      << html;
  size_t ders = 0;
  // Each search starts one character past the last hit, so it moves on and ends when find answers
  // npos. The label stands once per certificate, three for this chain.
  for (size_t at = html.find("DER Encoded*"); at != std::string::npos; at = html.find("DER Encoded*", at + 1))
    ++ders;
  EXPECT_EQ(ders, 3u);
  // DER and PEM are encoded as they are, markup included: base64 leaves no character that HTML
  // would read as a tag. The comparison of positions shows the chain's order.
  EXPECT_LT(html.find("ZGVyIDxiPnNpdGU8L2I+"), html.find("ZGVyIG1pZA=="));  // "der <b>site</b>", "der mid"
  EXPECT_NE(html.find("cGVtIHJvb3Q="), std::string::npos);                 // "pem root"
  EXPECT_EQ(html.substr(html.size() - 45), "</table> * Displayed value is base64 encoded.");

  // Without a certificate every cell is empty.
  EXPECT_NE(client::CertificateTableHtml(new CefSSLInfo(0, nullptr))
                .find("<tr><td>Subject</td><td>&nbsp;</td></tr><tr><td>Issuer</td><td>&nbsp;"),
            std::string::npos);
}

// Per browser each normal root window gets a context of its own, in the cache-path
// folder plus the second it was asked for unless the cache is shared; otherwise all
// share one context, made on first use. Only a blocked PDF plugin is let through.
TEST(RootWindowManager, RequestContextsFollowTheSwitches) {
  // The lines and the expected paths use CACHE as a placeholder, because the temporary folder's
  // name is known only at run time. It is put in before parsing and taken out again before
  // comparing.
  kel_test::TempFolder scratch("kel-request-contexts");
  const std::string cache = (scratch.Path() / "cache").string();
  const struct {
    const char* line;
    std::vector<std::string> paths;  // of two windows asked at seconds 1000 and 1001
    // True when both calls must answer the same context. In that case the path is empty even
    // though the line names a cache folder, since the context works on the global one's storage.
    bool shared;
  } cases[] = {
      {"host --request-context-per-browser --cache-path=CACHE", {"CACHE1000", "CACHE1001"}, false},
      {"host --request-context-per-browser --request-context-shared-cache --cache-path=CACHE",
       {"CACHE", "CACHE"}, false},
      {"host --request-context-per-browser", {"", ""}, false},
      {"host --cache-path=CACHE", {"", ""}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    const size_t at = line.find("CACHE");
    // Replaces the first hit, which suffices: each line has the upper-case word at most once, and
    // the switches are in lower case.
    if (at != std::string::npos) line.replace(at, 5, cache);
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString(CefString(line));
    client::RootWindowManager manager(false, commandLine);
    int64_t now = 1000;
    // Each reading moves the clock on by one second, so the two windows get 1000 and 1001. Reading
    // it more than once per context would shift the folder names and fail the comparison.
    manager.SetClock([&now] { return now++; });
    CefRefPtr<CefRequestContext> first = manager.RequestContextFor(nullptr);
    CefRefPtr<CefRequestContext> second = manager.RequestContextFor(nullptr);
    ASSERT_TRUE(first && second);
    std::vector<std::string> paths = {first->GetCachePath().ToString(), second->GetCachePath().ToString()};
    for (std::string& p : paths)
      if (p.compare(0, cache.size(), cache) == 0) p.replace(0, cache.size(), "CACHE");
    EXPECT_EQ(paths, c.paths);
    // The common context shares its storage with the global context but is an object of its own,
    // hence the IsGlobal check below for shared and separate contexts alike.
    EXPECT_EQ(first->IsSame(second), c.shared);
    EXPECT_EQ(first->IsSharingWith(CefRequestContext::GetGlobalContext()), c.shared);
    EXPECT_FALSE(first->IsGlobal());
  }

  client::ClientRequestContextHandler handler;
  const struct {
    const char* mime;
    // The policy that goes in and the one expected afterwards. A PDF plugin that is disabled is
    // let through just like a blocked one.
    cef_plugin_policy_t policy, after;
    bool answer;
  } plugins[] = {
      {"application/pdf", PLUGIN_POLICY_BLOCK, PLUGIN_POLICY_ALLOW, true},
      {"application/pdf", PLUGIN_POLICY_DISABLE, PLUGIN_POLICY_ALLOW, true},
      {"application/pdf", PLUGIN_POLICY_ALLOW, PLUGIN_POLICY_ALLOW, false},
      {"application/x-shockwave-flash", PLUGIN_POLICY_BLOCK, PLUGIN_POLICY_BLOCK, false},
  };
  for (const auto& p : plugins) {
    cef_plugin_policy_t policy = p.policy;
    // True reports that the policy was changed, so a PDF plugin already allowed answers false, as
    // does another type, whose policy stays as it was.
    EXPECT_EQ(handler.OnBeforePluginLoad(p.mime, "", "", nullptr, &policy), p.answer) << p.mime;
    EXPECT_EQ(policy, p.after) << p.mime;
  }
}

// Browsers made in one second still get folders of their own, and a folder left by an
// earlier run is never reused.
TEST(RootWindowManager, PerBrowserFoldersAreNewEvenWithinOneSecond) {
  kel_test::TempFolder scratch("kel-request-folders");
  const std::string cache = (scratch.Path() / "cache").string();
  std::filesystem::create_directories(cache + "1001");  // an earlier run's
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString("host --request-context-per-browser --cache-path=" + cache);
  client::RootWindowManager manager(false, commandLine);
  int64_t now = 1000;
  // This clock stands still until the loop sets it, so several contexts are asked for within the
  // same second.
  manager.SetClock([&now] { return now; });
  std::vector<std::string> paths;
  // The first request takes the plain name, the next two in second 1000 add _1 and _2. For 1001
  // the plain name is already on the disk, so the first request of that second gets 1001_1.
  for (int second : {1000, 1000, 1000, 1001}) {
    now = second;
    CefRefPtr<CefRequestContext> context = manager.RequestContextFor(nullptr);
    ASSERT_TRUE(context);
    std::string path = context->GetCachePath().ToString();
    if (path.compare(0, cache.size(), cache) == 0) path.replace(0, cache.size(), "CACHE");
    paths.push_back(path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"CACHE1000", "CACHE1000_1", "CACHE1000_2", "CACHE1001_1"}));
}

// Contexts over one shared cache folder keep one cookie store: a login set in the
// first outlives the second's flush, and the file holds both contexts' cookies.
TEST(RootWindowManager, ContextsOverASharedCacheKeepOneCookieStore) {
  kel_test::TempFolder scratch("kel-request-shared");
  const std::string cache = (scratch.Path() / "cache").string();
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(
      "host --request-context-per-browser --request-context-shared-cache --cache-path=" + cache);
  client::RootWindowManager manager(false, commandLine);
  // Both contexts exist before a cookie is set, so the second cannot know the login from reading
  // the file when it was made.
  CefRefPtr<CefRequestContext> first = manager.RequestContextFor(nullptr);
  CefRefPtr<CefRequestContext> second = manager.RequestContextFor(nullptr);
  ASSERT_TRUE(first && second);
  CefCookie login;
  login.name = "login";
  login.value = "kept";
  // An expiry date makes the cookie persistent; a session cookie need not reach the file. The date
  // lies far ahead so that the cookie does not expire.
  login.has_expires = true;
  login.expires.year = 2200, login.expires.month = 4, login.expires.day_of_month = 11;
  ASSERT_TRUE(first->GetCookieManager(nullptr)->SetCookie("https://portal.example/", login, nullptr));
  ASSERT_TRUE(first->GetCookieManager(nullptr)->FlushStore(nullptr));
  // Same address and value under another name, so it stands beside the login and does not replace
  // it.
  CefCookie other = login;
  other.name = "other";
  ASSERT_TRUE(second->GetCookieManager(nullptr)->SetCookie("https://portal.example/", other, nullptr));
  // The decisive step: with a store of its own the second context would write the file without the
  // login.
  ASSERT_TRUE(second->GetCookieManager(nullptr)->FlushStore(nullptr));
  std::ifstream file(std::filesystem::path(cache) / "Cookies", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The tab after the value makes sure that the whole value matches and not just its beginning.
  EXPECT_NE(text.find("login\tkept\t"), std::string::npos) << text;
  EXPECT_NE(text.find("other\tkept\t"), std::string::npos) << text;
}

// The hidden parent exists from the manager's construction, so a popup prepared on
// another thread (the framework's UI thread) is a child of it; a second manager's
// window does not go with the first manager.
TEST(RootWindowManager, PopupsPreparedOnAnotherThreadAreChildrenOfTheHiddenParent) {
  // Declared before the managers, so it outlives them; the popup's entry into the window set is
  // queued here.
  client::MainMessageLoopMultithreadedWin loop;
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString("host");
  // Held by pointers so that the two managers can be ended in a chosen order further down.
  auto manager = std::make_unique<client::RootWindowManager>(false, commandLine);
  // Read before the other thread starts: the handle must be there without a popup having asked for
  // it.
  const HWND hidden = client::HiddenParentWindow::GetWindowHandle();
  ASSERT_TRUE(hidden);
  wchar_t name[64] = {};
  GetClassNameW(hidden, name, 64);
  EXPECT_EQ(std::wstring(name), L"Client_TempWindow");
  EXPECT_FALSE(IsWindowVisible(hidden));
  CefWindowInfo windowInfo;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  CefRefPtr<client::RootWindow> window;
  std::thread ui([&] {
    window = manager->OpenPopupRootWindow(true, false, CefPopupFeatures(), windowInfo, client, settings);
  });
  // The loop is not running yet, so preparing a popup must not wait for the main thread; if it
  // did, this join would not return.
  ui.join();
  ASSERT_TRUE(window);
  // The call fills in the window info and the client it was given by reference.
  EXPECT_EQ(windowInfo.parent_window, hidden);
  EXPECT_TRUE(client) << "the popup's own client handler";
  // Gives up the test's own reference, so the count below shows that the manager holds the window
  // itself.
  window = nullptr;
  // Queued behind the task that adds the window, so that task has run when the loop quits.
  loop.PostCallback([&] { loop.QuitLoop(); });
  loop.RunLoop();  // the main thread takes the window into the set
  EXPECT_EQ(manager->WindowCount(), 1u);

  // The newer manager's window takes the place of the handle that GetWindowHandle answers.
  auto newer = std::make_unique<client::RootWindowManager>(false, commandLine);
  const HWND newerHidden = client::HiddenParentWindow::GetWindowHandle();
  // The older manager ends first and must leave the newer one's handle in place; the handle
  // becomes null when its own manager goes.
  manager.reset();
  EXPECT_EQ(client::HiddenParentWindow::GetWindowHandle(), newerHidden);
  newer.reset();
  EXPECT_EQ(client::HiddenParentWindow::GetWindowHandle(), nullptr);
}

}  // namespace
