// The DPI checker of a Qt host. Keeps the core's forced scale and its answers for the
// monitors the system knows, falls back to Qt's screens for the others, and answers for Qt
// widgets and for the view widgets of the bridge (QCefView).
//
// Made by QKelApplicationManager::InitDpiChecker; the manager deletes it. Holds no state of
// its own: any thread, though Qt's screens are best read on the GUI thread. Every operation
// answers 0 with both outputs written, or -1 as the base does.
#pragma once

#include <panebridge/PanebridgeExport.h>

#include <deskhub/DpiChecker.h>

class QWidget;

class PANEBRIDGE_EXPORT QDpiChecker : public CKelDpiChecker {
 public:
  explicit QDpiChecker(CKelApplicationManager* manager);

  // The forced scale's dpi when one is in force, else the base answer.
  int GetWindowDpi(HWND window, unsigned int* dpiX, unsigned int* dpiY) override;
  // The forced scale's dpi, else the system's monitor at the index, else Qt's screen at the
  // index (the primary screen for an index outside Qt's list); see ScreenDpiRule.h.
  int GetMonitorDpi(int index, unsigned int* dpiX, unsigned int* dpiY) override;
  // GetWidgetDpi of the QCefView behind the implementation (null stays null).
  int GetWidgetImplDpi(CCefViewWidgetImpl* widget, unsigned int* dpiX,
                       unsigned int* dpiY) override;
  // The forced scale's dpi; 96 when Qt has no screen; else GetMonitorDpi of the widget's
  // screen number.
  virtual int GetWidgetDpi(QWidget* widget, unsigned int* dpiX, unsigned int* dpiY);

 private:
  // True when a forced scale above 0 wrote the outputs.
  bool ForcedScale(unsigned int* dpiX, unsigned int* dpiY);
};
