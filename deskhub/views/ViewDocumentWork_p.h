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
  std::map<std::wstring, std::wstring> cryptoImages;  // address -> local path
  std::map<std::wstring, int64_t> cryptoImageFrames;  // address -> frame id
  std::map<std::wstring, CBatchDownload> batch;       // address without scheme -> entry
  std::map<std::wstring, std::wstring> batchResults;  // address -> local path
  int64_t batchFrame = -1;
  bool ownDownload = false;  // the view waits for a download of its own
  std::wstring ownDownloadPath;
  std::string hashAlgorithm;  // kept, not used
  std::string hashEcho;       // returned to the page with the hash
};
