/*
 * Runs browsers in the browser process, from creation through renderer traffic and renderer loss
 * to closing. Creation and closing are posted to the UI thread; writes to the renderer are queued
 * on the IO thread, and what it sends back is posted to the UI thread. A table holds a counted
 * reference to each browser until ForgetBrowser or ForgetBrowsers drops it. lock_ guards the frame
 * list, the client and the closing flag, and is released before frames are detached or the client
 * is called.
 */
#include "browser_impl_p.h"

#include "downloads_p.h"
#include "resource_fetch_p.h"
#include "threads_p.h"

#include <win/winuser.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace cefimpl {

// The main frame has parent id -1 and is the first entry of frames_. Later frames are appended
// behind it.
BrowserImpl::BrowserImpl(int id, int renderer, CefRefPtr<CefClient> client, HWND window,
                         int64_t frameId, const CefString& url)
    : id_(id),
      renderer_(renderer),
      window_(window),
      main_(new FrameImpl(this, frameId, -1, CefString(), url)),
      client_(client) {
  frames_.push_back(main_);
}

// Callers may still hold frames by counted reference; detaching makes those answer IsValid with
// false.
BrowserImpl::~BrowserImpl() {
  DetachFrames();
}

bool BrowserImpl::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  // True means that the write was queued, not that the renderer has received it. The copy leaves
  // the caller free to go on using its own message while the IO thread sends this one.
  if (target != PID_RENDERER || !message || IsClosing()) return false;
  return PostWrite(FrameKind::kMessage, message->Copy());
}

void BrowserImpl::SetFocus(bool focus) {
  std::lock_guard<std::mutex> guard(lock_);
  focused_ = focus;
}

CefRefPtr<CefClient> BrowserImpl::GetClient() {
  std::lock_guard<std::mutex> guard(lock_);
  return client_;
}

std::vector<CefRefPtr<CefFrame>> BrowserImpl::AllFrames() {
  std::lock_guard<std::mutex> guard(lock_);
  // A copy made under the lock, so callers walk it without holding the lock while frames come and
  // go.
  return std::vector<CefRefPtr<CefFrame>>(frames_.begin(), frames_.end());
}

CefRefPtr<FrameImpl> BrowserImpl::FindFrame(int64_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  for (CefRefPtr<FrameImpl>& frame : frames_)
    if (frame->GetIdentifier() == id) return frame;
  return nullptr;
}

void BrowserImpl::DetachFrames() {
  // Detach takes each frame's own lock, so the list is copied first and the browser's lock is not
  // held meanwhile.
  std::vector<CefRefPtr<FrameImpl>> frames;
  {
    std::lock_guard<std::mutex> guard(lock_);
    frames = frames_;
  }
  for (CefRefPtr<FrameImpl>& frame : frames) frame->Detach();
}

// Tells the renderer which browser it serves: browser id, main frame id as text, main frame URL.
// It is sent at the start and again after a restart, with the same ids both times.
void BrowserImpl::SendCreate() {
  CefRefPtr<CefProcessMessage> create = CefProcessMessage::Create("create");
  create->GetArgumentList()->SetInt(0, id_);
  create->GetArgumentList()->SetString(1, FrameIdText(main_->GetIdentifier()));
  create->GetArgumentList()->SetString(2, main_->GetURL());
  PostControl(create);
}

// Ties the browser to a renderer. The sinks hold counted references, so the browser lives at least
// as long as they are kept. A negative id means there is no renderer: no sinks are set, and
// PostWrite answers false.
void BrowserImpl::Attach(int renderer) {
  renderer_ = renderer;
  if (renderer < 0) return;
  CefRefPtr<BrowserImpl> self(this);
  SetRendererSink(renderer, [self](FrameKind kind, int64_t frameId, CefRefPtr<CefProcessMessage> m) {
    self->FromRenderer(kind, frameId, m);
  });
  SetRendererEndSink(renderer, [self](int status) { self->OnRendererEnded(status); });
}

void BrowserImpl::OnRendererEnded(int terminationStatus) {
  CefRefPtr<BrowserImpl> self(this);
  PostUi([self, terminationStatus] {
    // Closing stops the renderer too, and that end must not be reported to the client as a
    // termination.
    if (self->IsClosing()) return;
    self->rendererGone_ = true;
    // The page went with its process: only the main frame's record stays.
    std::vector<CefRefPtr<FrameImpl>> gone;
    {
      std::lock_guard<std::mutex> guard(self->lock_);
      for (auto it = self->frames_.begin(); it != self->frames_.end();) {
        if ((*it)->IsMain()) {
          ++it;
        } else {
          gone.push_back(*it);
          it = self->frames_.erase(it);
        }
      }
    }
    // The frames left the list under the lock. Detaching them and calling the client happen after
    // it is released, since GetClient takes the same lock, as do many methods a handler may call.
    for (CefRefPtr<FrameImpl>& frame : gone) frame->Detach();
    CefRefPtr<CefClient> client = self->GetClient();
    if (CefRefPtr<CefRequestHandler> request = client ? client->GetRequestHandler() : nullptr)
      request->OnRenderProcessTerminated(self.get(),
                                         static_cast<cef_termination_status_t>(terminationStatus));
  });
}

// Gives the browser a new renderer after the old one ended; does nothing otherwise. The old id is
// saved first because Attach overwrites renderer_. The stop is posted before the create message,
// so the IO thread handles them in that order.
void BrowserImpl::RestartRendererIfGone() {
  if (!rendererGone_) return;
  rendererGone_ = false;
  const int old = renderer_;
  Attach(StartRenderer());
  // The dead one is reaped and its reader joined off this thread.
  if (std::shared_ptr<TaskRunner> io = Runner(TID_IO))
    io->Post(CefCreateClosureTask([old] { StopRenderer(old); }));
  SendCreate();
}

void BrowserImpl::Start() {
  // The create message is queued before the client hears of the browser, so whatever the client
  // sends from OnAfterCreated reaches the renderer after it.
  SendCreate();
  CefRefPtr<CefClient> client = GetClient();
  if (CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr)
    life->OnAfterCreated(this);
}

void BrowserImpl::FromRenderer(FrameKind kind, int64_t frameId,
                               CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<BrowserImpl> self(this);
  // Moves the message to the UI thread, where the frame list is updated and the client called. The
  // captured reference keeps the browser alive until then.
  PostUi([self, kind, frameId, message] { self->OnRendererFrame(kind, frameId, message); });
}

bool BrowserImpl::IsClosing() {
  std::lock_guard<std::mutex> guard(lock_);
  return closing_;
}

// False when the UI thread does not run; the work is then dropped.
bool BrowserImpl::PostUi(std::function<void()> work) {
  std::shared_ptr<TaskRunner> ui = Runner(TID_UI);
  return ui && ui->Post(CefCreateClosureTask(std::move(work)));
}

// Writes go through the IO thread so that they follow the renderer's start-up list
// and each other in order.
bool BrowserImpl::PostWrite(FrameKind kind, CefRefPtr<CefProcessMessage> message) {
  std::shared_ptr<TaskRunner> io = Runner(TID_IO);
  // The renderer id is read when the write is posted, not when it runs. A write queued before a
  // restart therefore still goes to the old renderer, not to the new one ahead of its create
  // message.
  int renderer = renderer_;
  return io && renderer >= 0 && io->Post(CefCreateClosureTask([renderer, kind, message] {
    SendToRenderer(renderer, kind, *message);
  }));
}

// Splits what the renderer sends. Messages that are not control messages go to the client; control
// messages are handled here by name. An unknown name, or a frame id that does not parse where one
// is checked, leaves the message without effect.
void BrowserImpl::OnRendererFrame(FrameKind kind, int64_t frameId,
                                  CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefClient> client = GetClient();
  if (!client || IsClosing()) return;
  if (kind != FrameKind::kControl) {
    // A message names its frame by id; one this browser does not know gives null.
    CefRefPtr<FrameImpl> frame = frameId >= 0 ? FindFrame(frameId) : nullptr;
    client->OnProcessMessageReceived(this, frame.get(), PID_RENDERER, message);
    return;
  }
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const CefString name = message->GetName();
  int64_t id = 0;
  if (name == CefString("frame_created")) {
    OnFrameCreated(args);
  } else if (name == CefString("frame_removed") && ParseFrameId(args->GetString(0), &id)) {
    OnFrameRemoved(id);
  } else if (name == CefString("loaded")) {
    OnLoaded(client, args);
  } else if (name == CefString("fetch")) {
    OnFetchRequest(args);
  } else if (name == CefString("navigate") && ParseFrameId(args->GetString(0), &id)) {
    if (CefRefPtr<FrameImpl> frame = FindFrame(id)) Navigate(frame, args->GetString(1));
  } else if (name == CefString("page_call")) {
    OnPageCall(client, args);
  }
}

// (id, parent id, name, url): a sub-frame the renderer made. Ids already known,
// the main frame's place and unknown parents are refused.
void BrowserImpl::OnFrameCreated(CefRefPtr<CefListValue> args) {
  int64_t id = 0, parent = 0;
  // A parent must already be listed, which keeps every parent ahead of its children in frames_;
  // OnFrameRemoved relies on that. Parent id -1 matches no listed frame, so a second main frame is
  // refused here too.
  if (args->GetSize() < 4 || !ParseFrameId(args->GetString(0), &id) ||
      !ParseFrameId(args->GetString(1), &parent) || id < 0 || FindFrame(id) || !FindFrame(parent))
    return;
  CefRefPtr<FrameImpl> frame =
      new FrameImpl(this, id, parent, args->GetString(2), args->GetString(3));
  {
    std::lock_guard<std::mutex> guard(lock_);
    frames_.push_back(frame);
  }
  LoadFrameElement(frame);
}

// The frame and every frame below it leave the page.
void BrowserImpl::OnFrameRemoved(int64_t id) {
  if (id == main_->GetIdentifier()) return;
  std::vector<CefRefPtr<FrameImpl>> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int64_t> removed{id};
    // One pass is enough because parents precede their children. With frames 1, 5 (parent 1), 6
    // (parent 5) and 7 (parent 1), removing 5 adds 5 to removed, then 6 goes because its parent is
    // there, while 7 stays.
    for (auto it = frames_.begin(); it != frames_.end();) {
      bool below = std::find(removed.begin(), removed.end(), (*it)->ParentId()) != removed.end();
      if ((*it)->GetIdentifier() == id || below) {
        removed.push_back((*it)->GetIdentifier());
        gone.push_back(*it);
        it = frames_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (CefRefPtr<FrameImpl>& frame : gone) frame->Detach();
}

void BrowserImpl::OnLoaded(CefRefPtr<CefClient> client, CefRefPtr<CefListValue> args) {
  int64_t id = 0;
  // The frame id comes first and the status for OnLoadEnd third; a shorter list is ignored. The
  // frame may have been removed since the message was sent, and then nothing is reported.
  if (args->GetSize() < 3 || !ParseFrameId(args->GetString(0), &id)) return;
  CefRefPtr<FrameImpl> frame = FindFrame(id);
  CefRefPtr<CefLoadHandler> load = client->GetLoadHandler();
  if (!frame || !load) return;
  load->OnLoadEnd(this, frame.get(), args->GetInt(2));
  // Only the main frame's end of load ends the browser's loading state, and the client hears of it
  // after OnLoadEnd.
  if (frame->IsMain()) LoadingStateChange(false);
}

// Last step of closing, on the UI thread once the renderer has been stopped. The client is taken
// out of the browser first, so GetClient answers null from here on, while the local reference
// still serves the final OnBeforeClose.
void BrowserImpl::Closed() {
  CefRefPtr<CefClient> client;
  {
    std::lock_guard<std::mutex> guard(lock_);
    client = std::move(client_);
    client_ = nullptr;
  }
  // The developer tools go with the browser they inspect.
  if (CefRefPtr<BrowserImpl> tools = std::move(devtools_)) tools->CloseBrowser(false);
  // Windows lets only the thread that created a window destroy it, which is the UI thread here.
  DestroyWindow(window_);
  // Its frames are gone with the renderer before the client hears of the close.
  CancelResourceFetches(id_);
  CancelBrowserDownloads(id_);
  DetachFrames();
  if (CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr)
    life->OnBeforeClose(this);
  // Comes last because it drops the table's reference; the task that called Closed still holds one
  // until it returns.
  ForgetBrowser(id_);
}

// Closing takes three steps: the UI thread marks the browser, the IO thread stops the renderer,
// and the UI thread runs Closed. The flag is tested and set under one lock, so a repeated call
// does nothing.
void BrowserImpl::CloseBrowser(bool force) {
  CefRefPtr<BrowserImpl> self(this);
  PostUi([self, force] {
    {
      std::lock_guard<std::mutex> guard(self->lock_);
      if (self->closing_) return;
      self->closing_ = true;
    }
    CefRefPtr<CefClient> client = self->GetClient();
    CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr;
    if (!force && life) life->DoClose(self.get());
    // The renderer ends after every write queued before the close.
    std::shared_ptr<TaskRunner> io = Runner(TID_IO);
    int renderer = self->renderer_;
    // Without an IO thread no task can stop the renderer, so the browser goes straight to Closed.
    if (!io || !io->Post(CefCreateClosureTask([self, renderer] {
          StopRenderer(renderer);
          PostUi([self] { self->Closed(); });
        })))
      self->Closed();
  });
}

void BrowserImpl::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefBrowserSettings&, const CefPoint&) {
  if (!client) return;
  CefRefPtr<BrowserImpl> self(this);
  PostUi([self, windowInfo, client] {
    if (self->IsClosing()) return;
    // One tools browser serves at a time: a second request only focuses it. One that is already
    // closing does not count, and a new one replaces it.
    if (self->devtools_ && !self->devtools_->IsClosing()) {
      self->devtools_->SetFocus(true);
      return;
    }
    // There are no real developer tools: a page that names what it inspects stands in.
    const std::string page = "data:text/html,%3Ctitle%3EDevTools%3C%2Ftitle%3E%3Cp%3EDeveloper"
                             "%20tools%20of%20browser%20" +
                             std::to_string(self->id_) + "%3C%2Fp%3E";
    self->devtools_ = MakeBrowser(windowInfo, client, page);
  });
}

void BrowserImpl::CloseDevTools() {
  CefRefPtr<BrowserImpl> self(this);
  PostUi([self] {
    if (CefRefPtr<BrowserImpl> tools = std::move(self->devtools_)) tools->CloseBrowser(false);
  });
}

bool BrowserImpl::HasDevTools() {
  // False as soon as the tools begin to close, even while devtools_ still refers to them.
  return devtools_ && !devtools_->IsClosing();
}

void BrowserImpl::SetZoomLevel(double level) {
  std::lock_guard<std::mutex> guard(lock_);
  zoomLevel_ = level;
}

double BrowserImpl::GetZoomLevel() {
  std::lock_guard<std::mutex> guard(lock_);
  return zoomLevel_;
}

void BrowserImpl::Find(int identifier, const CefString& searchText, bool forward, bool matchCase,
                       bool findNext) {
  std::lock_guard<std::mutex> guard(lock_);
  // Flags are written as 0 or 1, since to_string turns a bool into an int. Searching forward for
  // abc with id 3 gives: find 3 'abc' forward=1 case=0 next=0.
  findRequests_.push_back("find " + std::to_string(identifier) + " '" + searchText.ToString() +
                          "' forward=" + std::to_string(forward) + " case=" +
                          std::to_string(matchCase) + " next=" + std::to_string(findNext));
}

void BrowserImpl::StopFinding(bool clearSelection) {
  std::lock_guard<std::mutex> guard(lock_);
  findRequests_.push_back("stop clear=" + std::to_string(clearSelection));
}

std::vector<std::string> BrowserImpl::FindRequests() {
  std::lock_guard<std::mutex> guard(lock_);
  return findRequests_;
}

namespace {

// The browsers alive in this process and the last ids given out. Frame ids are counted here rather
// than per browser, so main frames of different browsers never share one.
struct BrowserTable {
  std::mutex lock;
  int lastBrowserId = 0;
  int64_t lastFrameId = 0;
  std::vector<CefRefPtr<BrowserImpl>> browsers;
};

BrowserTable& Browsers() {
  // Allocated once and never freed, so it stays usable while other static objects are destroyed at
  // exit.
  static BrowserTable* table = new BrowserTable;
  return *table;
}

}  // namespace

// Locals are destroyed in reverse order, so the guard unlocks before gone lets go of what may be
// the last reference. An unknown id changes nothing.
void ForgetBrowser(int id) {
  BrowserTable& t = Browsers();
  CefRefPtr<BrowserImpl> gone;  // released outside the lock
  std::lock_guard<std::mutex> guard(t.lock);
  for (auto it = t.browsers.begin(); it != t.browsers.end(); ++it) {
    if ((*it)->GetIdentifier() != id) continue;
    gone = *it;
    t.browsers.erase(it);
    break;
  }
}

void ForgetBrowsers() {
  BrowserTable& t = Browsers();
  std::vector<CefRefPtr<BrowserImpl>> gone;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    // The swap empties the table in one step, and the browsers are then detached and released
    // without its lock.
    gone.swap(t.browsers);
  }
  for (CefRefPtr<BrowserImpl>& browser : gone) browser->DetachFrames();
}

namespace {

constexpr wchar_t kBrowserWindowClass[] = L"CefBrowserWindow";

LRESULT BrowserWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The browser's own window, on the UI thread that owns it.
HWND MakeBrowserWindow(const CefWindowInfo& info) {
  // The class is registered on the first call only, and that result is kept. A class that already
  // exists counts as success.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = BrowserWindowProc;
    wc.lpszClassName = kBrowserWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, kBrowserWindowClass, nullptr, info.style, info.x, info.y, info.width,
                         info.height, info.parent_window ? info.parent_window : HWND_MESSAGE,
                         nullptr, nullptr, nullptr);
}

}  // namespace

// Builds a browser on the UI thread. The sinks are attached before Start sends the create message,
// so no answer to it is missed. Navigate comes last, after the client has heard OnAfterCreated.
CefRefPtr<BrowserImpl> MakeBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, CefRefPtr<CefRequestContext> context) {
  int renderer = StartRenderer();
  CefRefPtr<BrowserImpl> browser;
  HWND window = MakeBrowserWindow(windowInfo);
  {
    BrowserTable& t = Browsers();
    std::lock_guard<std::mutex> guard(t.lock);
    // Ids are raised before use, so the first browser and the first main frame both get 1.
    browser = new BrowserImpl(++t.lastBrowserId, renderer, client, window, ++t.lastFrameId, url);
    t.browsers.push_back(browser);
  }
  browser->SetRequestContext(context);
  browser->Attach(renderer);
  browser->Start();
  browser->Navigate(static_cast<FrameImpl*>(browser->GetMainFrame().get()), url);
  return browser;
}

}  // namespace cefimpl

std::vector<std::string> CefFindRequestsForTests(CefRefPtr<CefBrowser> browser) {
  // A null browser or one of another class gives an empty list.
  auto* impl = dynamic_cast<cefimpl::BrowserImpl*>(browser.get());
  return impl ? impl->FindRequests() : std::vector<std::string>();
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings&,
                                   CefRefPtr<CefRequestContext> requestContext) {
  using namespace cefimpl;
  std::shared_ptr<TaskRunner> ui = Runner(TID_UI);
  if (!ui || !client) return false;
  // True means that creation was queued. The browser exists only once the UI thread has run the
  // task, and the client learns of it through OnAfterCreated.
  return ui->Post(CefCreateClosureTask([windowInfo, client, url, requestContext] {
    MakeBrowser(windowInfo, client, url, requestContext);
  }));
}

namespace cefimpl {

CefRefPtr<CefRequestContext> BrowserImpl::GetRequestContext() {
  std::lock_guard<std::mutex> guard(lock_);
  // The global context is looked up on each call and not stored, so a context set later takes
  // effect.
  return context_ ? context_ : CefRequestContext::GetGlobalContext();
}

void BrowserImpl::SetRequestContext(CefRefPtr<CefRequestContext> context) {
  std::lock_guard<std::mutex> guard(lock_);
  context_ = context;
}

}  // namespace cefimpl
