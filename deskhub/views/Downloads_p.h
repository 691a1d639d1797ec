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

// Where download `id` of originalUrl goes, without asking anyone, when the view waits
// for that address: the first waiting file hash or document, else the crypto picture,
// else the oldest batch's entry, that no download serves yet is served by this one from
// now on ("\\" separators). Empty for a download the host must place. Takes the
// view's lock.
std::wstring ClaimDownloadTarget(CCefView_Private* view, const std::wstring& originalUrl,
                                 unsigned int id);

// Whether a waiting request is served by the download `id` of url that just ended: the
// one it claimed, or, for id 0 (a download that never began), any of url nobody claimed.
bool ServedBy(unsigned int claimed, const std::wstring& address, unsigned int id,
              const std::wstring& url);

// A finished batch: its frame id and every entry's address and local path (empty when
// the entry failed).
struct CBatchResult {
  int64_t frame = -1;
  std::map<std::wstring, std::wstring> results;
};

// Entry `key` of batch `index` ended with path (empty when it failed). When it was the
// batch's last, the batch leaves the work into *ended and the answer is true. The caller
// holds the view's lock.
bool EndBatchEntry(CViewDocumentWork& work, size_t index, const std::wstring& key,
                   const std::wstring& path, CBatchResult* ended);

// "on_download_files" with the batch's frame id and every entry in address order; built
// with the view's lock let go.
CefRefPtr<CefProcessMessage> BatchResultMessage(const CBatchResult& batch);

// "on_preload_crypto_image" for the frame: the picture's local path when complete, else
// the failure the page shows as a picture it cannot have.
CefRefPtr<CefProcessMessage> CryptoImageMessage(bool complete, int64_t frame,
                                                const std::wstring& path,
                                                const std::wstring& originalUrl);

// "file_get_hash_callback": the hash (empty when the file could not be had), the
// request's echo and both as JSON.
CefRefPtr<CefProcessMessage> FileHashMessage(const std::string& hash, const std::string& echo,
                                             const std::string& info);

}  // namespace NSViewDownloads
