// Renderer-side pages: a browser with named frames, each frame with its own script
// context and the small host that page scripts assume (timers on a clock that the
// owner advances, DOMContentLoaded, a minimal document, console, XMLHttpRequest
// served by a resource callback). Stands in for the renderer half of browsers and
// frames until the browser layer provides it. Renderer main thread only.
#pragma once

#include <cef/cef_render_process_handler.h>
#include <cef/cef_v8.h>

#include <functional>
#include <string>
#include <vector>

class CefPage;

class CefPageFrame : public CefFrame {
 public:
  bool IsValid() override { return page_ != nullptr; }
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefString GetName() override { return name_; }
  CefRefPtr<CefFrame> GetParent() override;
  bool IsMain() override { return parent_ < 0; }
  CefRefPtr<CefV8Context> GetV8Context() override { return context_; }
  // Runs code in the frame's context; a script error goes to the console as
  // "Uncaught " and its text.
  void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;
  // Edit commands of the frame: recorded as "copy", "cut", "paste" in Commands(),
  // and fired as that event at the document and window.
  void Copy() override { EditCommand("copy"); }
  void Cut() override { EditCommand("cut"); }
  void Paste() override { EditCommand("paste"); }
  const std::vector<std::string>& Commands() const { return commands_; }
  // To the browser process, sent from this frame.
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

 private:
  friend class CefPage;
  void EditCommand(const char* command);
  CefPage* page_ = nullptr;  // the page owns its frames
  int64_t id_ = 0;
  int64_t parent_ = -1;
  CefString name_;
  CefString url_;
  CefRefPtr<CefV8Context> context_;
  std::vector<std::string> commands_;
};

class CefPage : public CefBrowser {
 public:
  // Where the page's messages to the browser process go.
  typedef std::function<void(CefRefPtr<CefProcessMessage>)> MessageSink;
  // Bytes of a linked script or an XMLHttpRequest target; false when not found.
  typedef std::function<bool(const std::string& url, std::string* bytes)> ResourceLoader;

  CefPage(int id, CefRefPtr<CefRenderProcessHandler> handler, MessageSink sink,
          ResourceLoader loader);
  ~CefPage() override;

  // Adds a frame (parentId -1 for the main frame), makes its context, installs the
  // host and tells the handler the context exists. Null for a repeated id.
  CefRefPtr<CefPageFrame> AddFrame(int64_t id, const CefString& name, const CefString& url,
                                   int64_t parentId);
  // Runs the inline and linked scripts of html in document order, then fires
  // DOMContentLoaded in the frame.
  void LoadHtml(CefRefPtr<CefPageFrame> frame, const std::string& html);
  // Moves the clock of every frame forward, running the timers that fall due.
  void AdvanceClock(int milliseconds);
  // Every console line of every frame, in order.
  const std::vector<std::string>& ConsoleLines() const { return console_; }

  // Where messages go together with the id of the frame that sent them; when set it
  // is used instead of the plain sink.
  typedef std::function<void(int64_t frameId, CefRefPtr<CefProcessMessage>)> FrameMessageSink;
  void SetFrameMessageSink(FrameMessageSink sink) { frameSink_ = std::move(sink); }

  int GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  // Sent from the frame whose script context is current, else from the main frame.
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
  bool SendFrom(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message);

  // For the host's natives.
  void Log(const std::string& line) { console_.push_back(line); }
  bool Load(const std::string& url, std::string* bytes) { return loader_ && loader_(url, bytes); }

 private:
  int id_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  std::vector<CefRefPtr<CefFrame>> AllFrames() override;

  MessageSink sink_;
  FrameMessageSink frameSink_;
  ResourceLoader loader_;
  std::vector<CefRefPtr<CefPageFrame>> frames_;  // in the order added
  std::vector<std::string> console_;
};
