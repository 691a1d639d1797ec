// The fonts check: once per process, on a thread of its own, pictor's fonts worker
// writes the fonts cache and hands over the application fonts.
#include "ApplicationManager_p.h"

#include <pictor/ApplicationFontsWorker.h>

#include <tessel/Directory.h>
#include <tessel/NoMemory.h>
#include <tessel/Threads.h>

#include <cstdio>

namespace {

const int kPollMilliseconds = 10;

}  // namespace

class CKelApplicationManager_Private::CFontsCheckThread : public NSThreads::CBaseThread,
                                                         public NSFonts::IApplicationFontsWorkerBreaker {
 public:
  explicit CFontsCheckThread(CKelApplicationManager_Private* owner) : m_pOwner(owner) {}
  ~CFontsCheckThread() override { Stop(); }

  bool IsFontsWorkerRunned() override {
    if (m_pOwner->m_fontsCheckStep) m_pOwner->m_fontsCheckStep();
    return IsRunned();
  }

 protected:
  // Memory running out ends the check without fonts, as a stopped one: nothing may leave the
  // thread.
  int ThreadProc() override {
    const bool made = NSNoMemory::OrFailed(false, [&] { return Check(); });
    m_pOwner->m_bFontsCheckOver = true;
    return made ? 0 : 1;
  }

 private:
  bool Check() {
    const CKelApplicationSettings& s = m_pOwner->m_pMain->m_oSettings;
    CApplicationFontsWorker worker;
    worker.m_sDirectory = s.fontsCachePath;
    worker.m_bIsUseSystemFonts = s.useSystemFonts;
    worker.m_arAdditionalFolders = s.extraFontFolders;
    worker.m_bIsNeedThumbnails = true;
    worker.m_bSeparateThumbnails = true;
    worker.m_bIsUseOpenType = true;
    worker.m_bIsUseAllVersions = true;
    worker.SetBreaker(this);
    NSFonts::IApplicationFonts* fonts = worker.Check();
    if (!fonts) return false;
    m_pOwner->m_pApplicationFonts = fonts;
    worker.CheckThumbnails();
    return true;
  }

  CKelApplicationManager_Private* m_pOwner;
};

void CKelApplicationManager_Private::CFontsCheckDeleter::operator()(CFontsCheckThread* thread) const {
  delete thread;
}

void CKelApplicationManager_Private::StartFontsCheck() {
  // An ended check's thread is joined after the lock is let go.
  std::unique_ptr<CFontsCheckThread, CFontsCheckDeleter> ended;
  std::lock_guard<std::mutex> guard(m_oFontsCheckLock);
  if (IsFontsReady() || m_nFontsCheckStops != 0) return;
  if (m_pFontsCheck && m_pFontsCheck->IsRunned()) return;
  // A check stopped early may run again.
  m_bFontsCheckOver = false;
  ended = std::move(m_pFontsCheck);
  m_pFontsCheck.reset(new CFontsCheckThread(this));
  if (m_pFontsCheck->Start(0)) return;
  // No thread to be had: the check is over without fonts, and whoever waits for it
  // (CheckFonts, the font list's requests) ends now; a later call tries again.
  std::fprintf(stderr, "fonts check not started: no thread could be made\n");
  m_bFontsCheckOver = true;
}

bool CKelApplicationManager_Private::IsFontsCheckRunning() {
  std::lock_guard<std::mutex> guard(m_oFontsCheckLock);
  return m_pFontsCheck && m_pFontsCheck->IsRunned();
}

// The thread is waited for with the lock let go, so asking whether it runs never waits
// for the fonts worker; no new check starts while one is being stopped.
void CKelApplicationManager_Private::StopFontsCheck() {
  std::unique_ptr<CFontsCheckThread, CFontsCheckDeleter> stopping;
  {
    std::lock_guard<std::mutex> guard(m_oFontsCheckLock);
    stopping = std::move(m_pFontsCheck);
    ++m_nFontsCheckStops;
  }
  stopping.reset();
  std::lock_guard<std::mutex> guard(m_oFontsCheckLock);
  --m_nFontsCheckStops;
  m_bFontsCheckOver = true;
}

void CKelApplicationManager::CheckFonts(bool isAsync) {
  NSNoMemory::OrNothing([&] {
    const std::wstring& cache = m_oSettings.fontsCachePath;
    if (!NSDirectory::Exists(cache)) NSDirectory::CreateDirectories(cache);
    if (m_pInternal->IsFontsReady()) return;
    m_pInternal->StartFontsCheck();
    if (isAsync) return;
    // A check that ends without fonts (stopped at shutdown) ends the wait too.
    while (!m_pInternal->IsFontsReady() && !m_pInternal->IsFontsCheckOver())
      NSThreads::Sleep(kPollMilliseconds);
  });
}

bool CKelApplicationManager::IsInitFonts() {
  return m_pInternal->IsFontsReady();
}

NSFonts::IApplicationFonts* CKelApplicationManager::GetApplicationFonts() {
  return m_pInternal->m_pApplicationFonts;
}
