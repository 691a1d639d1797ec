// Downloads a page starts. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

#include <cstdint>

class CefDownloadItem : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() { return true; }
  virtual bool IsInProgress() { return false; }
  virtual bool IsComplete() { return false; }
  virtual bool IsCanceled() { return false; }
  virtual int64_t GetReceivedBytes() { return 0; }
  virtual int64_t GetTotalBytes() { return 0; }
  virtual int GetPercentComplete() { return -1; }
  virtual uint32_t GetId() = 0;
  virtual CefString GetURL() = 0;
  virtual CefString GetFullPath() { return CefString(); }
  virtual CefString GetSuggestedFileName() { return CefString(); }
};

// Where a download goes: a path, and whether the user is asked first.
class CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(const CefString& downloadPath, bool showDialog) = 0;
};

// Steers a running download.
class CefDownloadItemCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Cancel() = 0;
  virtual void Pause() {}
  virtual void Resume() {}
};

class CefDownloadHandler : public virtual CefBaseRefCounted {
 public:
  // The download waits until the callback is continued; without a call it is dropped.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefDownloadItem> downloadItem,
                                const CefString& suggestedName,
                                CefRefPtr<CefBeforeDownloadCallback> callback) {
    (void)browser, (void)downloadItem, (void)suggestedName, (void)callback;
  }
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefDownloadItem> downloadItem,
                                 CefRefPtr<CefDownloadItemCallback> callback) {
    (void)browser, (void)downloadItem, (void)callback;
  }
};
