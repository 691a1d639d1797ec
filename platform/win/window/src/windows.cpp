/*
 * Keeps windows, window classes and registered message names in one table behind a mutex, and
 * delivers messages by calling the window's procedure directly on its own thread. Creating a
 * window copies its class's procedure into a new record, then tells the back end and sends
 * WM_CREATE; destroying it sends the farewell messages while the record still exists and erases it
 * last. Messages a procedure passes on reach DefWindowProcW, which asks the back end, then the
 * text handling, then its own few cases. The mutex is not recursive, so it is released before a
 * window procedure or the back end is called.
 */
#include <win/winuser.h>
#include <win/window_backend.h>

#include "window_table_p.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using kelwin::WindowRecord;

// The lock guards all the other fields. Map nodes do not move when others are added, so a record's
// address holds until that record is erased.
struct WindowTable {
  std::mutex lock;
  std::map<std::wstring, WNDCLASSEXW> classes;
  std::map<HWND, WindowRecord> windows;
  std::map<std::wstring, UINT> messageNames;
  // Handles count up by one and are not reused, so the handle of a destroyed window does not come
  // to mean a newer one. ChildrenOf also relies on this growth for its order.
  uintptr_t nextWindow = 0x10000;
  // Registered messages take 0xC000 to 0xFFFF, which leaves room for 16384 names.
  UINT nextMessage = 0xC000;
};

void AddPredefinedClass(WindowTable& t, LPCWSTR name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  t.classes.emplace(name, wc);
}

WindowTable& Table() {
  // The initialiser of a static local runs once even when threads race to it, so the predefined
  // classes are added without taking the lock.
  static WindowTable* table = [] {
    auto* t = new WindowTable;  // outlives static destructors
    AddPredefinedClass(*t, L"BUTTON", kelwin::ButtonProc);
    AddPredefinedClass(*t, L"EDIT", kelwin::EditProc);
    return t;
  }();
  return *table;
}

// Where a top-level window made without a back end stands when the caller leaves it to the
// system.
constexpr RECT kDefaultRect{0, 0, 1024, 768};

// Turns position and size into edges: 5, 6, 40, 30 becomes {5, 6, 45, 36}. For a top-level window
// CW_USEDEFAULT in x also replaces y, and in width also replaces height; a default x with size 640
// by 480 gives {0, 0, 640, 480}.
RECT InitialRect(HWND parent, int x, int y, int width, int height) {
  if (parent) return RECT{x, y, x + width, y + height};
  if (x == CW_USEDEFAULT) x = kDefaultRect.left, y = kDefaultRect.top;
  if (width == CW_USEDEFAULT) width = kDefaultRect.right, height = kDefaultRect.bottom;
  return RECT{x, y, x + width, y + height};
}

// The caller must hold t.lock and keep holding it for as long as it uses the returned pointer.
WindowRecord* FindWindowLocked(WindowTable& t, HWND hwnd) {
  auto it = t.windows.find(hwnd);
  return it == t.windows.end() ? nullptr : &it->second;
}

// Atomic because it is read without the table lock. The back end is not owned: nothing here
// deletes it.
std::atomic<kelwin::TopLevelBackend*> g_backend{nullptr};

}  // namespace

namespace kelwin {

void SetTopLevelBackend(TopLevelBackend* backend) { g_backend = backend; }
TopLevelBackend* GetTopLevelBackend() { return g_backend; }

// f runs with the lock held, so it must not call IsWindow, GetParent or anything else that locks
// the table again. Callers copy what they need into locals and act after the return.
bool WithRecord(HWND hwnd, const std::function<void(WindowRecord&)>& f) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  f(*w);
  return true;
}

// The parent need not be in the table, which is how children of a foreign window are found. A null
// parent gives an empty list; otherwise every top-level and message-only window would match, as
// their parent is null too.
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // Handles grow with creation, so map order is the order the windows were made in.
  for (const auto& entry : t.windows)
    if (parent && entry.second.parent == parent) children.push_back(entry.first);
  return children;
}

void Notify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::thread::id owner;
  if (WindowOwner(hwnd, &owner) && owner == std::this_thread::get_id())
    SendMessageW(hwnd, msg, wParam, lParam);
}

bool WindowOwner(HWND hwnd, std::thread::id* owner) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w) return false;
  *owner = w->owner;
  return true;
}

}  // namespace kelwin

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // emplace leaves an existing entry alone, so a second registration under the same name fails and
  // the first one stays in force.
  if (!t.classes.emplace(wc->lpszClassName, *wc).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return static_cast<ATOM>(0xC000 + t.classes.size());
}

// Windows already made from the class keep working, because each record holds its own copy of the
// procedure.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!className || t.classes.erase(className) == 0) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE, LPVOID) {
  HWND hwnd = nullptr;
  WNDCLASSEXW windowClass{};
  {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto cls = className ? t.classes.find(className) : t.classes.end();
    if (cls == t.classes.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    hwnd = reinterpret_cast<HWND>(t.nextWindow++);
    WindowRecord& w = t.windows[hwnd];
    w.className = className;
    w.proc = cls->second.lpfnWndProc;
    w.owner = std::this_thread::get_id();
    w.messageOnly = parent == HWND_MESSAGE;
    // HWND_MESSAGE is a marker, not a window, so it is kept as the messageOnly flag and GetParent
    // answers null.
    w.parent = parent == HWND_MESSAGE ? nullptr : parent;
    w.style = style;
    w.text = windowName ? windowName : L"";
    w.rect = InitialRect(w.parent, x, y, width, height);
    w.normalRect = w.rect;
    w.menu = menu;
    // Copied so that the back end can be given the class after the lock is released, when another
    // thread may already have unregistered it.
    windowClass = cls->second;
  }
  kelwin::TopLevelBackend* backend = g_backend;
  // Tests the argument rather than the record's parent: HWND_MESSAGE is not null, so message-only
  // windows stay away from the back end just as children do.
  if (backend && !parent)
    backend->OnCreate(hwnd, windowClass, style, windowName, x, y, width, height);
  SendMessageW(hwnd, WM_CREATE, 0, 0);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  std::thread::id owner;
  if (!kelwin::WindowOwner(hwnd, &owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (owner != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The record stays in the table until the end, so handlers of WM_DESTROY and WM_NCDESTROY can
  // still read the window's text, properties and user data.
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  // Children of this thread go with their parent, before it hears WM_NCDESTROY.
  for (HWND child : kelwin::ChildrenOf(hwnd)) {
    // The list is a snapshot, and destroying one child can take others with it, so each is looked
    // up again first.
    std::thread::id childOwner;
    if (kelwin::WindowOwner(child, &childOwner) && childOwner == owner) DestroyWindow(child);
  }
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  if (kelwin::TopLevelBackend* backend = g_backend) backend->OnDestroy(hwnd);
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.windows.erase(hwnd);
  return TRUE;
}

// Asks WindowOwner rather than WithRecord, so testing a dead handle leaves the last error
// untouched. Foreign windows are not in the table and give FALSE.
BOOL IsWindow(HWND hwnd) {
  std::thread::id owner;
  return kelwin::WindowOwner(hwnd, &owner) ? TRUE : FALSE;
}

// Returns the previous value, so code that replaces the procedure can pass messages on to the old
// one through CallWindowProcW. A zero procedure is refused with ERROR_INVALID_PARAMETER.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    if (index == GWLP_USERDATA) {
      old = w.userData;
      w.userData = value;
    } else if (index == GWLP_WNDPROC && value) {
      old = reinterpret_cast<LONG_PTR>(w.proc);
      w.proc = reinterpret_cast<WNDPROC>(value);
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
    }
  });
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  LONG_PTR value = 0;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    if (index == GWLP_USERDATA)
      value = w.userData;
    else if (index == GWLP_WNDPROC)
      value = reinterpret_cast<LONG_PTR>(w.proc);
    else
      SetLastError(ERROR_INVALID_PARAMETER);
  });
  return value;
}

namespace {

// What a window answers at a screen point: its client area, the band above it (the caption
// of a top-level window), the rest of its frame, or nowhere.
LRESULT HitTest(HWND hwnd, LPARAM lParam) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT client{}, window{};
  if (!GetClientRect(hwnd, &client) || !ScreenToClient(hwnd, &point)) return HTNOWHERE;
  // Left and top edges belong to the area, right and bottom do not: with a client width of 100, x
  // = 99 is inside and x = 100 is not.
  if (point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom)
    return HTCLIENT;
  if (GetParent(hwnd) || !GetWindowRect(hwnd, &window)) return HTNOWHERE;
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (screen.x < window.left || screen.x >= window.right || screen.y < window.top ||
      screen.y >= window.bottom)
    return HTNOWHERE;
  // The point is inside the window but outside its client area. With a client width of 100, client
  // point (50, -10) is the caption, while (-3, -10) lies beside that band and is border.
  return point.y < 0 && point.x >= 0 && point.x < client.right ? HTCAPTION : HTBORDER;
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The back end comes first and can claim any message, WM_CLOSE included; result counts only when
  // it returns true.
  if (kelwin::TopLevelBackend* backend = g_backend)
    if (backend->DefaultProcessing(hwnd, msg, wParam, lParam, &result)) return result;
  if (kelwin::DefaultTextProcessing(hwnd, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_NCHITTEST:
      return HitTest(hwnd, lParam);
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::thread::id owner;
  if (!kelwin::WindowOwner(hwnd, &owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (owner != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // Looked up for each message, so a replaced procedure takes effect from the next one. The lock
  // is free again by the call, which lets the procedure use the window functions.
  WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.messageNames.find(name);
  // The same name gives the same number for the life of the table, which lets separate pieces of
  // code agree on a message by name alone.
  if (it != t.messageNames.end()) return it->second;
  if (t.nextMessage > 0xFFFF) return 0;
  return t.messageNames[name] = t.nextMessage++;
}

HWND GetWindow(HWND hwnd, UINT command) {
  if (command != GW_CHILD || !hwnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<HWND> children = kelwin::ChildrenOf(hwnd);
  return children.empty() ? nullptr : children.front();
}

HWND GetParent(HWND hwnd) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  return w ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  HWND old = nullptr;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    old = w.parent;
    w.parent = newParent == HWND_MESSAGE ? nullptr : newParent;
    w.messageOnly = newParent == HWND_MESSAGE;
  });
  return old;
}

namespace kelwin {

bool SetChildWindowPos(HWND hwnd, int x, int y, int width, int height, UINT flags) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w || !w->parent) return false;
  if (!(flags & kSetPosNoMove)) {
    // Right and bottom shift before left and top change, since the shift is measured from the old
    // corner: {0, 0, 300, 200} moved to 5, 6 becomes {5, 6, 305, 206}. The size step follows and
    // measures from the new corner.
    w->rect.right += x - w->rect.left;
    w->rect.bottom += y - w->rect.top;
    w->rect.left = x;
    w->rect.top = y;
  }
  if (!(flags & kSetPosNoSize)) {
    w->rect.right = w->rect.left + width;
    w->rect.bottom = w->rect.top + height;
  }
  return true;
}

bool GetChildWindowRect(HWND hwnd, RECT* rect) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w || !w->parent || !rect) return false;
  *rect = w->rect;
  return true;
}

}  // namespace kelwin
