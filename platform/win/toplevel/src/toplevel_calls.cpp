// The Windows calls on top-level windows, and the back end that makes them Qt widgets. The
// back end registers itself when this file is linked, before main runs.
#include "gdi_objects.h"
#include "native_window.h"

#include <win/toplevel_qt.h>
#include <win/window_backend.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace kelwin_qt {
namespace {

bool OnGuiThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// QRect's right and bottom are the last pixels inside, RECT's the first outside: left 10 and width
// 100 give 109 in Qt and 110 here.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

UINT ShowCommandOf(NativeWindow::State state) {
  switch (state) {
    case NativeWindow::State::Minimised: return SW_SHOWMINIMIZED;
    case NativeWindow::State::Maximised: return SW_SHOWMAXIMIZED;
    default: return SW_SHOWNORMAL;
  }
}

// Calls on an existing window look up its widget afresh and answer false when there is none, which
// leaves message-only and child windows to the window table's own placement. DefaultProcessing
// follows the same rule for DefWindowProcW.
class QtTopLevelBackend final : public kelwin::TopLevelBackend {
 public:
  void OnCreate(HWND hwnd, const WNDCLASSEXW& windowClass, DWORD style, LPCWSTR title, int x,
                int y, int width, int height) override {
    if (!OnGuiThread()) return;  // no widgets off the GUI thread: the window stays message-only
    const QString text = title ? QString::fromWCharArray(title) : QString();
    AddWindow(new NativeWindow(hwnd, windowClass, style, text, QRect(x, y, width, height)));
  }
  void OnDestroy(HWND hwnd) override {
    if (NativeWindow* window = FindWindow(hwnd)) window->Retire();
  }
  bool DefaultProcessing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                         LRESULT* result) override {
    NativeWindow* window = FindWindow(hwnd);
    return window && window->DefaultProcessing(msg, wParam, lParam, result);
  }
  bool OnPostQuit(int exitCode) override {
    if (!OnGuiThread()) return false;
    QCoreApplication::exit(exitCode);
    return true;
  }
  bool Show(HWND hwnd, int command, BOOL* wasVisible) override {
    NativeWindow* window = FindWindow(hwnd);
    if (!window) return false;
    *wasVisible = window->isVisible() ? TRUE : FALSE;
    window->Show(command);
    return true;
  }
  bool SetPos(HWND hwnd, int x, int y, int width, int height, UINT flags) override {
    NativeWindow* window = FindWindow(hwnd);
    if (!window) return false;
    if (!(flags & SWP_NOMOVE)) window->move(x, y);
    if (!(flags & SWP_NOSIZE)) window->resize(width, height);
    return true;
  }
  bool GetRect(HWND hwnd, bool client, RECT* rect) override {
    NativeWindow* window = FindWindow(hwnd);
    if (!window) return false;
    *rect = client ? RECT{0, 0, window->width(), window->height()} : ToRect(window->geometry());
    return true;
  }
  bool Placement(HWND hwnd, BOOL* visible, int* showState) override {
    NativeWindow* window = FindWindow(hwnd);
    if (!window) return false;
    *visible = window->isVisible() ? TRUE : FALSE;
    *showState = ShowCommandOf(window->CurrentState());
    return true;
  }
  // Icons and paint contexts are refused here, since DestroyIcon and the PaintContext destructor
  // delete those.
  bool DeleteGdiObject(void* handle) override {
    return DeleteObjectOf(handle, GdiObject::Kind::Brush);
  }
};

QtTopLevelBackend g_backend;

// Defined after g_backend, so within this file the back end is constructed before its address is
// handed over.
struct Registration {
  Registration() { kelwin::SetTopLevelBackend(&g_backend); }
} g_registration;

// For the Windows calls, which report an unknown handle through the last error; the back end uses
// FindWindow, where a miss is an ordinary answer.
NativeWindow* Find(HWND hwnd) {
  NativeWindow* window = FindWindow(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

}  // namespace
}  // namespace kelwin_qt

using kelwin_qt::Find;
using kelwin_qt::NativeWindow;

QWidget* KelWidgetOfWindow(HWND hwnd) { return kelwin_qt::FindWindow(hwnd); }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  NativeWindow* window = Find(hwnd);
  if (!window || !placement || placement->length != sizeof(WINDOWPLACEMENT)) return FALSE;
  placement->showCmd = kelwin_qt::ShowCommandOf(window->CurrentState());
  placement->flags = 0;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = kelwin_qt::ToRect(window->NormalRect());
  return TRUE;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  NativeWindow* window = Find(hwnd);
  if (!window) return 0;
  if (index == GWL_EXSTYLE) return LONG(window->ExStyle());
  return index == GWL_STYLE ? LONG(window->Style() | (window->isVisible() ? WS_VISIBLE : 0)) : 0;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  NativeWindow* window = Find(hwnd);
  if (!window) return 0;
  if (index == GWL_EXSTYLE) {
    const LONG old = LONG(window->ExStyle());
    window->SetExStyle(DWORD(value));
    return old;
  }
  if (index != GWL_STYLE) return 0;
  const LONG old = LONG(window->Style());
  // WS_VISIBLE is left out because GetWindowLongW adds it from the widget's own visibility;
  // stored, it would report a hidden window as visible. A change of WS_THICKFRAME is felt at the
  // next maximising, when Maximise reads the style.
  window->SetStyle(DWORD(value) & ~WS_VISIBLE);
  return old;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  NativeWindow* window = Find(hwnd);
  if (!window || !placement || placement->length != sizeof(WINDOWPLACEMENT)) return FALSE;
  const RECT& r = placement->rcNormalPosition;
  // The reverse of ToRect: a right of 110 becomes 109, so a width of 100 survives the round trip.
  window->Place(placement->showCmd == SW_SHOWMAXIMIZED,
                QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
  NativeWindow* window = Find(hwnd);
  if (!window) return 0;
  if (!region) {
    window->SetRegion(nullptr);
    return 1;
  }
  std::vector<RECT> rects;
  // An unknown region is refused before anything changes: the old mask stays and the handle
  // remains the caller's.
  if (!kelwin::RegionRectangles(region, &rects)) return 0;
  QRegion shape;
  // The rectangles are copied into Qt's own shape, so the region is not needed afterwards and can
  // be deleted.
  for (const RECT& r : rects)
    shape += QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
  window->SetRegion(&shape);
  DeleteObject(region);  // the window owns it now
  return 1;
}

// Asks for the modifiers held now, not those of the last event. 0x8000 as a SHORT is -32768, so
// both a test of the high bit and a test for a negative value work; the low toggle bit stays 0.
SHORT GetKeyState(int virtualKey) {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  bool down = false;
  if (virtualKey == VK_SHIFT) down = held & Qt::ShiftModifier;
  if (virtualKey == VK_CONTROL) down = held & Qt::ControlModifier;
  if (virtualKey == VK_MENU) down = held & Qt::AltModifier;
  return down ? SHORT(0x8000) : SHORT(0);
}

BOOL ReleaseCapture() { return TRUE; }

namespace {

// The handle a Qt widget's native window stands under: a top-level window's own handle,
// else the widget's native window id.
HWND HandleOfWidget(QWidget* widget) {
  if (auto* window = dynamic_cast<NativeWindow*>(widget)) return window->Handle();
  return reinterpret_cast<HWND>(widget->internalWinId());
}

// The next native window up: a child window's parent, or the nearest native ancestor of a
// Qt widget's native window; null at the top.
HWND NativeParent(HWND hwnd) {
  if (HWND parent = GetParent(hwnd)) return parent;
  QWidget* widget = kelwin_qt::FindWindow(hwnd);
  if (!widget) widget = QWidget::find(reinterpret_cast<WId>(hwnd));
  if (!widget) return nullptr;
  // Widgets drawn inside an ancestor's native window have no handle of their own and are passed
  // over.
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (dynamic_cast<NativeWindow*>(up) || up->internalWinId()) return HandleOfWidget(up);
  return nullptr;
}

}  // namespace

HWND GetForegroundWindow() {
  QWidget* active = QApplication::activeWindow();
  if (!active) return nullptr;
  if (!dynamic_cast<NativeWindow*>(active) && !active->internalWinId()) return nullptr;
  return HandleOfWidget(active);
}

BOOL IsChild(HWND parent, HWND child) {
  if (!parent || !child) return FALSE;
  // Starts one step up, so a window is not its own child: IsChild(h, h) is FALSE.
  for (HWND up = NativeParent(child); up; up = NativeParent(up))
    if (up == parent) return TRUE;
  return FALSE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL) {
  // The menu of a window is the window itself: TrackPopupMenu builds it when shown.
  return Find(hwnd) ? reinterpret_cast<HMENU>(hwnd) : nullptr;
}

BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND owner, const RECT*) {
  HWND hwnd = reinterpret_cast<HWND>(menu);
  NativeWindow* window = Find(hwnd);
  // The command is sent to the menu's own window, so another owner would not receive it and is
  // refused.
  if (!window || hwnd != owner) return FALSE;
  // Returns after the chosen command was handled. Close may have retired the window by then, so
  // the pointer must not be used afterwards.
  window->OpenSystemMenu(QPoint(x, y));
  return TRUE;
}
