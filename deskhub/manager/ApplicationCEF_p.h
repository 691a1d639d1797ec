// Not part of the interface: the browser host's private record and the start-up
// helpers that tests reach.
#pragma once

#include <deskhub/ApplicationCEF.h>

#include "bridge/ClientApp.h"
#include "host/MainContext.h"
#include "host/MainMessageLoop.h"
#include "ExternalCloudInfo.h"

#include <memory>
#include <string>
#include <vector>

class CApplicationCEF_Private {
 public:
  CefRefPtr<client::ClientApp> m_app;
  std::unique_ptr<client::MainContextImpl> m_context;
  bool m_bRunning = false;
  std::unique_ptr<client::MainMessageLoop> m_loop;
  CKelApplicationManager* m_pManager = nullptr;
  int m_nSubprocessExitCode = -1;
};

// UTF-8 name and value into the process environment; failures are ignored.
void SetEnvironmentVariableUtf8(const std::string& name, const std::string& value);
void SetEnvironmentVariableUtf8(const std::string& name, const std::wstring& value);

// One record per subfolder of the providers folder with a readable "config.json".
void ReadProviderConfigs(const std::wstring& folder, std::vector<CExternalCloudInfo>& list);

// Splits a start-up argument at its first '=': key and value (empty without '=').
std::pair<std::string, std::string> SplitArgument(const std::string& argument);
