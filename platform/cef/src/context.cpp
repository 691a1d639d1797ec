/*
 * Starts and stops the browser side of the framework and routes tasks to its UI, IO and FILE
 * threads. CefInitialize lets the application adjust its start-up, starts the runners, registers
 * them by thread id and only then marks the state as up; CefShutdown undoes this in a fixed order.
 * Posting and thread checks go through the runner registry, while the message loop calls use the
 * browser state. The two have separate locks, and neither is held while application code or a
 * runner is called.
 */
#include <cef/cef_app.h>

#include "downloads_p.h"
#include "cookie_store_p.h"
#include "threads_p.h"

#include <array>
#include <mutex>

namespace cefimpl {
namespace {

struct ThreadRegistry {
  std::mutex lock;
  std::array<std::shared_ptr<TaskRunner>, 4> runners;
};

ThreadRegistry& Threads() {
  static ThreadRegistry* registry = new ThreadRegistry;  // outlives static destructors
  return *registry;
}

struct BrowserState {
  std::mutex lock;
  bool up = false;
  bool ownUiThread = false;
  CefSettings settings;
  CefRefPtr<CefApp> app;
  std::shared_ptr<TaskRunner> ui, io, file;
};

BrowserState& Browser() {
  static BrowserState* state = new BrowserState;
  return *state;
}

}  // namespace

// The shared pointer keeps the runner alive for the caller even if CefShutdown clears the slot
// right after the lock is released. The cast turns a negative id into a huge one, so the range
// test covers both ends.
std::shared_ptr<TaskRunner> Runner(CefThreadId id) {
  ThreadRegistry& r = Threads();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<size_t>(id) < r.runners.size() ? r.runners[id] : nullptr;
}

// Unlike Runner, this does not check the range: the id must be a valid index into the array.
void SetRunner(CefThreadId id, std::shared_ptr<TaskRunner> runner) {
  ThreadRegistry& r = Threads();
  std::lock_guard<std::mutex> guard(r.lock);
  r.runners[id] = std::move(runner);
}

// Still answers while CefShutdown is stopping the threads, because the state stays up until its
// last step.
CefRefPtr<CefApp> BrowserApp() {
  BrowserState& b = Browser();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.up ? b.app : nullptr;
}

}  // namespace cefimpl

using cefimpl::Browser;

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure) {
  class ClosureTask : public CefTask {
   public:
    explicit ClosureTask(std::function<void()> f) : f_(std::move(f)) {}
    void Execute() override {
      if (f_) f_();
    }

   private:
    std::function<void()> f_;
  };
  return new ClosureTask(std::move(closure));
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  return CefPostDelayedTask(threadId, std::move(task), 0);
}

// False when no runner is registered for the thread, as before CefInitialize and after
// CefShutdown. Callers such as the cookie store's ScheduleWrite depend on that answer to fall
// back.
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delayMs) {
  std::shared_ptr<cefimpl::TaskRunner> runner = cefimpl::Runner(threadId);
  return runner && runner->Post(std::move(task), delayMs);
}

bool CefCurrentlyOn(CefThreadId threadId) {
  std::shared_ptr<cefimpl::TaskRunner> runner = cefimpl::Runner(threadId);
  return runner && runner->IsCurrent();
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void*) {
  auto& b = Browser();
  {
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.up) return false;
  }
  cefimpl::ForgetRenderers();
  // The global line is read-only, so the application is handed a copy it can edit.
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine()->Copy();
  if (application) {
    application->OnBeforeCommandLineProcessing(CefString(), commandLine);
    CefSchemeRegistrar registrar;
    application->OnRegisterCustomSchemes(&registrar);
  }
  auto ui = std::make_shared<cefimpl::TaskRunner>();
  auto io = std::make_shared<cefimpl::TaskRunner>();
  auto file = std::make_shared<cefimpl::TaskRunner>();
  bool ownUi = settings.multi_threaded_message_loop != 0;
  // Without its threads (a process or thread limit) the framework does not start.
  const bool threads = (!ownUi || ui->StartThread()) && io->StartThread() && file->StartThread();
  if (!threads) {
    // The && chain ends at the first failed start, so Stop also reaches runners that never started
    // a thread. Nothing has been registered yet, and a later CefInitialize can try again.
    for (const auto& runner : {ui, io, file}) runner->Stop();
    return false;
  }
  if (!ownUi) ui->RunPending();  // binds the runner to the calling thread
  cefimpl::SetRunner(TID_UI, ui);
  cefimpl::SetRunner(TID_IO, io);
  cefimpl::SetRunner(TID_FILE, file);
  {
    std::lock_guard<std::mutex> guard(b.lock);
    b.up = true;
    b.ownUiThread = ownUi;
    b.settings = settings;
    b.app = application;
    b.ui = ui;
    b.io = io;
    b.file = file;
  }
  CefRefPtr<CefBrowserProcessHandler> handler =
      application ? application->GetBrowserProcessHandler() : nullptr;
  // Posted after the state is published, so the handler finds BrowserApp() and the runners in
  // place.
  if (handler) ui->Post(CefCreateClosureTask([handler] { handler->OnContextInitialized(); }));
  return true;
}

void CefShutdown() {
  auto& b = Browser();
  std::shared_ptr<cefimpl::TaskRunner> ui, io, file;
  // Declared ahead of the last guard and so destroyed after it: the application's destructor may
  // call functions that take the same lock.
  CefRefPtr<CefApp> app;
  {
    std::lock_guard<std::mutex> guard(b.lock);
    if (!b.up) return;
    // Only copies leave the locked block. A task still running may call BrowserApp(), which needs
    // this lock, so it must be free while the threads stop.
    ui = b.ui, io = b.io, file = b.file;
  }
  cefimpl::StopRenderers();
  cefimpl::StopDownloads();
  // Threads stop in the order their work depends on each other: the UI posts to
  // IO and FILE, not the other way round.
  ui->Stop();
  io->Stop();
  file->Stop();
  // From here on posting fails, so a later cookie change schedules no write.
  cefimpl::SetRunner(TID_UI, nullptr);
  cefimpl::SetRunner(TID_IO, nullptr);
  cefimpl::SetRunner(TID_FILE, nullptr);
  // No thread changes a cookie any more: what waited for its write is kept now.
  cefimpl::CookieStore::WriteAllPending();
  cefimpl::ForgetBrowsers();  // after the threads: no task can reach one any more
  std::lock_guard<std::mutex> guard(b.lock);
  b.up = false;
  app = b.app;  // released after the lock
  b.app = nullptr;
  b.ui = b.io = b.file = nullptr;
  b.settings = CefSettings();
}

namespace {

// The UI runner when it is served by the host's thread, else null.
std::shared_ptr<cefimpl::TaskRunner> HostServedUiRunner() {
  auto& b = Browser();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.up && !b.ownUiThread ? b.ui : nullptr;
}

}  // namespace

// Does nothing when the framework is down or runs its own UI thread.
void CefRunMessageLoop() {
  if (auto ui = HostServedUiRunner()) ui->RunOnThisThread();
}

void CefQuitMessageLoop() {
  if (auto ui = HostServedUiRunner()) ui->Quit();
}

void CefDoMessageLoopWork() {
  auto ui = HostServedUiRunner();
  // UI tasks must run on the thread the runner was bound to in CefInitialize; calls from another
  // thread are ignored.
  if (ui && ui->IsCurrent()) ui->RunPending();
}

void CefEnableHighDPISupport() {}

CefSettings CefGetActiveSettings() {
  auto& b = Browser();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.settings;
}
