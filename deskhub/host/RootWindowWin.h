// Not part of the interface: the Windows root window, a top-level window with an optional
// row of Back, Forward, Reload and Stop buttons and an address bar above its browser, a
// find dialog, and the page's draggable regions.
//
// Threads: the host's main thread (Initialize, Show, Hide, SetBounds and Close re-post
// themselves there); InitializeAsPopup on any thread. Impossible window failures stop the
// process through KelCheckFailed; everything else does nothing without its window.
#pragma once

#include <win/commdlg.h>
#include <win/wingdi.h>
#include <win/winuser.h>

#include "BrowserWindow.h"
#include "RootWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace client {

class RootWindowWin : public RootWindow, public BrowserWindow::Delegate {
 public:
  RootWindowWin();
  ~RootWindowWin() override;

  // RootWindow
  void Initialize(RootWindow::Delegate* delegate, bool withControls, bool withOsr,
                  const CefRect& bounds, const CefBrowserSettings& settings,
                  const std::string& url) override;
  void InitializeAsPopup(RootWindow::Delegate* delegate, bool withControls, bool withOsr,
                         const CefPopupFeatures& features, CefWindowInfo& windowInfo,
                         CefRefPtr<CefClient>& client, CefBrowserSettings& settings) override;
  void Show(ShowMode mode) override;
  void Hide() override;
  void SetBounds(int x, int y, int width, int height) override;
  void Close(bool force) override;
  void SetDeviceScaleFactor(float factor) override;
  float GetDeviceScaleFactor() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  HWND GetWindowHandle() override { return hwnd_; }
  std::wstring GetTitle() override;

  // BrowserWindow::Delegate
  void BrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void BrowserWindowGone() override;
  void AddressChanged(const std::string& url) override;
  void TitleChanged(const std::string& title) override;
  void FullscreenChanged(bool fullscreen) override;
  void LoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) override;
  void DraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) override;

 private:
  // Creation and layout (RootWindowWin.cpp).
  void CreateRootWindow(const CefBrowserSettings& settings);
  void CreateControls(RECT* browserArea);
  void LayOut(bool minimized);
  bool TryClose();
  void OnNcDestroy();

  // Messages (RootWindowWinProcs.cpp).
  static LRESULT RootWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT AddressBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT FindWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool OnCommand(UINT id);
  LRESULT OnHitTest(WPARAM wParam, LPARAM lParam);
  void OnFind();
  void OnFindEvent();

  RootWindow::Delegate* delegate_ = nullptr;
  bool with_controls_ = false;
  bool with_osr_ = false;
  bool is_popup_ = false;
  RECT start_rect_{0, 0, 0, 0};
  std::unique_ptr<BrowserWindow> browser_window_;
  bool initialized_ = false;
  HWND hwnd_ = nullptr;
  HRGN draggable_region_;

  HWND back_hwnd_ = nullptr;
  HWND forward_hwnd_ = nullptr;
  HWND reload_hwnd_ = nullptr;
  HWND stop_hwnd_ = nullptr;
  HWND edit_hwnd_ = nullptr;
  WNDPROC edit_wndproc_old_ = nullptr;

  HWND find_hwnd_ = nullptr;
  UINT find_message_id_ = 0;
  WNDPROC find_wndproc_old_ = nullptr;
  FINDREPLACEW find_state_{};
  WCHAR find_buff_[80] = {};
  std::wstring find_what_last_;
  bool find_next_ = false;
  bool find_match_case_last_ = false;

  bool window_destroyed_ = false;
  bool browser_destroyed_ = false;
  // A close asked for before the top-level window existed, done once it exists; a popup's
  // window is then never made.
  enum class PendingClose { kNone, kAsk, kForce };
  PendingClose pending_close_ = PendingClose::kNone;
  CefRefPtr<RootWindow> self_;  // held from the window's creation to its destruction
};

}  // namespace client
