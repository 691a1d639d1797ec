// The framework's process entry points: the application object each process hands
// over, the browser settings, and start-up, message loop and shutdown.
#pragma once

#include <cef/cef_browser_process_handler.h>
#include <cef/cef_command_line.h>
#include <cef/cef_render_process_handler.h>
#include <cef/cef_resource_bundle_handler.h>
#include <cef/cef_scheme.h>
#include <cef/cef_task.h>

#include <win/windef.h>

// The process's application object; the framework keeps a reference while it runs.
class CefApp : public virtual CefBaseRefCounted {
 public:
  // Main thread of every process, before the framework reads its command line.
  // processType is empty in the browser process.
  virtual void OnBeforeCommandLineProcessing(const CefString& processType,
                                             CefRefPtr<CefCommandLine> commandLine) {
    (void)processType, (void)commandLine;
  }
  // Main thread of every process during start-up.
  virtual void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) { (void)registrar; }
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Arguments of the process: the executable's module instance.
class CefMainArgs {
 public:
  CefMainArgs() = default;
  explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
  HINSTANCE instance = nullptr;
};

enum cef_log_severity_t {
  LOGSEVERITY_DEFAULT = 0,
  LOGSEVERITY_VERBOSE = 1,
  LOGSEVERITY_INFO = 2,
  LOGSEVERITY_WARNING = 3,
  LOGSEVERITY_ERROR = 4,
  LOGSEVERITY_DISABLE = 99,
};

// Browser settings; zero and empty mean the framework's default.
struct CefSettings {
  size_t size = sizeof(CefSettings);
  int no_sandbox = 0;
  CefString browser_subprocess_path;
  int multi_threaded_message_loop = 0;
  int windowless_rendering_enabled = 0;
  CefString cache_path;
  CefString user_data_path;
  int persist_session_cookies = 0;
  CefString log_file;
  int log_severity = LOGSEVERITY_DEFAULT;
  cef_color_t background_color = 0;
};

// In a child process (a "type" switch on the process command line) this runs that
// process to its end and answers its exit code (0 or more); in the browser process
// it answers -1 at once. A renderer calls the app's render-process handler and
// answers 0 when the browser closes its channel, 1 when it has no channel and 2
// when the channel carried something it cannot read.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windowsSandboxInfo);

// Starts the browser process's framework: its UI (own thread with
// multi_threaded_message_loop, else the calling thread), IO and FILE threads.
// False when it is already up, or when its threads cannot be made (nothing is then
// started). Calls the app's command-line and scheme hooks on
// the calling thread, then OnContextInitialized on the UI thread.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windowsSandboxInfo);
// Ends every renderer (closing its channel and waiting for its exit), then the
// threads. Call on the thread that called CefInitialize.
void CefShutdown();
// A menu or dialog loop of the system starts (true) or ends (false).
void CefSetOSModalLoop(bool osModalLoop);

// Without multi_threaded_message_loop: runs UI tasks on the calling (UI) thread
// until CefQuitMessageLoop; one pass of pending tasks for CefDoMessageLoopWork.
void CefRunMessageLoop();
void CefQuitMessageLoop();
void CefDoMessageLoopWork();

// The process is already DPI-aware on this platform; kept for callers.
void CefEnableHighDPISupport();

// The settings the framework was started with (default settings when not up).
CefSettings CefGetActiveSettings();
