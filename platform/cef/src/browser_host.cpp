#include <cef/cef_browser.h>
#include <cef/cef_client.h>

#include "threads_p.h"

#include <mutex>
#include <vector>

void CefBrowser::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  identifiers.clear();
  if (CefRefPtr<CefFrame> main = GetMainFrame()) identifiers.push_back(main->GetIdentifier());
}

void CefBrowser::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  if (CefRefPtr<CefFrame> main = GetMainFrame()) names.push_back(main->GetName());
}

bool CefBrowser::IsFrame(const CefRefPtr<CefFrame>& frame, int64_t identifier) {
  return frame && frame->GetIdentifier() == identifier;
}

namespace cefimpl {
namespace {

class BrowserImpl;

class FrameImpl : public CefFrame {
 public:
  FrameImpl(BrowserImpl* browser, int64_t id, const CefString& url)
      : browser_(browser), id_(id), url_(url) {}
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override {
    std::lock_guard<std::mutex> guard(lock_);
    return url_;
  }
  void SetURL(const CefString& url) {
    std::lock_guard<std::mutex> guard(lock_);
    url_ = url;
  }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;

 private:
  BrowserImpl* browser_;  // the browser owns its frames and outlives them in use
  int64_t id_;
  std::mutex lock_;
  CefString url_;
};

// A browser and its host in one object; its renderer is its own process.
class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(int id, int renderer, CefRefPtr<CefClient> client, HWND window, int64_t frameId,
              const CefString& url)
      : id_(id), renderer_(renderer), client_(client), window_(window) {
    main_ = new FrameImpl(this, frameId, url);
  }

  int GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_.get(); }
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (target != PID_RENDERER || !message || IsClosing()) return false;
    return PostWrite(FrameKind::kMessage, message->Copy());
  }

  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force) override;
  void SetFocus(bool focus) override {
    std::lock_guard<std::mutex> guard(lock_);
    focused_ = focus;
  }
  HWND GetWindowHandle() override { return window_; }
  CefRefPtr<CefClient> GetClient() override {
    std::lock_guard<std::mutex> guard(lock_);
    return client_;
  }

  // UI thread: the renderer is told of the browser, the client of its creation.
  void Start() {
    CefRefPtr<CefProcessMessage> create = CefProcessMessage::Create("create");
    create->GetArgumentList()->SetInt(0, id_);
    create->GetArgumentList()->SetInt(1, static_cast<int>(main_->GetIdentifier()));
    create->GetArgumentList()->SetString(2, main_->GetURL());
    PostWrite(FrameKind::kControl, create);
    CefRefPtr<CefClient> client = GetClient();
    if (CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr)
      life->OnAfterCreated(this);
  }

  // UI thread: the display handler hears the new address, the renderer the navigation.
  void Navigate(CefRefPtr<FrameImpl> frame, const CefString& url) {
    if (IsClosing()) return;
    frame->SetURL(url);
    CefRefPtr<CefClient> client = GetClient();
    if (CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr)
      display->OnAddressChange(this, frame.get(), url);
    CefRefPtr<CefProcessMessage> navigate = CefProcessMessage::Create("navigate");
    navigate->GetArgumentList()->SetInt(0, static_cast<int>(frame->GetIdentifier()));
    navigate->GetArgumentList()->SetString(1, url);
    PostWrite(FrameKind::kControl, navigate);
  }

  // Reader thread of the renderer's channel: everything is handed to the UI thread.
  void FromRenderer(FrameKind kind, CefRefPtr<CefProcessMessage> message) {
    CefRefPtr<BrowserImpl> self(this);
    PostUi([self, kind, message] { self->OnRendererFrame(kind, message); });
  }

 private:
  bool IsClosing() {
    std::lock_guard<std::mutex> guard(lock_);
    return closing_;
  }

  static bool PostUi(std::function<void()> work) {
    std::shared_ptr<TaskRunner> ui = Runner(TID_UI);
    return ui && ui->Post(CefCreateClosureTask(std::move(work)));
  }

  // Writes go through the IO thread so that they follow the renderer's start-up
  // list and each other in order.
  bool PostWrite(FrameKind kind, CefRefPtr<CefProcessMessage> message) {
    std::shared_ptr<TaskRunner> io = Runner(TID_IO);
    int renderer = renderer_;
    return io && renderer >= 0 && io->Post(CefCreateClosureTask([renderer, kind, message] {
      SendToRenderer(renderer, kind, *message);
    }));
  }

  void OnRendererFrame(FrameKind kind, CefRefPtr<CefProcessMessage> message) {
    CefRefPtr<CefClient> client = GetClient();
    if (!client || IsClosing()) return;
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (kind == FrameKind::kMessage) {
      client->OnProcessMessageReceived(this, PID_RENDERER, message);
    } else if (message->GetName() == CefString("loaded") && args->GetSize() >= 3) {
      CefRefPtr<CefFrame> frame = GetFrame(args->GetInt(0));
      CefRefPtr<CefLoadHandler> load = client->GetLoadHandler();
      if (!frame || !load) return;
      load->OnLoadStart(this, frame);
      load->OnLoadEnd(this, frame, args->GetInt(2));
    }
  }

  void Closed() {
    CefRefPtr<CefClient> client;
    {
      std::lock_guard<std::mutex> guard(lock_);
      client = std::move(client_);
      client_ = nullptr;
    }
    if (CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr)
      life->OnBeforeClose(this);
    ForgetBrowser(id_);
  }

  friend class FrameImpl;
  static void ForgetBrowser(int id);

  const int id_;
  const int renderer_;
  std::mutex lock_;
  CefRefPtr<CefClient> client_;
  HWND window_;
  CefRefPtr<FrameImpl> main_;
  bool closing_ = false;
  bool focused_ = false;
};

struct BrowserTable {
  std::mutex lock;
  int lastBrowserId = 0;
  int64_t lastFrameId = 0;
  std::vector<CefRefPtr<BrowserImpl>> browsers;
};

BrowserTable& Browsers() {
  static BrowserTable* table = new BrowserTable;
  return *table;
}

void BrowserImpl::ForgetBrowser(int id) {
  BrowserTable& t = Browsers();
  CefRefPtr<BrowserImpl> gone;  // released outside the lock
  std::lock_guard<std::mutex> guard(t.lock);
  for (auto it = t.browsers.begin(); it != t.browsers.end(); ++it) {
    if ((*it)->id_ != id) continue;
    gone = *it;
    t.browsers.erase(it);
    break;
  }
}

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
    if (!io || !io->Post(CefCreateClosureTask([self, renderer] {
          StopRenderer(renderer);
          PostUi([self] { self->Closed(); });
        })))
      self->Closed();
  });
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
  return browser_;
}

void FrameImpl::LoadURL(const CefString& url) {
  CefRefPtr<BrowserImpl> browser(browser_);
  CefRefPtr<FrameImpl> self(this);
  BrowserImpl::PostUi([browser, self, url] { browser->Navigate(self, url); });
}

}  // namespace

void ForgetBrowsers() {
  BrowserTable& t = Browsers();
  std::vector<CefRefPtr<BrowserImpl>> gone;
  std::lock_guard<std::mutex> guard(t.lock);
  gone.swap(t.browsers);
}

}  // namespace cefimpl

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings&,
                                   CefRefPtr<CefRequestContext>) {
  using namespace cefimpl;
  std::shared_ptr<TaskRunner> ui = Runner(TID_UI);
  if (!ui || !client) return false;
  HWND window = windowInfo.parent_window;
  return ui->Post(CefCreateClosureTask([client, url, window] {
    int renderer = StartRenderer();
    CefRefPtr<BrowserImpl> browser;
    {
      BrowserTable& t = Browsers();
      std::lock_guard<std::mutex> guard(t.lock);
      browser = new BrowserImpl(++t.lastBrowserId, renderer, client, window, ++t.lastFrameId, url);
      t.browsers.push_back(browser);
    }
    if (renderer >= 0) {
      SetRendererSink(renderer, [browser](FrameKind kind, CefRefPtr<CefProcessMessage> m) {
        browser->FromRenderer(kind, m);
      });
    }
    browser->Start();
    browser->Navigate(static_cast<FrameImpl*>(browser->GetMainFrame().get()), url);
  }));
}
