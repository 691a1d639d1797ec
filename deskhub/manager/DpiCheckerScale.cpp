// The DPI checker's questions and the manager's scale look-ups, over the monitor
// DPI services.
#include <deskhub/DpiChecker.h>

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>

#include "ApplicationManager_p.h"
#include "MonitorDpi_p.h"

int CKelDpiChecker::GetWindowDpi(HWND window, unsigned int* dpiX, unsigned int* dpiY) {
  return Core_GetMonitorRawDpi(window, dpiX, dpiY);
}

int CKelDpiChecker::GetMonitorDpi(int index, unsigned int* dpiX, unsigned int* dpiY) {
  return Core_GetMonitorRawDpiByIndex(index, dpiX, dpiY);
}

int CKelDpiChecker::GetWidgetImplDpi(CCefViewWidgetImpl* widget, unsigned int* dpiX,
                                     unsigned int* dpiY) {
  // Negative means no answer, which is how ScaleFromChecker reads these results.
  if (!widget) return -1;
  return GetWindowDpi(widget->cef_handle, dpiX, dpiY);
}

double CKelDpiChecker::GetScale(unsigned int dpiX, unsigned int dpiY) {
  return NSMonitorDpi::ScaleForDpi(dpiX, dpiY);
}

// Answers -1 and leaves both outputs untouched when there is no manager or the scale is out of
// range; the range test is written so that NaN fails it too. A scale of 0 passes and gives a DPI
// of 0.
double CKelDpiChecker::GetForceScale(unsigned int* dpiX, unsigned int* dpiY) {
  if (!m_pManager) return -1;
  const double scale = m_pManager->GetForceScale();
  // The cast below is defined only for a scale the settings could give.
  if (!(scale >= 0 && scale <= NSUserSettingsFile::kMaxForcedScale)) return -1;
  // 96 DPI is scale 1, so 1.5 gives 144. The fraction is cut off: 1.3 gives 124, not 125.
  const unsigned int dpi = static_cast<unsigned int>(scale * 96);
  if (dpiX) *dpiX = dpi;
  if (dpiY) *dpiY = dpi;
  return scale;
}

double CKelApplicationManager::GetForceScale() {
  return m_pInternal->m_dForceDisplayScale;
}

namespace {

// Shared by both look-ups below, which differ only in the question `ask` puts to the checker. The
// answer is -1 when no checker is set or the question fails.
template <typename Ask>
double ScaleFromChecker(double forced, Ask ask, unsigned int* dpiX, unsigned int* dpiY) {
  // A forced scale wins without asking any monitor, and dpiX and dpiY are then not written:
  // callers that read them must initialise them first. Zero or less means nothing is forced.
  if (forced > 0) return forced;
  CKelDpiChecker* checker = CKelApplicationManager::GetDpiChecker();
  if (!checker) return -1;
  // Asked into locals, so the caller's outputs may be null and change only on success.
  unsigned int x = 0, y = 0;
  if (ask(*checker, &x, &y) < 0) return -1;
  if (dpiX) *dpiX = x;
  if (dpiY) *dpiY = y;
  return checker->GetScale(x, y);
}

}  // namespace

double CKelApplicationManager::GetMonitorScaleByIndex(int index, unsigned int* dpiX,
                                                      unsigned int* dpiY) {
  return ScaleFromChecker(
      GetForceScale(),
      [index](CKelDpiChecker& c, unsigned int* x, unsigned int* y) {
        return c.GetMonitorDpi(index, x, y);
      },
      dpiX, dpiY);
}

double CKelApplicationManager::GetMonitorScaleByWindow(HWND window, unsigned int* dpiX,
                                                       unsigned int* dpiY) {
  return ScaleFromChecker(
      GetForceScale(),
      [window](CKelDpiChecker& c, unsigned int* x, unsigned int* y) {
        return c.GetWindowDpi(window, x, y);
      },
      dpiX, dpiY);
}
