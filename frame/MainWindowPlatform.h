// The native side of the borderless main window: the window class, the native window and
// its window procedure (edge and caption hit testing, maximising over the work area, the
// window region, the background colour, minimum size), and the Qt panel inside it.
// GUI thread only.
#pragma once

#include "CaptionInterface.h"

#include <win/toplevel.h>

#include <string>

class CKelMainWindow;
class CMainWindowParams;
class QMainPanel;

class CMainWindowPlatform : public ICaptionInterface {
 public:
  // Throws std::runtime_error("couldn't create window because of reasons").
  CMainWindowPlatform(CMainWindowParams* params, CKelMainWindow* window);
  // Destroys the native window (when it still exists) and the panel.
  ~CMainWindowPlatform();
  CMainWindowPlatform(const CMainWindowPlatform&) = delete;
  CMainWindowPlatform& operator=(const CMainWindowPlatform&) = delete;

  void Show();
  void SetMinimumSize(int width, int height);
  void SetTitle(const std::wstring& text);
  double GetScale() const;
  void DestroyNativeWindow();
  void PlatformHook(double scale);
  // Entering saves the placement, and the styles at the first entry only; leaving restores
  // both. Nothing happens when the window already is in that mode.
  void SetFullScreen(bool on);

  void OnMinimize() override;
  void OnMaximize() override;
  bool OnClose() override;

  HWND GetHandle() const { return m_hWnd; }
  QMainPanel* GetPanel() const { return m_pPanel; }
  bool IsVisible() const { return m_bVisible; }

  static LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void OnSizeChanged();
  LRESULT HitTest(LPARAM position) const;

  CMainWindowParams* m_pParams;
  CKelMainWindow* m_pMainWindow;
  HWND m_hWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  bool m_bClosing = false;
  bool m_bVisible = false;
  bool m_bHasMinimumSize = false;
  int m_nMinimumWidth = 100;
  int m_nMinimumHeight = 100;
  QMainPanel* m_pPanel = nullptr;
  bool m_bIsFullScreen = false;
  WINDOWPLACEMENT m_oSavedPlacement{};
  LONG m_nSavedStyle = 0;
  LONG m_nSavedExStyle = 0;
};
