#include "SubprocessStart.h"

#include "KelClientApps.h"

#include <deskhub/DpiChecker.h>

#include <cef/cef_app.h>
#include <cef/cef_command_line.h>

#include <win/processenv.h>

CefRefPtr<client::ClientApp> CreateSubprocessApp(
    ClientProcessKind kind, const std::map<std::string, std::string>& parameters,
    bool forceUnitScale) {
  if (kind == ClientProcessKind_Renderer)
    return new CKelClientAppRenderer(parameters, forceUnitScale);
  return new CKelClientAppOther(parameters, forceUnitScale);
}

int RunCoreSubprocess() {
  Core_SetProcessDpiAwareness();
  CefEnableHighDPISupport();
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(GetCommandLineW());
  const ClientProcessKind kind = client::ClientApp::GetProcessKind(commandLine);
  if (kind == ClientProcessKind_Browser) return -1;
  // A subprocess adds no switches of its own (its command line is the browser
  // process's), so it needs neither the user's parameters nor the scale decision.
  CefRefPtr<client::ClientApp> app = CreateSubprocessApp(kind, {}, false);
  CefMainArgs mainArgs(GetModuleHandleW(nullptr));
  return CefExecuteProcess(mainArgs, app.get(), nullptr);
}
