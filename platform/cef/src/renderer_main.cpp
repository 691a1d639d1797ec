#include <cef/cef_app.h>

#define KEL_CEF_TESTING
#include <cef/test/cef_test_harness.h>

#include <cef/cef_page.h>

#include "channel_p.h"
#include "threads_p.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <thread>

namespace cefimpl {
namespace {

constexpr int kExitClosed = 0;
constexpr int kExitNoChannel = 1;
constexpr int kExitBrokenChannel = 2;

// The renderer's channel while it runs, for messages to the browser process.
struct Channel {
  std::mutex lock;
  int fd = -1;
  std::mutex* writeLock = nullptr;
};

Channel& ActiveChannel() {
  static Channel* channel = new Channel;
  return *channel;
}

void SetActiveChannel(int fd, std::mutex* writeLock) {
  std::lock_guard<std::mutex> guard(ActiveChannel().lock);
  ActiveChannel().fd = fd;
  ActiveChannel().writeLock = writeLock;
}

int ChannelFd(CefRefPtr<CefCommandLine> line) {
  std::string text = line->GetSwitchValue("renderer-channel").ToString();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  int fd = std::atoi(text.c_str());
  int type = 0;
  socklen_t len = sizeof(type);
  if (fcntl(fd, F_GETFD) < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return -1;
  return fd;
}

bool SendControlToBrowser(const CefProcessMessage& message) {
  Channel& c = ActiveChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.fd < 0) return false;
  return WriteFrame(c.fd, *c.writeLock, FrameKind::kControl, EncodeMessage(message));
}

// The browser this renderer serves (one per renderer process); main thread only.
CefRefPtr<CefPage>& ServedPage() {
  static CefRefPtr<CefPage>* page = new CefRefPtr<CefPage>;
  return *page;
}

bool SendFrameMessage(int64_t frameId, CefRefPtr<CefProcessMessage> message) {
  Channel& c = ActiveChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.fd < 0 || !message) return false;
  return WriteFrame(c.fd, *c.writeLock, FrameKind::kFrameMessage,
                    EncodeFrameMessage(frameId, *message));
}

CefRefPtr<CefPageFrame> ServedFrame(const CefString& idText) {
  int64_t id = 0;
  CefRefPtr<CefPage>& page = ServedPage();
  CefRefPtr<CefFrame> frame = page && ParseFrameId(idText, &id) ? page->GetFrame(id) : nullptr;
  return static_cast<CefPageFrame*>(frame.get());
}

void OnCreate(CefRefPtr<CefRenderProcessHandler> handler, CefRefPtr<CefListValue> args) {
  int64_t mainId = 0;
  CefRefPtr<CefPage>& page = ServedPage();
  if (page || args->GetSize() < 3 || !ParseFrameId(args->GetString(1), &mainId)) return;
  page = new CefPage(
      args->GetInt(0), handler, [](CefRefPtr<CefProcessMessage> m) { SendToBrowser(m); }, nullptr);
  page->SetFrameMessageSink(SendFrameMessage);
  page->AddFrame(mainId, CefString(), args->GetString(2), -1);
  if (handler) handler->OnBrowserCreated(page.get());
}

void OnEdit(CefRefPtr<CefPageFrame> frame, const CefString& command) {
  if (command == CefString("copy")) frame->Copy();
  if (command == CefString("cut")) frame->Cut();
  if (command == CefString("paste")) frame->Paste();
}

// Main thread: the browser process's word about its browser.
void OnControl(CefRefPtr<CefRenderProcessHandler> handler, CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const CefString name = message->GetName();
  if (name == CefString("create")) {
    OnCreate(handler, args);
  } else if (name == CefString("navigate") && args->GetSize() >= 2 && ServedPage()) {
    // Nothing is drawn: a navigation is done as soon as it is taken up.
    CefRefPtr<CefProcessMessage> loaded = CefProcessMessage::Create("loaded");
    loaded->GetArgumentList()->SetString(0, args->GetString(0));
    loaded->GetArgumentList()->SetString(1, args->GetString(1));
    loaded->GetArgumentList()->SetInt(2, 200);
    SendControlToBrowser(*loaded);
  } else if (name == CefString("execute") && args->GetSize() >= 4) {
    if (CefRefPtr<CefPageFrame> frame = ServedFrame(args->GetString(0)))
      frame->ExecuteJavaScript(args->GetString(1), args->GetString(2), args->GetInt(3));
  } else if (name == CefString("edit") && args->GetSize() >= 2) {
    if (CefRefPtr<CefPageFrame> frame = ServedFrame(args->GetString(0)))
      OnEdit(frame, args->GetString(1));
  }
}

// Reads the channel on its own thread and hands every frame to the renderer's
// main thread, in order; the end of the channel ends the main loop after them.
void ReadFromBrowser(int fd, std::mutex* writeLock, std::shared_ptr<TaskRunner> main,
                     CefRefPtr<CefRenderProcessHandler> handler) {
  FrameKind kind;
  std::string payload;
  ReadResult result;
  while ((result = ReadFrame(fd, &kind, &payload)) == ReadResult::kFrame) {
    if (kind == FrameKind::kStartup) {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      size_t pos = 0;
      if (!DecodeList(payload, &pos, list.get())) {
        result = ReadResult::kBroken;
        break;
      }
      main->Post(CefCreateClosureTask([=] {
        if (handler) {
          handler->OnRenderThreadCreated(list);
          handler->OnWebKitInitialized();
        }
        WriteFrame(fd, *writeLock, FrameKind::kStartupDone, EncodeList(*list));
      }));
    } else if (kind == FrameKind::kMessage) {
      CefRefPtr<CefProcessMessage> message = DecodeMessage(payload);
      if (!message) {
        result = ReadResult::kBroken;
        break;
      }
      main->Post(CefCreateClosureTask([=] {
        if (handler) handler->OnProcessMessageReceived(ServedPage().get(), PID_BROWSER, message);
      }));
    } else if (kind == FrameKind::kControl) {
      CefRefPtr<CefProcessMessage> message = DecodeMessage(payload);
      if (!message) {
        result = ReadResult::kBroken;
        break;
      }
      main->Post(CefCreateClosureTask([=] { OnControl(handler, message); }));
    }
  }
  int code = result == ReadResult::kClosed ? kExitClosed : kExitBrokenChannel;
  main->Post(CefCreateClosureTask([main, code] { main->Quit(code); }));
}

int RunRenderer(CefRefPtr<CefApp> app, CefRefPtr<CefCommandLine> line) {
  int fd = ChannelFd(line);
  if (fd < 0) return kExitNoChannel;
  auto main = std::make_shared<TaskRunner>();
  SetRunner(TID_RENDERER, main);
  CefRefPtr<CefRenderProcessHandler> handler = app ? app->GetRenderProcessHandler() : nullptr;
  std::mutex writeLock;
  SetActiveChannel(fd, &writeLock);
  std::thread reader(ReadFromBrowser, fd, &writeLock, main, handler);
  int code = main->RunOnThisThread();
  if (CefRefPtr<CefPage> page = ServedPage()) {
    if (handler) handler->OnBrowserDestroyed(page.get());
    ServedPage() = nullptr;
  }
  SetActiveChannel(-1, nullptr);
  shutdown(fd, SHUT_RDWR);
  reader.join();
  close(fd);
  main->Stop();
  SetRunner(TID_RENDERER, nullptr);
  return code;
}

}  // namespace

CefRefPtr<CefFrame> CreateSubFrame(CefRefPtr<CefFrame> parent, const CefString& name,
                                   const CefString& url) {
  static int64_t lastSubFrame = 0;
  CefRefPtr<CefPage>& page = ServedPage();
  if (!page || !parent || !page->GetFrame(parent->GetIdentifier())) return nullptr;
  // Sub-frame ids carry the browser id in their high half: unique in the process.
  int64_t id = (static_cast<int64_t>(page->GetIdentifier()) << 32) | ++lastSubFrame;
  CefRefPtr<CefPageFrame> frame = page->AddFrame(id, name, url, parent->GetIdentifier());
  if (!frame) return nullptr;
  CefRefPtr<CefProcessMessage> created = CefProcessMessage::Create("frame_created");
  CefRefPtr<CefListValue> args = created->GetArgumentList();
  args->SetString(0, FrameIdText(id));
  args->SetString(1, FrameIdText(parent->GetIdentifier()));
  args->SetString(2, name);
  args->SetString(3, url);
  SendControlToBrowser(*created);
  return frame.get();
}

bool SendToBrowser(CefRefPtr<CefProcessMessage> message) {
  Channel& c = ActiveChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.fd < 0 || !message) return false;
  return WriteFrame(c.fd, *c.writeLock, FrameKind::kMessage, EncodeMessage(*message));
}

}  // namespace cefimpl

bool CefSendToBrowserForTests(CefRefPtr<CefProcessMessage> message) {
  return cefimpl::SendToBrowser(message);
}

CefRefPtr<CefFrame> CefCreateSubFrameForTests(CefRefPtr<CefFrame> parent, const CefString& name,
                                              const CefString& url) {
  return cefimpl::CreateSubFrame(parent, name, url);
}

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp> application, void*) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  if (!global->HasSwitch("type")) return -1;
  CefRefPtr<CefCommandLine> line = global->Copy();
  CefString type = line->GetSwitchValue("type");
  if (application) {
    application->OnBeforeCommandLineProcessing(type, line);
    CefSchemeRegistrar registrar;
    application->OnRegisterCustomSchemes(&registrar);
  }
  // GPU and utility processes have no work on this platform.
  if (type != CefString("renderer")) return 0;
  return cefimpl::RunRenderer(application, line);
}
