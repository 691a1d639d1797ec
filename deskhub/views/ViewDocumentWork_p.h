// Not part of the interface: what a view keeps for the page's requests about local
// documents, downloads and encrypted cloud work, and stand-ins for the
// converters those requests start.
//
// Threads: the browser's UI thread and the converters' threads, under the view's m_lock.
#pragma once

#include <cef/cef_download_handler.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCefView_Private;
class CCloudCryptoUpload;
class CTextDocxConverter;

// One save conversion the view started, as it was asked for (the save thread gets the
// same).
struct CSaveConversionRequest {
  std::wstring path;        // target path; the local file path when saving in place
  int format = -1;          // target format code
  int sourceFormat = 0;     // the document's format code when the save started
  std::wstring sourceFile;  // what the converter reads: the recovery folder's binary
  std::wstring password;
  std::wstring documentId;
  std::wstring saveParams;
  bool retina = false;
  bool encryptedBuild = false;
};

// A download the view's browser has: from its before-download call until its last
// update.
struct CViewDownload {
  std::wstring url;            // the address it was started with
  std::wstring suggestedName;  // as offered to the host
  // While the host's save dialog is open: the browser waits for this callback.
  CefRefPtr<CefBeforeDownloadCallback> place;
  // Once it runs: how it is cancelled.
  CefRefPtr<CefDownloadItemCallback> steer;
  bool host = false;     // the host placed it: its updates are the host's
  bool watched = false;  // started by the view: watched again once the host placed it
  bool aborted = false;  // given up by the watcher: what still comes is cancelled, unheard
};

// A batch entry of "download_files": the address as the page wrote it and where the
// file goes.
struct CBatchDownload {
  std::wstring address;
  std::wstring target;
  bool started = false;       // its download was asked for
  unsigned int download = 0;  // the browser download serving it; 0 until one began
};

// One frame's batch of "download_files", answered once all its entries have ended. A
// frame that asks again while its batch runs adds to it.
struct CFrameBatch {
  int64_t frame = -1;
  std::map<std::wstring, CBatchDownload> entries;  // address without scheme -> entry
  std::map<std::wstring, std::wstring> results;    // address -> local path
};

// A picture of an encrypted document being fetched, and the frames that wait for it.
struct CCryptoImage {
  std::wstring path;
  std::vector<int64_t> frames;  // each answered once when the download ends
  unsigned int download = 0;    // the browser download serving it; 0 until one began
};

// A file the view fetches for its own work: the hash a page asked for, or the document
// it opens as local. Each is served by the one download that claimed it.
struct COwnDownload {
  bool hash = false;          // a page's file hash; else the document to open
  std::wstring address;       // as started
  std::wstring target;        // where the browser writes it
  std::string algorithm;      // a hash's: as the page named it (kept, not used)
  std::string echo;           // a hash's: returned to the page with the hash
  unsigned int download = 0;  // the browser download serving it; 0 until one began
  bool ended = false;         // over (done or failed): its step on the host's UI thread is next
  bool replaced = false;      // a document a later one replaced: its file goes when it ends
};

// Guarded by the view's m_lock; the rows run on the browser's UI thread, the download
// ends and the file-hash step on the host's.
struct CViewDocumentWork {
  CViewDocumentWork();
  ~CViewDocumentWork();

  // The page's save request.
  bool retina = false;
  bool saveDialogPending = false;
  std::wstring saveDocumentId;
  std::wstring saveParams;

  // The open conversion: how often it was (re)started, its source and options, and
  // the local-open gate (page started + conversion ended).
  int openConversionRuns = 0;
  std::wstring openOptions;
  std::wstring openSource;
  int loadSteps = 0;

  // The native viewer of a PDF, XPS or DjVu document: opened once both the page's
  // editor API exists and the open conversion has the document's copy ready.
  int nativeViewerSteps = 0;
  bool nativeViewerReady = false;
  std::wstring nativeViewerPath;

  // The last save conversions started, oldest first.
  static constexpr size_t kKeptConversions = 16;
  std::vector<CSaveConversionRequest> saveConversions;

  // Encrypted build.
  bool building = false;
  bool saveAfterBuild = false;

  // Encrypted download-as: target format (-1 none) and its parameters.
  int cryptoDownloadAsFormat = -1;
  std::string cryptoDownloadAsParams;

  // The text store and the encrypted-upload run; none while idle.
  std::unique_ptr<CTextDocxConverter> textStore;
  std::unique_ptr<CCloudCryptoUpload> upload;

  // The last addresses the view started to download, oldest first.
  static constexpr size_t kKeptDownloadAddresses = 64;
  std::vector<std::wstring> startedDownloads;
  // The browser's downloads for the view, by id; at most kKeptSaveDialogs of them wait
  // for the host's save dialog (the oldest is dropped).
  static constexpr size_t kKeptSaveDialogs = 16;
  std::map<unsigned int, CViewDownload> downloads;
  // How long a started download may stay silent before it is given up.
  std::chrono::milliseconds stallTimeout{5000};
  // Requests a page makes while others of their kind run each get their own answer; past
  // these bounds a request is refused at once, with the answer of a failed fetch.
  static constexpr size_t kKeptImageFrames = 16;      // frames waiting for one picture
  static constexpr size_t kKeptBatches = 16;          // frames with a batch running
  static constexpr size_t kKeptHashes = 16;           // file hashes being fetched
  std::map<std::wstring, CCryptoImage> cryptoImages;  // address -> picture
  std::vector<CFrameBatch> batches;                   // oldest first
  std::vector<COwnDownload> ownDownloads;             // oldest first
};
