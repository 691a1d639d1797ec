// One browser living as a child window, with the standard client that serves it; the
// root windows own one each and hear its notifications.
//
// Threads: the host's main thread for everything but PreparePopup (any thread). Fails
// silently: operations that need the browser or its window do nothing without them.
#pragma once

#include <cef/cef_client.h>

#include "ClientHandler.h"

#include <string>
#include <vector>

namespace client {

class BrowserWindow : public ClientHandler::Delegate {
 public:
  // What a browser window tells its owner, on the main thread.
  class Delegate {
   public:
    virtual void BrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void BrowserWindowGone() = 0;
    virtual void AddressChanged(const std::string& url) = 0;
    virtual void TitleChanged(const std::string& title) = 0;
    virtual void FullscreenChanged(bool fullscreen) = 0;
    virtual void LoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) = 0;
    virtual void DraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) = 0;
    virtual ~Delegate() = default;
  };

  // ClientHandler::Delegate
  void BrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void BrowserClosing(CefRefPtr<CefBrowser> browser) override;
  void BrowserClosed(CefRefPtr<CefBrowser> browser) override;
  void AddressChanged(const std::string& url) override { delegate_->AddressChanged(url); }
  void TitleChanged(const std::string& title) override { delegate_->TitleChanged(title); }
  void FullscreenChanged(bool fullscreen) override { delegate_->FullscreenChanged(fullscreen); }
  void LoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) override {
    delegate_->LoadingStateChanged(isLoading, canGoBack, canGoForward);
  }
  void DraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) override {
    delegate_->DraggableRegionsChanged(regions);
  }
  ~BrowserWindow() override;

  // Asks for the browser inside parent at the rectangle; it arrives as BrowserCreated.
  virtual void CreateChildBrowser(HWND parent, const CefRect& rect,
                                  const CefBrowserSettings& settings,
                                  CefRefPtr<CefRequestContext> requestContext) = 0;
  // Fills the caller's window info and client for a browser the framework makes.
  virtual void PreparePopup(HWND temporaryParent, CefWindowInfo& windowInfo,
                            CefRefPtr<CefClient>& client, CefBrowserSettings& settings) = 0;
  // Moves the finished popup browser's window into parent at the rectangle and shows it.
  virtual void AttachPopup(HWND parent, int x, int y, int width, int height) = 0;
  // Shows the browser's window unless it is visible; Hide sizes it to 0 x 0 in place.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, int width, int height) = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void SetDeviceScaleFactor(float factor) = 0;
  virtual float GetDeviceScaleFactor() = 0;
  virtual HWND GetWindowHandle() = 0;

  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  CefRefPtr<ClientHandler> GetClientHandler() const { return client_handler_; }
  bool IsClosing() const { return is_closing_; }

 protected:
  explicit BrowserWindow(Delegate* delegate) : delegate_(delegate) {}

  Delegate* delegate_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<ClientHandler> client_handler_;
  bool is_closing_ = false;
};

class BrowserWindowStdWin : public BrowserWindow {
 public:
  // The window's own standard client, going to startupUrl (empty for popups).
  BrowserWindowStdWin(Delegate* delegate, const std::string& startupUrl);

  void CreateChildBrowser(HWND parent, const CefRect& rect, const CefBrowserSettings& settings,
                          CefRefPtr<CefRequestContext> requestContext) override;
  void PreparePopup(HWND temporaryParent, CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                    CefBrowserSettings& settings) override;
  void AttachPopup(HWND parent, int x, int y, int width, int height) override;
  void Show() override;
  void Hide() override;
  void SetBounds(int x, int y, int width, int height) override;
  void SetFocus(bool focus) override;
  // Windowed browsers keep the system's scale: the factor is ignored and answered as 1.
  void SetDeviceScaleFactor(float) override {}
  float GetDeviceScaleFactor() override { return 1.0f; }
  HWND GetWindowHandle() override;
};

}  // namespace client
