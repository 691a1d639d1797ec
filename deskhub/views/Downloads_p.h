// Not part of the interface: the view's downloads, which its browser fetches and
// reports to the view's client (OnBeforeDownload, OnDownloadUpdated).
//
// Threads: any; each function says which lock it takes or needs.
#pragma once

#include <cef/cef_download_handler.h>
#include <cef/cef_process_message.h>

#include <cstdint>
#include <map>
#include <string>

class CCefView_Private;
struct CViewDocumentWork;

// What the view hears of one download: the browser's item, or the watcher's giving up.
struct CDownloadItem {
  unsigned int id = 0;
  std::wstring url;       // as started
  std::wstring fullPath;  // the target
  int64_t received = 0;
  double speed = 0;  // bytes a second
  int percent = 0;
  bool inProgress = false;
  bool complete = false;
  bool canceled = false;

  // `knownUrl`: the address as the view keeps it, instead of converting the item's again.
  static CDownloadItem From(CefDownloadItem& item, const std::wstring* knownUrl = nullptr);
};

namespace NSViewDownloads {

// The url cut before its first "/products/files" (letters in any case); the whole url
// without one. Portal pages name their files relative to that base.
std::wstring PortalBase(const std::wstring& url);

// The address without a leading "http://" or "https://".
std::wstring WithoutHttpScheme(const std::wstring& url);

// Where a download of the view's own goes, without asking anyone: the own-download
// path, the crypto image's path or the batch entry's target ("\\" separators); empty
// for a download the host must place. Takes the view's lock.
std::wstring DownloadTarget(CCefView_Private* view, const std::wstring& originalUrl);

// A finished batch: its frame id and every entry's address and local path (empty when
// the entry failed).
struct CBatchResult {
  int64_t frame = -1;
  std::map<std::wstring, std::wstring> results;
};

// Takes the finished batch out and resets it (frame -1, both maps empty). The caller
// holds the view's lock.
CBatchResult TakeBatchResult(CViewDocumentWork& work);

// "on_download_files" with the batch's frame id and every entry in address order; built
// with the view's lock let go.
CefRefPtr<CefProcessMessage> BatchResultMessage(const CBatchResult& batch);

}  // namespace NSViewDownloads
