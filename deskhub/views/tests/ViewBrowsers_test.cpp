#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "host/MainMessageLoop.h"

#include <gtest/gtest.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/TempFolder.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace NSEditorApi;

namespace {

// The host's side: widgets that record the core's calls, and the event listener.
struct HostLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
  int loaded = 0;
};

class HostWidget : public CCefViewWidgetImpl {
 public:
  explicit HostWidget(HostLog* log) : m_log(log) {}
  void UpdateSize() override { Note("size"); }
  void AfterCreate() override { Note("create"); }
  void OnLoaded() override {
    Note("loaded");
    {
      std::lock_guard<std::mutex> guard(m_log->lock);
      ++m_log->loaded;
      m_log->changed.notify_all();
    }
    if (whenLoaded) whenLoaded();
  }
  void OnRelease() override { Note("release"); }
  std::function<void()> whenLoaded;  // the host's next step, on the browser's UI thread

 private:
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> guard(m_log->lock);
    m_log->lines.push_back(std::to_string(m_pCefView ? m_pCefView->GetId() : 0) + " " + what);
  }
  HostLog* m_log;
};

class HostListener : public CKelCefMenuEventListener {
 public:
  void OnEvent(CKelCefMenuEvent* event) override {
    if (event->GetType() == MenuEventType::ViewClosed) {
      std::lock_guard<std::mutex> guard(lock);
      closed.push_back(event->GetSenderId());
      closedOnHostThread.push_back(std::this_thread::get_id() == hostThread);
    }
    event->Release();
  }
  std::thread::id hostThread = std::this_thread::get_id();
  std::mutex lock;
  std::vector<int> closed;
  std::vector<bool> closedOnHostThread;
};

// The host's start: the user data folder, the browser, then the listener.
bool StartCore(CKelApplicationManager& manager, CApplicationCEF& application, const fs::path& root,
               CKelCefMenuEventListener* listener) {
  manager.m_oSettings.SetUserDataPath(root.wstring());
  static char a0[] = "host";
  char* argv[] = {a0, nullptr};
  if (application.Init_CEF(&manager, 1, argv) != 0) return false;
  manager.SetEventListener(listener);
  return true;
}

// Runs the host's message loop until the last window ends it; a loop nobody ends fails
// the test after a minute rather than hanging the run.
int RunLoopUntilTheLastWindow(CApplicationCEF& application) {
  std::atomic<bool> loopEnded{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !loopEnded; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!loopEnded)
      client::MainMessageLoop::Get()->PostCallback([&] {
        ADD_FAILURE() << "the loop was not ended by the last window";
        application.ExitMessageLoop();
      });
  });
  bool started = false;
  const int result = application.RunMessageLoop(started);
  loopEnded = true;
  watchdog.join();
  return result;
}

TEST(ViewBrowsers, ThreeViewsLoadInRealRenderersTakeEventsAndCloseTheLoopOnce) {
  const kel_test::TempFolder scratch("kel-view-browsers");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "data");
  HostLog log;
  HostListener listener;
  std::vector<std::unique_ptr<HostWidget>> widgets;
  std::vector<std::unique_ptr<CCefView>> views;
  {
    CKelApplicationManager manager;
    CApplicationCEF application;
    ASSERT_TRUE(StartCore(manager, application, root, &listener));

    for (int i = 0; i < 3; ++i) {
      widgets.push_back(std::make_unique<HostWidget>(&log));
      views.emplace_back(manager.CreateCefView(widgets.back().get()));
      widgets.back()->m_pCefView = views.back().get();
      // Pages load for real, so each is a local file.
      fs::path page = root / ("doc" + std::to_string(i) + ".html");
      std::ofstream(page) << "<p>doc</p>";
      views.back()->load(L"file://" + page.wstring());
    }
    {
      std::unique_lock<std::mutex> guard(log.lock);
      log.changed.wait(guard, [&] { return log.loaded == 3; });
    }

    // A host event for every view reaches each and comes back to our one reference.
    CKelMenuEvent* layout = new CKelMenuEvent(MenuEventType::KeyboardLayout);
    layout->AddRef();
    manager.Apply(layout);
    EXPECT_EQ(layout->Release(), 0);

    client::MainMessageLoop::Get()->PostCallback([&] { manager.DestroyCefView(-1, true); });
    bool started = false;
    EXPECT_EQ(application.RunMessageLoop(started), 0) << "the last closed browser ends the loop";
    EXPECT_TRUE(manager.GetViewsId().empty());
    for (auto& view : views) EXPECT_TRUE(view->IsDestroy());
    application.Close();
  }
  views.clear();  // the host deletes its views, never the core
  for (int id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    std::vector<std::string> mine;
    for (const std::string& line : log.lines)
      // Sizes follow every load step and navigation; the life calls come once each.
      if (line.compare(0, 2, std::to_string(id) + " ") == 0 && line.substr(2) != "size")
        mine.push_back(line.substr(2));
    EXPECT_EQ(mine, (std::vector<std::string>{"create", "loaded", "release"}));
  }
}

// A plain view and an own-cloud ("sso:") view each hear OnLoaded once. The host
// closes the plain view and deletes it at once, before its browser has closed: its
// window still counts as gone, so closing the other view ends the loop, and both
// views' ViewClosed (8000) reach the host on its main thread.
TEST(ViewBrowsers, OwnCloudViewsLoadAndViewsDeletedEarlyStillReportTheirWindowGone) {
  const kel_test::TempFolder scratch("kel-view-early-delete");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "data");
  kel_test::LoopbackServer portal([](int fd, const std::string&, const std::atomic<bool>&) {
    const std::string body = "<p>portal</p>";
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                       "Content-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body);
  });
  HostLog log;
  HostListener listener;
  HostWidget plainWidget(&log), cloudWidget(&log);
  std::unique_ptr<CCefView> plain, cloud;
  {
    CKelApplicationManager manager;
    CApplicationCEF application;
    ASSERT_TRUE(StartCore(manager, application, root, &listener));

    plain.reset(manager.CreateCefView(&plainWidget));
    plainWidget.m_pCefView = plain.get();
    cloud.reset(manager.CreateCefView(&cloudWidget));
    cloudWidget.m_pCefView = cloud.get();
    std::ofstream(root / "doc.html") << "<p>doc</p>";
    plain->load(L"file://" + (root / "doc.html").wstring());
    const std::string address = "sso:" + portal.Url("/Products/Files/");
    cloud->load(std::wstring(address.begin(), address.end()));
    {
      std::unique_lock<std::mutex> guard(log.lock);
      EXPECT_TRUE(log.changed.wait_for(guard, std::chrono::seconds(60), [&] { return log.loaded == 2; }))
          << "loaded " << log.loaded;
    }
    const int plainId = plain->GetId(), cloudId = cloud->GetId();
    client::MainMessageLoop::Get()->PostCallback([&] {
      manager.DestroyCefView(plainId, true);
      plain.reset();  // before its browser has closed
      manager.DestroyCefView(cloudId, true);
    });
    EXPECT_EQ(RunLoopUntilTheLastWindow(application), 0);
    application.Close();
    std::lock_guard<std::mutex> guard(listener.lock);
    EXPECT_EQ(listener.closed, (std::vector<int>{plainId, cloudId}));
    EXPECT_EQ(listener.closedOnHostThread, (std::vector<bool>{true, true}));
  }
  cloud.reset();
  int plainLoaded = 0, cloudLoaded = 0;
  for (const std::string& line : log.lines) {
    if (line == "1 loaded") ++plainLoaded;
    if (line == "2 loaded") ++cloudLoaded;
  }
  EXPECT_EQ(plainLoaded, 1);
  EXPECT_EQ(cloudLoaded, 1);
}

// The host closes and deletes its last view and, in the same task, creates and loads a
// new one: the old window is gone only when its browser has closed, so the loop runs on
// for the new view; closing that one ends it, and both views' ViewClosed reach the host.
TEST(ViewBrowsers, ALastViewReplacedInOneTaskKeepsTheLoopForItsSuccessor) {
  const kel_test::TempFolder scratch("kel-view-replace-last");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "data");
  std::ofstream(root / "old.html") << "<p>old</p>";
  std::ofstream(root / "new.html") << "<p>new</p>";
  HostLog log;
  HostListener listener;
  HostWidget oldWidget(&log), newWidget(&log);
  std::unique_ptr<CCefView> oldView, newView;
  {
    CKelApplicationManager manager;
    CApplicationCEF application;
    ASSERT_TRUE(StartCore(manager, application, root, &listener));
    oldView.reset(manager.CreateCefView(&oldWidget));
    oldWidget.m_pCefView = oldView.get();
    const int oldId = oldView->GetId();
    std::atomic<int> newId{-1};
    // Loaded: the old view is replaced, all in one task of the host's loop.
    oldWidget.whenLoaded = [&] {
      client::MainMessageLoop::Get()->PostCallback([&] {
        manager.DestroyCefView(oldId, true);
        oldView.reset();
        newView.reset(manager.CreateCefView(&newWidget));
        newWidget.m_pCefView = newView.get();
        newId = newView->GetId();
        newView->load(L"file://" + (root / "new.html").wstring());
      });
    };
    // The new page loaded: the host closes its last view.
    newWidget.whenLoaded = [&] {
      client::MainMessageLoop::Get()->PostCallback([&] { manager.DestroyCefView(newId, true); });
    };
    oldView->load(L"file://" + (root / "old.html").wstring());
    EXPECT_EQ(RunLoopUntilTheLastWindow(application), 0);
    {
      std::lock_guard<std::mutex> guard(log.lock);
      EXPECT_EQ(log.loaded, 2) << "the loop ended before the new view was done";
    }
    application.Close();
    std::lock_guard<std::mutex> guard(listener.lock);
    EXPECT_EQ(listener.closed, (std::vector<int>{oldId, newId.load()}));
  }
  newView.reset();
}

}  // namespace
