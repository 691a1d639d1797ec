// The browser shell's root windows with real subhost renderers: the buttons follow the
// browser's history, the address bar loads what is typed, the find dialog drives the
// browser's search, draggable regions answer hit tests, the window shows, moves and sizes
// its children, and developer tools get a window with their own browser that goes with
// the browser it inspects. Judged through the Windows layer's records.
#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>

#include <cef/cef_task.h>
#include <cef/test/cef_test_harness.h>

#include "host/ClientHandler.h"
#include "host/MainContext.h"
#include "host/RootWindowManager.h"
#include "HostStart.h"
#include "MainThreadSteps.h"

#include <win/commdlg.h>
#include <win/window_backend.h>
#include <win/winuser.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Command ids that the context lambda below hands to the browser's ClientHandler, as a choice from
// the context menu would.
constexpr int kShowDevTools = 26500;
constexpr int kCloseDevTools = 26501;

// Text longer than 1023 characters comes back cut, as the buffer also has to hold the terminating
// null.
std::wstring Text(HWND hwnd) {
  wchar_t buffer[1024];
  GetWindowTextW(hwnd, buffer, 1024);
  return buffer;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buffer[64];
  GetClassNameW(hwnd, buffer, 64);
  return buffer;
}

// A failed query gives an empty vector, which equals no four-number rectangle, so a comparison
// with a window that is gone fails instead of passing on zeros.
std::vector<LONG> Rect(HWND hwnd, bool client = false) {
  RECT r{};
  if (client ? !GetClientRect(hwnd, &r) : !GetWindowRect(hwnd, &r)) return {};
  return {r.left, r.top, r.right, r.bottom};
}

// Callback for EnumChildWindows; param carries the address of the vector to fill, and returning
// TRUE keeps the enumeration going.
BOOL Collect(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

// The root window's children by what they are: "Back", "Forward", "Reload", "Stop",
// "EDIT" and "browser".
std::map<std::string, HWND> Children(HWND root) {
  std::vector<HWND> all;
  EnumChildWindows(root, Collect, reinterpret_cast<LPARAM>(&all));
  std::map<std::string, HWND> named;
  for (HWND child : all) {
    const std::wstring cls = ClassOf(child);
    // Buttons are keyed by their caption, so a changed caption makes the lookups by name below
    // miss.
    if (cls == L"BUTTON") named[CefString(Text(child)).ToString()] = child;
    if (cls == L"EDIT") named["EDIT"] = child;
    if (cls == L"CefBrowserWindow") named["browser"] = child;
  }
  return named;
}

// "B F R S" with a letter for each enabled button, "-" for a disabled one.
std::string Buttons(const std::map<std::string, HWND>& c) {
  std::string out;
  for (const char* name : {"Back", "Forward", "Reload", "Stop"}) {
    auto found = c.find(name);
    // A button missing from the map also reads as "-", so this string alone cannot tell disabled
    // from absent. The test therefore checks the number of children as well.
    out += found != c.end() && IsWindowEnabled(found->second) ? name[0] : '-';
  }
  return out;
}

using kel_test::OnUi;

// Takes client coordinates and converts them, because WM_NCHITTEST carries a screen position
// packed into the two halves of its LPARAM.
LRESULT HitTest(HWND hwnd, int clientX, int clientY) {
  POINT p{clientX, clientY};
  ClientToScreen(hwnd, &p);
  // Called straight: the browser's window belongs to the framework's UI thread.
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  return CallWindowProcW(proc, hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
}

TEST(RootWindowBrowsers, ControlsFindRegionsPlacementAndDeveloperToolsInRealRenderers) {
  const kel_test::TempFolder scratch("kel-root-windows");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "data");
  // The temporary stream is destroyed at the end of the statement, so the page is written out and
  // closed before a browser can ask for it.
  std::ofstream(root / "one.html") << "<p>one</p>";
  std::ofstream(root / "two.html") << "<p>two</p>";
  const std::string one = "file://" + (root / "one.html").string();
  const std::string two = "file://" + (root / "two.html").string();
  // Destruction runs in reverse order: the application goes before the manager, and the scratch
  // folder, declared first, outlasts both.
  CKelApplicationManager manager;
  CApplicationCEF application;
  ASSERT_TRUE(kel_test::StartHost(manager, application, root / "data"));

  // A failed ASSERT in here returns from this lambda only, not from the test, so the lines after
  // the loop still have to be valid.
  const int loop = kel_test::RunLoopWhileDriving(application, [&] {
    client::RootWindowManager* windows = client::MainContext::Get()->WindowManager();
    ASSERT_NE(windows, nullptr);
    CefRefPtr<client::RootWindow> shell;
    HWND hwnd = nullptr;
    std::map<std::string, HWND> c;
    // A step that waits returns false until the awaited state is there and may run again, so steps
    // that open a window or type text return true at once to act a single time.
    auto onMain = [](std::function<bool()> step) { return kel_test::OnMainUntil(step); };

    // A window with controls: the buttons and the address bar above the browser.
    ASSERT_TRUE(onMain([&] {
      shell = windows->OpenRootWindow(true, false, CefRect{10, 20, 640, 480}, one);
      return true;
    }));
    ASSERT_TRUE(onMain([&] {
      hwnd = shell->GetWindowHandle();
      // The handles are looked up again on each try, and the set from the successful try serves
      // the rest of the test. The size check comes before c["EDIT"], since operator[] would add a
      // null entry for a missing child.
      c = Children(hwnd);
      return shell->GetBrowser() && c.size() == 6 && Text(c["EDIT"]) == CefString(one).ToWString() &&
             Buttons(c) == "--R-";
    })) << Buttons(c);
    EXPECT_TRUE(onMain([&] {
      EXPECT_EQ(Text(hwnd), L"KELDocumentEditor_debug");
      // The asked 640 x 480 is the browser's area. The 24-pixel control bar makes the client area
      // 640 x 504, and a frame of 16 by 39 makes the window 656 x 543.
      EXPECT_EQ(Rect(hwnd), (std::vector<LONG>{10, 20, 10 + 656, 20 + 543}));
      EXPECT_EQ(Rect(hwnd, true), (std::vector<LONG>{0, 0, 640, 504}));
      // Child rectangles are expected relative to the window's client area: the window stands at
      // 10, 20, yet Back starts at 0, 0. Four buttons of 72 pixels end at 288, where the address
      // bar begins and takes the remaining width.
      EXPECT_EQ(Rect(c["Back"]), (std::vector<LONG>{0, 0, 72, 24}));
      EXPECT_EQ(Rect(c["Stop"]), (std::vector<LONG>{216, 0, 288, 24}));
      EXPECT_EQ(Rect(c["EDIT"]), (std::vector<LONG>{288, 0, 640, 24}));
      EXPECT_EQ(Rect(c["browser"]), (std::vector<LONG>{0, 24, 640, 504}));
      return true;
    }));

    // What is typed into the address bar loads; the buttons follow the history.
    EXPECT_TRUE(onMain([&] {
      SetWindowTextW(c["EDIT"], CefString(two).ToWString().c_str());
      SendMessageW(c["EDIT"], WM_CHAR, VK_RETURN, 0);
      return true;
    }));
    // The history is now one, two with the second page current, so Back is enabled and Forward is
    // not; going back swaps the two.
    EXPECT_TRUE(onMain([&] {
      return Text(c["EDIT"]) == CefString(two).ToWString() && Buttons(c) == "B-R-";
    })) << Buttons(c);
    EXPECT_TRUE(onMain([&] { return kelwin::ClickButton(c["Back"]); }));
    EXPECT_TRUE(onMain([&] {
      return Text(c["EDIT"]) == CefString(one).ToWString() && Buttons(c) == "-FR-";
    })) << Buttons(c);
    // The first page has nothing before it, so the click on the disabled button must be refused,
    // which ClickButton reports as false.
    EXPECT_TRUE(onMain([&] { return !kelwin::ClickButton(c["Back"]); })) << "disabled";
    EXPECT_TRUE(onMain([&] { return kelwin::ClickButton(c["Forward"]); }));
    EXPECT_TRUE(onMain([&] {
      return Text(c["EDIT"]) == CefString(two).ToWString() && Buttons(c) == "B-R-";
    })) << Buttons(c);
    EXPECT_TRUE(onMain([&] {
      // An empty line loads nothing.
      SetWindowTextW(c["EDIT"], L"");
      SendMessageW(c["EDIT"], WM_CHAR, VK_RETURN, 0);
      return true;
    }));
    // There is no event to wait for when nothing should happen, so a fixed pause gives a wrong
    // load time to show. Such a load would change the main frame's address or fill the emptied
    // address bar.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(onMain([&] {
      return shell->GetBrowser()->GetMainFrame()->GetURL() == CefString(two) &&
             Text(c["EDIT"]).empty();
    }));

    // The find dialog: one at a time, each press a search of the browser.
    HWND dialog = nullptr;
    EXPECT_TRUE(onMain([&] {
      // SendMessageW returns after the command is handled, so the dialog can be looked up on the
      // next line. The second command must leave that same dialog in place.
      SendMessageW(hwnd, WM_COMMAND, 32501, 0);
      dialog = kelwin::FindDialogOf(hwnd);
      SendMessageW(hwnd, WM_COMMAND, 32501, 0);
      return dialog && kelwin::FindDialogOf(hwnd) == dialog;
    }));
    // The first press has new text, so it stops the old search and starts with next=0; the second
    // repeats it and continues with next=1. The third adds match case and starts over. The fourth
    // only drops FR_DOWN, which turns the direction to forward=0 but still continues with next=1.
    EXPECT_TRUE(onMain([&] {
      kelwin::PressFindDialog(dialog, L"needle", FR_FINDNEXT | FR_DOWN);
      kelwin::PressFindDialog(dialog, L"needle", FR_FINDNEXT | FR_DOWN);
      kelwin::PressFindDialog(dialog, L"needle", FR_FINDNEXT | FR_DOWN | FR_MATCHCASE);
      kelwin::PressFindDialog(dialog, L"needle", FR_FINDNEXT | FR_MATCHCASE);
      kelwin::PressFindDialog(dialog, L"", FR_DIALOGTERM);
      return true;
    }));
    EXPECT_EQ(CefFindRequestsForTests(shell->GetBrowser()),
              (std::vector<std::string>{
                  "stop clear=1", "find 0 'needle' forward=1 case=0 next=0",
                  "find 0 'needle' forward=1 case=0 next=1",
                  "stop clear=1", "find 0 'needle' forward=1 case=1 next=0",
                  "find 0 'needle' forward=0 case=1 next=1", "stop clear=1"}))
        << "a new text or case starts again; closing the dialog stops the search";
    EXPECT_TRUE(onMain([&] { return kelwin::FindDialogOf(hwnd) == nullptr; }));

    // Draggable regions: the window's caption inside them, its children transparent there.
    CefRefPtr<CefBrowser> browser = shell->GetBrowser();
    // Calls the client's drag handler on the UI thread, as the framework does when a page's
    // regions change. The windows follow later, which is why each call is followed by a wait on
    // the main thread.
    auto regionsOf = [&](std::vector<CefDraggableRegion> regions) {
      OnUi([&] {
        browser->GetHost()->GetClient()->GetDragHandler()->OnDraggableRegionsChanged(browser, regions);
      });
    };
    // The second rectangle is not draggable and cuts x 600 to 640 out of the first. Of the points
    // tested, 5, 5 is inside the region, 610, 5 falls in the cut and 5, 40 lies below both.
    regionsOf({{CefRect{0, 0, 640, 30}, true}, {CefRect{600, 0, 40, 30}, false}});
    // The property appears once the browser's window has been hooked; hit tests made before that
    // would still get the ordinary answer.
    EXPECT_TRUE(onMain([&] { return GetPropW(c["browser"], L"CefParentWndProc") != nullptr; }));
    EXPECT_TRUE(onMain([&] {
      EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, [&] {
                  POINT p{5, 5};
                  ClientToScreen(hwnd, &p);
                  return MAKELPARAM(p.x, p.y);
                }()),
                HTCAPTION);
      // This pairs with the check above: at a draggable point the child steps aside and the root
      // window answers HTCAPTION.
      EXPECT_EQ(HitTest(c["browser"], 5, 5), HTTRANSPARENT);
      EXPECT_EQ(HitTest(c["browser"], 610, 5), HTCLIENT) << "cut out of the region";
      EXPECT_EQ(HitTest(c["browser"], 5, 40), HTCLIENT);
      // The buttons are hooked as well as the browser's window.
      EXPECT_NE(GetPropW(c["Back"], L"CefDraggableRegion"), nullptr);
      return true;
    }));
    // An empty list must undo the hook, so the property goes and the same point 5, 5 answers
    // HTCLIENT again.
    regionsOf({});
    EXPECT_TRUE(onMain([&] { return GetPropW(c["browser"], L"CefParentWndProc") == nullptr; }));
    EXPECT_TRUE(onMain([&] { return HitTest(c["browser"], 5, 5) == HTCLIENT; }));

    // Showing, moving and sizing: the children follow.
    shell->SetBounds(0, 0, 816, 639);
    EXPECT_TRUE(onMain([&] {
      return Rect(c["browser"]) == std::vector<LONG>{0, 24, 800, 600} &&
             Rect(c["EDIT"]) == std::vector<LONG>{288, 0, 800, 24};
    })) << Rect(c["browser"]).size();
    shell->Show(client::RootWindow::ShowMinimized);
    EXPECT_TRUE(onMain([&] {
      return IsIconic(hwnd) && Rect(c["browser"]) == std::vector<LONG>{0, 24, 0, 24};
    })) << "a minimised window's browser is 0 x 0";
    shell->Show(client::RootWindow::ShowNormal);
    EXPECT_TRUE(onMain([&] {
      return !IsIconic(hwnd) && Rect(c["browser"]) == std::vector<LONG>{0, 24, 800, 600};
    }));
    OnUi([&] { browser->GetHost()->GetClient()->GetDisplayHandler()->OnFullscreenModeChange(browser, true); });
    EXPECT_TRUE(onMain([&] { return IsZoomed(hwnd) != FALSE; })) << "full screen maximises";
    OnUi([&] { browser->GetHost()->GetClient()->GetDisplayHandler()->OnFullscreenModeChange(browser, false); });
    // Leaving full screen must also bring back the earlier client size, not just clear the
    // maximised state.
    EXPECT_TRUE(onMain([&] { return !IsZoomed(hwnd) && Rect(hwnd, true) == std::vector<LONG>{0, 0, 800, 600}; }));
    shell->Hide();
    EXPECT_TRUE(onMain([&] { return !IsWindowVisible(hwnd); }));
    shell->Show(client::RootWindow::ShowNormal);

    // Developer tools: a window of their own around their own browser.
    auto context = [&](int command) {
      OnUi([&] {
        auto* handler = static_cast<client::ClientHandler*>(browser->GetHost()->GetClient().get());
        handler->OnContextMenuCommand(browser, browser->GetMainFrame(), nullptr, command, 0);
      });
    };
    CefRefPtr<client::RootWindow> tools;
    context(kShowDevTools);
    EXPECT_TRUE(onMain([&] {
      for (CefRefPtr<client::RootWindow>& w : windows->Windows())
        if (w != shell) tools = w;
      return tools && tools->GetBrowser() && tools->GetWindowHandle();
    }));
    EXPECT_TRUE(onMain([&] {
      HWND t = tools->GetWindowHandle();
      std::map<std::string, HWND> inside = Children(t);
      EXPECT_EQ(Text(t), L"KELDocumentEditor_debug");
      EXPECT_EQ(GetMenu(t), nullptr);
      EXPECT_EQ(inside.size(), 1u) << "no buttons and no address bar";
      EXPECT_EQ(Rect(t), (std::vector<LONG>{0, 0, 1024, 768})) << "the default place and size";
      EXPECT_EQ(Rect(inside["browser"]), Rect(t, true)) << "the browser fills the window";
      // rfind with position 0 matches only at the start, so this is a test for the prefix.
      EXPECT_EQ(tools->GetBrowser()->GetMainFrame()->GetURL().ToString().rfind("data:text/html", 0), 0u);
      return true;
    }));
    // Closed with its close box: the tools' browser first, then the window; the inspected
    // browser stays.
    EXPECT_TRUE(onMain([&] { return PostMessageW(tools->GetWindowHandle(), WM_CLOSE, 0, 0) != FALSE; }));
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 1 && !tools->GetWindowHandle(); }));
    EXPECT_TRUE(onMain([&] { return shell->GetBrowser() != nullptr; }));
    // "Close DevTools" closes them too.
    context(kShowDevTools);
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 2; }));
    context(kCloseDevTools);
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 1; }));
    // And they go with the browser they inspect.
    context(kShowDevTools);
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 2; }));
    // Only the shell is asked to close, yet the count must fall from 2 to 0.
    shell->Close(false);
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 0; }));
    // The set emptied while these references were still held; they are let go before the
    // application closes.
    tools = nullptr;
    shell = nullptr;
    browser = nullptr;
  });
  EXPECT_EQ(loop, 0);
  application.Close();
}

}  // namespace
