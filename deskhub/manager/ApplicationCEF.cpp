/*
 * Runs and ends the browser framework once it has been started, and holds the helpers that split
 * arguments, set environment variables and read cloud provider configs. The loops, context and app
 * live in m_pInternal, which Close deletes. RunMessageLoop raises m_bRunning around the loop, and
 * ExitMessageLoop or Close makes that loop quit. A Close during the run does no more than that, so
 * a further Close is needed to tear down.
 */
#include <deskhub/ApplicationCEF.h>

#include <deskhub/ApplicationManager.h>
#include <deskhub/DpiChecker.h>

#include "ApplicationCEF_p.h"
#include "host/KelClientApps.h"
#include "bridge/JsonText.h"
#include "ApplicationManager_p.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/StringUtils.h>

#include <win/processenv.h>

#include <cstdio>

// Splits at the first '=', so "--a=b=c" gives "--a" and "b=c". Without '=' the value is empty, the
// same as for "--a=".
std::pair<std::string, std::string> SplitArgument(const std::string& argument) {
  size_t eq = argument.find('=');
  if (eq == std::string::npos) return {argument, std::string()};
  return {argument.substr(0, eq), argument.substr(eq + 1)};
}

namespace {

// The environment holds C strings: a NUL would cut the name or the value short.
bool RefusedForTheEnvironment(const std::string& name, const std::string& value) {
  if (name.find('\0') == std::string::npos && value.find('\0') == std::string::npos)
    return false;
  std::fprintf(stderr,
               "deskhub: the environment variable \"%s\" is not set: its name or value holds "
               "a NUL, which the environment cannot carry.\n",
               name.c_str());
  return true;
}

}  // namespace

bool SetEnvironmentVariableUtf8(const std::string& name, const std::string& value) {
  if (RefusedForTheEnvironment(name, value)) return false;
  std::wstring n = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(name);
  std::wstring v = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(value);
  return SetEnvironmentVariableW(n.c_str(), v.c_str()) != FALSE;
}

bool SetEnvironmentVariableUtf8(const std::string& name, const std::wstring& value) {
  // Converted by its length, so that a NUL in it is refused rather than cut at.
  return SetEnvironmentVariableUtf8(name, NSFile::CUtf8Converter::GetUtf8StringFromUnicode2(
                                              value.c_str(), static_cast<long>(value.size())));
}

// Appends one entry for each subfolder with a readable config.json and skips the others; a missing
// folder leaves the list as it was. An empty "id" falls back to "provider", and an entry is added
// even if both are empty.
void ReadProviderConfigs(const std::wstring& folder, std::vector<CExternalCloudInfo>& list) {
  if (!NSDirectory::Exists(folder)) return;
  for (const std::wstring& sub : NSDirectory::GetDirectories(folder)) {
    std::string config;
    if (!NSFile::CFileBinary::ReadAllTextUtf8A(sub + L"/config.json", config)) continue;
    CExternalCloudInfo info;
    info.id = GetJsonStringValueW(config, "id");
    if (info.id.empty()) info.id = GetJsonStringValueW(config, "provider");
    info.name = GetJsonStringValueW(config, "name");
    info.editorPage = GetJsonStringValueW(config, "editorPage");
    std::string crypto = GetJsonStringValue(config, "cryptoSupport");
    info.cryptoSupport = crypto == "true" || crypto == "1";
    list.push_back(info);
  }
}

CApplicationCEF::CApplicationCEF() : m_pInternal(new CApplicationCEF_Private()) {}

CApplicationCEF::~CApplicationCEF() {
  Close();
}

// Init_CEF stores the result of CefExecuteProcess here: -1 in the browser process, and an exit
// code of 0 or above in a subprocess whose work is over.
bool CApplicationCEF::IsChromiumSubprocess() {
  return m_pInternal && m_pInternal->m_nSubprocessExitCode >= 0;
}

void CApplicationCEF::Prepare(int, char*[]) {}

int CApplicationCEF::RunMessageLoop(bool& isRunned) {
  isRunned = true;
  if (!m_pInternal || !m_pInternal->m_loop) return -1;  // an external loop pumps itself
  m_pInternal->m_bRunning = true;
  const int exitCode = m_pInternal->m_loop->RunLoop();
  m_pInternal->m_bRunning = false;
  return exitCode;
}

// The exchange reads and clears the running flag in one step. If RunMessageLoop was not active,
// the exit goes to the host's loop, when there is one. The result is true in every case, also
// after Close.
bool CApplicationCEF::ExitMessageLoop() {
  if (!m_pInternal) return true;
  // The quit also waits for a later RunMessageLoop, which then ends at once.
  if (m_pInternal->m_loop) m_pInternal->m_loop->QuitLoop();
  // A host running its own loop in place of the core's hears the end there.
  if (!m_pInternal->m_bRunning.exchange(false) && m_pInternal->m_pHostLoop)
    m_pInternal->m_pHostLoop->Exit();
  return true;
}

// One round of CEF's work, for a host that pumps its own loop. CEF expects it on the thread that
// initialized it, and not together with its multi-threaded message loop.
void CApplicationCEF::DoMessageLoopEvent() {
  CefDoMessageLoopWork();
}

// While the loop runs, this asks it to quit and returns, because RunMessageLoop still uses
// m_pInternal after RunLoop comes back.
void CApplicationCEF::Close() {
  if (!m_pInternal) return;
  if (m_pInternal->m_bRunning) {
    if (m_pInternal->m_loop) m_pInternal->m_loop->QuitLoop();
    m_pInternal->m_bRunning = false;
    return;
  }
  // The framework stops while its loops, context and app still exist; they are released after it.
  // The null pointer at the end makes a repeated Close, such as the destructor's, do nothing.
  if (m_pInternal->m_context) m_pInternal->m_context->StopFramework();
  m_pInternal->m_loop.reset();
  m_pInternal->m_pHostLoop.reset();
  m_pInternal->m_context.reset();
  m_pInternal->m_app = nullptr;
  delete m_pInternal;
  m_pInternal = nullptr;
}
