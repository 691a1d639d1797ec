#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "host/MainMessageLoop.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <unistd.h>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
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
    std::lock_guard<std::mutex> guard(m_log->lock);
    ++m_log->loaded;
    m_log->changed.notify_all();
  }
  void OnRelease() override { Note("release"); }

 private:
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> guard(m_log->lock);
    m_log->lines.push_back(std::to_string(m_pCefView ? m_pCefView->GetId() : 0) + " " + what);
  }
  HostLog* m_log;
};

class HostListener : public CKelCefMenuEventListener {
 public:
  void OnEvent(CKelCefMenuEvent* event) override { event->Release(); }
};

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
    manager.m_oSettings.SetUserDataPath(root.wstring());
    CApplicationCEF application;
    static char a0[] = "host";
    char* argv[] = {a0, nullptr};
    ASSERT_EQ(application.Init_CEF(&manager, 1, argv), 0);
    manager.SetEventListener(&listener);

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

}  // namespace
