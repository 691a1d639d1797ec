/*
 * Holds the one browser that a renderer process serves and carries out the browser process's
 * control messages on it. OnBrowserControl sorts messages by name: "create" makes the browser and
 * starts its clock, and the others find a frame by its id or answer a pending fetch. In the other
 * direction RendererLink turns what the page does into control and frame messages on the channel.
 * The served browser is shared state without a lock, so everything here has to run on the
 * renderer's main thread.
 */
#include "renderer_page_p.h"

#include "channel_p.h"
#include "threads_p.h"

#include <tessel/File.h>

#include <chrono>
#include <map>

namespace cefimpl {
namespace {

// Page timers follow real time in a renderer; this often the clock moves on.
constexpr int kClockTickMs = 10;

// Returned by reference, so callers both test and replace the slot through it.
CefRefPtr<PageBrowser>& Served() {
  static CefRefPtr<PageBrowser>* browser = new CefRefPtr<PageBrowser>;
  return *browser;
}

// Bytes that cannot be decoded give an empty string, which callers cannot tell from an empty body.
std::string Decode64(const CefString& text) {
  std::vector<uint8_t> bytes;
  if (!NSFile::CBase64Converter::Decode(text.ToString(), bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

// Argument 0 is the frame's id; callers add their own arguments from 1 on.
CefRefPtr<CefProcessMessage> Control(const char* name, CefRefPtr<PageFrame> frame) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetString(0, FrameIdText(frame->GetIdentifier()));
  return message;
}

// The served browser's way to the browser process: frame news and loads as control
// messages, process messages with their frame.
class RendererLink : public PageLink {
 public:
  void Send(int64_t frameId, CefRefPtr<CefProcessMessage> message) override {
    SendFrameMessageToBrowser(frameId, *message);
  }
  void Fetch(CefRefPtr<PageFrame> frame, const std::string& url, bool cors,
             std::function<void(PageResource)> done) override {
    // Request ids start at 1 and tie a later "fetched" message to its callback.
    int id = ++lastRequest_;
    CefRefPtr<CefProcessMessage> fetch = Control("fetch", frame);
    fetch->GetArgumentList()->SetString(1, url);
    fetch->GetArgumentList()->SetInt(2, id);
    fetch->GetArgumentList()->SetBool(3, cors);
    // If the channel is gone, done runs at once with a default PageResource and nothing is left
    // pending.
    if (!SendControlToBrowser(*fetch)) return done(PageResource());
    // Storing the callback after sending is early enough: the answer arrives as a task on this
    // same thread, so it cannot run before this method returns.
    requests_[id] = std::move(done);
  }
  void FrameCreated(CefRefPtr<PageFrame> frame) override {
    CefRefPtr<CefProcessMessage> created = Control("frame_created", frame);
    CefRefPtr<CefListValue> args = created->GetArgumentList();
    args->SetString(1, FrameIdText(frame->ParentId()));
    args->SetString(2, frame->GetName());
    args->SetString(3, frame->GetURL());
    SendControlToBrowser(*created);
  }
  void FrameRemoved(CefRefPtr<PageFrame> frame) override {
    SendControlToBrowser(*Control("frame_removed", frame));
  }
  void Navigate(CefRefPtr<PageFrame> frame, const std::string& url) override {
    CefRefPtr<CefProcessMessage> navigate = Control("navigate", frame);
    navigate->GetArgumentList()->SetString(1, url);
    SendControlToBrowser(*navigate);
  }
  void PageCall(CefRefPtr<PageFrame> frame, const std::string& kind, const std::string& text,
                const std::string& extra) override {
    CefRefPtr<CefProcessMessage> call = Control("page_call", frame);
    call->GetArgumentList()->SetString(1, kind);
    call->GetArgumentList()->SetString(2, text);
    call->GetArgumentList()->SetString(3, extra);
    SendControlToBrowser(*call);
  }
  void Loaded(CefRefPtr<PageFrame> frame, int status) override {
    CefRefPtr<CefProcessMessage> loaded = Control("loaded", frame);
    loaded->GetArgumentList()->SetString(1, frame->GetURL());
    loaded->GetArgumentList()->SetInt(2, status);
    SendControlToBrowser(*loaded);
  }

  // ("fetched", request id, status, error code, mime type, base64 of the bytes).
  void Answer(CefRefPtr<CefListValue> args) {
    auto it = requests_.find(args->GetInt(0));
    if (it == requests_.end()) return;
    std::function<void(PageResource)> done = std::move(it->second);
    // The entry goes before done runs, because done may start another fetch and change the map. A
    // second answer with the same id then finds nothing and is dropped.
    requests_.erase(it);
    PageResource resource;
    resource.status = args->GetInt(1);
    resource.errorCode = args->GetInt(2);
    resource.mimeType = args->GetString(3).ToString();
    resource.bytes = Decode64(args->GetString(4));
    done(std::move(resource));
  }

 private:
  int lastRequest_ = 0;
  std::map<int, std::function<void(PageResource)>> requests_;
};

// Moves the page's clock by the real time since last, then posts itself again. The chain ends by
// itself once no browser is served.
void TickClock(std::chrono::steady_clock::time_point last) {
  CefRefPtr<PageBrowser> browser = Served();
  if (!browser) return;
  auto now = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
  if (elapsed > 0) {
    browser->AdvanceClock(static_cast<int>(elapsed));
    // Only the whole milliseconds handed over are added, so fractions are not lost: after 10.7 ms
    // the clock moves by 10, and the remaining 0.7 counts towards the next tick.
    last += std::chrono::milliseconds(elapsed);
  }
  CefPostDelayedTask(TID_RENDERER, CefCreateClosureTask([last] { TickClock(last); }), kClockTickMs);
}

void OnCreate(CefRefPtr<CefRenderProcessHandler> handler, CefRefPtr<CefListValue> args) {
  int64_t mainId = 0;
  // One browser per process: a second "create" is ignored, as is one with fewer than three
  // arguments or an unreadable main frame id.
  if (Served() || args->GetSize() < 3 || !ParseFrameId(args->GetString(1), &mainId)) return;
  Served() = new PageBrowser(args->GetInt(0), handler, std::make_unique<RendererLink>());
  Served()->AddFrame(mainId, CefString(), args->GetString(2), -1, false);
  // The slot is filled and the main frame added by now, so the handler can already use
  // ServedBrowser.
  if (handler) handler->OnBrowserCreated(Served().get());
  TickClock(std::chrono::steady_clock::now());
}

// Null when no browser is served, when the id does not parse or when the frame no longer exists,
// so a late message for a removed frame has no effect.
CefRefPtr<PageFrame> ServedFrame(const CefString& idText) {
  int64_t id = 0;
  return Served() && ParseFrameId(idText, &id) ? Served()->FindFrame(id) : nullptr;
}

// ("document", frame id, url, status, mime type, base64 of the bytes).
void OnDocument(CefRefPtr<CefListValue> args) {
  CefRefPtr<PageFrame> frame = ServedFrame(args->GetString(0));
  if (!frame) return;
  // The address is set before loading because Loaded reports the frame's current address to the
  // browser process. The mime type, argument 3, is not read.
  frame->SetURL(args->GetString(1));
  LoadDocument(frame, Decode64(args->GetString(4)), args->GetInt(2), true);
}

void OnEdit(CefRefPtr<PageFrame> frame, const CefString& command) {
  if (command == CefString("copy")) frame->Copy();
  if (command == CefString("cut")) frame->Cut();
  if (command == CefString("paste")) frame->Paste();
}

}  // namespace

// The size checks guard the highest argument each branch reads: "document" and "fetched" use index
// 4 and so need five. A message that is too short matches no other branch and is dropped.
void OnBrowserControl(CefRefPtr<CefRenderProcessHandler> handler,
                      CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const CefString name = message->GetName();
  if (name == CefString("create")) {
    OnCreate(handler, args);
  } else if (name == CefString("document") && args->GetSize() >= 5) {
    OnDocument(args);
  } else if (name == CefString("fetched") && args->GetSize() >= 5 && Served()) {
    // The cast holds because OnCreate is the only place that fills the slot, and it always passes
    // a RendererLink.
    static_cast<RendererLink&>(Served()->Link()).Answer(args);
  } else if (name == CefString("execute") && args->GetSize() >= 4) {
    if (CefRefPtr<PageFrame> frame = ServedFrame(args->GetString(0)))
      frame->ExecuteJavaScript(args->GetString(1), args->GetString(2), args->GetInt(3));
  } else if (name == CefString("edit") && args->GetSize() >= 2) {
    if (CefRefPtr<PageFrame> frame = ServedFrame(args->GetString(0)))
      OnEdit(frame, args->GetString(1));
  }
}

CefRefPtr<PageBrowser> ServedBrowser() {
  return Served();
}

void EndServedBrowser(CefRefPtr<CefRenderProcessHandler> handler) {
  // The slot is emptied first, so ServedBrowser already returns null while the handler is told;
  // the local reference keeps the browser alive through that call. A pending clock tick then finds
  // no browser and stops.
  CefRefPtr<PageBrowser> browser = std::move(Served());
  Served() = nullptr;
  if (browser && handler) handler->OnBrowserDestroyed(browser.get());
}

}  // namespace cefimpl
