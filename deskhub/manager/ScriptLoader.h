// Not part of the interface: the threads that bring a script a page asked for to its
// destination: the font list waits for the fonts check; any other script is fetched
// over the network.
//
// Owner: the manager's private part keeps every loader and deletes it after its
// thread has ended (never from the loader's own thread).
#pragma once

#include <tessel/Threads.h>

#include <atomic>
#include <string>

class CKelApplicationManager_Private;

class CCefScriptLoader : public NSThreads::CBaseThread {
 public:
  class ICefScriptLoaderCallback {
   public:
    // On the loader's thread, once, as its last step; error 0 when the script is at
    // its destination.
    virtual void OnScriptLoaded(CCefScriptLoader* loader, int error) = 0;

   protected:
    virtual ~ICefScriptLoaderCallback() = default;
  };

  CCefScriptLoader(CKelApplicationManager_Private* manager, ICefScriptLoaderCallback* callback,
                   const std::wstring& address, const std::wstring& destination);
  ~CCefScriptLoader() override;

  const std::wstring& Address() const { return m_sAddress; }
  const std::wstring& Destination() const { return m_sDestination; }
  bool IsFontList() const;
  // True once the callback has been called.
  bool IsFinished() const { return m_bFinished; }

 protected:
  int ThreadProc() override;

 private:
  int WaitForFonts();
  int Download();

  CKelApplicationManager_Private* m_pManager;
  ICefScriptLoaderCallback* m_pCallback;
  std::wstring m_sAddress;
  std::wstring m_sDestination;
  std::atomic<bool> m_bFinished{false};
};

// "/./" collapsed, "segment/../" removed, and "file:/x" made "file:///x".
std::wstring NormalizeFileUrl(const std::wstring& address);
