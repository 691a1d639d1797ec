// Browsers and frames. In the browser process a browser is made by
// CefBrowserHost::CreateBrowser and lives in a renderer process of its own, which
// serves the same browser with its frames and their script contexts. Frame ids,
// names, urls and parents are the same on both sides of the channel.
#pragma once

#include <cef/cef_process_message.h>
#include <cef/cef_request_context.h>

#include <win/windef.h>

#include <vector>

class CefBrowserHost;
class CefClient;
class CefFrame;

class CefV8Context;

// A browser: its page's frames and its renderer. In the browser process it knows
// every frame its renderer reported (main frame first, then sub-frames in the order
// they were made); the calls here may come from any thread there. In a renderer
// they run on its main thread.
class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual int GetIdentifier() = 0;
  // Same browser: same identifier. False for null.
  virtual bool IsSame(CefRefPtr<CefBrowser> that) {
    return that && that->GetIdentifier() == GetIdentifier();
  }
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  // The frame that has focus; the main frame when no other has it.
  virtual CefRefPtr<CefFrame> GetFocusedFrame() { return GetMainFrame(); }
  // Browser process only; null in a renderer.
  virtual CefRefPtr<CefBrowserHost> GetHost() { return nullptr; }
  // The main frame's history: a navigation that is no step back or forward adds an entry
  // after the current one (the entries ahead of it go). Steps, reloads and stops act on
  // the UI thread, after what is queued there.
  virtual bool CanGoBack() { return false; }
  virtual bool CanGoForward() { return false; }
  virtual void GoBack() {}
  virtual void GoForward() {}
  virtual bool IsLoading() { return false; }
  virtual void Reload() {}
  virtual void StopLoad() {}
  // Null when no frame of the page has that identifier or name.
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier);
  virtual CefRefPtr<CefFrame> GetFrame(const CefString& name);
  // In order of creation, main frame first.
  virtual void GetFrameIdentifiers(std::vector<int64_t>& identifiers);
  virtual void GetFrameNames(std::vector<CefString>& names);
  virtual size_t GetFrameCount();
  // Browser process: to the browser's renderer; renderer: to the browser process,
  // sent from the frame whose script context is current (else the main frame).
  // False for the wrong target or a browser whose renderer is gone.
  virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    (void)target, (void)message;
    return false;
  }

 protected:
  // Every frame, in order of creation; the defaults above work over it.
  virtual std::vector<CefRefPtr<CefFrame>> AllFrames();
};

// A frame of a browser's page. Identifiers, names, urls and parents are the same on
// both sides of the channel. In the browser process the operations that act on the
// page (script, edit commands) are sent to the renderer and run there in order.
class CefFrame : public virtual CefBaseRefCounted {
 public:
  // False once the frame is gone from its page (or its browser closed).
  virtual bool IsValid() { return true; }
  virtual int64_t GetIdentifier() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The main frame's name is empty.
  virtual CefString GetName() { return CefString(); }
  virtual bool IsMain() { return true; }
  virtual bool IsFocused() { return IsMain(); }
  // Null for the main frame.
  virtual CefRefPtr<CefFrame> GetParent() { return nullptr; }
  // Navigates the frame; the load handler hears of it on the UI thread.
  virtual void LoadURL(const CefString& url) { (void)url; }
  // Runs code in the frame's script context; a script error goes to the page's
  // console as "Uncaught " and its text.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) {
    (void)code, (void)scriptUrl, (void)startLine;
  }
  // Edit commands on the frame's document (its "copy", "cut", "paste" events fire).
  virtual void Copy() {}
  virtual void Cut() {}
  virtual void Paste() {}
  // Renderer only: the frame's script context; null in the browser process.
  virtual CefRefPtr<CefV8Context> GetV8Context();
  // Renderer: to the browser process, sent from this frame. Browser process: to the
  // browser's renderer. False for the wrong target or a gone renderer.
  virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    CefRefPtr<CefBrowser> browser = GetBrowser();
    return browser && browser->SendProcessMessage(target, message);
  }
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

struct CefPoint {
  int x = 0, y = 0;
};

struct CefRect {
  int x = 0, y = 0, width = 0, height = 0;
};

enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED = 1, STATE_DISABLED = 2 };

struct CefBrowserSettings {
  cef_state_t javascript_access_clipboard = STATE_DEFAULT;
  cef_state_t plugins = STATE_DEFAULT;
  cef_state_t universal_access_from_file_urls = STATE_DEFAULT;
  cef_state_t file_access_from_file_urls = STATE_DEFAULT;
  cef_color_t background_color = 0;
};


class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Asks for a browser; answers false when the framework is not up. The browser is
  // made on the UI thread with a renderer process of its own; the client's
  // life-span handler hears OnAfterCreated there, then the url is loaded. Its loads
  // use requestContext's cookies (the global context's when null).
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
  // The context the browser was made with; the global one when it was made without.
  virtual CefRefPtr<CefRequestContext> GetRequestContext() {
    return CefRequestContext::GetGlobalContext();
  }
  // Downloads url (http or https) through the client's download handler
  // (cef_download_handler.h), without navigating.
  virtual void StartDownload(const CefString& url) { (void)url; }
  // Developer tools: a browser of their own (with a stand-in page, as this layer has no
  // real tools) made with the window info and client; while it is open a second call only
  // focuses it. It closes by itself, through CloseDevTools, or with the browser it
  // inspects; closing it leaves that browser open. HasDevTools on the UI thread.
  virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings, const CefPoint& inspectAt) {
    (void)windowInfo, (void)client, (void)settings, (void)inspectAt;
  }
  virtual void CloseDevTools() {}
  virtual bool HasDevTools() { return false; }
  // Text search in the page: this layer records what was asked (tests read it through
  // CefFindRequestsForTests) but neither searches nor selects text.
  virtual void Find(int identifier, const CefString& searchText, bool forward, bool matchCase,
                    bool findNext) {
    (void)identifier, (void)searchText, (void)forward, (void)matchCase, (void)findNext;
  }
  virtual void StopFinding(bool clearSelection) { (void)clearSelection; }
  virtual void SetMouseCursorChangeDisabled(bool disabled) { (void)disabled; }
  // Zoom: 0 is 100 %, each step of 1 is a factor of 1.2. Kept, not applied: nothing is drawn.
  virtual void SetZoomLevel(double level) { (void)level; }
  virtual double GetZoomLevel() { return 0.0; }
  // The host moved or resized the window, or the screen's scale changed.
  virtual void NotifyMoveOrResizeStarted() {}
  virtual void NotifyScreenInfoChanged() {}
  virtual void WasResized() {}
};
