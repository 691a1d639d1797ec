// Popups of a root window's page, made by the framework on its UI thread: their
// browser starts in the manager's hidden parent window and moves into a root window
// of its own once the main thread hears of it. Real renderer processes.
#include "host/MainContext.h"
#include "host/MainMessageLoop.h"
#include "host/RootWindowManager.h"

#include <cef/cef_app.h>
#include <win/winuser.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WaitUntil.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM found) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// Runs the main loop until done() holds on it, or a generous while has passed.
bool RunUntil(client::MainMessageLoop& loop, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool met = false;
  std::function<void()> check;
  check = [&] {
    met = done();
    if (met || std::chrono::steady_clock::now() > end) {
      loop.QuitLoop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.PostCallback(check);
  };
  loop.PostCallback(check);
  loop.RunLoop();
  return met;
}

TEST(RootWindowManager, PopupsOfWindowOpenStartInTheHiddenParent) {
  kel_test::TempFolder scratch("kel-root-popups");
  const std::string popup = "file://" + (scratch.Path() / "popup.html").string();
  std::ofstream(scratch.Path() / "popup.html") << "<p id=\"p\">popup</p>";
  std::ofstream(scratch.Path() / "opener.html") << "<script>window.open('" << popup << "');</script>";

  client::MainMessageLoopMultithreadedWin loop;
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString("host");
  client::MainContextImpl context(commandLine, false);
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.browser_subprocess_path = CEF_TEST_RENDERER;
  ASSERT_TRUE(context.StartFramework(CefMainArgs(), settings, nullptr, nullptr));
  client::RootWindowManager* manager = context.WindowManager();
  const HWND hidden = client::HiddenParentWindow::GetWindowHandle();
  ASSERT_TRUE(hidden) << "made with the manager";
  EXPECT_FALSE(IsWindowVisible(hidden));

  manager->OpenRootWindow(true, false, CefRect(), "file://" + (scratch.Path() / "opener.html").string());
  // The main thread runs no task meanwhile, so the popup stays where it was made.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return ChildrenOf(hidden).size() == 1; }));

  CefRefPtr<client::RootWindow> popupWindow;
  EXPECT_TRUE(RunUntil(loop, [&] {
    for (const CefRefPtr<client::RootWindow>& w : manager->Windows())
      if (w->GetBrowser() && w->GetBrowser()->GetMainFrame()->GetURL().ToString() == popup &&
          ChildrenOf(hidden).empty())
        popupWindow = w;
    return popupWindow != nullptr;
  }));
  ASSERT_TRUE(popupWindow);
  EXPECT_EQ(GetParent(popupWindow->GetBrowser()->GetHost()->GetWindowHandle()),
            popupWindow->GetWindowHandle())
      << "moved into its own root window";

  for (const CefRefPtr<client::RootWindow>& w : manager->Windows())
    if (w->GetBrowser()) w->GetBrowser()->GetHost()->CloseBrowser(true);
  popupWindow = nullptr;
  EXPECT_TRUE(RunUntil(loop, [&] { return manager->WindowCount() == 0; }));
  context.StopFramework();
}

}  // namespace
