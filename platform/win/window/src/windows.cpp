#include <win/winuser.h>
#include <win/window_backend.h>

#include "window_table_p.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {

struct WindowRecord {
  std::wstring className;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  std::thread::id owner;
  HWND parent = nullptr;  // null for top-level and message-only windows
  RECT rect{};            // child windows: the rectangle in the parent's client area
};

struct WindowTable {
  std::mutex lock;
  std::map<std::wstring, WNDCLASSEXW> classes;
  std::map<HWND, WindowRecord> windows;
  std::map<std::wstring, UINT> messageNames;
  uintptr_t nextWindow = 0x10000;
  UINT nextMessage = 0xC000;
};

WindowTable& Table() {
  static WindowTable* table = new WindowTable;  // outlives static destructors
  return *table;
}

WindowRecord* FindWindowLocked(WindowTable& t, HWND hwnd) {
  auto it = t.windows.find(hwnd);
  return it == t.windows.end() ? nullptr : &it->second;
}

std::atomic<kelwin::TopLevelBackend*> g_backend{nullptr};

}  // namespace

namespace kelwin {

void SetTopLevelBackend(TopLevelBackend* backend) { g_backend = backend; }
TopLevelBackend* GetTopLevelBackend() { return g_backend; }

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
  if (!t.classes.emplace(wc->lpszClassName, *wc).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return static_cast<ATOM>(0xC000 + t.classes.size());
}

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
                     int width, int height, HWND parent, HMENU, HINSTANCE, LPVOID) {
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
    if (parent && parent != HWND_MESSAGE) {
      w.parent = parent;
      w.rect = RECT{x, y, x + width, y + height};
    }
    windowClass = cls->second;
  }
  kelwin::TopLevelBackend* backend = g_backend;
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
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  if (kelwin::TopLevelBackend* backend = g_backend) backend->OnDestroy(hwnd);
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.windows.erase(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::thread::id owner;
  return kelwin::WindowOwner(hwnd, &owner) ? TRUE : FALSE;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  if (index == GWLP_USERDATA) {
    old = w->userData;
    w->userData = value;
  } else if (index == GWLP_WNDPROC && value) {
    old = reinterpret_cast<LONG_PTR>(w->proc);
    w->proc = reinterpret_cast<WNDPROC>(value);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return old;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index == GWLP_USERDATA) return w->userData;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(w->proc);
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (kelwin::TopLevelBackend* backend = g_backend)
    if (backend->DefaultProcessing(hwnd, msg, wParam, lParam, &result)) return result;
  return 0;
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
  if (it != t.messageNames.end()) return it->second;
  if (t.nextMessage > 0xFFFF) return 0;
  return t.messageNames[name] = t.nextMessage++;
}

HWND GetWindow(HWND hwnd, UINT command) {
  if (command != GW_CHILD || !hwnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // Handles grow with creation, so the first match is the oldest child.
  for (const auto& entry : t.windows)
    if (entry.second.parent == hwnd) return entry.first;
  return nullptr;
}

HWND GetParent(HWND hwnd) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  return w ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = w->parent;
  w->parent = newParent == HWND_MESSAGE ? nullptr : newParent;
  return old;
}

namespace kelwin {

bool SetChildWindowPos(HWND hwnd, int x, int y, int width, int height, UINT flags) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  WindowRecord* w = FindWindowLocked(t, hwnd);
  if (!w || !w->parent) return false;
  if (!(flags & kSetPosNoMove)) {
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
