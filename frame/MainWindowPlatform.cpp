/*
 * Makes the native window and keeps the Qt panel inside it fitted. The constructor creates the
 * window, stores the object in its user data and hands the panel's caption and content area to
 * CKelMainWindow; from then on WndProc passes messages to that object. A move or size goes through
 * CheckScale, which settles the scale, then OnSizeChanged, which places the panel and ends in the
 * program's OnLayout. WndProc answers the non-client messages itself, so no system frame shows,
 * and HitTest turns the edges into sizing borders.
 */
#include "MainWindowPlatform.h"

#include "DpiHelper.h"
#include "KelMainWindow.h"
#include "MainWindowParams.h"
#include "QKelMainPanel.h"
#include "QMainPanel.h"
#include "Scale.h"

#include <win/processenv.h>
#include <win/toplevel_qt.h>

#include <QFile>
#include <QIcon>
#include <QPixmap>

#include <stdexcept>

namespace {

constexpr wchar_t kWindowClass[] = L"WindowClass";
// The caption and sizing styles are set although WM_NCCALCSIZE gives the frame no room:
// OnSizeChanged measures the frame from them when the window is maximised, and SetFullScreen
// clears them.
constexpr DWORD kWindowStyle =
    WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The program's window icon: lumaview keeps it under "ico/", the player at the top.
HICON ProgramIcon() {
  for (const char* path : {":/icons/ico/k4.ico", ":/icons/k4.ico"}) {
    if (!QFile::exists(QString::fromLatin1(path))) continue;
    return KelIconFromPixmap(QIcon(QString::fromLatin1(path)).pixmap(32, 32));
  }
  return nullptr;
}

}  // namespace

CMainWindowPlatform::CMainWindowPlatform(CMainWindowParams* params, CKelMainWindow* window)
    : m_pParams(params), m_pMainWindow(window) {
  m_hInstance = GetModuleHandleW(nullptr);
  const CMainWindowColour& c = params->m_oBackground;
  // A registered class takes the brush over, so it is deleted only when registration fails.
  HBRUSH brush = CreateSolidBrush(RGB(c.red, c.green, c.blue));

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WndProc;
  windowClass.hInstance = m_hInstance;
  windowClass.hbrBackground = brush;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = ProgramIcon();
  if (!RegisterClassExW(&windowClass)) {
    // A second window of the process: the class stands with its first brush and icon.
    DeleteObject(brush);
    if (windowClass.hIcon) DestroyIcon(windowClass.hIcon);
  }

  const QRect& rect = params->m_oInitialRect;
  const std::wstring title = params->m_sTitle.toStdWString();
  m_hWnd = CreateWindowExW(0, kWindowClass, title.c_str(), kWindowStyle, rect.x(), rect.y(),
                           rect.width(), rect.height(), nullptr, nullptr, m_hInstance, nullptr);
  // A throwing constructor gets no destructor call, so the window is destroyed here; its user data
  // is still unset, so WM_DESTROY saves nothing and posts no quit.
  if (!m_hWnd || !KelWidgetOfWindow(m_hWnd)) {
    if (m_hWnd) DestroyWindow(m_hWnd);
    throw std::runtime_error("couldn't create window because of reasons");
  }
  // From here on messages reach this object before the panel exists; OnSizeChanged and CheckScale
  // test for that.
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_bVisible = true;
  SetWindowLongW(m_hWnd, GWL_STYLE, LONG(kWindowStyle));

  m_pPanel = new QMainPanel(m_hWnd, *params);
  m_pPanel->GetCaptionPanel()->SetMainWindow(window);
  m_pPanel->GetCaptionPanel()->SetCaptionInterface(this);
  m_pPanel->resize(rect.width(), rect.height());

  // Set late: once CheckScale sees a caption panel it uses the main window's platform pointer,
  // which is assigned only after this constructor returns.
  window->m_pCaptionPanel = m_pPanel->GetCaptionPanel();
  window->m_pContentArea = m_pPanel->GetCaptionPanel()->GetContentArea();
  window->m_bIsFullScreen = false;
}

CMainWindowPlatform::~CMainWindowPlatform() {
  DestroyNativeWindow();
  delete m_pPanel;
}

void CMainWindowPlatform::Show() {
  ShowWindow(m_hWnd, SW_SHOW);
  m_bVisible = true;
}

void CMainWindowPlatform::SetMinimumSize(int width, int height) {
  m_bHasMinimumSize = true;
  m_nMinimumWidth = width;
  m_nMinimumHeight = height;
}

void CMainWindowPlatform::SetTitle(const std::wstring& text) {
  m_pPanel->GetCaptionPanel()->SetTitle(QString::fromStdWString(text));
}

double CMainWindowPlatform::GetScale() const { return CDpiHelper::Instance().GetScale(m_hWnd); }

void CMainWindowPlatform::DestroyNativeWindow() {
  if (!m_hWnd) return;
  // Tells WM_DESTROY that the program asked for this, so it posts no quit message.
  m_bClosing = true;
  ShowWindow(m_hWnd, SW_HIDE);
  m_bVisible = false;
  DestroyWindow(m_hWnd);
  // Cleared only now, since WM_DESTROY still saves the placement through the handle.
  m_hWnd = nullptr;
}

void CMainWindowPlatform::PlatformHook(double) {}

void CMainWindowPlatform::SetFullScreen(bool on) {
  if (on == m_bIsFullScreen) return;
  m_bIsFullScreen = on;
  if (on) {
    m_oSavedPlacement.length = sizeof(m_oSavedPlacement);
    GetWindowPlacement(m_hWnd, &m_oSavedPlacement);
    if (m_nSavedStyle == 0) m_nSavedStyle = GetWindowLongW(m_hWnd, GWL_STYLE);
    if (m_nSavedExStyle == 0) m_nSavedExStyle = GetWindowLongW(m_hWnd, GWL_EXSTYLE);
    SetWindowLongW(m_hWnd, GWL_STYLE,
                   LONG((DWORD(m_nSavedStyle) & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP));
    SetWindowLongW(m_hWnd, GWL_EXSTYLE,
                   LONG((DWORD(m_nSavedExStyle) & ~WS_EX_WINDOWEDGE) | WS_EX_TOPMOST));
    ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
    return;
  }
  // The styles go back before the placement, which comes last and also brings back a maximised
  // state.
  SetWindowLongW(m_hWnd, GWL_STYLE, m_nSavedStyle);
  SetWindowLongW(m_hWnd, GWL_EXSTYLE, m_nSavedExStyle);
  ShowWindow(m_hWnd, SW_SHOWNORMAL);
  SetWindowPlacement(m_hWnd, &m_oSavedPlacement);
}

void CMainWindowPlatform::OnMinimize() { ShowWindow(m_hWnd, SW_MINIMIZE); }

void CMainWindowPlatform::OnMaximize() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(m_hWnd, &placement);
  ShowWindow(m_hWnd, placement.showCmd == SW_SHOWMAXIMIZED ? SW_RESTORE : SW_MAXIMIZE);
}

bool CMainWindowPlatform::OnClose() { return m_pMainWindow->OnClose(); }

// The panel covers the window less a strip of scaled 3 pixels (none in full screen), or,
// maximised, less the frame that lies beyond the work area; the region cuts that frame away.
void CMainWindowPlatform::OnSizeChanged() {
  RECT windowRect{};
  GetWindowRect(m_hWnd, &windowRect);
  int left = 0, top = 0;
  if (m_pPanel) {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(m_hWnd, &placement);
    const int inset =
        m_pMainWindow->IsFullScreen() ? 0 : NSKelScale::Scaled(3, m_pMainWindow->GetScale());
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    if (placement.showCmd == SW_SHOWMAXIMIZED) {
      m_pPanel->GetCaptionPanel()->SetMaximized(true);
      // The frame is measured by growing a trial 640 by 480 client area: an 8-pixel frame gives
      // -8, -8, 648, 488, so 8 on each side. Without WS_DLGFRAME no title bar height is added. In
      // full screen the frame styles are gone and the sides come out 0.
      RECT frame{0, 0, 640, 480};
      AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(m_hWnd, GWL_STYLE)) & ~WS_DLGFRAME, FALSE,
                         0);
      left = frame.left < 0 ? -frame.left : 0;
      top = frame.top < 0 ? -frame.top : 0;
      const int right = frame.right > 640 ? frame.right - 640 : 0;
      const int bottom = frame.bottom > 480 ? frame.bottom - 480 : 0;
      m_pPanel->setGeometry(left, top, clientWidth - right - left, clientHeight - bottom - top);
    } else {
      m_pPanel->GetCaptionPanel()->SetMaximized(false);
      // At scale 1 a client area of 1000 by 600 gives a panel of 994 by 594 at 3, 3.
      m_pPanel->setGeometry(inset, inset, clientWidth - 2 * inset, clientHeight - 2 * inset);
    }
    // Resize events of widgets not shown yet wait until they are shown; the program's layout
    // below needs the content area's size now.
    m_pPanel->GetCaptionPanel()->resize(m_pPanel->size());
    m_pPanel->GetCaptionPanel()->UpdateLayout();
  }
  const int width = windowRect.right - windowRect.left;
  const int height = windowRect.bottom - windowRect.top;
  // The region counts from the window's corner: with 8-pixel frames a 1936 by 1056 window keeps 8,
  // 8 to 1928, 1048. The system owns the region after the call, so it is not deleted here.
  SetWindowRgn(m_hWnd, CreateRectRgn(left, top, width - left, height - top), TRUE);
  m_pMainWindow->OnLayout();
}

LRESULT CMainWindowPlatform::HitTest(LPARAM position) const {
  const int band = NSKelScale::Scaled(8, m_pMainWindow->GetScale());
  // Screen coordinates, read with their sign: they are negative on a monitor left of or above the
  // primary one.
  const int x = GET_X_LPARAM(position);
  const int y = GET_Y_LPARAM(position);
  RECT r{};
  GetWindowRect(m_hWnd, &r);
  const bool leftBand = x >= r.left && x < r.left + band;
  const bool rightBand = x < r.right && x >= r.right - band;
  const bool topBand = y >= r.top && y < r.top + band;
  const bool bottomBand = y < r.bottom && y >= r.bottom - band;
  // Corners come first, as a corner point lies in two bands and would otherwise count as a plain
  // side.
  if (leftBand && bottomBand) return HTBOTTOMLEFT;
  if (rightBand && bottomBand) return HTBOTTOMRIGHT;
  if (leftBand && topBand) return HTTOPLEFT;
  if (rightBand && topBand) return HTTOPRIGHT;
  if (leftBand) return HTLEFT;
  if (rightBand) return HTRIGHT;
  if (bottomBand) return HTBOTTOM;
  if (topBand) return HTTOP;
  return HTCAPTION;
}

LRESULT CMainWindowPlatform::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CMainWindowPlatform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) {
    if (message == WM_NCCALCSIZE) return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  switch (message) {
    case WM_DESTROY:
      self->m_pMainWindow->SaveSettings();
      if (!self->m_bClosing) PostQuitMessage(0);
      break;
    case WM_MOVE:
      self->m_pMainWindow->CheckScale(true);
      self->OnSizeChanged();
      break;
    case WM_SIZE:
      // A minimised window has no useful client area, so the last layout stays.
      if (wParam == SIZE_MINIMIZED) break;
      // No layout here: OnSizeChanged, which needs the new scale for its strip, lays out next.
      self->m_pMainWindow->CheckScale(false);
      self->OnSizeChanged();
      break;
    case WM_ERASEBKGND: {
      // Uses this window's own colour, as the class brush is that of the first window registered.
      const CMainWindowColour& c = self->m_pParams->m_oBackground;
      HBRUSH brush = CreateSolidBrush(RGB(c.red, c.green, c.blue));
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_GETMINMAXINFO:
      if (self->m_bHasMinimumSize) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = self->m_nMinimumWidth;
        info->ptMinTrackSize.y = self->m_nMinimumHeight;
      }
      return 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT: return 0;
    // Lets the activation change go on without the default drawing of a title bar.
    case WM_NCACTIVATE: return 1;
    case WM_NCHITTEST: return self->HitTest(lParam);
    case WM_KEYDOWN:
      self->m_pMainWindow->OnNativeKeyDown(int(wParam), GetKeyState(VK_MENU) & 0x8000,
                                           GetKeyState(VK_CONTROL) & 0x8000,
                                           GetKeyState(VK_SHIFT) & 0x8000);
      break;
    case WM_SYSKEYDOWN:
      // Bit 29 says whether Alt was down; F10 alone also arrives here, with the bit clear.
      self->m_pMainWindow->OnNativeKeyDown(int(wParam), (lParam >> 29) & 1,
                                           GetKeyState(VK_CONTROL) & 0x8000,
                                           GetKeyState(VK_SHIFT) & 0x8000);
      break;
    case WM_SYSCOMMAND:
      // The low four bits belong to the system and are masked off; answering 0 keeps Alt or F10
      // from starting keyboard menu mode.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
