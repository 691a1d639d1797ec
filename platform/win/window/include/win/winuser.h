// Windows and messages: window classes, message-only windows, window data and
// procedures, and a GetMessageW/DispatchMessageW loop over a real per-thread queue.
// Nothing is drawn; every window is in effect message-only.
#pragma once

#include <win/windef.h>

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef WORD ATOM;

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

// Parent of message-only windows.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id));
}

// Classes: a second registration of a name fails with ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// Creates a window owned by the calling thread (its messages go to that thread's
// queue) and sends it WM_CREATE. Null with the last error on failure.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY and WM_NCDESTROY, then forgets the window. Messages still
// queued for it are dropped when they are dispatched.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Window slots. As on Windows a successful set does not touch the last error, so a
// caller that must tell "previous value 0" from failure clears it first.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the window procedure directly; only for windows of the calling thread
// (answers 0 with ERROR_ACCESS_DENIED otherwise).
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Queues a message for the thread that owns the window (null window: the calling
// thread). Safe from any thread.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Marks the calling thread's queue to answer WM_QUIT once its posted messages ran out.
void PostQuitMessage(int exitCode);
// Waits for the calling thread's next message. Answers 0 for WM_QUIT (wParam holds
// the exit code), -1 for bad arguments, nonzero otherwise. Filters are not supported
// and must be null and 0.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the calling thread's next message for
// the window (null: any) without waiting; FALSE when there is none. WM_QUIT is not
// reported here.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

// Same id for the same name within the process, in 0xC000..0xFFFF.
UINT RegisterWindowMessageW(LPCWSTR name);

// There are no dialogs and no resources in the executable: no dialog claims a
// message and no accelerator table exists.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName);
int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg);

HWND GetFocus();

// Child windows (made with a parent other than HWND_MESSAGE) keep their parent and
// their rectangle; the parent may be any native handle, also one the windowing back end
// did not make (a Qt widget's native window). GW_CHILD is the only command: the oldest
// live child, or null.
constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND hwnd, UINT command);
// Null for top-level, message-only and unknown windows.
HWND GetParent(HWND hwnd);
// Moves a window under another parent, or makes it top-level with a null parent (its
// rectangle is kept). Answers the old parent; null with ERROR_INVALID_WINDOW_HANDLE
// for an unknown window.
HWND SetParent(HWND hwnd, HWND newParent);
