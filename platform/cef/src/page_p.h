// Not part of the interface: the renderer's browser and frames. Each frame has its
// own script context with the small host that page scripts assume (page_host.cpp);
// documents load into frames through page_document.cpp. Renderer main thread only.
#pragma once

#include <cef/cef_render_process_handler.h>
#include <cef/cef_v8.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cefimpl {

class PageBrowser;

// What a load through the browser process gives back (status 0: it failed).
struct PageResource {
  int status = 0;
  int errorCode = 0;
  std::string mimeType;
  std::string bytes;
};

class PageFrame : public CefFrame {
 public:
  PageFrame(PageBrowser* browser, int64_t id, int64_t parentId, const CefString& name,
            const CefString& url);

  bool IsValid() override { return browser_ != nullptr; }
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefString GetName() override { return name_; }
  bool IsMain() override { return parentId_ < 0; }
  CefRefPtr<CefFrame> GetParent() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return context_; }
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
  void Copy() override { EditCommand("copy"); }
  void Cut() override { EditCommand("cut"); }
  void Paste() override { EditCommand("paste"); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  int64_t ParentId() const { return parentId_; }
  void SetURL(const CefString& url) { url_ = url; }
  const std::vector<std::string>& Commands() const { return commands_; }
  // Releases the current context (the handler hears of it) and makes a fresh one
  // with the host installed (the handler hears of that too).
  void RenewContext();
  // Releases the context and leaves the page.
  void Detach();

 private:
  void EditCommand(const char* command);
  void ReleaseContext();

  PageBrowser* browser_;  // the browser owns its frames; null once detached
  const int64_t id_;
  const int64_t parentId_;  // -1 for the main frame
  const CefString name_;
  CefString url_;
  CefRefPtr<CefV8Context> context_;
  std::vector<std::string> commands_;
};

// How a page reaches the world: the browser process in a renderer, the test's
// callbacks in tests.
class PageLink {
 public:
  virtual ~PageLink() = default;
  virtual void Send(int64_t frameId, CefRefPtr<CefProcessMessage> message) = 0;
  // Loads url for frame; done runs once, maybe before Fetch returns. With cors (a
  // script's request, not a document part) an answer from another origin that does
  // not allow the frame's origin fails.
  virtual void Fetch(CefRefPtr<PageFrame> frame, const std::string& url, bool cors,
                     std::function<void(PageResource)> done) = 0;
  // A sub-frame was made (a frame element of a document); its document is to be
  // loaded from its url.
  virtual void FrameCreated(CefRefPtr<PageFrame> frame) = 0;
  virtual void FrameRemoved(CefRefPtr<PageFrame> frame) = 0;
  // The frame asks to navigate.
  virtual void Navigate(CefRefPtr<PageFrame> frame, const std::string& url) = 0;
  // The frame's document has run its scripts and DOMContentLoaded.
  virtual void Loaded(CefRefPtr<PageFrame> frame, int status) = 0;
  // A script of the frame asked the browser for something ("navigate", "open",
  // "link_blank", "alert", "confirm", "prompt"); the page never waits for an answer.
  virtual void PageCall(CefRefPtr<PageFrame> frame, const std::string& kind,
                        const std::string& text, const std::string& extra) {
    (void)frame, (void)kind, (void)text, (void)extra;
  }
};

class PageBrowser : public CefBrowser {
 public:
  PageBrowser(int id, CefRefPtr<CefRenderProcessHandler> handler, std::unique_ptr<PageLink> link);
  ~PageBrowser() override;

  int GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  // Sent from the frame whose script context is current, else from the main frame.
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  // Adds a frame (parentId -1 for the main frame); with a context when asked (the
  // handler hears of it). Null for a repeated id or an unknown parent.
  CefRefPtr<PageFrame> AddFrame(int64_t id, const CefString& name, const CefString& url,
                                int64_t parentId, bool withContext);
  // A sub-frame of parent with a fresh id, reported through the link.
  CefRefPtr<PageFrame> CreateSubFrame(CefRefPtr<PageFrame> parent, const CefString& name,
                                      const CefString& url);
  // Removes every frame below frame, deepest first, each reported through the link.
  void RemoveSubFrames(CefRefPtr<PageFrame> frame);
  CefRefPtr<PageFrame> FindFrame(int64_t id);
  void SendFrom(int64_t frameId, CefRefPtr<CefProcessMessage> message);
  // Moves the clock of every frame forward, running the timers that fall due.
  void AdvanceClock(int milliseconds);
  void Log(const std::string& line) { console_.push_back(line); }
  const std::vector<std::string>& ConsoleLines() const { return console_; }
  CefRefPtr<CefRenderProcessHandler> Handler() const { return handler_; }
  PageLink& Link() { return *link_; }

 protected:
  std::vector<CefRefPtr<CefFrame>> AllFrames() override;

 private:
  // Limits that keep a page that frames itself from growing without end.
  static constexpr size_t kMaxFrames = 64;
  static constexpr size_t kMaxFrameDepth = 8;
  // How many frames stand above frame.
  size_t Depth(CefRefPtr<PageFrame> frame);

  const int id_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  std::unique_ptr<PageLink> link_;
  std::vector<CefRefPtr<PageFrame>> frames_;  // in the order added
  int64_t lastSubFrame_ = 0;
  std::vector<std::string> console_;
};

// Loads html as frame's document: with freshContext the frame gets a new context
// first; its sub-frames go, then the document's scripts (inline, and linked ones
// through the link) and frame elements follow in document order, DOMContentLoaded
// fires and the link hears the frame loaded with status. Linked scripts may finish
// later, on the renderer's main thread.
void LoadDocument(CefRefPtr<PageFrame> frame, const std::string& html, int status,
                  bool freshContext);

}  // namespace cefimpl
