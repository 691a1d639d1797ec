// Downloads of the browser process against a loopback server: the host's own and a
// navigation answered with an attachment reach the client's download handler, which
// chooses the path, continues, drops or cancels them, and hears progress and the end.
#include <cef/cef_app.h>
#include <cef/cef_client.h>
#include <cef/cef_download_handler.h>
#include <cef/cef_task.h>

#include "downloads_p.h"

#include <gtest/gtest.h>
#include <kel_test/FailingThreadStarts.h>
#include <kel_test/FileBytes.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/TempFolder.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kel_test::LoopbackServer;

// Picks the answer by path. The path is read from offset 4, just past "GET ", up to the next
// space: "GET /cut HTTP/1.1" gives "/cut". Requests with another method would be cut wrongly. The
// loops watch stop so that a long answer does not outlast the server.
void Serve(int fd, const std::string& request, const std::atomic<bool>& stop) {
  const std::string path = request.substr(4, request.find(' ', 4) - 4);
  if (path == "/file.bin") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n");
    // 16 pieces of 4096 bytes make the announced 65536. Each piece has its own letter, 'a' to 'p',
    // so a test can check which part of the body landed where. The pauses spread the body over
    // about 320 ms, leaving time for progress between start and end.
    for (int i = 0; i < 16 && !stop; ++i) {
      LoopbackServer::Send(fd, std::string(4096, static_cast<char>('a' + i)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else if (path == "/slow.bin") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n");
    // At most 200 of the announced 1048576 bytes are sent, over about ten seconds, so this
    // download cannot complete and a test has to end it. MSG_NOSIGNAL turns a connection closed by
    // the client into a failed send instead of a signal that would kill the test process.
    for (int i = 0; i < 200 && !stop; ++i) {
      if (::send(fd, "x", 1, MSG_NOSIGNAL) < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } else if (path == "/attach") {
    // The file name carries a parent step and a space: the client is expected to drop the folder
    // part and keep the space, giving "report 1.docx".
    LoopbackServer::Send(fd,
                         "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Disposition: attachment; filename=\"../report 1.docx\"\r\n"
                         "Content-Length: 8\r\n\r\nattached");
  } else if (path == "/big.bin" || path == "/endless") {
    // 8 MiB (or without end and without a length) as fast as the client takes it.
    LoopbackServer::Send(fd, path == "/big.bin"
                                 ? "HTTP/1.1 200 OK\r\nContent-Length: 8388608\r\n\r\n"
                                 : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string piece(16384, 'b');
    // 512 pieces of 16384 bytes make exactly 8388608. For /endless the count is not looked at, so
    // only stop or a failed send ends the loop.
    for (int i = 0; (path != "/big.bin" || i < 512) && !stop; ++i)
      if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
  } else if (path == "/cut") {
    // Promises 100 bytes and sends 4, so the client sees the body end too early.
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
  } else {
    LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
  }
}

// What the handler heard of one download, by its suggested name.
struct Heard {
  // Stays 0 until OnBeforeDownload fills it in, so a nonzero id shows that the handler was asked
  // about this download.
  uint32_t id = 0;
  std::string url;
  std::vector<int> percents;
  std::vector<int64_t> received;
  bool complete = false;
  bool canceled = false;
  int updates = 0;
};

// Records what the browser reports so that the test thread can wait for it. Callbacks write under
// lock and the tests read under the same lock; changed is notified wherever a test may be waiting
// for the new state. The download callbacks also note in offUiThread if they ever run on a thread
// other than the UI thread.
class DownloadClient : public CefClient,
                       public CefLifeSpanHandler,
                       public CefLoadHandler,
                       public CefDownloadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }

  // Wakes nobody: the fixture waits for the first load instead, and picks the browser up after
  // that.
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    std::lock_guard<std::mutex> guard(lock);
    browser = b;
  }
  // Lets go of the browser before closed is announced, so that this client holds no reference to
  // it when TearDown goes on to CefShutdown.
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    std::lock_guard<std::mutex> guard(lock);
    browser = nullptr;
    closed = true;
    changed.notify_all();
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
    std::lock_guard<std::mutex> guard(lock);
    loads.push_back(frame->GetURL().ToString());
    changed.notify_all();
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code, const CefString&,
                   const CefString&) override {
    std::lock_guard<std::mutex> guard(lock);
    errors.push_back(code);
  }

  // Where each suggested name goes: a path, "" (continue without one), or absent
  // (the callback is dropped unanswered).
  std::map<std::string, std::string> targets;
  // Names whose download is cancelled through the item callback at its first bytes.
  std::map<std::string, bool> cancelAtFirstBytes;
  // Names continued with a size bound.
  std::map<std::string, int64_t> maxBytes;

  // Answers in one of four ways: continue with a size bound, continue to a path, continue with an
  // empty path, or return without touching the callback. The choice is made under lock but carried
  // out after it is released, because continuing could lead to OnDownloadUpdated, which takes the
  // same non-recursive mutex.
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                        const CefString& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    std::string target;
    bool answer;
    int64_t bound = 0;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!CefCurrentlyOn(TID_UI)) offUiThread = true;
      const std::string name = suggestedName.ToString();
      Heard& heard = heardByName[name];
      heard.id = item->GetId();
      heard.url = item->GetOriginalUrl().ToString();
      // Updates are matched to their record by id, so the name has to be stored before the
      // download continues.
      names[item->GetId()] = name;
      // Looked up with find because an absent name and an empty target mean different things, and
      // operator[] would turn the first into the second.
      auto found = targets.find(name);
      answer = found != targets.end();
      if (answer) target = found->second;
      if (maxBytes.count(name)) bound = maxBytes[name];
      changed.notify_all();
    }
    // A bound counts only for a name that also has a target; without a target the callback goes
    // unanswered whatever maxBytes says.
    if (answer && bound > 0)
      callback->ContinueBounded(target, bound, 60);
    else if (answer)
      callback->Continue(target, false);
  }

  // Appends to the percent and byte histories but overwrites the two end flags, so a record shows
  // the whole progress and the latest state.
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override {
    bool cancel = false;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!CefCurrentlyOn(TID_UI)) offUiThread = true;
      const std::string name = names[item->GetId()];
      Heard& heard = heardByName[name];
      ++heard.updates;
      heard.percents.push_back(item->GetPercentComplete());
      heard.received.push_back(item->GetReceivedBytes());
      heard.complete = item->IsComplete();
      heard.canceled = item->IsCanceled();
      // The flag is cleared before cancelling, so later updates of the same download do not cancel
      // it again. For names never set, operator[] yields false.
      if (item->GetReceivedBytes() > 0 && cancelAtFirstBytes[name]) {
        cancelAtFirstBytes[name] = false;
        cancel = true;
      }
      changed.notify_all();
    }
    // Called without the lock, since a cancel may report back through OnDownloadUpdated on this
    // same thread.
    if (cancel) callback->Cancel();
  }

  // Waits (up to 10 s) until the download of that name has ended; its record.
  Heard WaitEnd(const std::string& name) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::seconds(10), [&] {
      auto found = heardByName.find(name);
      return found != heardByName.end() && (found->second.complete || found->second.canceled);
    });
    // Also reached on a timeout. The record then has neither end flag set, or is a blank one if
    // the name was never heard, so the caller's checks fail instead of the test hanging.
    return heardByName[name];
  }
  // Waits for at least count finished loads since the client was made; false after 10 s without
  // them.
  bool WaitLoaded(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return loads.size() >= count; });
  }
  // A copy, so the caller can examine it while callbacks go on. A name never heard gives a blank
  // record with id 0 and no updates.
  Heard Get(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    return heardByName[name];
  }

  std::mutex lock;
  std::condition_variable changed;
  CefRefPtr<CefBrowser> browser;
  bool closed = false;
  bool offUiThread = false;
  std::vector<std::string> loads;
  std::vector<int> errors;
  std::map<uint32_t, std::string> names;
  std::map<std::string, Heard> heardByName;
};

// With the multi-threaded message loop the UI thread is one of its own, so a test may block its
// own thread in a wait while callbacks keep arriving.
CefSettings BrowserSettings() {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.browser_subprocess_path = CEF_TEST_RENDERER;
  return settings;
}

// Counts direct entries of any kind, folders included, without descending into them.
size_t FilesIn(const fs::path& folder) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) (void)entry, ++count;
  return count;
}

// Starts the browser on a local page for each test and shuts it down afterwards. The page is
// loaded before a test body runs, so one load is already on record then.
class BrowserDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder.Path() / "page.html") << "<p id='p'>page</p>";
    page = "file://" + (folder.Path() / "page.html").string();
    // Downloads get a folder apart from page.html, so that counting its files counts only what
    // downloads left behind.
    fs::create_directories(folder.Path() / "out");
    ASSERT_TRUE(CefInitialize(CefMainArgs(), BrowserSettings(), nullptr, nullptr));
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), page,
                                              CefBrowserSettings(), nullptr));
    // The load also guarantees that OnAfterCreated has run, so Browser() is not null in the tests.
    ASSERT_TRUE(client->WaitLoaded(1));
  }
  void TearDown() override {
    CefRefPtr<CefBrowser> browser = Browser();
    if (browser) browser->GetHost()->CloseBrowser(true);
    {
      std::unique_lock<std::mutex> guard(client->lock);
      // Closing is asynchronous: CefShutdown must wait until OnBeforeClose has been heard, as the
      // browser has to be gone by then.
      client->changed.wait_for(guard, std::chrono::seconds(10), [&] { return client->closed; });
    }
    CefShutdown();
    EXPECT_FALSE(client->offUiThread);
  }
  CefRefPtr<CefBrowser> Browser() {
    std::lock_guard<std::mutex> guard(client->lock);
    return client->browser;
  }
  std::string Out(const std::string& name) { return (folder.Path() / "out" / name).string(); }
  // Has to be called before the download starts, because the handler looks the target up when it
  // is asked for a path.
  void Target(const std::string& name, const std::string& path) {
    std::lock_guard<std::mutex> guard(client->lock);
    client->targets[name] = path;
  }

  LoopbackServer server{&Serve};
  kel_test::TempFolder folder{"kel-cef-downloads"};
  std::string page;
  CefRefPtr<DownloadClient> client = new DownloadClient();
};

// Runs six downloads side by side. "/dropped.bin" gets no target on purpose, so its callback goes
// unanswered; together with "/nowhere.bin" and "/missing.bin" it has no branch of its own in Serve
// and would get the 404.
TEST_F(BrowserDownloads, TheHostsDownloadsGoWhereTheHandlerSaysWithProgressOrEndCancelled) {
  Target("file.bin", Out("file.bin"));
  Target("cut", Out("cut"));
  Target("missing.bin", Out("missing.bin"));
  Target("slow.bin", Out("slow.bin"));
  Target("nowhere.bin", "");  // an empty path cancels
  {
    std::lock_guard<std::mutex> guard(client->lock);
    client->cancelAtFirstBytes["slow.bin"] = true;
  }
  CefRefPtr<CefBrowserHost> host = Browser()->GetHost();
  for (const char* path : {"/file.bin", "/cut", "/missing.bin", "/slow.bin", "/nowhere.bin",
                           "/dropped.bin"})
    host->StartDownload(server.Url(path));

  const Heard file = client->WaitEnd("file.bin");
  EXPECT_TRUE(file.complete);
  EXPECT_FALSE(file.canceled);
  EXPECT_EQ(file.url, server.Url("/file.bin"));
  EXPECT_GE(file.updates, 3) << "a start, progress and the end";
  EXPECT_EQ(file.received.front(), 0) << "the first update comes before any byte";
  // is_sorted accepts equal neighbours, so a percentage may be reported twice but must not fall.
  EXPECT_TRUE(std::is_sorted(file.percents.begin(), file.percents.end()));
  EXPECT_EQ(file.percents.back(), 100);
  EXPECT_EQ(file.received.back(), 65536);
  EXPECT_EQ(fs::file_size(Out("file.bin")), 65536u);
  // 65536 - 4096 = 61440 is where the last piece starts, and its letter is 'a' + 15 = 'p'. This
  // catches bytes lost or out of order that the file size would not show.
  EXPECT_EQ(kel_test::ReadBytes(Out("file.bin")).substr(61440), std::string(4096, 'p'));

  // A dropped connection, a 404, a cancel and an empty path end cancelled, with nothing
  // left at their paths.
  for (const char* name : {"cut", "missing.bin", "slow.bin", "nowhere.bin"}) {
    SCOPED_TRACE(name);
    const Heard heard = client->WaitEnd(name);
    EXPECT_TRUE(heard.canceled);
    EXPECT_FALSE(heard.complete);
    EXPECT_FALSE(fs::exists(Out(name)));
  }
  // The one update is the cancelled end itself; a download without a path reports no start or
  // progress.
  EXPECT_EQ(client->Get("nowhere.bin").updates, 1);
  // A callback let go unanswered drops its download: no update ever comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The id proves the handler was asked, so the zero updates below come from the dropped callback
  // and not from a download that never began.
  EXPECT_NE(client->Get("dropped.bin").id, 0u);
  EXPECT_EQ(client->Get("dropped.bin").updates, 0);
  // Only file.bin may remain, which also rules out partial files left under other names.
  EXPECT_EQ(FilesIn(folder.Path() / "out"), 1u);
  // Every download has an identifier of its own.
  std::vector<uint32_t> ids;
  for (const char* name : {"file.bin", "cut", "missing.bin", "slow.bin", "nowhere.bin", "dropped.bin"})
    ids.push_back(client->Get(name).id);
  // unique drops only neighbouring duplicates, so the ids must be sorted first.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

// A busy UI thread does not collect one task per received chunk: progress waits there as
// at most one task per download, a few times a second.
TEST_F(BrowserDownloads, ProgressIsCoalescedWhileTheUiThreadIsBusy) {
  Target("big.bin", Out("big.bin"));
  std::mutex gate;
  std::unique_lock<std::mutex> hold(gate);
  // Blocks the UI thread for as long as the test holds gate. The task refers to gate by reference,
  // so gate has to outlive it.
  CefPostTask(TID_UI, CefCreateClosureTask([&gate] { std::lock_guard<std::mutex> wait(gate); }));
  const auto start = std::chrono::steady_clock::now();
  Browser()->GetHost()->StartDownload(server.Url("/big.bin"));
  // The download is asked for its path on the UI thread: let that through, then hold the
  // thread again while the 512 chunks arrive.
  hold.unlock();
  {
    // The record appears in OnBeforeDownload, so waiting for it tells that the path has been asked
    // for.
    std::unique_lock<std::mutex> guard(client->lock);
    client->changed.wait_for(guard, std::chrono::seconds(10),
                             [&] { return client->heardByName.count("big.bin") != 0; });
  }
  hold.lock();
  // Posted only once gate is held again; the other way round the task could pass through and leave
  // the UI thread free.
  CefPostTask(TID_UI, CefCreateClosureTask([&gate] { std::lock_guard<std::mutex> wait(gate); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  hold.unlock();
  const Heard heard = client->WaitEnd("big.bin");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(heard.complete);
  EXPECT_EQ(heard.received.back(), 8388608);
  // Allows one update per full 250 ms, plus four for the start, the end and rounding: a run of
  // 1000 ms may have 3 + 4 + 1 = 8. One update for each of the 512 chunks would go far beyond
  // that.
  EXPECT_LE(heard.updates, 3 + elapsed / std::chrono::milliseconds(250) + 1);
}

TEST_F(BrowserDownloads, ABoundedDownloadIsCanceledAtItsSize) {
  Target("endless", Out("endless"));
  {
    std::lock_guard<std::mutex> guard(client->lock);
    // 1048576 bytes, which the endless answer is sure to pass; without the bound the download
    // would not end and WaitEnd would time out.
    client->maxBytes["endless"] = 1 << 20;
  }
  Browser()->GetHost()->StartDownload(server.Url("/endless"));
  const Heard heard = client->WaitEnd("endless");
  EXPECT_TRUE(heard.canceled);
  EXPECT_FALSE(heard.complete);
  EXPECT_LT(heard.received.back(), 2 << 20);  // the last piece arrived, unwritten
  EXPECT_FALSE(fs::exists(Out("endless")));
}

// No transfer thread to be had (a process limit): the download ends canceled, the handler
// hears it, and the process goes on.
TEST_F(BrowserDownloads, ADownloadWithoutATransferThreadEndsCanceled) {
  Target("file.bin", Out("file.bin"));
  Heard heard;
  {
    // Stays in force until the end has been heard, not just across StartDownload, since the
    // transfer thread may be started later from another thread.
    kel_test::FailingThreadStarts noThreads;
    Browser()->GetHost()->StartDownload(server.Url("/file.bin"));
    heard = client->WaitEnd("file.bin");
    // Shows that a thread start really was refused, so the cancelled end is not down to some other
    // cause.
    EXPECT_GT(noThreads.Refused(), 0u);
  }
  EXPECT_TRUE(heard.canceled);
  EXPECT_FALSE(heard.complete);
  EXPECT_FALSE(fs::exists(Out("file.bin")));
}

TEST_F(BrowserDownloads, ANavigationAnsweredWithAnAttachmentIsDownloadedAndThePageStays) {
  // Keyed by the cleaned name, not the "../report 1.docx" the server sends; were the folder part
  // kept, no target would be found and the download would be dropped.
  Target("report 1.docx", Out("report 1.docx"));
  Browser()->GetMainFrame()->LoadURL(server.Url("/attach"));
  const Heard heard = client->WaitEnd("report 1.docx");
  EXPECT_TRUE(heard.complete);
  EXPECT_EQ(heard.url, server.Url("/attach"));
  EXPECT_EQ(kel_test::ReadBytes(Out("report 1.docx")), "attached");
  // The frame keeps its document and its address; no load error is reported.
  EXPECT_EQ(Browser()->GetMainFrame()->GetURL().ToString(), page);
  std::lock_guard<std::mutex> guard(client->lock);
  EXPECT_TRUE(client->errors.empty());
  // The one load is the page from SetUp, so the attachment did not count as a finished page load.
  EXPECT_EQ(client->loads.size(), 1u);
}

// The disposition's name wins over the address, and folders are cut at either kind of slash. A
// name of ".." is refused and falls back to the address, giving "x.bin". An address loses its
// query and fragment, and one with no last segment gives "download".
TEST(BrowserDownloadNames, ComeFromTheDispositionOrTheAddressAsBaseNames) {
  struct Case {
    const char* url;
    const char* disposition;
    const char* name;
  } cases[] = {
      {"http://h/a/b/report.docx?x=1#y", "", "report.docx"},
      {"http://h/a/", "", "download"},
      {"http://h", "", "download"},
      {"http://h/x", "attachment; filename=\"a b.pdf\"", "a b.pdf"},
      {"http://h/x", "attachment; FileName=plain.txt; size=3", "plain.txt"},
      {"http://h/x", "attachment; filename=\"../../etc/passwd\"", "passwd"},
      {"http://h/x.bin", "attachment; filename=\"..\"", "x.bin"},
      {"http://h/x.bin", "attachment; filename=\"C:\\\\dir\\\\y.doc\"", "y.doc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cefimpl::SuggestedDownloadName(c.url, c.disposition), c.name) << c.url << c.disposition;
  // Letter case and surrounding blanks do not matter, and an empty header is not an attachment.
  EXPECT_TRUE(cefimpl::IsAttachment("Attachment; filename=a"));
  EXPECT_TRUE(cefimpl::IsAttachment(" attachment "));
  EXPECT_FALSE(cefimpl::IsAttachment("inline; filename=a"));
  EXPECT_FALSE(cefimpl::IsAttachment(""));
}

}  // namespace
