// The start-up of the core's subprocesses (renderer, GPU, utility …): the client app
// of each kind and the run of the subprocess, which need neither the manager nor
// the views, so that the subprocess program links the host and the bridge only.
//
// Threads: the process's main thread, at start-up.
#pragma once

#include "bridge/ClientApp.h"

#include <map>
#include <string>

// The client app of a subprocess kind: the renderer's app for a renderer, the plain
// app for every other kind. forceUnitScale: the browser process's DPI decision.
CefRefPtr<client::ClientApp> CreateSubprocessApp(
    ClientProcessKind kind, const std::map<std::string, std::string>& parameters,
    bool forceUnitScale);

// Makes the process DPI aware and runs it as the subprocess its command line's
// "type" switch names, answering the subprocess's exit code; -1 without a "type"
// (a browser process, which only CApplicationCEF::Init_CEF starts).
int RunCoreSubprocess();
