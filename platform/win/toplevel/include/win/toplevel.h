// Top-level windows, their placement, non-client messages, the system menu, keys and the
// few GDI objects a borderless frame uses. On Linux each top-level window (CreateWindowExW
// without a parent) is a frameless Qt top-level widget whose events reach the window
// procedure as the Windows messages they stand for:
//   move and resize          -> WM_MOVE, WM_SIZE (SIZE_MINIMIZED when iconified)
//   painting                 -> WM_ERASEBKGND with a device context over the painter
//   left press / double click-> WM_NCHITTEST, then WM_NCLBUTTONDOWN / WM_NCLBUTTONDBLCLK
//   key press                -> WM_KEYDOWN, or WM_SYSKEYDOWN while Alt is held
//   close from the desktop   -> WM_CLOSE
// Default processing (DefWindowProcW) moves and resizes through the desktop's window manager
// for caption and edge hit codes, maximises over the screen's work area grown by the frame
// thickness (the part outside is cut by the window region, as on Windows), and carries out
// the system-menu commands. Everything runs on the Qt GUI thread.
#pragma once

#include <win/monitors.h>
#include <win/wingdi.h>
#include <win/winuser.h>

typedef short SHORT;
typedef DWORD COLORREF;

constexpr COLORREF RGB(int red, int green, int blue) {
  return COLORREF(red & 0xFF) | COLORREF(green & 0xFF) << 8 | COLORREF(blue & 0xFF) << 16;
}

constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSCOMMAND = 0x0112;



constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;



// Extended styles are stored and answered; they change nothing on screen.
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;


constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;


constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;

constexpr UINT TPM_LEFTALIGN = 0x0000;

inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

// length must be sizeof(WINDOWPLACEMENT); showCmd is 1 normal, 2 minimised or 3 maximised.
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
// Puts the window back into the state (SW_SHOWMAXIMIZED, else normal) and normal rectangle.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
// GWL_STYLE and GWL_EXSTYLE; other indexes answer 0 and change nothing.
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
// Takes over the region (null: the whole window). Answers 1 on success.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);

// High bit set while the key is held (Shift, Ctrl and Alt are known; others answer 0).
SHORT GetKeyState(int virtualKey);
BOOL ReleaseCapture();

// The active top-level window (a Qt widget's native window when it is no window of this
// layer); null when the application is not active.
HWND GetForegroundWindow();
// Whether `child` lies inside `parent` at any depth, through child windows and the native
// Qt widgets they sit in.
BOOL IsChild(HWND parent, HWND child);

// The system menu: Restore, Move, Size, Minimize, Maximize and Close. TrackPopupMenu shows it
// at (x, y) and sends the chosen command to the owner as WM_SYSCOMMAND.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);

HBRUSH CreateSolidBrush(COLORREF colour);
BOOL DestroyIcon(HICON icon);
// Fills within the device context that WM_ERASEBKGND carries; 0 for any other context.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
