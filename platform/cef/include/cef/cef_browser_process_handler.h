// Process-level callbacks of the browser process.
#pragma once

#include <cef/cef_command_line.h>
#include <cef/cef_print_handler.h>
#include <cef/cef_values.h>

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // UI thread, once the framework is up.
  virtual void OnContextInitialized() {}
  // Before a child process starts; the command line may still be changed.
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {
    (void)commandLine;
  }
  // IO thread, once per renderer: what is added to extraInfo arrives in that
  // renderer's OnRenderThreadCreated.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) { (void)extraInfo; }
  virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
};
