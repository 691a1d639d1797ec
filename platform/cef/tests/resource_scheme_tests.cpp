/*
 * Loads URLs of registered schemes through the whole path from factory to finished resource. A
 * test registers a ScriptedFactory, sets fields of its Script and starts a load; the factory then
 * makes a ScriptedHandler, which acts on the Script from the IO thread and records there what it
 * was asked. The Script is shared by test, factory and handlers, so it must be set up before the
 * load starts, and its plain fields read after the load has answered. Other tests end loads from
 * outside, by browser, frame or shutdown, and count the handler's Cancel calls.
 */
#include "resource_test_support.h"

#include <kel_test/WaitUntil.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace cefimpl {
namespace {

// What a scripted handler does, and what it saw.
struct Script {
  // How ProcessRequest answers: kAtOnce continues before it returns, kLater continues about 30 ms
  // later from another thread, kNever stays silent, kRefuse returns false, and kCancelItself
  // cancels through the callback but still returns true.
  enum class Headers { kAtOnce, kLater, kNever, kRefuse, kCancelItself };
  Headers headers = Headers::kAtOnce;
  std::string body;
  int status = 200;
  std::string mimeType = "text/plain";
  bool announceLength = false;
  std::string redirect;
  bool pauseInBody = false;  // waits for a Continue from another thread halfway
  bool endless = false;
  bool overReport = false;  // claims more bytes than it was asked for

  // Guards threads, which Later fills during a load and Join empties from the test thread. The
  // counters below are atomic because a test may read them while a load is still running.
  std::mutex lock;
  std::vector<std::thread> threads;
  std::atomic<int> cancels{0};
  std::atomic<int> reads{0};
  std::atomic<int> requests{0};
  std::string url, method, scheme;
  int browserId = -1;

  void Later(CefRefPtr<CefCallback> callback) {
    std::lock_guard<std::mutex> guard(lock);
    // The lambda holds its own reference to the callback, which keeps it alive through the pause.
    threads.emplace_back([callback] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      callback->Continue();
    });
  }
  void Join() {
    std::lock_guard<std::mutex> guard(lock);
    for (std::thread& t : threads) t.join();
    // Lets Join run again later: a thread that was already joined cannot be joined a second time.
    threads.clear();
  }
};

// Serves a single load, as the factory makes a new handler for each Create: offset_ and paused_
// are its own progress, while script_ is shared.
class ScriptedHandler : public CefResourceHandler {
 public:
  explicit ScriptedHandler(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_IO));
    // Counted before the switch, so that refused and silent requests are included.
    ++script_->requests;
    script_->url = request->GetURL().ToString();
    script_->method = request->GetMethod().ToString();
    switch (script_->headers) {
      case Script::Headers::kAtOnce:
        callback->Continue();
        break;
      case Script::Headers::kLater:
        script_->Later(callback);
        break;
      case Script::Headers::kNever:
        break;
      case Script::Headers::kRefuse:
        return false;
      case Script::Headers::kCancelItself:
        callback->Cancel();
        break;
    }
    return true;
  }

  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length,
                          CefString& redirectUrl) override {
    response->SetStatus(script_->status);
    response->SetMimeType(script_->mimeType);
    // -1 stands for an unknown length; the body then ends when ReadResponse returns false.
    length = script_->announceLength ? static_cast<int64_t>(script_->body.size()) : -1;
    redirectUrl = script_->redirect;
  }

  // Returning true with read above 0 delivers bytes, true with read at 0 means that the callback
  // will continue later, and false ends the body. The overReport and endless modes come first
  // because they ignore the scripted body and never end by themselves.
  bool ReadResponse(void* out, int toRead, int& read, CefRefPtr<CefCallback> callback) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_IO));
    ++script_->reads;
    read = 0;
    if (script_->overReport) {
      // Claims one byte more than the buffer holds, without writing any.
      read = toRead + 1;
      return true;
    }
    if (script_->endless) {
      std::memset(out, 'e', static_cast<size_t>(toRead));
      read = toRead;
      return true;
    }
    if (script_->pauseInBody && !paused_ && offset_ >= script_->body.size() / 2) {
      // Set before waiting, so the pause happens once; offset_ stays past the middle, and without
      // the flag each later read would pause again. With a body of 5000 bytes read in pieces of
      // 1000, the middle is 2500 and the pause comes at offset 3000.
      paused_ = true;
      script_->Later(callback);
      return true;
    }
    if (offset_ >= script_->body.size()) return false;
    // Small pieces, so long bodies take many reads.
    size_t n =
        std::min<size_t>({static_cast<size_t>(toRead), 1000, script_->body.size() - offset_});
    // n is at least 1 as long as toRead is positive, because the end of the body was handled
    // above; a read of 0 therefore keeps its meaning of a pause.
    std::memcpy(out, script_->body.data() + offset_, n);
    offset_ += n;
    read = static_cast<int>(n);
    return true;
  }

  void Cancel() override { ++script_->cancels; }

 private:
  std::shared_ptr<Script> script_;
  size_t offset_ = 0;
  bool paused_ = false;
};

class ScriptedFactory : public CefSchemeHandlerFactory {
 public:
  explicit ScriptedFactory(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                       const CefString& scheme, CefRefPtr<CefRequest>) override {
    script_->scheme = scheme.ToString();
    // A load may have no browser; it is then recorded as -1, the same value the Script starts
    // with.
    script_->browserId = browser ? browser->GetIdentifier() : -1;
    return new ScriptedHandler(script_);
  }

 private:
  std::shared_ptr<Script> script_;
};

// Stands for a factory that has nothing to offer for a URL.
class NoHandlerFactory : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return nullptr;
  }
};

class FakeBrowser : public CefBrowser {
 public:
  // The tests that cancel by browser, or check which browser reached the factory, rely on this
  // number.
  int GetIdentifier() override { return 42; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
};

class FakeFrame : public CefFrame {
 public:
  bool IsValid() override { return valid; }
  int64_t GetIdentifier() override { return 7; }
  CefString GetURL() override { return "app://pages/"; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  // Atomic, since the test clears it while the framework may be asking IsValid from another
  // thread.
  std::atomic<bool> valid{true};
};

class ResourceScheme : public ResourceLoadTest {
 protected:
  // The returned script can still be changed until the first load. It is also kept in scripts_, so
  // that TearDown can join its threads. Registering the same scheme and domain again replaces the
  // earlier factory, which the tests that loop over cases rely on.
  std::shared_ptr<Script> Register(const std::string& scheme, const std::string& domain = "") {
    auto script = std::make_shared<Script>();
    scripts_.push_back(script);
    EXPECT_TRUE(CefRegisterSchemeHandlerFactory(scheme, domain, new ScriptedFactory(script)));
    return script;
  }
  void TearDown() override {
    // The shutdown comes first, so that no handler is left to start another thread while the
    // scripts are being joined.
    ResourceLoadTest::TearDown();
    for (auto& script : scripts_) script->Join();
  }
  // Must be called before the load it is meant for. It sets 200 ms of idle time and 1 MiB (1048576
  // bytes) of body; the base fixture restores the defaults around each test.
  void ShortIdleLimit() {
    FetchLimits limits;
    limits.idleTimeoutMs = 200;
    limits.maxBodyBytes = 1 << 20;
    SetFetchLimitsForTests(limits);
  }
  std::vector<std::shared_ptr<Script>> scripts_;
};

// Counts upwards ("0,1,2,") so that a lost, repeated or swapped piece changes the text, which a
// body of one repeated letter would hide. The result is at least 3000000 bytes long.
std::string LongBody() {
  std::string body;
  for (int i = 0; body.size() < 3000000; ++i) body += std::to_string(i) + ",";
  return body;
}

TEST_F(ResourceScheme, ReadsBodiesOfAnySizeWhetherTheHandlerAnswersNowOrLater) {
  std::string body = LongBody();
  struct Case {
    const char* name;
    Script::Headers headers;
    bool announceLength;
    bool pauseInBody;
  } cases[] = {
      {"at once, unknown length", Script::Headers::kAtOnce, false, false},
      {"at once, known length", Script::Headers::kAtOnce, true, false},
      {"later from another thread", Script::Headers::kLater, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CefClearSchemeHandlerFactories());
    std::shared_ptr<Script> script = Register("App");
    script->headers = c.headers;
    script->announceLength = c.announceLength;
    script->pauseInBody = c.pauseInBody;
    script->body = body;
    script->status = 201;
    script->mimeType = "application/json";
    // The mixed case of "App" and "APP" shows that schemes match without regard to case. The
    // handler sees the URL as written but without its fragment, while the factory is given the
    // scheme in lower case.
    FetchedResource r = Fetch("APP://pages/data.json?x=1#part", new FakeBrowser());
    EXPECT_EQ(0, r.errorCode);
    EXPECT_EQ(201, r.status);
    EXPECT_EQ("application/json", r.mimeType);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of text.
    EXPECT_TRUE(r.bytes == body) << r.bytes.size() << " bytes";
    EXPECT_EQ("APP://pages/data.json?x=1", script->url);
    EXPECT_EQ("GET", script->method);
    EXPECT_EQ("app", script->scheme);
    EXPECT_EQ(42, script->browserId);
    EXPECT_EQ(0, script->cancels.load());
  }
}

TEST_F(ResourceScheme, FailsWhenTheHandlerRefusesOrNeverAnswers) {
  // Without this, the silent handler would be waited for until the default idle limit.
  ShortIdleLimit();
  struct Case {
    const char* name;
    Script::Headers headers;
    int error;
    int cancels;
  } cases[] = {
      {"refuses", Script::Headers::kRefuse, -3, 0},
      {"cancels itself", Script::Headers::kCancelItself, -3, 0},
      {"never continues", Script::Headers::kNever, -7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Script> script = Register("app");
    script->headers = c.headers;
    FetchedResource r = Fetch("app://pages/x");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.error, r.errorCode);
    EXPECT_EQ(c.cancels, script->cancels.load());
  }
  // Replaces the last scripted factory, so the load now finds a factory but gets no handler.
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("app", "", new NoHandlerFactory()));
  EXPECT_EQ(-6, Fetch("app://pages/x").errorCode);
}

TEST_F(ResourceScheme, CapsBodiesAndDistrustsBadCounts) {
  ShortIdleLimit();
  std::shared_ptr<Script> endless = Register("app", "endless");
  endless->endless = true;
  std::shared_ptr<Script> overReport = Register("app", "over");
  overReport->overReport = true;
  std::shared_ptr<Script> tooLong = Register("app", "long");
  // One byte above the limit, 1048577 against 1048576. As the length is announced, the load must
  // fail before the first read.
  tooLong->body = std::string((1 << 20) + 1, 'l');
  tooLong->announceLength = true;
  for (const char* url : {"app://endless/", "app://over/", "app://long/"}) {
    SCOPED_TRACE(url);
    FetchedResource r = Fetch(url);
    EXPECT_EQ(-2, r.errorCode);
    EXPECT_TRUE(r.bytes.empty());
  }
  EXPECT_EQ(1, endless->cancels.load());
  EXPECT_EQ(1, overReport->cancels.load());
  EXPECT_EQ(1, tooLong->cancels.load());
  EXPECT_EQ(0, tooLong->reads.load()) << "refused on its announced length";
}

// A factory registered without a domain serves the hosts that have none of their own. "Pages"
// matches the host "pages", and registering nullptr removes that entry, so the same URL falls back
// to the general factory.
TEST_F(ResourceScheme, PrefersTheFactoryOfTheUrlsDomain) {
  std::shared_ptr<Script> any = Register("app");
  any->body = "any";
  std::shared_ptr<Script> pages = Register("app", "Pages");
  pages->body = "pages";
  EXPECT_EQ("pages", Fetch("app://pages/a").bytes);
  EXPECT_EQ("any", Fetch("app://other/a").bytes);
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("app", "pages", nullptr));
  EXPECT_EQ("any", Fetch("app://pages/a").bytes);
  EXPECT_FALSE(CefRegisterSchemeHandlerFactory("", "", new NoHandlerFactory()));
}

TEST_F(ResourceScheme, FollowsHandlerRedirectsOnlyToAllowedUrls) {
  std::shared_ptr<Script> start = Register("app", "start");
  start->redirect = "app://final/page";
  std::shared_ptr<Script> final = Register("app", "final");
  final->body = "final";
  std::shared_ptr<Script> loop = Register("app", "loop");
  // Redirects to its own host without end, so the load ends only if the number of redirects is
  // limited.
  loop->redirect = "app://loop/again";
  std::shared_ptr<Script> local = Register("app", "local");
  // A handler of another scheme must not be able to send the load on to a local file.
  local->redirect = "file:///etc/hostname";

  FetchedResource r = Fetch("app://start/");
  EXPECT_EQ(0, r.errorCode);
  EXPECT_EQ("final", r.bytes);
  EXPECT_EQ(0, start->reads.load()) << "a redirect has no body";
  EXPECT_EQ(-2, Fetch("app://loop/").errorCode);
  EXPECT_EQ(-3, Fetch("app://local/").errorCode);
}

TEST_F(ResourceScheme, CancelsTheHandlerWhenItsBrowserGoes) {
  std::shared_ptr<Script> script = Register("app");
  script->headers = Script::Headers::kNever;
  // Shared with the callback, which may still run after a failed ASSERT has left the test.
  auto promise = std::make_shared<std::promise<FetchedResource>>();
  FetchResource(new FakeBrowser(), nullptr, "app://pages/x",
                [promise](FetchedResource r) { promise->set_value(std::move(r)); });
  auto answer = promise->get_future();
  // The load must still be pending here, or the cancelling below would prove nothing. The second
  // wait shows that browser 41 does not affect a load of browser 42.
  EXPECT_EQ(std::future_status::timeout, answer.wait_for(std::chrono::milliseconds(100)));
  CancelResourceFetches(41);  // another browser
  EXPECT_EQ(std::future_status::timeout, answer.wait_for(std::chrono::milliseconds(100)));
  CancelResourceFetches(42);
  ASSERT_EQ(std::future_status::ready, answer.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(-3, answer.get().errorCode);
  // The answer wakes the test while the IO thread may still be inside the task that ended the
  // load; this lets that task finish before the counts are read.
  WaitForIo();
  EXPECT_EQ(1, script->cancels.load());
  EXPECT_EQ(0u, RunningFetchesForTests());
}

TEST_F(ResourceScheme, CancelsTheHandlerWhenItsFrameLeavesThePage) {
  std::shared_ptr<Script> script = Register("app");
  script->headers = Script::Headers::kNever;
  CefRefPtr<FakeFrame> frame = new FakeFrame();
  auto promise = std::make_shared<std::promise<FetchedResource>>();
  FetchResource(nullptr, frame, "app://pages/x",
                [promise](FetchedResource r) { promise->set_value(std::move(r)); });
  auto answer = promise->get_future();
  EXPECT_EQ(std::future_status::timeout, answer.wait_for(std::chrono::milliseconds(100)));
  // Nothing is told to cancel: the load has to notice for itself that its frame is no longer
  // valid.
  frame->valid = false;
  ASSERT_EQ(std::future_status::ready, answer.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(-3, answer.get().errorCode);
  EXPECT_EQ(1, script->cancels.load());
}

TEST_F(ResourceScheme, CancelsHandlersStillWaitingAtShutdown) {
  std::shared_ptr<Script> script = Register("app");
  script->headers = Script::Headers::kNever;
  bool called = false;
  FetchResource(nullptr, nullptr, "app://pages/x", [&called](FetchedResource) { called = true; });
  // The handler must have its request before the shutdown, otherwise there might be nothing to
  // cancel.
  ASSERT_TRUE(kel_test::WaitUntil([&] { return script->requests.load() == 1; }));
  CefShutdown();
  EXPECT_EQ(1, script->cancels.load());
  // A load dropped by the shutdown does not call back. TearDown shuts down once more, so
  // CefShutdown has to bear a second call.
  EXPECT_FALSE(called);
}

// A page cannot hold the process's memory with many loads: a browser runs a few at
// once (the others wait their turn) and its running loads share one buffer limit.
TEST_F(ResourceScheme, LoadsOfABrowserTakeTurnsAndShareOneBufferLimit) {
  FetchLimits limits;
  limits.maxConcurrentPerBrowser = 2;
  limits.maxBufferedBytesPerBrowser = 1 << 20;
  // Raised to 64 MiB so that the large body of 4 MiB runs into the shared buffer limit of 1 MiB
  // and not into the limit for a single body.
  limits.maxBodyBytes = 64 << 20;
  SetFetchLimitsForTests(limits);
  std::shared_ptr<Script> held = Register("app", "held");
  held->headers = Script::Headers::kNever;
  auto errors = std::make_shared<std::vector<int>>();
  auto lock = std::make_shared<std::mutex>();
  // With no browser the loads belong together under the identifier -1, the one cancelled below.
  // Two of the three may run; the third waits.
  for (int i = 0; i < 3; ++i)
    FetchResource(nullptr, nullptr, "app://held/" + std::to_string(i), [errors, lock](FetchedResource r) {
      std::lock_guard<std::mutex> guard(*lock);
      errors->push_back(r.errorCode);
    });
  WaitForIo();
  // One wait covers the tasks posted before it, the second also those which these tasks posted in
  // turn.
  WaitForIo();
  EXPECT_EQ(2, held->requests.load());
  CancelResourceFetches(-1);
  WaitForIo();
  WaitForIo();
  {
    std::lock_guard<std::mutex> guard(*lock);
    // The load that was still waiting must be answered too, with the same error as the two that
    // ran.
    EXPECT_EQ(*errors, (std::vector<int>{-3, -3, -3}));
  }
  EXPECT_EQ(2, held->requests.load()) << "a waiting load never started";

  std::shared_ptr<Script> small = Register("app", "small");
  small->body = std::string(512 << 10, 's');
  std::shared_ptr<Script> large = Register("app", "large");
  large->body = std::string(4 << 20, 'l');
  // The small body takes 512 KiB, half of the limit. Its second load, after the large one failed,
  // would fail as well if the bytes of the failed load were still counted.
  EXPECT_EQ(200, Fetch("app://small/").status);
  EXPECT_EQ(-2, Fetch("app://large/").errorCode);
  // The failed load gave its share back.
  EXPECT_EQ(200, Fetch("app://small/").status);
}

}  // namespace
}  // namespace cefimpl
