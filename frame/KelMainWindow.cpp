#include "KelMainWindow.h"

#include "MainWindowPlatform.h"
#include "QKelMainPanel.h"
#include "QMainPanel.h"
#include "Scale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

std::unique_ptr<QSettings> OpenSettings(const CMainWindowParams& params) {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     params.m_sSettingsOrganisation,
                                     params.m_sSettingsApplication);
}

// "native_dpi" on the widget, then on its children from the last to the first, depth first.
void SetNativeDpi(QWidget* widget, double scale) {
  widget->setProperty("native_dpi", scale);
  const QObjectList& children = widget->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (auto* child = qobject_cast<QWidget*>(*it)) SetNativeDpi(child, scale);
}

}  // namespace

CKelMainWindow::CKelMainWindow(const CMainWindowParams* params) {
  if (params) m_oParams = *params;
  RestoreGeometry();
  m_pPlatform = std::make_unique<CMainWindowPlatform>(&m_oParams, this);
  m_dScale = 0;
  m_pPlatform->SetMinimumSize(m_oParams.m_oMinimumSize.width(),
                              m_oParams.m_oMinimumSize.height());
}

// The native window goes first, while the platform object can still answer its messages.
CKelMainWindow::~CKelMainWindow() {
  if (m_pPlatform) m_pPlatform->DestroyNativeWindow();
}

void CKelMainWindow::OnLayout() {}

void CKelMainWindow::Show() { m_pPlatform->Show(); }

void CKelMainWindow::PlatformHook(const double& scale) { m_pPlatform->PlatformHook(scale); }

void CKelMainWindow::OnNativeKeyDown(int, bool, bool, bool) {}

bool CKelMainWindow::OnClose() { return false; }

void CKelMainWindow::SetFullScreen(bool on) {
  m_bIsFullScreen = on;
  OnLayout();
  m_pPlatform->SetFullScreen(on);
}

void CKelMainWindow::SetTitle(const QString& text) {
  m_pPlatform->SetTitle(text.toStdWString());
}

HWND CKelMainWindow::GetNativeWindow() const { return m_pPlatform->GetHandle(); }

void CKelMainWindow::DestroyNativeWindow() { m_pPlatform->DestroyNativeWindow(); }

bool CKelMainWindow::CloseAndQuit() {
  // A close clicked again once the window is gone (two clicks queued) has nothing to do.
  if (!m_pPlatform || !m_pPlatform->GetHandle()) return true;
  SaveSettings();
  DestroyNativeWindow();
  QCoreApplication::quit();
  return true;
}

void CKelMainWindow::RestoreGeometry() {
  std::unique_ptr<QSettings> settings = OpenSettings(m_oParams);
  // "maximized" is written by SaveSettings but not applied: the window starts normal.
  QScreen* primary = QGuiApplication::primaryScreen();
  const QRect screen = primary ? primary->geometry() : QRect(0, 0, 1920, 1080);
  const double s0 = primary ? NSKelScale::FromDpi(int(primary->logicalDotsPerInchX()),
                                                  int(primary->logicalDotsPerInchY()))
                            : 1.0;
  const int w = std::min(NSKelScale::Scaled(m_oParams.m_oInitialRect.width(), s0), screen.width());
  const int h =
      std::min(NSKelScale::Scaled(m_oParams.m_oInitialRect.height(), s0), screen.height());
  QRect start((screen.width() - w) / 2, (screen.height() - h) / 2, w, h);

  if (settings->contains(QStringLiteral("position"))) {
    const QRect r = settings->value(QStringLiteral("position")).toRect();
    // In 64 bits: a damaged entry near the ends of the int range must not overflow. Qt keeps
    // right = x + width - 1 wrapped, so the width comes back modulo 2^32 as written.
    const int64_t w = std::max<int64_t>(int32_t(uint32_t(r.right()) - uint32_t(r.left()) + 1u),
                                        m_oParams.m_oMinimumSize.width());
    const int64_t h = std::max<int64_t>(int32_t(uint32_t(r.bottom()) - uint32_t(r.top()) + 1u),
                                        m_oParams.m_oMinimumSize.height());
    QScreen* holder = QGuiApplication::screenAt(r.topLeft());
    if (!holder) holder = primary;
    const QRect s = holder ? holder->geometry() : screen;
    const int64_t x = std::max<int64_t>(
        r.left() - std::max<int64_t>(0, r.left() + w - 1 - s.right()), s.x());
    const int64_t y = std::max<int64_t>(
        r.top() - std::max<int64_t>(0, r.top() + h - 1 - s.bottom()), s.y());
    start = QRect(int(x), int(y), int(std::min<int64_t>(w, s.width())),
                  int(std::min<int64_t>(h, s.height())));
  }
  m_oParams.m_oInitialRect = start;
}

void CKelMainWindow::SaveSettings() {
  // Without the native window there is no placement: the geometry stored stays.
  if (!m_pPlatform || !m_pPlatform->GetHandle()) return;
  bool maximized = false;
  QRect rect(QPoint(100, 100),
             QPoint(m_oParams.m_oInitialRect.width(), m_oParams.m_oInitialRect.height()));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (m_pPlatform && GetWindowPlacement(m_pPlatform->GetHandle(), &placement)) {
    maximized = placement.showCmd == SW_SHOWMAXIMIZED;
    const RECT& n = placement.rcNormalPosition;
    rect = QRect(QPoint(n.left, n.top), QPoint(n.right - 1, n.bottom - 1));
  }
  std::unique_ptr<QSettings> settings = OpenSettings(m_oParams);
  settings->setValue(QStringLiteral("position"), rect);
  settings->setValue(QStringLiteral("maximized"), maximized);
}

void CKelMainWindow::CheckScale(bool withLayout) {
  if (!m_pCaptionPanel) return;  // a message while the platform window is being made
  const double s = m_pPlatform->GetScale();
  if (std::fabs(s - m_dScale) <= 0.1) return;
  m_pPlatform->SetMinimumSize(int(std::trunc(m_oParams.m_oMinimumSize.width() * s)),
                              int(std::trunc(m_oParams.m_oMinimumSize.height() * s)));
  SetNativeDpi(m_pCaptionPanel, s);
  m_pCaptionPanel->UpdateLayout();
  m_dScale = s;
  PlatformHook(s);
  if (withLayout) OnLayout();
}
