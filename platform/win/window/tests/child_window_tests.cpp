/*
 * Checks how child windows are recorded under a parent that is not in the window table: their
 * order, their parent and their rectangle through moves and resizes. Windows are made from one
 * plain class that leaves each message to the default processing, so the results come from the
 * table alone.
 */
#include <win/window_backend.h>
#include <win/winuser.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(HWND parent, int width, int height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = L"KelTestChildWindow";
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  return CreateWindowExW(0, L"KelTestChildWindow", nullptr, 0, 0, 0, width, height, parent,
                         nullptr, nullptr, nullptr);
}

TEST(ChildWindows, KeepTheirForeignParentOldestFirstAndTheirRectangle) {
  HWND foreign = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x77));  // e.g. a Qt window id
  EXPECT_EQ(GetWindow(foreign, GW_CHILD), nullptr);
  HWND first = MakeWindow(foreign, 300, 200);
  HWND second = MakeWindow(foreign, 10, 10);
  HWND message = MakeWindow(HWND_MESSAGE, 0, 0);
  EXPECT_EQ(GetWindow(foreign, GW_CHILD), first);
  EXPECT_EQ(GetParent(second), foreign);
  EXPECT_EQ(GetParent(message), nullptr);

  RECT r{};
  ASSERT_TRUE(kelwin::GetChildWindowRect(first, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{0, 0, 300, 200}));
  // The zero width and height are ignored under kSetPosNoSize; the window keeps its 300 by 200.
  EXPECT_TRUE(kelwin::SetChildWindowPos(first, 5, 6, 0, 0, kelwin::kSetPosNoSize));
  ASSERT_TRUE(kelwin::GetChildWindowRect(first, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{5, 6, 305, 206}));
  // Now the position is ignored: the edges become 5 + 40 = 45 and 6 + 30 = 36.
  EXPECT_TRUE(kelwin::SetChildWindowPos(first, 0, 0, 40, 30, kelwin::kSetPosNoMove));
  ASSERT_TRUE(kelwin::GetChildWindowRect(first, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{5, 6, 45, 36}));
  EXPECT_FALSE(kelwin::SetChildWindowPos(message, 0, 0, 1, 1, 0)) << "not a child";

  DestroyWindow(first);
  EXPECT_EQ(GetWindow(foreign, GW_CHILD), second);
  // The foreign parent cannot take its children with it, so each is destroyed by hand.
  DestroyWindow(second);
  DestroyWindow(message);
  EXPECT_EQ(GetWindow(foreign, GW_CHILD), nullptr);
}

}  // namespace
