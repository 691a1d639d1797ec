// Not part of the interface: the browser process's downloads. Each one asks the
// client's download handler where it goes (OnBeforeDownload, UI thread), is then
// fetched over http or https by netreach on a transfer thread of its own (at most 4 at
// once, at most 256 waiting) into a temporary file that replaces the target only when
// complete, and is reported to the handler (OnDownloadUpdated, UI thread) when it
// starts, at most every 250 ms while bytes arrive (one queued progress task per download,
// which hands over the latest values), and a last time complete or canceled. A download
// continued with bounds (ContinueBounded) is canceled at its size or time bound.
//
// Threads: every function here may be called on any thread of the browser process;
// the handler's calls are posted to the UI thread in the order they were made. No
// lock is held while the handler or netreach is called.
#pragma once

#include <cef/cef_browser.h>

#include <string>

namespace cefimpl {

struct DownloadRequest {
  std::string url;                 // as started
  std::string suggestedName;       // empty: taken from the disposition or the url
  std::string contentDisposition;  // of an answer that was a download
  std::string mimeType;
};

// Starts a download for browser. Without a download handler, or once the framework is
// shutting down, nothing happens.
void StartBrowserDownload(CefRefPtr<CefBrowser> browser, const DownloadRequest& request);

// The browser closed: its downloads end, and its handler hears nothing more of them.
void CancelBrowserDownloads(int browserId);

// CefShutdown: every download ends and the transfer threads are joined.
void StopDownloads();

// The name a download is offered under: the disposition's filename (its base name),
// else the last part of the url's path, else "download".
std::string SuggestedDownloadName(const std::string& url, const std::string& contentDisposition);

// Whether an answer with this Content-Disposition is a download, not a document.
bool IsAttachment(const std::string& contentDisposition);

}  // namespace cefimpl
