// Browsers and frames. In the browser process a browser is made by
// CefBrowserHost::CreateBrowser and lives in a renderer process of its own; in a
// renderer the page classes (cef_page.h) implement the same interfaces. Frame ids,
// names and urls are the same on both sides of the channel.
#pragma once

#include <cef/cef_process_message.h>

#include <win/windef.h>

#include <vector>

class CefBrowserHost;
class CefClient;
class CefFrame;

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual int GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  // Browser process only; null in a renderer.
  virtual CefRefPtr<CefBrowserHost> GetHost() { return nullptr; }
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) {
    CefRefPtr<CefFrame> main = GetMainFrame();
    return IsFrame(main, identifier) ? main : nullptr;
  }
  virtual void GetFrameIdentifiers(std::vector<int64_t>& identifiers);
  virtual void GetFrameNames(std::vector<CefString>& names);
  // Browser process: to the browser's renderer; renderer: to the browser process.
  // False for the wrong target or a browser whose renderer is gone.
  virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    (void)target, (void)message;
    return false;
  }

 private:
  static bool IsFrame(const CefRefPtr<CefFrame>& frame, int64_t identifier);
};

class CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual int64_t GetIdentifier() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The main frame's name is empty.
  virtual CefString GetName() { return CefString(); }
  virtual bool IsMain() { return true; }
  // Browser process: navigates the frame; the load handler hears of it on the UI thread.
  virtual void LoadURL(const CefString& url) { (void)url; }
};

// Where a browser's window goes: a child of the parent window at the rectangle.
struct CefWindowInfo {
  HWND parent_window = nullptr;
  DWORD style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  void SetAsChild(HWND parent, int left, int top, int right, int bottom) {
    parent_window = parent;
    x = left, y = top, width = right - left, height = bottom - top;
  }
};

enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED = 1, STATE_DISABLED = 2 };

struct CefBrowserSettings {
  cef_state_t javascript_access_clipboard = STATE_DEFAULT;
  cef_state_t plugins = STATE_DEFAULT;
  cef_state_t universal_access_from_file_urls = STATE_DEFAULT;
  cef_state_t file_access_from_file_urls = STATE_DEFAULT;
  cef_color_t background_color = 0;
};

// Cookie and cache scope of a browser; browsers here share the global one.
class CefRequestContext : public virtual CefBaseRefCounted {};

class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Asks for a browser; answers false when the framework is not up. The browser is
  // made on the UI thread with a renderer process of its own; the client's
  // life-span handler hears OnAfterCreated there, then the url is loaded.
  static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                            const CefString& url, const CefBrowserSettings& settings,
                            CefRefPtr<CefRequestContext> requestContext);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Without force the life-span handler's DoClose is asked first. Either way the
  // renderer ends and OnBeforeClose follows on the UI thread, once.
  virtual void CloseBrowser(bool forceClose) = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual HWND GetWindowHandle() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
};
