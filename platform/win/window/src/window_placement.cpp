// Showing, placing and sizing windows. Windows the back end made are its own; every other
// window keeps its state in the table, and the calls send the messages Windows sends for the
// same change (WM_SIZE with the kind of size, WM_MOVE), so window procedures lay themselves
// out as they would there.
#include <win/display.h>
#include <win/monitors.h>
#include <win/window_backend.h>
#include <win/winuser.h>

#include "window_table_p.h"

#include <memory>
#include <vector>

namespace {

using kelwin::WindowRecord;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The client area's size: a child's whole rectangle, a top-level window's without its frame.
RECT ClientOf(const WindowRecord& w) {
  // Adjusting a zero rectangle yields the frame itself. A thick frame with a full caption gives
  // {-8, -31, 8, 8}, 16 wide and 39 high, so an 800 x 600 window has a 784 x 561 client area. A
  // window smaller than its frame gets 0, not a negative size.
  RECT frame{0, 0, 0, 0};
  if (!w.parent) AdjustWindowRectEx(&frame, w.style, FALSE, 0);
  const LONG width = Width(w.rect) - Width(frame), height = Height(w.rect) - Height(frame);
  return RECT{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}

LPARAM SizeParam(const RECT& client) { return MAKELPARAM(Width(client), Height(client)); }

RECT WorkArea(HWND hwnd) {
  MONITORINFOEXA info{};
  info.cbSize = sizeof(info);
  // The structure size must be set before this call. If no monitor answers, a fixed 1024 x 768
  // area stands in.
  if (GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcWork;
  return RECT{0, 0, 1024, 768};
}

// Collects, inside a record callback, which messages the change calls for. SendChange sends them
// after the callback, because a window procedure may call back into these functions.
struct Change {
  bool moved = false;
  bool sized = false;
  WPARAM sizeKind = SIZE_RESTORED;
  RECT client{};
  POINT origin{};
};

void SendChange(HWND hwnd, const Change& change) {
  // The move goes out before the size, so a procedure laying itself out on WM_SIZE has already
  // heard its new position.
  if (change.moved)
    kelwin::Notify(hwnd, WM_MOVE, 0, MAKELPARAM(change.origin.x, change.origin.y));
  if (change.sized) kelwin::Notify(hwnd, WM_SIZE, change.sizeKind, SizeParam(change.client));
}

WPARAM SizeKindOf(int showState) {
  if (showState == SW_SHOWMINIMIZED) return SIZE_MINIMIZED;
  return showState == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// The new state of a top-level window for a show command; false when it stays.
bool StateFor(int command, int current, int* next) {
  switch (command) {
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      *next = SW_SHOWNORMAL;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      *next = SW_SHOWMINIMIZED;
      break;
    case SW_SHOWMAXIMIZED:
      *next = SW_SHOWMAXIMIZED;
      break;
    // SW_SHOW and unlisted commands change visibility alone: a maximised window that is shown
    // again stays maximised.
    default:
      return false;
  }
  // Repeating a command in the state it leads to counts as no change, so no further WM_SIZE is
  // sent.
  return *next != current;
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int command) {
  BOOL wasVisible = FALSE;
  // The back end has first say; false means the window is not one of its own, and the table is
  // used instead.
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->Show(hwnd, command, &wasVisible)) return wasVisible;
  // Looked up before the callback, so that no monitor query runs while the record is being
  // changed.
  const RECT workArea = WorkArea(hwnd);
  Change change;
  const bool known = kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    wasVisible = (w.style & WS_VISIBLE) ? TRUE : FALSE;
    if (command == SW_HIDE) {
      w.style &= ~WS_VISIBLE;
      return;
    }
    w.style |= WS_VISIBLE;
    int next = w.showState;
    // Child windows stop here with just their visibility changed, as do commands that leave the
    // show state alone.
    if (w.parent || !StateFor(command, w.showState, &next)) return;
    // Saved just when leaving the normal state. A window that is maximised, then minimised, then
    // restored therefore returns to its original rectangle and not to the work area that was
    // current in between.
    if (w.showState == SW_SHOWNORMAL) w.normalRect = w.rect;
    if (next == SW_SHOWNORMAL) w.rect = w.normalRect;
    if (next == SW_SHOWMAXIMIZED) w.rect = workArea;
    w.showState = next;
    change.sized = true;
    change.sizeKind = SizeKindOf(next);
    // A minimised window reports a 0 x 0 client area, although its stored rectangle is kept.
    change.client = next == SW_SHOWMINIMIZED ? RECT{0, 0, 0, 0} : ClientOf(w);
  });
  if (!known) return FALSE;
  SendChange(hwnd, change);
  return wasVisible;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->SetPos(hwnd, x, y, width, height, flags)) return TRUE;
  Change change;
  const bool known = kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    RECT r = w.rect;
    // The move keeps the size and the resize below keeps the corner, so either can be left out.
    // With {10, 10, 110, 60}, SWP_NOMOVE and 200 x 100, the result is {10, 10, 210, 110}: sized,
    // but not moved.
    if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + Width(r), y + Height(r)};
    if (!(flags & SWP_NOSIZE)) r = RECT{r.left, r.top, r.left + width, r.top + height};
    // Both comparisons need the old rectangle, so they come before it is overwritten. Setting the
    // same placement again sends nothing.
    change.moved = r.left != w.rect.left || r.top != w.rect.top;
    change.sized = Width(r) != Width(w.rect) || Height(r) != Height(w.rect);
    w.rect = r;
    if (flags & SWP_SHOWWINDOW) w.style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w.style &= ~WS_VISIBLE;
    change.sizeKind = SizeKindOf(w.showState);
    change.client = ClientOf(w);
    // WM_MOVE carries where the client area now starts.
    RECT frame{0, 0, 0, 0};
    if (!w.parent) AdjustWindowRectEx(&frame, w.style, FALSE, 0);
    // The frame's left and top are negative or 0, so subtracting them moves inwards. A window at
    // 100, 100 with a thick frame and a full caption reports 108, 131.
    change.origin = POINT{r.left - frame.left, r.top - frame.top};
  });
  if (!known) return FALSE;
  SendChange(hwnd, change);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // Neither NOMOVE nor NOSIZE is passed, so position and size are both applied. The repaint
  // argument has no effect, as nothing is painted.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->GetRect(hwnd, false, rect)) return TRUE;
  return kelwin::WithRecord(hwnd, [&](WindowRecord& w) { *rect = w.rect; }) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->GetRect(hwnd, true, rect)) return TRUE;
  return kelwin::WithRecord(hwnd, [&](WindowRecord& w) { *rect = ClientOf(w); }) ? TRUE : FALSE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  int side = 0;
  // The thick frame takes the place of the plain border and is not added to it.
  if (style & WS_THICKFRAME)
    side = KEL_FRAME_THICKNESS;
  else if (style & (WS_BORDER | WS_DLGFRAME))
    side = 1;
  // WS_CAPTION is two bits, border and dialog frame, and both must be set; one alone gives just
  // the 1 pixel border. A full caption without a thick frame turns {0, 0, 100, 50} into {-1, -24,
  // 101, 51}.
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
  rect->left -= side;
  rect->right += side;
  rect->top -= side + caption;
  rect->bottom += side;
  return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
  BOOL visible = FALSE;
  int state = 0;
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->Placement(hwnd, &visible, &state)) return visible;
  // Visible only when it and every window above it is.
  for (HWND up = hwnd; up;) {
    bool shown = false;
    HWND parent = nullptr;
    if (!kelwin::WithRecord(up, [&](WindowRecord& w) {
          shown = (w.style & WS_VISIBLE) != 0;
          parent = w.parent;
        }))
      return up == hwnd ? FALSE : TRUE;  // a parent this layer does not know counts as shown
    // One hidden window on the way up is enough to settle the answer.
    if (!shown) return FALSE;
    up = parent;
  }
  return TRUE;
}

namespace {

// An unknown window falls back to SW_SHOWNORMAL, so both IsIconic and IsZoomed answer FALSE for
// it.
int ShowStateOf(HWND hwnd) {
  BOOL visible = FALSE;
  int state = SW_SHOWNORMAL;
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->Placement(hwnd, &visible, &state)) return state;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) { state = w.showState; });
  return state;
}

}  // namespace

BOOL IsIconic(HWND hwnd) { return ShowStateOf(hwnd) == SW_SHOWMINIMIZED ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return ShowStateOf(hwnd) == SW_SHOWMAXIMIZED ? TRUE : FALSE; }

BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

namespace {

struct DeferredPos {
  HWND hwnd;
  int x, y, width, height;
  UINT flags;
};

// Lives behind an HDWP from BeginDeferWindowPos until EndDeferWindowPos or a failed step frees it.
// The handle must not be used after either.
struct DeferList {
  std::vector<DeferredPos> moves;
};

}  // namespace

HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto list = std::make_unique<DeferList>();
  // The count is a size hint; the list grows if more moves are added.
  list->moves.reserve(static_cast<size_t>(count));
  return reinterpret_cast<HDWP>(list.release());
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
  if (!info) return nullptr;
  auto* list = reinterpret_cast<DeferList*>(info);
  if (!IsWindow(hwnd)) {
    // As on Windows, a failed step gives up the whole list.
    delete list;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Just recorded: the window keeps its old rectangle until EndDeferWindowPos.
  list->moves.push_back(DeferredPos{hwnd, x, y, width, height, flags});
  return info;
}

BOOL EndDeferWindowPos(HDWP info) {
  if (!info) return FALSE;
  // Takes the list over, so it is freed on return whatever the moves answer.
  std::unique_ptr<DeferList> list(reinterpret_cast<DeferList*>(info));
  BOOL all = TRUE;
  // Moves run in the order they were added, each sending its messages before the next. A window
  // destroyed in the meantime makes the answer FALSE, but the remaining moves still run.
  for (const DeferredPos& m : list->moves)
    if (!SetWindowPos(m.hwnd, nullptr, m.x, m.y, m.width, m.height, m.flags)) all = FALSE;
  return all;
}

namespace {

// The screen position of the window's client area: a child's sits in its parent's client
// area, a top-level window's inside its frame; a window this layer does not know stands at
// 0, 0.
POINT ClientOrigin(HWND hwnd) {
  RECT rect{};
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->GetRect(hwnd, false, &rect)) return POINT{rect.left, rect.top};
  POINT origin{0, 0};
  HWND parent = nullptr;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    parent = w.parent;
    RECT frame{0, 0, 0, 0};
    if (!w.parent) AdjustWindowRectEx(&frame, w.style, FALSE, 0);
    origin = POINT{w.rect.left - frame.left, w.rect.top - frame.top};
  });
  // Climbs one parent at a time, after the record callback has ended. A child at 10, 20 inside a
  // top-level window whose client area starts at 108, 131 has its origin at 118, 151.
  if (parent) {
    const POINT above = ClientOrigin(parent);
    origin.x += above.x;
    origin.y += above.y;
  }
  return origin;
}

}  // namespace

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point || !IsWindow(hwnd)) return FALSE;
  // Subtracting the origin turns a screen point into a client point: with the origin at 118, 151,
  // screen point 120, 160 becomes 2, 9. ClientToScreen adds the same origin and so undoes this.
  const POINT origin = ClientOrigin(hwnd);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point || !IsWindow(hwnd)) return FALSE;
  const POINT origin = ClientOrigin(hwnd);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}
