/*
 * Runs a renderer process from CefExecuteProcess to its exit code. RunRenderer takes the channel
 * descriptor from the command line, makes the calling thread the renderer's main thread and starts
 * a reader that turns frames into tasks for it. Handlers and the served browser are thus reached
 * on the main thread alone. Outgoing messages go through the active channel, which is set before
 * the reader starts and withdrawn before the descriptor closes; without it the send functions
 * return false.
 */
#include <cef/cef_app.h>

#define KEL_CEF_TESTING
#include <cef/test/cef_test_harness.h>

#include "channel_p.h"
#include "renderer_page_p.h"
#include "threads_p.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace cefimpl {
namespace {

constexpr int kExitClosed = 0;
constexpr int kExitNoChannel = 1;
constexpr int kExitBrokenChannel = 2;
constexpr int kExitNoThread = 3;  // the channel's reader could not be made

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

// Takes the same lock that the send functions hold while writing, so clearing the channel waits
// for a write in progress, and no later send can use the old descriptor or mutex.
void SetActiveChannel(int fd, std::mutex* writeLock) {
  std::lock_guard<std::mutex> guard(ActiveChannel().lock);
  ActiveChannel().fd = fd;
  ActiveChannel().writeLock = writeLock;
}

int ChannelFd(CefRefPtr<CefCommandLine> line) {
  std::string text = line->GetSwitchValue("renderer-channel").ToString();
  // Digits only: "3" passes, while an empty value, "-1" or "3x" gives -1 and the process exits
  // with kExitNoChannel.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  int fd = std::atoi(text.c_str());
  int type = 0;
  socklen_t len = sizeof(type);
  // The first test fails for a number that is not open, the second for an open descriptor that is
  // not a socket.
  if (fcntl(fd, F_GETFD) < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return -1;
  return fd;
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
        // A frame that cannot be decoded ends the reading like a broken channel: the process exits
        // with kExitBrokenChannel once the tasks already posted have run.
        result = ReadResult::kBroken;
        break;
      }
      main->Post(CefCreateClosureTask([=] {
        if (handler) {
          handler->OnRenderThreadCreated(list);
          handler->OnWebKitInitialized();
        }
        // Sent after both handler calls, so the browser process learns of the startup only when
        // they have returned. The writeLock pointer leads to a local of RunRenderer, which is
        // still running while its main loop executes this task.
        WriteFrame(fd, *writeLock, FrameKind::kStartupDone, EncodeList(*list));
      }));
    } else if (kind == FrameKind::kMessage) {
      CefRefPtr<CefProcessMessage> message = DecodeMessage(payload);
      if (!message) {
        result = ReadResult::kBroken;
        break;
      }
      main->Post(CefCreateClosureTask([=] {
        CefRefPtr<PageBrowser> browser = ServedBrowser();
        if (handler) handler->OnProcessMessageReceived(browser.get(), PID_BROWSER, message);
      }));
    } else if (kind == FrameKind::kControl) {
      CefRefPtr<CefProcessMessage> message = DecodeMessage(payload);
      if (!message) {
        result = ReadResult::kBroken;
        break;
      }
      main->Post(CefCreateClosureTask([=] { OnBrowserControl(handler, message); }));
    }
  }
  int code = result == ReadResult::kClosed ? kExitClosed : kExitBrokenChannel;
  // Quit is posted, not called directly, so that it queues behind the frames read before the end.
  main->Post(CefCreateClosureTask([main, code] { main->Quit(code); }));
}

int RunRenderer(CefRefPtr<CefApp> app, CefRefPtr<CefCommandLine> line) {
  int fd = ChannelFd(line);
  if (fd < 0) return kExitNoChannel;
  auto main = std::make_shared<TaskRunner>();
  // Registered before the reader starts, so TID_RENDERER already resolves when the first frame's
  // task runs.
  SetRunner(TID_RENDERER, main);
  CefRefPtr<CefRenderProcessHandler> handler = app ? app->GetRenderProcessHandler() : nullptr;
  std::mutex writeLock;
  SetActiveChannel(fd, &writeLock);
  std::thread reader;
  try {
    reader = std::thread(ReadFromBrowser, fd, &writeLock, main, handler);
  } catch (const std::system_error&) {
    // The browser sees the renderer end and reports it.
    SetActiveChannel(-1, nullptr);
    close(fd);
    SetRunner(TID_RENDERER, nullptr);
    return kExitNoThread;
  }
  int code = main->RunOnThisThread();
  // The channel is still active here, so the handler can send last messages while it hears that
  // the browser is destroyed.
  EndServedBrowser(handler);
  SetActiveChannel(-1, nullptr);
  // Wakes a reader still blocked in a read. It has to be joined before the descriptor closes and
  // before writeLock, a local of this function, goes away.
  shutdown(fd, SHUT_RDWR);
  reader.join();
  close(fd);
  main->Stop();
  SetRunner(TID_RENDERER, nullptr);
  return code;
}

}  // namespace

bool SendControlToBrowser(const CefProcessMessage& message) {
  Channel& c = ActiveChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.fd < 0) return false;
  return WriteFrame(c.fd, *c.writeLock, FrameKind::kControl, EncodeMessage(message));
}

bool SendFrameMessageToBrowser(int64_t frameId, const CefProcessMessage& message) {
  Channel& c = ActiveChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.fd < 0) return false;
  return WriteFrame(c.fd, *c.writeLock, FrameKind::kFrameMessage,
                    EncodeFrameMessage(frameId, message));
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

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp> application, void*) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  // Without a type switch this is the browser process itself; -1 tells the caller to carry on with
  // its own startup.
  if (!global->HasSwitch("type")) return -1;
  // The application edits a copy, so the global command line stays as it was. The type was read
  // before the callback, so changing the switch there does not change which process runs.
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
