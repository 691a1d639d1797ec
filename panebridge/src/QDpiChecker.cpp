#include <panebridge/QDpiChecker.h>

#include <panebridge/QCefView.h>

#include "ScreenDpiRule.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QDpiChecker::QDpiChecker(CKelApplicationManager* manager) : CKelDpiChecker(manager) {}

bool QDpiChecker::ForcedScale(unsigned int* dpiX, unsigned int* dpiY) {
  // A forced scale of 0 is written as 0 dpi but is not in force.
  return GetForceScale(dpiX, dpiY) > 0;
}

int QDpiChecker::GetWindowDpi(HWND window, unsigned int* dpiX, unsigned int* dpiY) {
  if (ForcedScale(dpiX, dpiY)) return 0;
  return CKelDpiChecker::GetWindowDpi(window, dpiX, dpiY);
}

int QDpiChecker::GetMonitorDpi(int index, unsigned int* dpiX, unsigned int* dpiY) {
  if (ForcedScale(dpiX, dpiY)) return 0;
  const int system = CKelDpiChecker::GetMonitorDpi(index, dpiX, dpiY);
  if (system != -1) return system;

  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* screen = index >= 0 && index < screens.size() ? screens[index]
                                                         : QGuiApplication::primaryScreen();
  if (!screen) return -1;  // no screen to read: as the system, no such monitor
  const QSize size = screen->size();
  const ScreenDpi dpi = DpiOfScreen(ScreenMetrics{screen->physicalDotsPerInchX(),
                                                  screen->physicalDotsPerInchY(), size.width(),
                                                  size.height()});
  if (dpiX) *dpiX = dpi.x;
  if (dpiY) *dpiY = dpi.y;
  return 0;
}

int QDpiChecker::GetWidgetImplDpi(CCefViewWidgetImpl* widget, unsigned int* dpiX,
                                  unsigned int* dpiY) {
  // Every widget implementation of a Qt host is a view widget of the bridge.
  return GetWidgetDpi(static_cast<QCefView*>(widget), dpiX, dpiY);
}

int QDpiChecker::GetWidgetDpi(QWidget* widget, unsigned int* dpiX, unsigned int* dpiY) {
  if (ForcedScale(dpiX, dpiY)) return 0;
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) {
    if (dpiX) *dpiX = 96;
    if (dpiY) *dpiY = 96;
    return 0;
  }
  // The widget's screen number as the desktop counts it: the primary one for no widget.
  QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
  return GetMonitorDpi(std::max(0, screens.indexOf(screen)), dpiX, dpiY);
}
