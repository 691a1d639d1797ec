// Downloads: those the host starts (CefBrowserHost::StartDownload) and navigations whose
// answer is an attachment. The handler's calls come on the UI thread of the browser
// process: OnBeforeDownload once, then, after the callback was continued with a path,
// OnDownloadUpdated when it starts, a few times a second at most while bytes arrive (one
// update per download waits on the UI thread at a time, with the latest values), and a
// last time complete or canceled.
#pragma once

#include <cef/cef_browser.h>

#include <cstdint>

// What a handler hears of one download: a snapshot taken when the call was made.
class CefDownloadItem : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() { return true; }
  virtual bool IsInProgress() { return false; }
  virtual bool IsComplete() { return false; }
  virtual bool IsCanceled() { return false; }
  // Bytes a second, averaged since the transfer started.
  virtual int64_t GetCurrentSpeed() { return 0; }
  virtual int64_t GetReceivedBytes() { return 0; }
  // 0 while the length is unknown.
  virtual int64_t GetTotalBytes() { return 0; }
  // -1 while the length is unknown.
  virtual int GetPercentComplete() { return -1; }
  virtual uint32_t GetId() = 0;
  virtual CefString GetURL() = 0;
  // The address the download was started with, before any redirect.
  virtual CefString GetOriginalUrl() { return GetURL(); }
  virtual CefString GetFullPath() { return CefString(); }
  virtual CefString GetSuggestedFileName() { return CefString(); }
  virtual CefString GetContentDisposition() { return CefString(); }
  virtual CefString GetMimeType() { return CefString(); }
};

// Where a download goes: a path, and whether the user is asked first (this layer shows
// no dialog). The first call counts; an empty path cancels. A callback released without
// a call drops the download without a further update. Any thread.
class CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(const CefString& downloadPath, bool showDialog) = 0;
  // Continue for a download nobody chose: it is canceled once its body would exceed
  // maxBytes or it has taken maxSeconds (0: no bound for either). This layer's own.
  virtual void ContinueBounded(const CefString& downloadPath, int64_t maxBytes,
                               long maxSeconds) {
    (void)maxBytes, (void)maxSeconds;
    Continue(downloadPath, false);
  }
};

// Steers a running download. Cancel ends it: its last update is canceled and nothing is
// left at its path. Any thread.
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
