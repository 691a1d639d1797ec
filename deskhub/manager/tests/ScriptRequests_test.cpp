#include <deskhub/ApplicationManager.h>
#include <deskhub/MenuEvents.h>

#include "views/tests/ApplyTestSupport.h"
#include "manager/ApplicationManager_p.h"
#include "manager/ScriptLoader.h"

#include <tessel/File.h>

#include <kel_test/CostGrowth.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/TempFolder.h>
#include <kel_test/ThreadCount.h>
#include <kel_test/WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace NSEditorApi;
using apply_testing::RecordingBrowser;
using apply_testing::TestView;
using kel_test::WaitUntil;

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// Serves /a.js and /b.js; /slow.js only once the test lets it go; anything else 404.
class ScriptServer {
 public:
  ScriptServer()
      : server_([this](int fd, const std::string& request, const std::atomic<bool>& stop) {
          const std::string path = request.substr(4, request.find(' ', 4) - 4);
          if (path == "/slow.js") WaitUntil([&] { return release_ || stop; }, 600000);
          const std::string body = "window.loaded = '" + path + "';";
          kel_test::LoopbackServer::Send(
              fd, path == "/missing.js"
                      ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                      : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body);
        }) {}
  std::wstring Url(const std::string& path) {
    return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(server_.Url(path));
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const std::string& r : server_.Requests()) paths.push_back(r.substr(4, r.find(' ', 4) - 4));
    return paths;
  }
  std::atomic<bool> release_{false};

 private:
  kel_test::LoopbackServer server_;
};

// A recording browser that also calls `watch`, when set, as each message is sent (on the
// sender's thread): a test learns what held at the moment of sending.
class WatchedBrowser : public RecordingBrowser {
 public:
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (watch) watch();
    return RecordingBrowser::SendProcessMessage(target, message);
  }
  std::function<void()> watch;  // set before anything is asked
};

class ScriptRequestsTest : public ::testing::Test {
 protected:
  ScriptRequestsTest() : view(nullptr, 4), browser(new WatchedBrowser()) {
    view.SetAppManager(&manager);
    view.Attach(browser);
    manager.m_pInternal->m_oViews.views[4] = &view;
    manager.m_oSettings.fontsCachePath = Wide(folder / "fonts");
    manager.m_oSettings.useSystemFonts = false;
    std::filesystem::create_directories(folder / "extra");
    std::filesystem::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                               folder / "extra/a.ttf");
    manager.m_oSettings.extraFontFolders = {Wide(folder / "extra")};
  }
  ~ScriptRequestsTest() override { manager.m_pInternal->m_oViews.views.clear(); }

  static std::wstring Wide(const std::filesystem::path& path) {
    return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(path.string());
  }

  void Ask(const std::wstring& url, const std::filesystem::path& destination, int64_t frame) {
    auto* record = new CKelEditorScript();
    record->put_Url(url);
    record->put_Destination(Wide(destination));
    record->put_Id(4);
    record->put_FrameId(frame);
    auto* event = new CKelMenuEvent(MenuEventType::LoadScript);
    event->SetData(record);
    manager.Apply(event);
  }

  // "destination|url|frame" of every script answer so far, in any order.
  std::multiset<std::string> Answers() {
    std::multiset<std::string> out;
    for (auto& message : browser->Sent()) {
      if (message->GetName().ToString() != "on_load_js") continue;
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      out.insert(args->GetString(0).ToString() + "|" + args->GetString(1).ToString() + "|" +
                 args->GetString(2).ToString());
    }
    return out;
  }

  kel_test::TempFolder folder{"script-requests"};
  CKelApplicationManager manager;
  TestView view;
  CefRefPtr<WatchedBrowser> browser;
  ScriptServer server;
};

TEST_F(ScriptRequestsTest, TwoFramesAskingForOneScriptCauseOneFetch) {
  const std::string a = (folder / "a.js").string();
  Ask(server.Url("/a.js"), folder / "a.js", 2);
  Ask(server.Url("/a.js"), folder / "a.js", 3);
  ASSERT_TRUE(WaitUntil([&] { return Answers().size() == 2; }));
  const std::string address = Utf8(server.Url("/a.js"));
  EXPECT_EQ(Answers(), (std::multiset<std::string>{a + "|" + address + "|2", a + "|" + address + "|3"}));
  EXPECT_EQ(server.Paths(), std::vector<std::string>{"/a.js"});
  std::ifstream in(a);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "window.loaded = '/a.js';");
  // Now at its destination: answered at once, without another fetch.
  Ask(server.Url("/a.js"), folder / "a.js", 5);
  EXPECT_EQ(Answers().count(a + "|" + address + "|5"), 1u);
  EXPECT_EQ(server.Paths().size(), 1u);
}

TEST_F(ScriptRequestsTest, FetchesRunOneAtATimeAndAFailureAnswersWithoutADestination) {
  std::ofstream(folder / "ready.js") << "ready";
  Ask(server.Url("/slow.js"), folder / "slow.js", 2);
  Ask(server.Url("/missing.js"), folder / "missing.js", 3);
  Ask(server.Url("/b.js"), folder / "b.js", 4);
  ASSERT_TRUE(WaitUntil([&] { return server.Paths().size() == 1; }));
  // A script already at its destination does not wait for the fetch that runs.
  Ask(server.Url("/ready.js"), folder / "ready.js", 6);
  EXPECT_EQ(Answers().size(), 1u);
  server.release_ = true;
  ASSERT_TRUE(WaitUntil([&] { return Answers().size() == 4; }));
  // After the slow one: the waiting ones in destination order, each once.
  EXPECT_EQ(server.Paths(), (std::vector<std::string>{"/slow.js", "/b.js", "/missing.js"}));
  EXPECT_EQ(Answers().count("|" + Utf8(server.Url("/missing.js")) + "|3"), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.js"));
  EXPECT_EQ(Answers().count((folder / "b.js").string() + "|" + Utf8(server.Url("/b.js")) + "|4"), 1u);
}

// A stream of requests whose fetches fail at once: each request enters through the
// manager's Apply while earlier fetches end and answer their views. Neither path may
// wait for a lock the other holds.
TEST_F(ScriptRequestsTest, RequestsAndEndingFetchesNeverWaitForEachOther) {
  const std::wstring refused = L"http://127.0.0.1:1/x.js";  // nobody listens there
  // Two streams of requests for 2 s (at most 1500), while fetches end one after the
  // other.
  const int kMostRequests = 1500;
  std::atomic<int> asked{0};
  std::atomic<bool> asking{true};
  auto stream = [&](int first) {
    for (int i = first; asking && i < kMostRequests; i += 2, ++asked)
      Ask(refused, folder / ("s" + std::to_string(i) + ".js"), i);
  };
  std::thread even(stream, 0), odd(stream, 1);
  WaitUntil([&] { return asked >= kMostRequests; }, 2000);
  asking = false;
  // A deadlock answers nothing more; a busy machine answers slowly but goes on.
  bool finished = false;
  for (size_t answered = 0;;) {
    finished = WaitUntil(
        [&] { return asked > 0 && Answers().size() == static_cast<size_t>(asked); }, 20000);
    if (finished || Answers().size() == answered) break;
    answered = Answers().size();
  }
  if (!finished) {
    // Threads that wait for each other cannot be joined: report and leave.
    std::fprintf(stderr, "deadlock: %d requests made, %zu answered\n", asked.load(),
                 Answers().size());
    std::_Exit(1);
  }
  even.join();
  odd.join();
  for (const std::string& answer : Answers())
    EXPECT_EQ(answer.substr(0, 1), "|") << "a failed fetch names no destination";
}

// The application closes while loaders work: a fetch in hand (with another waiting), or a
// font list waiting for a fonts check that the close stops. The close ends them, starts
// no other and leaves neither a loader thread nor a script file behind.
struct CloseRow {
  const char* name;
  std::vector<std::string> scripts;  // asked for, in order
  std::vector<std::string> fetched;  // what the server has been asked before the close
};

void PrintTo(const CloseRow& row, std::ostream* out) { *out << row.name; }

class ScriptLoadersCloseTest : public ScriptRequestsTest,
                               public ::testing::WithParamInterface<CloseRow> {};

TEST_P(ScriptLoadersCloseTest, ClosingTheApplicationEndsTheLoadersAndStartsNoOther) {
  const CloseRow& row = GetParam();
  const size_t threads = kel_test::ThreadCount();
  int frame = 2;
  for (const std::string& script : row.scripts) {
    Ask(server.Url(script), folder / ("s" + std::to_string(frame) + ".js"), frame);
    ++frame;
  }
  ASSERT_TRUE(WaitUntil([&] { return server.Paths() == row.fetched; }));
  manager.CloseApplication();
  EXPECT_EQ(kel_test::ThreadCount(), threads);
  server.release_ = true;
  Ask(server.Url("/a.js"), folder / "a.js", frame);  // after the close: nothing starts
  EXPECT_EQ(kel_test::ThreadCount(), threads);
  EXPECT_EQ(server.Paths(), row.fetched);
  for (int i = 2; i <= frame; ++i)
    EXPECT_FALSE(std::filesystem::exists(folder / ("s" + std::to_string(i) + ".js"))) << i;
  EXPECT_FALSE(std::filesystem::exists(folder / "a.js"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScriptLoadersCloseTest,
    ::testing::Values(CloseRow{"FetchInHandAndOneWaiting", {"/slow.js", "/b.js"}, {"/slow.js"}},
                      CloseRow{"FontListWaitingForTheFontsCheck", {"/sdk/Common/AllFonts.js"}, {}}),
    [](const ::testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

TEST_F(ScriptRequestsTest, TheFontListWaitsForTheFontsCheckAndIsNeverFetched) {
  const std::filesystem::path list = folder / "fonts/AllFonts.js";
  const std::wstring address = server.Url("/sdk/Common/AllFonts.js");
  // Whatever the timing, no answer leaves before the fonts are known.
  auto answeredWithoutFonts = std::make_shared<std::atomic<int>>(0);
  browser->watch = [this, answeredWithoutFonts] {
    if (!manager.IsInitFonts()) ++*answeredWithoutFonts;
  };
  Ask(address, list, 2);
  EXPECT_TRUE(Answers().empty());
  EXPECT_FALSE(manager.IsInitFonts());
  manager.CheckFonts(true);
  ASSERT_TRUE(WaitUntil([&] { return Answers().size() == 1; }));
  EXPECT_EQ(*answeredWithoutFonts, 0);
  EXPECT_EQ(*Answers().begin(), list.string() + "|" + Utf8(address) + "|2");
  EXPECT_TRUE(manager.IsInitFonts());
  EXPECT_NE(manager.GetApplicationFonts(), nullptr);
  EXPECT_TRUE(server.Paths().empty());
  std::ifstream in(list);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"Liberation Sans\""), std::string::npos);
}

TEST_F(ScriptRequestsTest, ASynchronousFontsCheckWaitsOnceAndThenNeverAgain) {
  manager.CheckFonts(false);
  ASSERT_TRUE(manager.IsInitFonts());
  NSFonts::IApplicationFonts* fonts = manager.GetApplicationFonts();
  // The pictures follow the font list.
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / "fonts/fonts_thumbnail.png"); }));
  manager.CheckFonts(false);
  manager.CheckFonts(true);
  EXPECT_EQ(manager.GetApplicationFonts(), fonts);
}

TEST(NormalizeFileUrl, CollapsesDotSegmentsAndCompletesFileAddresses) {
  const struct {
    const wchar_t* address;
    const wchar_t* normal;
  } cases[] = {
      {L"file:/C:/e/./sdk/../web/x.js", L"file:///C:/e/web/x.js"},
      {L"file:///C:/e/x.js", L"file:///C:/e/x.js"},
      {L"file://server/e/./x.js", L"file://server/e/x.js"},
      {L"https://editors.example/a/b/x.js", L"https://editors.example/a/b/x.js"},
      {L"https://editors.example/a/b/../../x.js", L"https://editors.example/x.js"},
      {L"a/../b", L"a/../b"},  // no '/' before the "/../": left as it is
      {L"/../x", L"/../x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.address));
    EXPECT_EQ(NormalizeFileUrl(c.address), c.normal);
  }
  kel_test::ExpectLinearGrowth({
      {"deep parents", [](size_t n) {
         return [url = L"file:/C:/e/" + kel_test::Repeated(std::wstring(L"a/"), n) +
                       kel_test::Repeated(std::wstring(L"../"), n) + L"x.js"] { NormalizeFileUrl(url); };
       }, 1 << 10, 1 << 21, true},
  });
}

}  // namespace
