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

// --- Placement, text, state and the window tree -----------------------------------------
// A window the windowing back end made (a top-level window over Qt) is placed by it. Every
// other window keeps its state here: its style (WS_VISIBLE, WS_DISABLED), text, rectangle,
// show state, menu or child id and properties. The calls send the messages Windows sends for
// the same change (WM_SIZE with its kind, WM_MOVE, WM_SETTEXT, WM_SETFOCUS, WM_ACTIVATE),
// but only to windows of the calling thread: a window of another thread just changes.

typedef struct HDWP__* HDWP;
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

constexpr WORD LOWORD(ULONG_PTR value) { return WORD(value & 0xFFFF); }
constexpr WORD HIWORD(ULONG_PTR value) { return WORD((value >> 16) & 0xFFFF); }
constexpr int GET_X_LPARAM(LPARAM value) { return int(short(LOWORD(ULONG_PTR(value)))); }
constexpr int GET_Y_LPARAM(LPARAM value) { return int(short(HIWORD(ULONG_PTR(value)))); }
constexpr LPARAM MAKELPARAM(int low, int high) {
  return LPARAM(DWORD(WORD(low)) | DWORD(WORD(high)) << 16);
}
constexpr WPARAM MAKEWPARAM(int low, int high) {
  return WPARAM(DWORD(WORD(low)) | DWORD(WORD(high)) << 16);
}

// Position or size "as the system likes": a top-level window made without a back end then
// stands at 0, 0 with 1024 x 768 pixels.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT EM_GETLINE = 0x00C4;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WORD BN_CLICKED = 0;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

constexpr int VK_RETURN = 0x0D;

// The thick frame of a resizable window, on each side, in pixels; AdjustWindowRectEx adds it
// and a maximised window extends this far past the work area.
constexpr int KEL_FRAME_THICKNESS = 8;

// SW_SHOW, SW_HIDE, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWMINIMIZED, SW_MINIMIZE and
// SW_SHOWMAXIMIZED (others act as SW_SHOW); answers whether the window was visible. A
// maximised window takes its monitor's work area; restoring brings back the rectangle it
// had. A child window is only shown or hidden.
BOOL ShowWindow(HWND hwnd, int command);
// Visible when it and every window above it that this layer knows is.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Nothing is painted: TRUE for a live window.
BOOL UpdateWindow(HWND hwnd);
// A child's rectangle is in its parent's client coordinates, a top-level window's on screen.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// A top-level window's client area is its rectangle less the frame of its style.
BOOL GetClientRect(HWND hwnd, RECT* rect);
// SWP_NOMOVE, SWP_NOSIZE, SWP_SHOWWINDOW and SWP_HIDEWINDOW; there is no z-order to keep.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Moves collected and carried out together; a step for an unknown window gives the list up.
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int width, int height,
                    UINT flags);
BOOL EndDeferWindowPos(HDWP info);
// The frame a window of the style adds around a client rectangle: a thick frame adds
// KEL_FRAME_THICKNESS, a plain border 1, a full caption (border and dialog frame) 23 more
// at the top. Menus and extended styles add nothing.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// Between screen and client coordinates, through the windows' rectangles (a parent this
// layer does not know stands at 0, 0).
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);

// Window text; on the window's own thread SetWindowTextW goes through WM_SETTEXT.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);
// Answers whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);

// Every descendant, depth first in the order the windows were made, until proc answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
// GA_PARENT, or the topmost window above hwnd (GA_ROOT, GA_ROOTOWNER).
HWND GetAncestor(HWND hwnd, UINT flags);
// The menu of a top-level window (child windows have none: their menu is their id). There
// are no menu resources, so windows have a menu only when one is set.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);

// The focus of the calling thread. The window losing it hears WM_KILLFOCUS, the one gaining
// it WM_SETFOCUS; a window without parent also hears WM_ACTIVATE.
HWND SetFocus(HWND hwnd);
