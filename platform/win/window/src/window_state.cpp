// Window text, the enabled state, properties, the window tree, menus and the focus.
#include <win/winuser.h>

#include "window_table_p.h"

#include <algorithm>

using kelwin::WindowRecord;

// Takes one of two routes: the owning thread sends WM_SETTEXT, any other thread writes the record
// directly, because SendMessageW refuses a window of another thread with ERROR_ACCESS_DENIED. On
// the direct route the window procedure hears nothing, and null text is stored as empty text.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  std::thread::id owner;
  if (!kelwin::WindowOwner(hwnd, &owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // On its own thread the window hears WM_SETTEXT, so subclassed controls see the change.
  if (owner == std::this_thread::get_id())
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
  return kelwin::WithRecord(hwnd, [&](WindowRecord& w) { w.text = text ? text : L""; }) ? TRUE
                                                                                        : FALSE;
}

// Cuts the text to size - 1 characters so the terminator fits: "caption" with size 4 gives "cap"
// and returns 3. An unknown window leaves copied at 0, so the buffer becomes an empty string.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int copied = 0;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    copied = static_cast<int>(std::min<size_t>(w.text.size(), static_cast<size_t>(size - 1)));
    w.text.copy(buffer, static_cast<size_t>(copied));
  });
  buffer[copied] = L'\0';
  return copied;
}

int GetWindowTextLengthW(HWND hwnd) {
  int length = 0;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) { length = static_cast<int>(w.text.size()); });
  return length;
}

// Returns the earlier state, not success: TRUE means the window was disabled before. An unknown
// window also gives FALSE, with the last error set by WithRecord. Only the style bit changes; no
// message is sent.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  BOOL wasDisabled = FALSE;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    wasDisabled = (w.style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
      w.style &= ~WS_DISABLED;
    else
      w.style |= WS_DISABLED;
  });
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  BOOL enabled = FALSE;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) { enabled = (w.style & WS_DISABLED) ? FALSE : TRUE; });
  return enabled;
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  if (!name) return FALSE;
  return kelwin::WithRecord(hwnd, [&](WindowRecord& w) { w.properties[name] = data; }) ? TRUE
                                                                                       : FALSE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  HANDLE data = nullptr;
  if (!name) return nullptr;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    auto found = w.properties.find(name);
    if (found != w.properties.end()) data = found->second;
  });
  return data;
}

// Forgets the entry and hands the stored handle back; what the handle refers to is not released
// here. Null can mean a missing property as well as one stored as null.
HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  HANDLE data = nullptr;
  if (!name) return nullptr;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    auto found = w.properties.find(name);
    if (found == w.properties.end()) return;
    data = found->second;
    w.properties.erase(found);
  });
  return data;
}

namespace {

// Depth first, each window before its own children; false once the callback said stop.
bool VisitDescendants(HWND parent, WNDENUMPROC proc, LPARAM param) {
  // ChildrenOf returns a snapshot and has dropped the table lock by now, so the callback may
  // itself create, destroy or query windows.
  for (HWND child : kelwin::ChildrenOf(parent)) {
    if (!IsWindow(child)) continue;  // destroyed by an earlier callback
    if (!proc(child, param)) return false;
    if (!VisitDescendants(child, proc, param)) return false;
  }
  return true;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  // The walk's result is dropped on purpose of the return value: a callback that stops early still
  // yields TRUE, and only a null callback yields FALSE.
  VisitDescendants(parent, proc, param);
  return TRUE;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  if (!IsWindow(hwnd)) return nullptr;
  if (flags == GA_PARENT) return GetParent(hwnd);
  // The root: up through the parents this layer knows (a foreign parent, such as a Qt
  // widget's window, is the top it can see).
  HWND root = hwnd;
  // GetParent gives null for a handle outside the table, which ends the climb. A child of foreign
  // window 0x77 therefore gets 0x77 as its root. Flags other than GA_PARENT all end up here.
  for (HWND up = GetParent(root); up; up = GetParent(up)) root = up;
  return root;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  bool child = false;
  const bool known = kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    // The menu field holds the id of a child, so storing a menu there would change what
    // GetDlgCtrlID returns.
    child = w.parent != nullptr;
    if (!child) w.menu = menu;
  });
  return known && !child ? TRUE : FALSE;
}

HMENU GetMenu(HWND hwnd) {
  HMENU menu = nullptr;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    if (!w.parent) menu = w.menu;
  });
  return menu;
}

int GetDlgCtrlID(HWND hwnd) {
  int id = 0;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    if (w.parent) id = static_cast<int>(reinterpret_cast<uintptr_t>(w.menu));
  });
  return id;
}

namespace {

// One focus per thread: SetFocus and GetFocus on different threads do not see each other's window.
thread_local HWND g_focus = nullptr;

bool IsTopLevel(HWND hwnd) {
  bool top = false;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) { top = w.parent == nullptr; });
  return top;
}

}  // namespace

HWND SetFocus(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const HWND old = g_focus;
  if (old == hwnd) return old;
  // Recorded before any message goes out, so a handler that calls GetFocus already sees the new
  // window.
  g_focus = hwnd;
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (IsTopLevel(old)) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  if (hwnd) {
    if (IsTopLevel(hwnd)) SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() {
  // DestroyWindow does not reset the focus, so a handle whose window has gone is dropped here,
  // when someone asks.
  if (g_focus && !IsWindow(g_focus)) g_focus = nullptr;
  return g_focus;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int copied = 0;
  kelwin::WithRecord(hwnd, [&](WindowRecord& w) {
    copied = static_cast<int>(std::min<size_t>(w.className.size(), static_cast<size_t>(size - 1)));
    w.className.copy(buffer, static_cast<size_t>(copied));
  });
  buffer[copied] = L'\0';
  return copied;
}
