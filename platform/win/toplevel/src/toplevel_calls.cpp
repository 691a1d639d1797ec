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
#include <QWidget>

#include <algorithm>

namespace kelwin_qt {
namespace {

bool OnGuiThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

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
};

QtTopLevelBackend g_backend;

struct Registration {
  Registration() { kelwin::SetTopLevelBackend(&g_backend); }
} g_registration;

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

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

BOOL ShowWindow(HWND hwnd, int command) {
  NativeWindow* window = Find(hwnd);
  if (!window) return FALSE;
  const bool wasVisible = window->isVisible();
  window->Show(command);
  return wasVisible ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  NativeWindow* window = Find(hwnd);
  if (!window || !placement || placement->length != sizeof(WINDOWPLACEMENT)) return FALSE;
  switch (window->CurrentState()) {
    case NativeWindow::State::Normal: placement->showCmd = SW_SHOWNORMAL; break;
    case NativeWindow::State::Minimised: placement->showCmd = SW_SHOWMINIMIZED; break;
    case NativeWindow::State::Maximised: placement->showCmd = SW_SHOWMAXIMIZED; break;
  }
  placement->flags = 0;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = kelwin_qt::ToRect(window->NormalRect());
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (kelwin::GetChildWindowRect(hwnd, rect)) return TRUE;
  NativeWindow* window = Find(hwnd);
  if (!window || !rect) return FALSE;
  *rect = kelwin_qt::ToRect(window->geometry());
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  RECT child;
  if (kelwin::GetChildWindowRect(hwnd, &child)) {
    if (!rect) return FALSE;
    *rect = RECT{0, 0, child.right - child.left, child.bottom - child.top};
    return TRUE;
  }
  NativeWindow* window = Find(hwnd);
  if (!window || !rect) return FALSE;
  *rect = RECT{0, 0, window->width(), window->height()};
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
  if (kelwin::SetChildWindowPos(hwnd, x, y, width, height, flags)) return TRUE;
  NativeWindow* window = Find(hwnd);
  if (!window) return FALSE;
  if (!(flags & SWP_NOMOVE)) window->move(x, y);
  if (!(flags & SWP_NOSIZE)) window->resize(width, height);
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
  window->SetStyle(DWORD(value) & ~WS_VISIBLE);
  return old;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  NativeWindow* window = Find(hwnd);
  if (!window || !placement || placement->length != sizeof(WINDOWPLACEMENT)) return FALSE;
  const RECT& r = placement->rcNormalPosition;
  window->Place(placement->showCmd == SW_SHOWMAXIMIZED,
                QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
  NativeWindow* window = Find(hwnd);
  if (!window) return 0;
  using kelwin_qt::GdiObject;
  if (!region) {
    window->SetRegion(nullptr);
    return 1;
  }
  GdiObject* object = kelwin_qt::FindObject(region, GdiObject::Kind::Region);
  if (!object) return 0;
  window->SetRegion(&object->region);
  kelwin_qt::DeleteObjectOf(region, GdiObject::Kind::Region);  // the window owns it now
  return 1;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  int side = 0;
  if (style & WS_THICKFRAME)
    side = KEL_FRAME_THICKNESS;
  else if (style & (WS_BORDER | WS_DLGFRAME))
    side = 1;
  const int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
  rect->left -= side;
  rect->right += side;
  rect->top -= side + caption;
  rect->bottom += side;
  return TRUE;
}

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
  if (!window || hwnd != owner) return FALSE;
  window->OpenSystemMenu(QPoint(x, y));
  return TRUE;
}
