/*
 * Runs one script request on its own thread and reports the result as an error code, 0 for
 * success. ThreadProc either polls the manager or downloads, then calls back, and only then marks
 * the loader finished. Both kinds of work watch IsRunned, so a stop ends them early.
 */
#include "ScriptLoader.h"

#include "ApplicationManager_p.h"
#include "views/LocalScriptResources_p.h"
#include "views/ViewUrl.h"

#include <netreach/FileDownloader.h>

#include <tessel/File.h>

#include <cstdio>

namespace {

const int kPollMilliseconds = 10;

}  // namespace

std::wstring NormalizeFileUrl(const std::wstring& address) {
  return NSViewUrl::Normalize(address, NSViewUrl::LoneParent::Stop);
}

CCefScriptLoader::CCefScriptLoader(CKelApplicationManager_Private* manager,
                                   ICefScriptLoaderCallback* callback, const std::wstring& address,
                                   const std::wstring& destination)
    : m_pManager(manager), m_pCallback(callback), m_sAddress(address), m_sDestination(destination) {}

// The thread has to end here, while the strings and pointers it uses still exist; the base
// destructor runs after they are gone.
CCefScriptLoader::~CCefScriptLoader() {
  Stop();
}

bool CCefScriptLoader::IsFontList() const {
  return NSLocalScripts::IsFontListUrl(m_sAddress);
}

int CCefScriptLoader::ThreadProc() {
  const int error = IsFontList() ? WaitForFonts() : Download();
  m_pCallback->OnScriptLoaded(this, error);
  // Set after the callback, because RequestScript may collect and destroy a loader once this is
  // true.
  m_bFinished = true;
  return error;
}

int CCefScriptLoader::WaitForFonts() {
  // Ends when the check has run, with fonts or without (stopped at shutdown).
  while (IsRunned() && !m_pManager->IsFontsReady() && !m_pManager->IsFontsCheckOver())
    NSThreads::Sleep(kPollMilliseconds);
  return m_pManager->IsFontsReady() ? 0 : 1;
}

int CCefScriptLoader::Download() {
  const std::string url = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(m_sAddress);
  NSNetwork::CDownloadOptions options = NSNetwork::UnchosenDownloadOptions();
  options.keepGoing = [this] { return IsRunned(); };
  const NSNetwork::CDownloadOutcome outcome = NSNetwork::DownloadFile(url, m_sDestination, options);
  if (outcome.result == NSNetwork::EDownloadResult::Done) return 0;
  std::fprintf(stderr, "script fetch failed: %s (%s)\n", url.c_str(), outcome.message.c_str());
  // The added 1 keeps a failure apart from success even for an enumerator of value 0; a value of 2
  // returns 3.
  return 1 + static_cast<int>(outcome.result);
}
