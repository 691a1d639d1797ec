// Not part of the interface: the frameless Qt top-level widget that stands for one top-level
// window, and the table of live ones. GUI thread only.
#pragma once

#include <win/toplevel.h>

#include <QIcon>
#include <QWidget>

namespace kelwin_qt {

class NativeWindow : public QWidget {
 public:
  enum class State { Normal, Minimised, Maximised };

  NativeWindow(HWND hwnd, const WNDCLASSEXW& windowClass, DWORD style, const QString& title,
               const QRect& rect);
  ~NativeWindow() override;

  HWND Handle() const { return hwnd_; }
  DWORD Style() const { return style_; }
  void SetStyle(DWORD style) { style_ = style; }
  DWORD ExStyle() const { return exStyle_; }
  void SetExStyle(DWORD style) { exStyle_ = style; }
  // SetWindowPlacement: the normal rectangle, then the state.
  void Place(bool maximised, const QRect& normal);
  State CurrentState() const { return state_; }
  // The rectangle the window has, or had before it was maximised or minimised.
  QRect NormalRect() const;

  void Show(int command);
  void SetRegion(const QRegion* region);
  // Default processing of the non-client and system messages.
  bool DefaultProcessing(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Takes the children out and deletes the widget (later, when one of its own events is
  // still being handled).
  void Retire();
  // Shows the system menu at a global point; the chosen command comes as WM_SYSCOMMAND.
  void OpenSystemMenu(const QPoint& global);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HitTest(const QPoint& global);
  void ApplyMinimumSize();
  void Maximise();
  void Restore();

  HWND hwnd_;
  DWORD style_;
  DWORD exStyle_ = 0;
  COLORREF classColour_ = 0;
  bool hasClassColour_ = false;
  State state_ = State::Normal;
  QRect normalRect_;
  bool retired_ = false;
  int sending_ = 0;  // messages of this widget's own events under way
};

NativeWindow* FindWindow(HWND hwnd);
void AddWindow(NativeWindow* window);
void RemoveWindow(HWND hwnd);

}  // namespace kelwin_qt
