// Per-monitor scale services of the core. The process keeps one checker, made at
// start-up by the manager's InitDpiChecker.
//
// Threads: any; the process-wide monitor state is under its own lock.
#pragma once

#include <deskhub/DeskhubExport.h>

typedef struct HWND__* HWND;  // the native window handle, as the system declares it

class CKelApplicationManager;
class CCefViewWidgetImpl;

class DESKHUB_EXPORT CKelDpiChecker {
 public:
  explicit CKelDpiChecker(CKelApplicationManager* manager);
  virtual ~CKelDpiChecker();

  // Raw dpi of the window's monitor: 0, or -1 without any dpi source.
  virtual int GetWindowDpi(HWND window, unsigned int* dpiX, unsigned int* dpiY);
  // Raw dpi of the monitor at a 0-based index: 0, or -1 when there is no such monitor.
  virtual int GetMonitorDpi(int index, unsigned int* dpiX, unsigned int* dpiY);
  // GetWindowDpi of the widget's window (a subclass's rule applies); -1 without a widget.
  virtual int GetWidgetImplDpi(CCefViewWidgetImpl* widget, unsigned int* dpiX, unsigned int* dpiY);
  // The scale of a dpi pair: a multiple of 0.25 from 1 to 2.
  virtual double GetScale(unsigned int dpiX, unsigned int dpiY);

  // The user's forced scale, with scale x 96 in each output given; -1 when none.
  double GetForceScale(unsigned int* dpiX, unsigned int* dpiY);

 protected:
  CKelApplicationManager* m_pManager;
};

// Makes the process per-monitor DPI aware: 0 when an awareness call was made, 1 when
// the system has no such call.
extern "C" DESKHUB_EXPORT int Core_SetProcessDpiAwareness();
// Raw dpi of the window's monitor (from its EDID size when the core scales itself):
// 0, or -1 (outputs 0) without any dpi source.
extern "C" DESKHUB_EXPORT int Core_GetMonitorRawDpi(HWND window, unsigned int* dpiX,
                                                    unsigned int* dpiY);
// Raw dpi of the monitor at a 0-based index: 0, or -1 when there is no such monitor.
extern "C" DESKHUB_EXPORT int Core_GetMonitorRawDpiByIndex(int index, unsigned int* dpiX,
                                                           unsigned int* dpiY);
// The scale of a dpi pair: 96 gives 1, 120 1.25, ... 192 and above 2.
extern "C" DESKHUB_EXPORT double Core_GetMonitorScale(unsigned int dpiX, unsigned int dpiY);
