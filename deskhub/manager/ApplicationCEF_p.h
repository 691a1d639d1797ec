// Not part of the interface: the browser host's private record and the start-up
// helpers that tests reach.
//
// Threads: the host's main thread, except where a member says otherwise.
#pragma once

#include <deskhub/ApplicationCEF.h>
#include <deskhub/ExternalMessageLoop.h>

#include "bridge/ClientApp.h"
#include "host/MainContext.h"
#include "host/MainMessageLoop.h"
#include "ExternalCloudInfo.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CApplicationCEF_Private {
 public:
  CefRefPtr<client::ClientApp> m_app;
  std::unique_ptr<client::MainContextImpl> m_context;
  // Set and cleared on the main thread, cleared also by ExitMessageLoop on the browser's
  // UI thread.
  std::atomic<bool> m_bRunning{false};
  std::unique_ptr<client::MainMessageLoop> m_loop;
  // The loop a host offers (a Qt host's runs Qt's event loop on the main thread), asked
  // for once on the main thread at start-up; null when the host offers none. While the
  // core's own loop is not running, the end of the last window is told to this one.
  std::unique_ptr<IExternalMessageLoop> m_pHostLoop;
  CKelApplicationManager* m_pManager = nullptr;
  int m_nSubprocessExitCode = -1;
};

// UTF-8 name and value into the process environment (and so of the converter and every
// other program the core starts). A name or value holding a NUL is refused with a message on
// standard error, the variable left as it was; false then, or when the environment refused.
bool SetEnvironmentVariableUtf8(const std::string& name, const std::string& value);
bool SetEnvironmentVariableUtf8(const std::string& name, const std::wstring& value);

// One record per subfolder of the providers folder with a readable "config.json".
void ReadProviderConfigs(const std::wstring& folder, std::vector<CExternalCloudInfo>& list);

// Splits a start-up argument at its first '=': key and value (empty without '=').
std::pair<std::string, std::string> SplitArgument(const std::string& argument);
