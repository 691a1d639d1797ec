// Root windows closed before their browser exists, with real subhost renderers: the
// browser that arrives afterwards is closed at once and the window leaves the manager's
// set, whether it was asked to close or closed by force, and whether it is a window of
// its own or a popup a page opened.
#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>

#include <cef/cef_task.h>

#include "host/ClientHandler.h"
#include "host/MainContext.h"
#include "host/MainMessageLoop.h"
#include "host/RootWindowManager.h"
#include "HostStart.h"
#include "MainThreadSteps.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Keeps the framework's UI thread busy until Release: a browser asked for meanwhile
// cannot be made, so no BrowserCreated can overtake what the main thread does next.
class UiHold {
 public:
  UiHold() : m_state(std::make_shared<State>()) {
    std::shared_ptr<State> state = m_state;
    CefPostTask(TID_UI, CefCreateClosureTask([state] {
      std::unique_lock<std::mutex> guard(state->lock);
      state->changed.wait(guard, [&] { return state->released; });
    }));
  }
  ~UiHold() { Release(); }
  void Release() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->released = true;
    m_state->changed.notify_all();
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
  };
  std::shared_ptr<State> m_state;
};

using kel_test::OnUi;

bool OnMain(const std::function<bool()>& step) {
  return kel_test::OnMainUntil(step, std::chrono::seconds(15));
}

// Every window gone from the set, none with a browser or a top-level window left.
bool AllGone(client::RootWindowManager* windows,
             const std::vector<CefRefPtr<client::RootWindow>>& seen) {
  if (windows->WindowCount() != 0) return false;
  for (const CefRefPtr<client::RootWindow>& w : seen)
    if (w->GetBrowser() || w->GetWindowHandle()) return false;
  return true;
}

struct EarlyClose {
  const char* name;
  bool popup;  // a window a page opened, whose browser the framework makes
  bool force;
};

const EarlyClose kCases[] = {
    {"own window, asked to close", false, false},
    {"own window, closed by force", false, true},
    {"popup a page opened, all asked to close", true, false},
    {"popup a page opened, all closed by force", true, true},
};

// A window of its own, closed in the step that opened it.
std::vector<CefRefPtr<client::RootWindow>> CloseOwnWindowEarly(client::RootWindowManager* windows,
                                                              const std::string& page, bool force) {
  std::vector<CefRefPtr<client::RootWindow>> seen;
  UiHold hold;
  EXPECT_TRUE(OnMain([&] {
    CefRefPtr<client::RootWindow> w = windows->OpenRootWindow(false, false, CefRect{0, 0, 320, 240}, page);
    w->Close(force);
    seen.push_back(w);
    return true;
  }));
  return seen;
}

// A page's popup as the framework opens one: the opener's client prepares it, the browser
// is asked for, and every window is closed before that browser can arrive.
std::vector<CefRefPtr<client::RootWindow>> ClosePopupEarly(client::RootWindowManager* windows,
                                                          const std::string& page, bool force) {
  std::vector<CefRefPtr<client::RootWindow>> seen;
  bool taken = false;
  CefRefPtr<client::RootWindow> opener;
  EXPECT_TRUE(OnMain([&] {
    opener = windows->OpenRootWindow(false, false, CefRect{0, 0, 320, 240}, page);
    return true;
  }));
  EXPECT_TRUE(OnMain([&] { return opener->GetBrowser() && opener->GetWindowHandle(); }));
  CefRefPtr<CefBrowser> browser = opener->GetBrowser();
  if (!browser) return {opener};
  OnUi([&] {
    CefRefPtr<CefClient> client = browser->GetHost()->GetClient();
    auto* handler = static_cast<client::ClientHandler*>(client.get());
    CefWindowInfo info;
    CefRefPtr<CefClient> popupClient = client;
    CefBrowserSettings settings;
    bool noScriptAccess = false;
    const bool cancelled = handler->OnBeforePopup(
        browser, browser->GetMainFrame(), page, std::string(), WOD_NEW_FOREGROUND_TAB, false,
        CefPopupFeatures(), info, popupClient, settings, &noScriptAccess);
    EXPECT_FALSE(cancelled);
    // Queued behind the popup's entry into the set, ahead of its browser.
    client::MainMessageLoop::Get()->PostCallback([&] {
      seen = windows->Windows();
      taken = true;
    });
    CefBrowserHost::CreateBrowser(info, popupClient, page, settings, nullptr);
    windows->CloseAllWindows(force);
  });
  // The list is taken on the main thread: wait for it, so nothing writes here once it is gone.
  EXPECT_TRUE(OnMain([&] { return taken; }));
  return seen;
}

TEST(RootWindowEarlyClose, BrowsersArrivingAfterTheCloseAreClosedAndTheWindowsLeaveTheSet) {
  const kel_test::TempFolder scratch("kel-root-early-close");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "data");
  std::ofstream(root / "page.html") << "<p>page</p>";
  const std::string page = "file://" + (root / "page.html").string();
  CKelApplicationManager manager;
  CApplicationCEF application;
  ASSERT_TRUE(kel_test::StartHost(manager, application, root / "data"));

  const int loop = kel_test::RunLoopWhileDriving(application, [&] {
    client::RootWindowManager* windows = client::MainContext::Get()->WindowManager();
    ASSERT_NE(windows, nullptr);
    for (const EarlyClose& c : kCases) {
      SCOPED_TRACE(c.name);
      std::vector<CefRefPtr<client::RootWindow>> seen =
          c.popup ? ClosePopupEarly(windows, page, c.force)
                  : CloseOwnWindowEarly(windows, page, c.force);
      EXPECT_EQ(seen.size(), c.popup ? 2u : 1u);
      EXPECT_TRUE(OnMain([&] { return AllGone(windows, seen); })) << windows->WindowCount();
      // Whatever a failed case left behind goes before the next one.
      windows->CloseAllWindows(true);
      OnMain([&] { return windows->WindowCount() == 0; });
    }
  });
  EXPECT_EQ(loop, 0);
  application.Close();
}

}  // namespace
