// The borderless main window of the Qt programs. A program fills a CMainWindowParams,
// derives its main window from CKelMainWindow, places its widgets in the content area,
// overrides the virtual operations it needs and calls Show.
//
// GUI thread only. The constructor throws std::runtime_error when the native window cannot
// be made. The window's normal rectangle is stored in the user's settings (on Linux an INI
// file under the user's config folder) under the params' organisation and application.
#pragma once

#include "MainWindowParams.h"

#include <win/windef.h>

#include <QString>

#include <memory>

class CMainArea;
class CMainWindowPlatform;
class QKelMainPanel;

class CKelMainWindow {
 public:
  explicit CKelMainWindow(const CMainWindowParams* params = nullptr);
  virtual ~CKelMainWindow();
  CKelMainWindow(const CKelMainWindow&) = delete;
  CKelMainWindow& operator=(const CKelMainWindow&) = delete;

  // Places the program's widgets inside the content area; the frame's does nothing.
  virtual void OnLayout();
  virtual void Show();
  // Called with each new scale; the frame's does nothing.
  virtual void PlatformHook(const double& scale);
  // Each key-down that reaches the native window; key is the Windows virtual-key code.
  virtual void OnNativeKeyDown(int key, bool alt, bool ctrl, bool shift);
  // The caption's close button; the frame's answers false and does nothing.
  virtual bool OnClose();

  // The caption text; the native window's own title does not change.
  void SetTitle(const QString& text);
  // Writes "position" (the normal rectangle) and "maximized"; nothing once the native window
  // is gone.
  void SaveSettings();
  // Destroys the native window without ending the event loop.
  void DestroyNativeWindow();
  // What both programs answer to the caption's close button: writes the settings, destroys
  // the native window (which writes them once more) and asks the application to quit; once
  // the window is gone it does nothing. Returns true.
  bool CloseAndQuit();
  bool IsFullScreen() const { return m_bIsFullScreen; }
  // Stores the flag, lays the content out again, then switches the native window: full
  // screen is a maximised pop-up window without caption and sizing border.
  void SetFullScreen(bool on);

  // Applies the native window's scale when it moved by more than 0.1.
  void CheckScale(bool withLayout);
  double GetScale() const { return m_dScale; }
  const CMainWindowParams& GetParams() const { return m_oParams; }
  CMainArea* GetContentArea() const { return m_pContentArea; }
  QKelMainPanel* GetCaptionPanel() const { return m_pCaptionPanel; }
  HWND GetNativeWindow() const;

 protected:
  double m_dScale = 0;
  bool m_bIsFullScreen = false;
  CMainWindowParams m_oParams;
  std::unique_ptr<CMainWindowPlatform> m_pPlatform;
  CMainArea* m_pContentArea = nullptr;
  QKelMainPanel* m_pCaptionPanel = nullptr;

 private:
  friend class CMainWindowPlatform;
  void RestoreGeometry();
};
