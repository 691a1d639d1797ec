/*
 * Checks how window messages and window slots behave: posts from another thread reach the owning
 * thread in order, a peek can be limited to one window, and failed calls leave the expected last
 * error. The windows are message-only and share one procedure, which stores WM_USER parameters in
 * the vector that g_seen points to. A test that wants this record sets g_seen before it posts and
 * clears it before its vector goes out of scope.
 */
#include <win/winuser.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<WPARAM>* g_seen;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER && g_seen) g_seen->push_back(wParam);
  // The quit code travels on in WM_QUIT, which is how the poster's 7 ends up in msg.wParam after
  // the loop.
  if (msg == WM_USER + 1) PostQuitMessage(static_cast<int>(wParam));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeMessageWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = L"KelTestMessageWindow";
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  return CreateWindowExW(0, L"KelTestMessageWindow", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         nullptr, nullptr);
}

TEST(MessageQueue, RunsMessagesFromOtherThreadsInOrderOnTheOwningThread) {
  std::vector<WPARAM> seen;
  g_seen = &seen;
  HWND hwnd = MakeMessageWindow();
  ASSERT_NE(hwnd, nullptr);
  PostMessageW(hwnd, WM_USER, 0, 0);
  std::thread poster([hwnd] {
    for (WPARAM i = 1; i <= 100; ++i) PostMessageW(hwnd, WM_USER, i, 0);
    PostMessageW(hwnd, WM_USER + 1, 7, 0);
  });
  MSG msg;
  BOOL r;
  // GetMessageW gives 0 for WM_QUIT and -1 on failure, so a plain truth test would take a failure
  // for a message.
  while ((r = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    ASSERT_NE(r, -1);
    DispatchMessageW(&msg);
  }
  poster.join();
  EXPECT_EQ(msg.wParam, 7u);
  // One message from this thread, posted before the poster starts, plus 1 to 100 from the poster.
  ASSERT_EQ(seen.size(), 101u);
  for (WPARAM i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(DestroyWindow(hwnd));
  g_seen = nullptr;
}

TEST(MessageQueue, WindowSlotsKeepLastErrorSemantics) {
  HWND hwnd = MakeMessageWindow();
  // A return of 0 can mean a previous value of 0 or a failure; a last error cleared beforehand
  // tells them apart.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 42), 0);  // previous value 0
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 42);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
  DestroyWindow(hwnd);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
}

TEST(MessageQueue, RegisteredMessagesAndClassesAreUniqueByName) {
  UINT a = RegisterWindowMessageW(L"Kel_A");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(L"Kel_A"), a);
  EXPECT_NE(RegisterWindowMessageW(L"Kel_B"), a);
  MakeMessageWindow();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = L"KelTestMessageWindow";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

}  // namespace

namespace {

TEST(MessageQueue, PeekTakesMessagesOfOneWindowWithoutWaiting) {
  HWND a = MakeMessageWindow();
  HWND b = MakeMessageWindow();
  PostMessageW(a, WM_USER, 1, 0);
  PostMessageW(b, WM_USER, 2, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  // PM_NOREMOVE leaves the message queued, so the next call still finds it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace
