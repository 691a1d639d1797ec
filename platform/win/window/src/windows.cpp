#include <win/winuser.h>

#include "window_table_p.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct WindowRecord {
  std::wstring className;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  std::thread::id owner;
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

}  // namespace

namespace kelwin {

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

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU,
                     HINSTANCE, LPVOID) {
  HWND hwnd = nullptr;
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
  }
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

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) {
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
