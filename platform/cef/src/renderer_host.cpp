/*
 * Launches renderer processes and exchanges frames with each over one half of a socket pair.
 * StartRenderer spawns the child with the other half as its channel, starts a reader thread,
 * enters the process in a table and posts the startup frame to the IO thread; the id it returns is
 * the table index that the other calls take. The reader passes decoded messages to the renderer's
 * sink, or keeps them while there is none, until the channel ends. Stop and the reader settle
 * through flags under the process's lock which of them waits for the child. Renderers must be
 * stopped before ForgetRenderers empties the table.
 */
#include <cef/cef_app.h>
#include <cef/cef_request_handler.h>

#define KEL_CEF_TESTING
#include <cef/test/cef_test_harness.h>

#include "channel_p.h"
#include "threads_p.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace cefimpl {
namespace {

// The fd number the renderer finds its channel on.
constexpr int kChildChannelFd = 3;

struct RendererProcess {
  pid_t pid = -1;
  int fd = -1;
  // Goes with fd into WriteFrame: the startup frame written on the IO thread and messages from
  // other callers share one stream.
  std::mutex writeLock;
  std::thread reader;
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool ended = false;
  std::vector<std::string> startupList;
  // Filled just while no sink is set; a message that a sink took is not kept here as well.
  std::vector<CefRefPtr<CefProcessMessage>> received;
  RendererSink sink;
  RendererEndSink endSink;
  bool stopping = false;  // under lock: Stop closed the channel
  bool reaped = false;    // under lock: the reader waited for the exit already
  int waitStatus = 0;
  std::mutex stopLock;  // one stop at a time: a closing browser and shutdown may meet
  // Stays -1 until Stop has reaped the process.
  int exitCode = -1;
};

struct RendererTable {
  std::mutex lock;
  std::vector<std::shared_ptr<RendererProcess>> renderers;
};

// Allocated once and not freed, so the table stays usable while static destructors run.
RendererTable& Table() {
  static RendererTable* table = new RendererTable;
  return *table;
}

// The shared pointer keeps the process record alive for the caller even if ForgetRenderers clears
// the table meanwhile. A negative id, such as the -1 of a failed start, gives null.
std::shared_ptr<RendererProcess> Find(int id) {
  RendererTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (id < 0 || static_cast<size_t>(id) >= t.renderers.size()) return nullptr;
  return t.renderers[static_cast<size_t>(id)];
}

void ReadFromRenderer(std::shared_ptr<RendererProcess> r) {
  FrameKind kind;
  std::string payload;
  while (ReadFrame(r->fd, &kind, &payload) == ReadResult::kFrame) {
    int64_t frameId = -1;
    CefRefPtr<CefProcessMessage> message;
    if (kind == FrameKind::kMessage || kind == FrameKind::kControl)
      message = DecodeMessage(payload);
    else if (kind == FrameKind::kFrameMessage)
      message = DecodeFrameMessage(payload, &frameId);
    if (message) {
      // The sink is copied under the lock but called outside it, so it may itself call
      // SetRendererSink or SetRendererEndSink, which take the same lock.
      RendererSink sink;
      {
        std::lock_guard<std::mutex> guard(r->lock);
        sink = r->sink;
      }
      if (sink) {
        sink(kind, frameId, message);
        continue;
      }
    }
    std::lock_guard<std::mutex> guard(r->lock);
    if (kind == FrameKind::kStartupDone) {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      size_t pos = 0;
      if (DecodeList(payload, &pos, list.get())) {
        for (size_t i = 0; i < list->GetSize(); ++i)
          r->startupList.push_back(list->GetString(i).ToString());
      }
      r->started = true;
    } else if (message && kind != FrameKind::kControl) {
      // Without a sink, control messages are dropped here; plain and frame messages wait in
      // received.
      r->received.push_back(message);
    }
    r->changed.notify_all();
  }
  RendererEndSink endSink;
  {
    std::lock_guard<std::mutex> guard(r->lock);
    // Wakes those waiting for a startup or a message count that can no longer come.
    r->ended = true;
    r->changed.notify_all();
    // When Stop closed the channel, or nobody set an end sink, the reader returns without reaping
    // and leaves that to Stop.
    if (!r->stopping) endSink = r->endSink;
  }
  if (!endSink) return;
  // Nobody asked it to go: it crashed or was killed. The channel closed as it died.
  int status = 0;
  while (waitpid(r->pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> guard(r->lock);
    r->reaped = true;
    r->waitStatus = status;
  }
  // SIGKILL counts as killed and another signal, such as SIGSEGV, as a crash. A plain exit is
  // abnormal termination whatever its code, even 0, because Stop did not ask for it.
  endSink(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? TS_PROCESS_WAS_KILLED
          : WIFSIGNALED(status)                              ? TS_PROCESS_CRASHED
                                                             : TS_ABNORMAL_TERMINATION);
}

std::vector<std::string> ChildArgv(CefRefPtr<CefCommandLine> line) {
  std::vector<CefString> argv;
  line->GetArgv(argv);
  std::vector<std::string> out;
  for (const CefString& a : argv) out.push_back(a.ToString());
  return out;
}

pid_t Spawn(const std::vector<std::string>& args, int childFd) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which therefore must stay unchanged until
  // posix_spawn returns.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy that dup2 makes has no close-on-exec flag, so it survives the exec: descriptor 12,
  // say, becomes 3 in the child, while 12 itself closes.
  posix_spawn_file_actions_adddup2(&actions, childFd, kChildChannelFd);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a usable path. It returns
  // the error number itself instead of setting errno.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Ends a renderer: closes its channel, joins its reader, reaps it.
void Stop(RendererProcess& r);

// Follows the shell's convention: exit code 2 stays 2, and death by signal 9 becomes 128 + 9 =
// 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int StartRenderer() {
  CefRefPtr<CefApp> app = BrowserApp();
  CefSettings settings = CefGetActiveSettings();
  std::shared_ptr<TaskRunner> io = Runner(TID_IO);
  if (!io || settings.browser_subprocess_path.empty()) return -1;

  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->SetProgram(settings.browser_subprocess_path);
  line->AppendSwitchWithValue("type", "renderer");
  line->AppendSwitchWithValue("renderer-channel", std::to_string(kChildChannelFd));
  CefRefPtr<CefBrowserProcessHandler> handler = app ? app->GetBrowserProcessHandler() : nullptr;
  // The handler may still change the command line here; ChildArgv reads it afterwards.
  if (handler) handler->OnBeforeChildProcessLaunch(line);

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  // dup2 onto the same number would keep close-on-exec; move it out of the way.
  int childFd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  close(fds[1]);
  auto r = std::make_shared<RendererProcess>();
  r->fd = fds[0];
  r->pid = childFd >= 0 ? Spawn(ChildArgv(line), childFd) : -1;
  // The parent must not keep the child's end open: the reader sees the end of the channel only
  // once no process holds that end any more.
  if (childFd >= 0) close(childFd);
  if (r->pid < 0) {
    close(r->fd);
    return -1;
  }
  try {
    r->reader = std::thread(ReadFromRenderer, r);
  } catch (const std::system_error&) {
    // Without its reader the renderer is of no use: it ends (its channel closes) and the
    // launch fails.
    Stop(*r);
    return -1;
  }
  int id;
  {
    RendererTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Ids are positions in the table. Stopped renderers keep their entry, so an id is not given
    // out again until ForgetRenderers clears the table.
    id = static_cast<int>(t.renderers.size());
    t.renderers.push_back(r);
  }
  // The task holds its own reference to r, so the record outlives the table entry if need be. The
  // handler fills extraInfo on the IO thread, and the renderer gets it as its startup list.
  io->Post(CefCreateClosureTask([r, handler] {
    CefRefPtr<CefListValue> extraInfo = CefListValue::Create();
    if (handler) handler->OnRenderProcessThreadCreated(extraInfo);
    WriteFrame(r->fd, r->writeLock, FrameKind::kStartup, EncodeList(*extraInfo));
  }));
  return id;
}

namespace {

// The order matters. The stopping flag is set before the shutdown, so a reader woken by it leaves
// the reaping to this call. The shutdown ends a blocked read, which makes the join possible, and
// the descriptor is closed only after the join, so the reader cannot read from a reused number. A
// second call finds pid at -1 and returns.
void Stop(RendererProcess& r) {
  std::lock_guard<std::mutex> stopping(r.stopLock);
  if (r.pid < 0) return;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.stopping = true;
  }
  // Closing our end is the renderer's signal to finish.
  shutdown(r.fd, SHUT_RDWR);
  // The reader has seen the end once it is joined; it may have reaped the process.
  if (r.reader.joinable()) r.reader.join();
  int status = 0;
  bool reaped;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    reaped = r.reaped;
    status = r.waitStatus;
  }
  // If the reader has already reaped the child, its saved status is used; waiting again for that
  // pid would fail. An interrupted wait is repeated.
  while (!reaped && waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(r.fd);
  std::lock_guard<std::mutex> guard(r.lock);
  r.exitCode = ExitCodeOf(status);
  r.pid = -1;
  r.fd = -1;
  r.sink = nullptr;
  r.endSink = nullptr;
}

}  // namespace

void SetRendererSink(int renderer, RendererSink sink) {
  if (auto r = Find(renderer)) {
    std::lock_guard<std::mutex> guard(r->lock);
    r->sink = std::move(sink);
  }
}

void SetRendererEndSink(int renderer, RendererEndSink sink) {
  if (auto r = Find(renderer)) {
    std::lock_guard<std::mutex> guard(r->lock);
    r->endSink = std::move(sink);
  }
}

bool SendToRenderer(int renderer, FrameKind kind, const CefProcessMessage& message) {
  auto r = Find(renderer);
  if (!r || r->fd < 0) return false;
  return WriteFrame(r->fd, r->writeLock, kind, EncodeMessage(message));
}

void StopRenderer(int renderer) {
  if (auto r = Find(renderer)) Stop(*r);
}

void StopRenderers() {
  std::vector<std::shared_ptr<RendererProcess>> all;
  {
    RendererTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Stopping works on a copy, without the table lock: Stop joins the reader, and a sink running
    // on that reader may need the table lock through Find.
    all = t.renderers;
  }
  for (auto& r : all) Stop(*r);
}

// Call this after StopRenderers: destroying a record whose reader thread is still joinable would
// end the program through std::terminate.
void ForgetRenderers() {
  RendererTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.renderers.clear();
}

}  // namespace cefimpl

int CefStartRendererForTests() {
  int id = cefimpl::StartRenderer();
  auto r = cefimpl::Find(id);
  if (!r) return -1;
  std::unique_lock<std::mutex> lock(r->lock);
  // Ended is part of the condition so that a renderer that dies before answering does not block
  // the caller for good; the result is then -1.
  r->changed.wait(lock, [&] { return r->started || r->ended; });
  return r->started ? id : -1;
}

std::vector<std::string> CefRendererStartupListForTests(int renderer) {
  auto r = cefimpl::Find(renderer);
  if (!r) return {};
  std::lock_guard<std::mutex> guard(r->lock);
  return r->startupList;
}

bool CefSendToRendererForTests(int renderer, CefRefPtr<CefProcessMessage> message) {
  auto r = cefimpl::Find(renderer);
  if (!r || !message || r->fd < 0) return false;
  return cefimpl::WriteFrame(r->fd, r->writeLock, cefimpl::FrameKind::kMessage,
                             cefimpl::EncodeMessage(*message));
}

std::vector<CefRefPtr<CefProcessMessage>> CefMessagesFromRendererForTests(int renderer,
                                                                          size_t count) {
  auto r = cefimpl::Find(renderer);
  if (!r) return {};
  std::unique_lock<std::mutex> lock(r->lock);
  // Returns early with fewer than count messages if the renderer ends first, and may return more
  // than count. Messages are copied out, not consumed, so a later call counts them again.
  r->changed.wait(lock, [&] { return r->received.size() >= count || r->ended; });
  return r->received;
}

int CefRendererExitCodeForTests(int renderer) {
  auto r = cefimpl::Find(renderer);
  if (!r) return -1;
  std::lock_guard<std::mutex> guard(r->lock);
  return r->exitCode;
}
