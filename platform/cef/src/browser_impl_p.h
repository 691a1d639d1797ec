// Not part of the interface: browsers and frames of the browser process. A browser
// keeps a record of every frame its renderer reported; operations on a frame that
// act on the page go to the renderer as control messages.
#pragma once

#include <cef/cef_browser.h>
#include <cef/cef_ssl_info.h>
#include <cef/cef_client.h>

#include "channel_p.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cefimpl {

class BrowserImpl;

// The browser process's record of one frame. It refers to its browser until the
// browser closes (then it is invalid and names no browser).
class FrameImpl : public CefFrame {
 public:
  FrameImpl(BrowserImpl* browser, int64_t id, int64_t parentId, const CefString& name,
            const CefString& url);

  bool IsValid() override;
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefString GetName() override { return name_; }
  bool IsMain() override { return parentId_ < 0; }
  CefRefPtr<CefFrame> GetParent() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
  void Copy() override { EditCommand("copy"); }
  void Cut() override { EditCommand("cut"); }
  void Paste() override { EditCommand("paste"); }

  int64_t ParentId() const { return parentId_; }
  void SetURL(const CefString& url);
  // A navigation starts: answers its number; a later one makes it stale.
  uint64_t StartNavigation() { return ++navigation_; }
  bool IsCurrentNavigation(uint64_t number) const { return navigation_ == number; }
  // The frame left its page or its browser closed.
  void Detach();

 private:
  CefRefPtr<BrowserImpl> Browser();
  void EditCommand(const char* command);

  const int64_t id_;
  const int64_t parentId_;  // -1 for the main frame
  const CefString name_;
  std::mutex lock_;
  BrowserImpl* browser_;  // the browser owns its frames; null once detached
  CefString url_;
  std::atomic<uint64_t> navigation_{0};
};

// A browser and its host in one object; its renderer is its own process.
class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(int id, int renderer, CefRefPtr<CefClient> client, HWND window, int64_t frameId,
              const CefString& url);
  ~BrowserImpl() override;

  int GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_.get(); }
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  // The main frame's history (UI thread for the steps; any thread for the answers).
  bool CanGoBack() override;
  bool CanGoForward() override;
  void GoBack() override { HistoryStep(-1); }
  void GoForward() override { HistoryStep(1); }
  bool IsLoading() override;
  void Reload() override { HistoryStep(0); }
  void StopLoad() override;

  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force) override;
  void SetFocus(bool focus) override;
  HWND GetWindowHandle() override { return window_; }
  CefRefPtr<CefClient> GetClient() override;
  CefRefPtr<CefRequestContext> GetRequestContext() override;
  void SetRequestContext(CefRefPtr<CefRequestContext> context);
  // The client's download handler takes it over (downloads_p.h).
  void StartDownload(const CefString& url) override;
  void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings, const CefPoint& inspectAt) override;
  void CloseDevTools() override;
  bool HasDevTools() override;
  void SetZoomLevel(double level) override;
  double GetZoomLevel() override;
  void Find(int identifier, const CefString& searchText, bool forward, bool matchCase,
            bool findNext) override;
  void StopFinding(bool clearSelection) override;
  // What Find and StopFinding were asked, in order.
  std::vector<std::string> FindRequests();

  // UI thread: the renderer is told of the browser, the client of its creation.
  void Start();
  // Serves the renderer's channel: its messages and its end come to this browser.
  void Attach(int renderer);
  // Reader thread: the renderer ended unasked; the client hears it on the UI thread
  // and the next navigation of the main frame starts a new renderer.
  void OnRendererEnded(int terminationStatus);
  // UI thread: the display handler hears the new address; the document is fetched
  // and goes to the renderer (the load handler hears the start), or the load
  // handler hears the error. A main-frame navigation adds a history entry, unless it
  // goes to the entry historyIndex (a step back, forward or a reload).
  void Navigate(CefRefPtr<FrameImpl> frame, const CefString& url, int historyIndex = -1);
  // Reader thread of the renderer's channel: everything is handed to the UI thread.
  void FromRenderer(FrameKind kind, int64_t frameId, CefRefPtr<CefProcessMessage> message);
  // A control message to the renderer, after everything queued before it.
  bool PostControl(CefRefPtr<CefProcessMessage> message) {
    return PostWrite(FrameKind::kControl, message);
  }
  // Drops every frame record; the browser is closed or the framework goes down.
  void DetachFrames();

  static bool PostUi(std::function<void()> work);

 protected:
  std::vector<CefRefPtr<CefFrame>> AllFrames() override;

 private:
  bool IsClosing();
  bool PostWrite(FrameKind kind, CefRefPtr<CefProcessMessage> message);
  void OnRendererFrame(FrameKind kind, int64_t frameId, CefRefPtr<CefProcessMessage> message);
  // Control messages of the renderer about its frames.
  void OnFrameCreated(CefRefPtr<CefListValue> args);
  void OnFrameRemoved(int64_t id);
  void OnLoaded(CefRefPtr<CefClient> client, CefRefPtr<CefListValue> args);
  // Loads (browser_load.cpp): a document arrived for a navigation of frame, and the
  // renderer's request for a script or XMLHttpRequest target.
  void OnDocument(CefRefPtr<FrameImpl> frame, uint64_t navigation, const CefString& url,
                  const std::string& base64, int status, int errorCode);
  // The answer to a navigation was an attachment: the frame keeps its document (and
  // its address) and the answer's address is downloaded instead.
  void OnDownloadAnswer(CefRefPtr<FrameImpl> frame, uint64_t navigation, const CefString& previous,
                        const std::string& url, const std::string& disposition,
                        const std::string& mimeType);
  void OnFetchRequest(CefRefPtr<CefListValue> args);
  // UI thread: an https navigation of frame met a refused certificate.
  void OnCertificateRefused(CefRefPtr<FrameImpl> frame, uint64_t navigation, const CefString& url,
                            int errorCode, CefRefPtr<CefSSLInfo> info);
  // The origin frame's scripts act for: an empty or about:blank frame has its parent's.
  std::string PageOrigin(CefRefPtr<FrameImpl> frame);
  // UI thread: the client's request handler lets page load url (true without one).
  bool ClientAllows(CefRefPtr<FrameImpl> page, const std::string& url);
  // A sub-frame's document is loaded like any other, if its parent may load it.
  void LoadFrameElement(CefRefPtr<FrameImpl> frame);
  CefRefPtr<FrameImpl> FindFrame(int64_t id);
  void Closed();
  void SendCreate();
  // UI thread: a navigation of the main frame after a crash gets a new renderer.
  void RestartRendererIfGone();
  // ("page_call", frame id, kind, text, text): what a page's script asked of the
  // browser: "navigate", "open" and "link_blank" (new windows), "alert", "confirm",
  // "prompt".
  void OnPageCall(CefRefPtr<CefClient> client, CefRefPtr<CefListValue> args);
  void LoadingStateChange(bool isLoading);
  // UI thread: the main frame goes offset entries through its history (0 reloads).
  void HistoryStep(int offset);
  void NoteHistory(const CefString& url, int historyIndex);

  const int id_;
  std::atomic<int> renderer_;
  bool rendererGone_ = false;  // UI thread
  const HWND window_;
  const CefRefPtr<FrameImpl> main_;
  std::mutex lock_;
  CefRefPtr<CefClient> client_;
  std::vector<CefRefPtr<FrameImpl>> frames_;  // in order of creation, main first
  bool closing_ = false;
  bool focused_ = false;
  std::vector<CefString> history_;  // the main frame's entries
  int historyIndex_ = -1;           // the current entry
  bool loading_ = false;
  double zoomLevel_ = 0.0;
  std::vector<std::string> findRequests_;
  CefRefPtr<BrowserImpl> devtools_;  // UI thread: the developer tools' browser, while open
  CefRefPtr<CefRequestContext> context_;  // under lock_; null for the global one
};

// UI thread: a browser with its window (a child of the window info's parent at its
// rectangle) and its renderer, going to url.
CefRefPtr<BrowserImpl> MakeBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url,
                                   CefRefPtr<CefRequestContext> context = nullptr);

// Forgets a closed browser (browser_host.cpp).
void ForgetBrowser(int id);

}  // namespace cefimpl
