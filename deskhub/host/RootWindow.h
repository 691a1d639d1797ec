// A top-level window of the browser shell holding one browser: the developer tools'
// window, and windows opened from it. Editor views never live in one.
//
// Threads: the host's main thread, but for InitializeAsPopup (any thread: it only
// prepares the popup's window info). Counted; the manager's set holds it until the
// window and its browser are both gone. Fails silently: operations that need the
// window or the browser do nothing without them.
#pragma once

#include <cef/cef_client.h>

#include "BrowserWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace client {

class RootWindow : public virtual CefBaseRefCounted {
 public:
  // What a root window asks of its manager, on the main thread.
  class Delegate {
   public:
    virtual CefRefPtr<CefRequestContext> RequestContextFor(RootWindow* window) = 0;
    virtual void RunTestCommand(RootWindow* window, int commandId) = 0;
    virtual void ExitAll(RootWindow* window) = 0;
    virtual void RootWindowDestroyed(RootWindow* window) = 0;
    virtual ~Delegate() = default;
  };

  enum ShowMode { ShowNormal = 0, ShowMinimized = 1, ShowMaximized = 2 };

  static CefRefPtr<RootWindow> Create();

  // A window with its own browser at url (its top-level window is made at once on the
  // main thread, else posted there).
  virtual void Initialize(Delegate* delegate, bool withControls, bool withOsr,
                          const CefRect& bounds, const CefBrowserSettings& settings,
                          const std::string& url) = 0;
  // A window for a browser the framework makes: windowInfo becomes a child of the
  // hidden parent and client the window's own; the window itself comes with the browser.
  virtual void InitializeAsPopup(Delegate* delegate, bool withControls, bool withOsr,
                                 const CefPopupFeatures& features, CefWindowInfo& windowInfo,
                                 CefRefPtr<CefClient>& client, CefBrowserSettings& settings) = 0;
  virtual void Show(ShowMode mode) = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, int width, int height) = 0;
  // Force destroys the window; otherwise its browser is asked to close first. Asked
  // before the window exists, the close is done when it comes (a popup's window is then
  // never made); a browser that arrives after its window went is closed at once.
  virtual void Close(bool force) = 0;
  // Passed to the browser window, which keeps 1.
  virtual void SetDeviceScaleFactor(float factor) = 0;
  virtual float GetDeviceScaleFactor() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual HWND GetWindowHandle() = 0;
  // The caption: "KELDocumentEditor_debug", then the page's title.
  virtual std::wstring GetTitle() = 0;
};

}  // namespace client
