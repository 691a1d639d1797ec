// Placement of windows kept as records: show states, moves and sizes with the messages they
// cause, client areas, the window tree and hit tests.
#include <win/window_backend.h>
#include <win/winuser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every WM_SIZE and WM_MOVE as text; the rest to the default procedure.
std::vector<std::string> g_seen;

// The size text is the kind, then client width and height, as in "size 2 1904x1041". A move is
// read with the signed macros, because coordinates can be negative.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE)
    g_seen.push_back("size " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) +
                     "x" + std::to_string(HIWORD(lParam)));
  if (msg == WM_MOVE)
    g_seen.push_back("move " + std::to_string(GET_X_LPARAM(lParam)) + "," +
                     std::to_string(GET_Y_LPARAM(lParam)));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// For a child window the menu argument of CreateWindowExW carries the control id, so the number is
// cast to HMENU; the default 0 means no menu for a top-level window.
HWND Make(HWND parent, DWORD style, int x, int y, int width, int height, int id = 0) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = L"KelPlacementTest";
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  return CreateWindowExW(0, L"KelPlacementTest", L"title", style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// Returns left, top, right and bottom as a vector, so that one comparison covers the whole
// rectangle.
std::vector<LONG> Rect(HWND hwnd, bool client) {
  RECT r{};
  EXPECT_TRUE(client ? GetClientRect(hwnd, &r) : GetWindowRect(hwnd, &r));
  return {r.left, r.top, r.right, r.bottom};
}

TEST(WindowPlacement, ShowStatesSizeTheWindowAndTellItTheKindOfSize) {
  // An overlapped window's client area is its rectangle less the 8-pixel frame and the caption.
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, 10, 20, 316, 239);
  // Across, 316 - 2 * 8 = 300; down, 239 - 2 * 8 - 23 for the caption = 200.
  EXPECT_EQ(Rect(top, true), (std::vector<LONG>{0, 0, 300, 200}));
  EXPECT_FALSE(IsWindowVisible(top));
  // The steps run on one window, each from the state the step before left, so their order matters.
  // In the texts 0 is restored, 1 minimized and 2 maximized. A minimized window still counts as
  // visible and keeps its rectangle here, a second maximize sends nothing, and the maximized
  // client area is 1920 - 16 = 1904 by 1080 - 39 = 1041.
  struct Step {
    int command;
    bool wasVisible, visible, iconic, zoomed;
    std::vector<std::string> messages;
    std::vector<LONG> window;
  } steps[] = {
      {SW_SHOWNORMAL, false, true, false, false, {}, {10, 20, 326, 259}},
      {SW_SHOWMINIMIZED, true, true, true, false, {"size 1 0x0"}, {10, 20, 326, 259}},
      {SW_RESTORE, true, true, false, false, {"size 0 300x200"}, {10, 20, 326, 259}},
      {SW_SHOWMAXIMIZED, true, true, false, true, {"size 2 1904x1041"}, {0, 0, 1920, 1080}},
      {SW_SHOWMAXIMIZED, true, true, false, true, {}, {0, 0, 1920, 1080}},
      {SW_SHOWNORMAL, true, true, false, false, {"size 0 300x200"}, {10, 20, 326, 259}},
      {SW_HIDE, true, false, false, false, {}, {10, 20, 326, 259}},
      {SW_SHOW, false, true, false, false, {}, {10, 20, 326, 259}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    g_seen.clear();
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked.
    EXPECT_EQ(ShowWindow(top, step.command) != FALSE, step.wasVisible);
    EXPECT_EQ(IsWindowVisible(top) != FALSE, step.visible);
    EXPECT_EQ(IsIconic(top) != FALSE, step.iconic);
    EXPECT_EQ(IsZoomed(top) != FALSE, step.zoomed);
    EXPECT_EQ(g_seen, step.messages);
    EXPECT_EQ(Rect(top, false), step.window);
  }
  DestroyWindow(top);
}

TEST(WindowPlacement, MovesAndSizesSendWhatChangedAndDeferredMovesGoTogether) {
  // The client area is 100 by 100 (116 - 16, 139 - 39), and the child fills it from y 24 down.
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 116, 139);
  HWND child = Make(top, WS_CHILD | WS_VISIBLE, 0, 24, 100, 76);
  // Each step starts from the rectangle the former one left. SWP_NOSIZE and SWP_NOMOVE make the
  // call ignore the size or position given, so "size only" keeps the corner at 5,6 and ends at 5 +
  // 50, 6 + 40. The child's expected rectangles count from the parent's client area, not from the
  // screen.
  struct Step {
    const char* label;
    int x, y, width, height;
    UINT flags;
    std::vector<std::string> messages;
    std::vector<LONG> rect;
  } steps[] = {
      {"move only", 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {"move 5,6"}, {5, 6, 105, 82}},
      {"size only", 0, 0, 50, 40, SWP_NOMOVE, {"size 0 50x40"}, {5, 6, 55, 46}},
      {"both", 1, 2, 3, 4, SWP_NOZORDER, {"move 1,2", "size 0 3x4"}, {1, 2, 4, 6}},
      {"nothing changes", 1, 2, 3, 4, 0, {}, {1, 2, 4, 6}},
      {"hidden by the flag", 1, 2, 3, 4, SWP_HIDEWINDOW, {}, {1, 2, 4, 6}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    g_seen.clear();
    EXPECT_TRUE(SetWindowPos(child, nullptr, step.x, step.y, step.width, step.height, step.flags));
    EXPECT_EQ(g_seen, step.messages);
    EXPECT_EQ(Rect(child, false), step.rect);
  }
  EXPECT_FALSE(IsWindowVisible(child));
  g_seen.clear();
  SetWindowPos(top, nullptr, 30, 40, 0, 0, SWP_NOSIZE);
  // 30 + 8 for the frame, and 40 + 8 + 23 for frame and caption.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"move 38,71"})) << "where the client area starts";
  EXPECT_TRUE(MoveWindow(child, 0, 24, 100, 76, TRUE));
  EXPECT_EQ(Rect(child, true), (std::vector<LONG>{0, 0, 100, 76}));

  HWND second = Make(top, WS_CHILD, 0, 0, 1, 1);
  HDWP moves = BeginDeferWindowPos(2);
  // Each call returns the handle to use next and may return null, so the result replaces the old
  // handle.
  moves = DeferWindowPos(moves, child, nullptr, 0, 0, 10, 10, SWP_NOZORDER);
  moves = DeferWindowPos(moves, second, nullptr, 10, 0, 20, 10, SWP_NOZORDER);
  EXPECT_EQ(Rect(child, false), (std::vector<LONG>{0, 24, 100, 100})) << "nothing moves before the end";
  EXPECT_TRUE(EndDeferWindowPos(moves));
  EXPECT_EQ(Rect(child, false), (std::vector<LONG>{0, 0, 10, 10}));
  EXPECT_EQ(Rect(second, false), (std::vector<LONG>{10, 0, 30, 10}));
  HDWP broken = DeferWindowPos(BeginDeferWindowPos(1), reinterpret_cast<HWND>(0x5), nullptr, 0, 0,
                               1, 1, 0);
  EXPECT_EQ(broken, nullptr) << "an unknown window gives the list up";
  EXPECT_FALSE(EndDeferWindowPos(broken));

  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(child)) << "children of the same thread go with their parent";
  EXPECT_FALSE(IsWindow(second));
}

// Stops the enumeration by returning FALSE once three windows are held, so the fourth descendant
// in the test below, c, is left out.
BOOL CollectChild(HWND hwnd, LPARAM param) {
  auto* seen = reinterpret_cast<std::vector<HWND>*>(param);
  seen->push_back(hwnd);
  return seen->size() < 3 ? TRUE : FALSE;
}

TEST(WindowTree, DescendantsAncestorsVisibilityAndScreenPoints) {
  // The client area is 400 by 300, so on screen it covers 108 to 507 across and 81 to 380 down.
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 416, 339);
  HWND a = Make(top, WS_CHILD | WS_VISIBLE, 10, 20, 200, 100, 7);
  HWND a1 = Make(a, WS_CHILD | WS_VISIBLE, 5, 5, 10, 10);
  HWND b = Make(top, WS_CHILD, 0, 0, 10, 10);
  HWND c = Make(top, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10);

  std::vector<HWND> seen;
  EXPECT_TRUE(EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b})) << "depth first, oldest first, until told to stop";
  EXPECT_EQ(GetAncestor(a1, GA_PARENT), a);
  EXPECT_EQ(GetAncestor(a1, GA_ROOT), top);
  EXPECT_EQ(GetDlgCtrlID(a), 7);

  EXPECT_TRUE(IsWindowVisible(a1));
  ShowWindow(a, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(a1)) << "hidden with its parent";
  // b was made without WS_VISIBLE, so it is hidden whatever a does.
  EXPECT_FALSE(IsWindowVisible(b));
  ShowWindow(a, SW_SHOW);

  // The client area of the top-level window starts inside its frame: (108, 81) on screen.
  POINT p{108 + 10 + 5 + 3, 81 + 20 + 5 + 4};
  EXPECT_TRUE(ScreenToClient(a1, &p));
  EXPECT_EQ(std::vector<LONG>({p.x, p.y}), std::vector<LONG>({3, 4}));
  EXPECT_TRUE(ClientToScreen(a1, &p));
  EXPECT_EQ(std::vector<LONG>({p.x, p.y}), std::vector<LONG>({126, 110}));

  // The first two points are the first and last pixels of the client area. 200,60 falls in the
  // caption above y 81, 101,200 in the left frame from x 100 to 107, and the other two outside the
  // window.
  struct Hit {
    int x, y;
    LRESULT expected;
  } hits[] = {{108, 81, HTCLIENT}, {507, 380, HTCLIENT}, {200, 60, HTCAPTION},
              {101, 200, HTBORDER}, {99, 200, HTNOWHERE}, {600, 600, HTNOWHERE}};
  for (const Hit& hit : hits)
    EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(hit.x, hit.y)), hit.expected)
        << hit.x << "," << hit.y;
  // a starts at 108 + 10, 81 + 20 = 118,101 on screen, so the parent's client corner lies outside
  // it.
  EXPECT_EQ(SendMessageW(a, WM_NCHITTEST, 0, MAKELPARAM(118, 101)), HTCLIENT);
  EXPECT_EQ(SendMessageW(a, WM_NCHITTEST, 0, MAKELPARAM(108, 81)), HTNOWHERE);

  // SetParent returns the former parent. c then no longer belongs to top's tree, so it is
  // destroyed on its own.
  EXPECT_EQ(SetParent(c, nullptr), top);
  EXPECT_EQ(GetParent(c), nullptr);
  DestroyWindow(c);
  SendMessageW(top, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(top)) << "the default answer to WM_CLOSE destroys the window";
}

TEST(WindowTree, CallerDefaultsPlaceATopLevelWindowAtTheOriginWithADefaultSize) {
  HWND top = Make(nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT);
  EXPECT_EQ(Rect(top, false), (std::vector<LONG>{0, 0, 1024, 768}));
  EXPECT_EQ(GetMenu(top), nullptr) << "no menu resources";
  DestroyWindow(top);
}

}  // namespace
