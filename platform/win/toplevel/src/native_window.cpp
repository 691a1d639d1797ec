/*
 * Translates between a frameless Qt widget and a window procedure. Qt events become messages that
 * go out through Send, and what the procedure leaves to default handling comes back to
 * DefaultProcessing, which changes the widget and may send further messages. Commands set state_
 * before they change the widget, because the Qt events that follow read it to choose the WM_SIZE
 * they send. Retire ends the widget's life, at once or after the messages under way.
 */
#include "native_window.h"

#include "gdi_objects.h"

#include <win/window_backend.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <map>

namespace kelwin_qt {
namespace {

std::map<HWND, NativeWindow*>& Windows() {
  static std::map<HWND, NativeWindow*> windows;
  return windows;
}

// Letters, digits and function keys run in sequence on both sides, so an offset is enough: F5 is 4
// past F1, 0x70 + 4 = 0x74. Keys not listed give 0, and keyPressEvent sends its message even then.
int VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

Qt::Edges EdgesOf(LRESULT code) {
  switch (code) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
  }
}

Qt::CursorShape CursorOf(LRESULT code) {
  switch (code) {
    case HTLEFT:
    case HTRIGHT: return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM: return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

NativeWindow* FindWindow(HWND hwnd) {
  auto found = Windows().find(hwnd);
  return found == Windows().end() ? nullptr : found->second;
}

void AddWindow(NativeWindow* window) { Windows()[window->Handle()] = window; }

void RemoveWindow(HWND hwnd) { Windows().erase(hwnd); }

NativeWindow::NativeWindow(HWND hwnd, const WNDCLASSEXW& windowClass, DWORD style,
                           const QString& title, const QRect& rect)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), hwnd_(hwnd), style_(style) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent ignores
  // those, so the edge cursors would never appear.
  setMouseTracking(true);
  setWindowTitle(title);
  // The colour is copied, so the brush may be deleted later. A background handle that is no live
  // brush leaves hasClassColour_ false, and the default erase then paints nothing.
  if (GdiObject* brush = FindObject(windowClass.hbrBackground, GdiObject::Kind::Brush)) {
    const QColor c = brush->colour;
    classColour_ = RGB(c.red(), c.green(), c.blue());
    hasClassColour_ = true;
  }
  if (GdiObject* icon = FindObject(windowClass.hIcon, GdiObject::Kind::Icon))
    setWindowIcon(icon->icon);
  setGeometry(rect);
  normalRect_ = rect;
}

NativeWindow::~NativeWindow() { RemoveWindow(hwnd_); }

QRect NativeWindow::NormalRect() const {
  return state_ == State::Normal ? geometry() : normalRect_;
}

// The count tells Retire that this widget is still in use further up the stack: a procedure may
// destroy its window while handling the message, and the decrement after SendMessageW must still
// find the object. After Retire nothing more is sent and the answer is 0.
LRESULT NativeWindow::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (retired_) return 0;
  ++sending_;
  const LRESULT result = SendMessageW(hwnd_, msg, wParam, lParam);
  --sending_;
  return result;
}

// The procedure may raise the 1 by 1 start value; answers below 1 are lifted again, so 400 by 0
// becomes 400 by 1.
void NativeWindow::ApplyMinimumSize() {
  MINMAXINFO info{};
  info.ptMinTrackSize = POINT{1, 1};
  Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const QSize minimum(std::max<LONG>(info.ptMinTrackSize.x, 1),
                      std::max<LONG>(info.ptMinTrackSize.y, 1));
  if (minimumSize() != minimum) setMinimumSize(minimum);
}

void NativeWindow::Show(int command) {
  switch (command) {
    case SW_HIDE: hide(); return;
    case SW_MINIMIZE:
      if (state_ == State::Normal) normalRect_ = geometry();
      // Set before showMinimized, so that changeEvent finds the state already recorded and does
      // not send a second WM_SIZE.
      state_ = State::Minimised;
      showMinimized();
      Send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(width(), height()));
      return;
    case SW_MAXIMIZE: Maximise(); return;
    case SW_RESTORE: Restore(); return;
    default:
      ApplyMinimumSize();
      show();
      return;
  }
}

void NativeWindow::Place(bool maximised, const QRect& normal) {
  normalRect_ = normal;
  if (maximised) {
    Maximise();
    return;
  }
  Restore();
}

// The screen's work area grown by the frame, as Windows places a maximised window; a window
// without a sizing border has no frame to grow by.
void NativeWindow::Maximise() {
  // Only the normal state's geometry is kept, so maximising twice does not record the maximised
  // rectangle as the one to restore.
  if (state_ == State::Normal) normalRect_ = geometry();
  QScreen* screen = QGuiApplication::screenAt(normalRect_.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : normalRect_;
  state_ = State::Maximised;
  show();
  const int frame = (style_ & WS_THICKFRAME) ? KEL_FRAME_THICKNESS : 0;
  const QRect target = work.adjusted(-frame, -frame, frame, frame);
  // Setting an unchanged geometry brings no resize event, so WM_SIZE is sent by hand here; when
  // the size changes, resizeEvent sends it.
  if (geometry() == target)
    Send(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(width(), height()));
  else
    setGeometry(target);
}

void NativeWindow::Restore() {
  const State was = state_;
  // With Normal already set, changeEvent sees nothing new when showNormal runs and sends no extra
  // WM_SIZE.
  state_ = State::Normal;
  if (was == State::Minimised) showNormal();
  show();
  if (geometry() == normalRect_)
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
  else
    setGeometry(normalRect_);
}

void NativeWindow::SetRegion(const QRegion* region) {
  if (region)
    setMask(*region);
  else
    clearMask();
}

void NativeWindow::Retire() {
  // Comes first, because hide and the steps below can raise Qt events, and their messages must not
  // reach a window that is already destroyed.
  retired_ = true;
  RemoveWindow(hwnd_);
  hide();
  for (QObject* child : children())
    if (auto* widget = qobject_cast<QWidget*>(child)) {
      widget->hide();
      widget->setParent(nullptr);
    }
  // deleteLater lets the Send calls still on the stack finish with a live object; with none, the
  // widget goes at once.
  if (sending_ > 0)
    deleteLater();
  else
    delete this;
}

void NativeWindow::OpenSystemMenu(const QPoint& global) {
  QMenu menu(this);
  struct Entry {
    const char* text;
    WPARAM command;
    bool enabled;
  };
  const bool normal = state_ == State::Normal;
  const Entry entries[] = {{"Restore", SC_RESTORE, !normal},  {"Move", SC_MOVE, normal},
                           {"Size", SC_SIZE, normal},         {"Minimize", SC_MINIMIZE, true},
                           {"Maximize", SC_MAXIMIZE, normal}, {"Close", SC_CLOSE, true}};
  for (const Entry& e : entries) {
    if (e.command == SC_CLOSE) menu.addSeparator();
    QAction* action = menu.addAction(QString::fromLatin1(e.text));
    action->setEnabled(e.enabled);
    action->setData(QVariant::fromValue(qulonglong(e.command)));
  }
  // exec runs its own event loop and gives null when the menu is dismissed. The command goes to
  // the procedure, which can act on it before default processing does.
  if (QAction* chosen = menu.exec(global))
    Send(WM_SYSCOMMAND, WPARAM(chosen->data().toULongLong()), MAKELPARAM(global.x(), global.y()));
}

// Messages chain here: Alt+Space arrives as WM_SYSKEYDOWN, is sent on as SC_KEYMENU and opens the
// menu, and Close in it leads to WM_CLOSE and DestroyWindow. True means handled, even where
// nothing was done.
bool NativeWindow::DefaultProcessing(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_ERASEBKGND: {
      if (!hasClassColour_) return true;
      HBRUSH brush = CreateSolidBrush(classColour_);
      RECT client{0, 0, width(), height()};
      *result = FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      DeleteObject(brush);
      return true;
    }
    case WM_NCHITTEST: *result = HTCLIENT; return true;
    case WM_NCLBUTTONDOWN: {
      QWindow* window = windowHandle();
      if (!window || state_ == State::Maximised) return true;
      if (wParam == WPARAM(HTCAPTION))
        window->startSystemMove();
      else if (Qt::Edges edges = EdgesOf(LRESULT(wParam)))
        window->startSystemResize(edges);
      return true;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == WPARAM(HTCAPTION)) Show(state_ == State::Maximised ? SW_RESTORE : SW_MAXIMIZE);
      return true;
    case WM_SYSKEYDOWN:
      if (wParam == WPARAM(VK_SPACE)) Send(WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
      return true;
    case WM_SYSCOMMAND:
      // Windows keeps the low four bits of the command for itself, so they are masked: 0xF012 is
      // read as 0xF010, SC_MOVE.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: Show(SW_MINIMIZE); break;
        case SC_MAXIMIZE: Show(SW_MAXIMIZE); break;
        case SC_RESTORE: Show(SW_RESTORE); break;
        case SC_CLOSE: Send(WM_CLOSE, 0, 0); break;
        case SC_MOVE:
          if (windowHandle()) windowHandle()->startSystemMove();
          break;
        case SC_SIZE:
          if (windowHandle()) windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
          break;
        case SC_KEYMENU: OpenSystemMenu(mapToGlobal(QPoint(5, 5))); break;
        default: break;
      }
      return true;
    case WM_CLOSE: DestroyWindow(hwnd_); return true;
    default: return false;
  }
}

LRESULT NativeWindow::HitTest(const QPoint& global) {
  return Send(WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y()));
}

void NativeWindow::moveEvent(QMoveEvent*) {
  Send(WM_MOVE, 0, MAKELPARAM(x(), y()));
}

void NativeWindow::resizeEvent(QResizeEvent*) {
  ApplyMinimumSize();
  if (state_ == State::Minimised) return;
  Send(WM_SIZE, state_ == State::Maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
       MAKELPARAM(width(), height()));
}

void NativeWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (isMinimized() && state_ != State::Minimised) {
    normalRect_ = geometry();
    state_ = State::Minimised;
    Send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(width(), height()));
  } else if (!isMinimized() && state_ == State::Minimised) {
    state_ = State::Normal;
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
  }
}

void NativeWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Declared after the painter, so it is destroyed first and the handle never outlives the painter
  // behind it.
  PaintContext context(&painter);
  Send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(context.Handle()), 0);
}

void NativeWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint global = event->globalPos();
  const LRESULT code = HitTest(global);
  if (code != HTCLIENT)
    Send(WM_NCLBUTTONDOWN, WPARAM(code), MAKELPARAM(global.x(), global.y()));
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, which has
// already handled the first one.
void NativeWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint global = event->globalPos();
  const LRESULT code = HitTest(global);
  if (code != HTCLIENT)
    Send(WM_NCLBUTTONDBLCLK, WPARAM(code), MAKELPARAM(global.x(), global.y()));
}

void NativeWindow::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) return;
  setCursor(CursorOf(HitTest(event->globalPos())));
}

void NativeWindow::keyPressEvent(QKeyEvent* event) {
  const int key = VirtualKeyOf(event->key());
  // The lParam holds a repeat count of 1 and, with Alt, bit 29, the context code Windows sets for
  // Alt.
  if (event->modifiers() & Qt::AltModifier)
    Send(WM_SYSKEYDOWN, WPARAM(key), LPARAM(1) | LPARAM(1) << 29);
  else
    Send(WM_KEYDOWN, WPARAM(key), 1);
}

void NativeWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from hiding the window; whether it closes is up to the procedure's
  // handling of WM_CLOSE.
  event->ignore();
  Send(WM_CLOSE, 0, 0);
}

}  // namespace kelwin_qt
