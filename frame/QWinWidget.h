// A Qt widget that lives inside a native top-level window and fills it. On Linux the native
// window is itself a Qt widget, so this one is its child: Qt handles focus, tab order and
// modal dialogs inside the one widget tree, which on Windows this class had to bridge.
// GUI thread only.
#pragma once

#include <win/windef.h>

#include <QWidget>

class QWinWidget : public QWidget {
  Q_OBJECT

 public:
  explicit QWinWidget(HWND parentWindow, QObject* parent = nullptr, Qt::WindowFlags flags = {});

  HWND GetParentWindow() const { return m_hParentWindow; }
  // Shows the widget inside its native parent.
  void Show();

 private:
  HWND m_hParentWindow;
};
